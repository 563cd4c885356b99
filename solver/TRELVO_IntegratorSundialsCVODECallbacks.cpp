// The C callbacks that CVODE calls with the integrator's private block as user data: the
// right-hand side, error handler and error weights, the Krylov solvers' J*v, preconditioner set-up
// and solve, and the timed Jacobian function of a matrix-based module.

#include "TRELVO_IntegratorSundialsCVODECallbacks.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"

#include <cmath>
#include <exception>
#include <string>

#include <nvector/nvector_serial.h>

#include <CVTimer.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "TRELVO_JacobianInterface.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondInterface.h"

namespace TRELVO {

namespace {


/*! Writes an exception that a callback caught to the message handler; exceptions must not
	travel through CVODE's C code.
*/
void reportCallbackException(const char * location) {
	try {
		throw;
	}
	catch (OLM::Exception & ex) {
		ex.logMessageStack();
		OLM::postMessage(std::string("Exception in model or solver component callback."), OLM::MT_Error, location, 1);
	}
	catch (std::exception & ex) {
		OLM::postMessage(std::string(ex.what()), OLM::MT_Error, location, 1);
	}
	catch (...) {
		OLM::postMessage(std::string("Unknown exception in model or solver component callback."), OLM::MT_Error, location, 1);
	}
}

/*! One model evaluation setTime(t), setY(y), ydot(ydot). Returns 0, 1 (recoverable) or -1. */
int evaluateModel(IntegratorSundialsCVODEImpl * impl, realtype t, N_Vector y, N_Vector ydot) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE_f]";
	try {
		ModelInterface * model = impl->m_model;
		const char * failedCall = "setTime()";
		int res = model->setTime(t);
		if (res == ModelInterface::CalculationSuccess) {
			failedCall = "setY()";
			res = model->setY(NV_DATA_S(y));
			if (res == ModelInterface::CalculationSuccess) {
				failedCall = "ydot()";
				res = model->ydot(NV_DATA_S(ydot));
				if (res == ModelInterface::CalculationSuccess)
					return 0;
			}
		}
		if (res == ModelInterface::CalculationRecoverableError) {
			OLM::postMessage(OLM::FormatText("%1 function (in physical model) returned with 'recoverable error' at time t=%2")
							 .addArg(failedCall).addArg(t), OLM::MT_Warning, FUNC_ID, 2);
			return 1;
		}
		return -1;
	}
	catch (...) {
		reportCallbackException(FUNC_ID);
		return -1;
	}
}

} // namespace


extern "C" int IntegratorSundialsCVODE_f(realtype t, N_Vector y, N_Vector ydot, void * user_data) {
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	// evaluations made while a Jacobian is evaluated (slot 3) or the library's band preconditioner
	// is set up (slot 8) serve difference quotients
	const CVTimerSlot slot = (CVTimerRunning(3) || CVTimerRunning(8)) ? 5 : 0;
	CVTimerStart(slot);
	int res = evaluateModel(impl, t, y, ydot);
	CVTimerStop(slot);
	return res;
}

/*! Right-hand side of CVODE's difference-quotient Jacobian-vector product. */
extern "C" int IntegratorSundialsCVODE_jtRhs(realtype t, N_Vector y, N_Vector ydot, void * user_data) {
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	CVTimerStart(7);
	int res = evaluateModel(impl, t, y, ydot);
	CVTimerStop(7);
	return res;
}

extern "C" void CVErrHandlerFn_f(int error_code, const char * module, const char * function, char * msg, void * /*eh_data*/) {
	const char * const FUNC_ID = "[CVErrHandlerFn_f]";
	try {
		if (error_code < 0) {
			OLM::postMessage(OLM::FormatText("Error in CVODE Integrator module '%1', function '%2':\n%3")
							 .addArg(module).addArg(function).addArg(msg), OLM::MT_Error, FUNC_ID, -1);
		}
		else if (error_code > 0) {
			OLM::postMessage(OLM::FormatText("CVODE Integrator module '%1', function '%2': %3\n")
							 .addArg(module).addArg(function).addArg(msg), OLM::MT_Warning, FUNC_ID, -1);
		}
	}
	catch (...) {
		// nothing sensible left to report to
	}
}

extern "C" int CVEwtFn_f(N_Vector y, N_Vector ewt, void * user_data) {
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	try {
		impl->m_model->calculateErrorWeights(NV_DATA_S(y), NV_DATA_S(ewt));
		// CVODE needs positive, finite weights: a zero, negative or NaN weight would silently turn
		// off or spoil the error test of that state, so such weights stop the integration
		const double * w = NV_DATA_S(ewt);
		const sunindextype n = NV_LENGTH_S(ewt);
		for (sunindextype i = 0; i < n; ++i) {
			if (!(w[i] > 0) || std::isinf(w[i])) {
				OLM::postMessage(OLM::FormatText("Invalid error weight %1 of state %2 from the model's error weights function.")
								 .addArg(w[i]).addArg(static_cast<long>(i)), OLM::MT_Error, "[CVEwtFn_f]", -1);
				return -1;
			}
		}
		return 0;
	}
	catch (...) {
		reportCallbackException("[CVEwtFn_f]");
		return -1;
	}
}

extern "C" int CVSpilsJacTimesVecFn_f(N_Vector v, N_Vector Jv, realtype /*t*/, N_Vector /*y*/, N_Vector /*fy*/,
									  void * user_data, N_Vector /*tmp*/)
{
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	try {
		return impl->m_jacobian->jacTimesVec(NV_DATA_S(v), NV_DATA_S(Jv));
	}
	catch (...) {
		reportCallbackException("[CVSpilsJacTimesVecFn_f]");
		return -1;
	}
}

extern "C" int CVSpilsPrecSetupFn_f(realtype t, N_Vector y, N_Vector fy, booleantype jok, booleantype * jcurPtr,
									realtype gamma, void * user_data)
{
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	try {
		int res = 0;
		bool jacRegenerated = false;
		if (impl->m_jacobian != nullptr && !jok) {
			CVTimerStart(3);
			res = impl->m_jacobian->setup(t, NV_DATA_S(y), NV_DATA_S(fy), nullptr, gamma);
			CVTimerStop(3);
			// a failed Jacobian set-up is reported at once, a preconditioner built from it would be useless
			if (res != 0) {
				*jcurPtr = SUNFALSE;
				return res > 0 ? 1 : -1;
			}
			jacRegenerated = true;
		}
		bool jcur = false;
		if (impl->m_precond != nullptr) {
			CVTimerStart(8);
			res = impl->m_precond->setupODE(t, NV_DATA_S(y), NV_DATA_S(fy), nullptr, jok != SUNFALSE, &jcur, gamma);
			CVTimerStop(8);
		}
		*jcurPtr = (jcur || jacRegenerated) ? SUNTRUE : SUNFALSE;
		return res;
	}
	catch (...) {
		reportCallbackException("[CVSpilsPrecSetupFn_f]");
		return -1;
	}
}

extern "C" int CVSpilsPrecSolveFn_f(realtype t, N_Vector y, N_Vector fy, N_Vector r, N_Vector z,
									realtype gamma, realtype delta, int lr, void * user_data)
{
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	int res = 0;
	try {
		if (impl->m_precond == nullptr) {
			N_VScale(1.0, r, z);
		}
		else {
			res = impl->m_precond->solve(t, NV_DATA_S(y), NV_DATA_S(fy), nullptr, NV_DATA_S(r), NV_DATA_S(z),
										 gamma, delta, lr);
		}
	}
	catch (...) {
		reportCallbackException("[CVSpilsPrecSolveFn_f]");
		res = -1;
	}
	return res;
}

/*! The system's own Jacobian function of a matrix-based module, timed. Right-hand sides that it
	evaluates through CVODE's function are difference-quotient evaluations as well.
*/
extern "C" int IntegratorSundialsCVODE_systemJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix Jac, void * user_data,
												 N_Vector tmp1, N_Vector tmp2, N_Vector tmp3)
{
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	CVTimerStart(3);
	int res;
	try {
		res = impl->m_systemJacFn(t, y, fy, Jac, user_data, tmp1, tmp2, tmp3);
	}
	catch (...) {
		reportCallbackException("[IntegratorSundialsCVODE_systemJac]");
		res = -1;
	}
	CVTimerStop(3);
	return res;
}

} // namespace TRELVO
