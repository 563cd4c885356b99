#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include <CVStateSerialization.h>
#include <CVTimer.h>
#include <CVTimerHooks.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Time.h>

#include "TRELVO_JacobianInterface.h"
#include "TRELVO_LESInterface.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondInterface.h"
#include "TRELVO_StatisticsFile.h"

namespace TRELVO {

IntegratorSundialsCVODEImpl::~IntegratorSundialsCVODEImpl() {
	if (m_cvodeMem != nullptr)
		CVodeFree(&m_cvodeMem);
	if (m_yVec != nullptr)
		N_VDestroy(m_yVec);
	if (m_yOut != nullptr)
		N_VDestroy(m_yOut);
	if (m_absTolNV != nullptr)
		N_VDestroy(m_absTolNV);
	delete m_statsFileStream;
}


// *** CVODE callbacks ***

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

} // namespace


// *** IntegratorSundialsCVODE ***

IntegratorSundialsCVODE::IntegratorSundialsCVODE() :
	m_minStep(0),
	m_maxStep(3600),
	m_maxOrder(5),
	m_maxNumSteps(100000000),
	m_maxNonLinIters(0),
	m_nonlinConvCoef(0),
	m_stabLimDet(false)
{
}


IntegratorSundialsCVODE::~IntegratorSundialsCVODE() {
	// the context goes after everything made with it: the private block here, the solver
	// components' objects before (their owners destroy them before this integrator)
	m_impl.reset();
	if (m_context != nullptr)
		SUNContext_Free(&m_context);
}


const char * IntegratorSundialsCVODE::identifier() const {
	return "CVODE";
}


void IntegratorSundialsCVODE::init(ModelInterface * model, double t0, const double * y0,
								   LESInterface * lesSolver, PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::init]";

	// discard a previous set-up
	m_impl.reset();

	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	if (lesSolver == nullptr)
		throw OLM::Exception("Missing linear equation system solver.", FUNC_ID);
	const unsigned int n = model->n();
	if (n == 0)
		throw OLM::Exception("Model has no unknowns.", FUNC_ID);
	if (y0 == nullptr)
		throw OLM::Exception("Missing initial states.", FUNC_ID);
	if (!std::isfinite(t0))
		throw OLM::Exception(OLM::FormatText("Invalid start time %1.").addArg(t0), FUNC_ID);
	for (unsigned int i = 0; i < n; ++i) {
		if (!std::isfinite(y0[i]))
			throw OLM::Exception(OLM::FormatText("Invalid initial state y0[%1] = %2.").addArg(i).addArg(y0[i]), FUNC_ID);
	}

	// numbers CVODE does not check itself: a NaN would silently spoil the integration
	const double dt0 = model->dt0();
	struct { const char * name; double value; bool finite; } settings[] = {
		{"m_relTol", m_relTol, true}, {"m_absTol", m_absTol, true}, {"m_minStep", m_minStep, true},
		{"m_maxStep", m_maxStep, false}, {"m_nonlinConvCoef", m_nonlinConvCoef, true}, {"dt0", dt0, true}
	};
	for (const auto & st : settings) {
		if (std::isnan(st.value) || (st.finite && std::isinf(st.value)))
			throw OLM::Exception(OLM::FormatText("Invalid value %1 of setting %2.").addArg(st.value).addArg(st.name), FUNC_ID);
	}
	for (double v : m_absTolVec) {
		if (!std::isfinite(v))
			throw OLM::Exception(OLM::FormatText("Invalid value %1 in absTolVec.").addArg(v), FUNC_ID);
	}

	if (m_context == nullptr && SUNContext_Create(nullptr, &m_context) != 0)
		throw OLM::Exception("Cannot create SUNDIALS context.", FUNC_ID);
	std::unique_ptr<IntegratorSundialsCVODEImpl> impl(new IntegratorSundialsCVODEImpl(model, precond, jacobian));
	impl->m_ctx = m_context;
	impl->m_yVec = N_VNew_Serial(static_cast<sunindextype>(n), impl->m_ctx);
	impl->m_yOut = N_VNew_Serial(static_cast<sunindextype>(n), impl->m_ctx);
	if (impl->m_yVec == nullptr || impl->m_yOut == nullptr)
		throw OLM::Exception("Cannot create solution vectors.", FUNC_ID);

	OLM::postMessage(std::string("Initializing CVODE integrator\n"), OLM::MT_Progress, FUNC_ID, 1);
	OLM::MessageIndentGuard indent;

	impl->m_cvodeMem = CVodeCreate(CV_BDF, impl->m_ctx);
	if (impl->m_cvodeMem == nullptr)
		throw OLM::Exception("CVodeInit init error.", FUNC_ID);
	void * mem = impl->m_cvodeMem;

	impl->m_t = t0;
	impl->m_dt = dt0;
	std::memcpy(NV_DATA_S(impl->m_yVec), y0, sizeof(double) * n);

	// the error handler first, so that CVODE's reports on the initialisation and the settings
	// below reach the message handler
	CVodeSetErrHandlerFn(mem, CVErrHandlerFn_f, impl.get());

	// CVodeInit, and on success all stopwatch totals are reset
	if (CVTimerCVodeInit(mem, IntegratorSundialsCVODE_f, impl->m_t, impl->m_yVec) != CV_SUCCESS)
		throw OLM::Exception("CVodeInit init error.", FUNC_ID);
	// equal integrations must give equal state bytes, whatever the heap held before
	if (CVodeClearUnwrittenVectors(mem) != 0)
		throw OLM::Exception("CVodeInit init error.", FUNC_ID);

	// optional settings; CVODE reports bad values through the error handler
	CVodeSetUserData(mem, impl.get());
	CVodeSetMaxOrd(mem, static_cast<int>(m_maxOrder));
	CVodeSetMaxNumSteps(mem, static_cast<long int>(m_maxNumSteps));
	CVodeSetInitStep(mem, impl->m_dt);
	CVodeSetMaxStep(mem, m_maxStep);
	CVodeSetMinStep(mem, m_minStep);

	// tolerances
	if (model->hasErrorWeightsFunction()) {
		CVodeWFtolerances(mem, CVEwtFn_f);
	}
	else if (!m_absTolVec.empty()) {
		if (m_absTolVec.size() != n)
			throw OLM::Exception("Invalid size of absTolVec.", FUNC_ID);
		impl->m_absTolNV = N_VNew_Serial(static_cast<sunindextype>(n), impl->m_ctx);
		if (impl->m_absTolNV == nullptr)
			throw OLM::Exception("Cannot create tolerance vector.", FUNC_ID);
		std::memcpy(NV_DATA_S(impl->m_absTolNV), m_absTolVec.data(), sizeof(double) * n);
		CVodeSVtolerances(mem, m_relTol, impl->m_absTolNV);
	}
	else {
		CVodeSStolerances(mem, m_relTol, m_absTol);
	}

	if (m_nonlinConvCoef != 0) {
		OLM::postMessage(OLM::FormatText("Setting NonlinConvCoef to %1.\n").addArg(m_nonlinConvCoef), OLM::MT_Progress, FUNC_ID, 1);
		CVodeSetNonlinConvCoef(mem, m_nonlinConvCoef);
	}
	if (m_maxNonLinIters != 0) {
		OLM::postMessage(OLM::FormatText("Setting MaxNonLinIters (maxcor) to %1.\n").addArg(m_maxNonLinIters), OLM::MT_Progress, FUNC_ID, 1);
		CVodeSetMaxNonlinIters(mem, static_cast<int>(m_maxNonLinIters));
	}
	if (m_stabLimDet)
		CVodeSetStabLimDet(mem, SUNTRUE);

	// the components find the CVODE memory through cvodeMem(), so the block is installed now
	m_impl = std::move(impl);
	IntegratorSundialsCVODEImpl * blk = m_impl.get();
	try {
		if (jacobian != nullptr) {
			OLM::postMessage(std::string("Initializing Jacobian implementation\n"), OLM::MT_Progress, FUNC_ID, 1);
			jacobian->init(model);
		}

		OLM::postMessage(std::string("Initializing LES solver implementation\n"), OLM::MT_Progress, FUNC_ID, 1);
		lesSolver->init(model, this, precond, jacobian);

		int iterative = 0;
		if (CVTimerLinSolInfo(mem, &iterative, nullptr, nullptr, nullptr, nullptr) != 0)
			throw OLM::Exception("The linear equation system solver attached no CVODE linear solver module.", FUNC_ID);

		if (iterative && (precond != nullptr || jacobian != nullptr)) {
			if (CVodeSetPreconditioner(mem, CVSpilsPrecSetupFn_f, CVSpilsPrecSolveFn_f) != CVLS_SUCCESS)
				throw OLM::Exception("Error registering CVSpilsPrecSetupFn_f and/or CVSpilsPrecSolveFn_f.", FUNC_ID);
			if (jacobian != nullptr) {
				OLM::postMessage(std::string("Registering own Jacobian implementation with J*v function.\n"), OLM::MT_Progress, FUNC_ID, 1);
				CVodeSetJacTimes(mem, nullptr, CVSpilsJacTimesVecFn_f);
			}
			else {
				OLM::postMessage(std::string("Using DQ-Approximation for J*v function.\n"), OLM::MT_Progress, FUNC_ID, 1);
			}
			if (precond != nullptr) {
				OLM::postMessage(std::string("Initializing Preconditioner implementation\n"), OLM::MT_Progress, FUNC_ID, 1);
				precond->init(model, this, jacobian);
			}
		}

		// stopwatch timing points around the linear-solver module's calls
		CVTimerInstallHooks(mem, CVSpilsPrecSetupFn_f);
		int matrixBased = 0, jtimesDQ = 0;
		CVLsJacFn jacFn = nullptr;
		CVTimerLinSolInfo(mem, &iterative, &matrixBased, nullptr, &jtimesDQ, &jacFn);
		if (matrixBased && jacFn != nullptr && jacFn != IntegratorSundialsCVODE_systemJac) {
			blk->m_systemJacFn = jacFn;
			CVodeSetJacFn(mem, IntegratorSundialsCVODE_systemJac);
		}
		if (iterative && jtimesDQ)
			CVodeSetJacTimesRhsFn(mem, IntegratorSundialsCVODE_jtRhs);
	}
	catch (OLM::Exception &) {
		m_impl.reset();
		throw;
	}
	catch (std::exception & ex) {
		m_impl.reset();
		throw OLM::Exception(ex.what(), FUNC_ID);
	}
}


int IntegratorSundialsCVODE::step() {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::step]";
	if (!m_impl) {
		OLM::postMessage(std::string("Integrator is not initialized."), OLM::MT_Error, FUNC_ID, -1);
		return -1;
	}
	IntegratorSundialsCVODEImpl * impl = m_impl.get();
	void * mem = impl->m_cvodeMem;

	if (m_stopTime != 0) {
		// a stop time that is not a number cannot be honoured: refuse to step
		if (std::isnan(m_stopTime)) {
			OLM::postMessage(std::string("Invalid stop time (not a number)."), OLM::MT_Error, FUNC_ID, -1);
			return -1;
		}
		// a stop time behind the current time is refused by CVODE; stepping on would pass it
		if (CVodeSetStopTime(mem, m_stopTime) != CV_SUCCESS)
			return -1;
	}

	// the time is taken over only on success: a failed step leaves the integrator where it was
	double tReached = impl->m_t;
	int res = CVode(mem, impl->m_model->tEnd(), impl->m_yVec, &tReached, CV_ONE_STEP);
	if (res != CV_SUCCESS && res != CV_TSTOP_RETURN)
		return -1;
	impl->m_t = tReached;

	long int nSteps = 0, nRhsEvals = 0, nLinSetups = 0, nNIters = 0, nNCFails = 0, nErrTestFails = 0;
	int lastOrder = 0;
	double lastStep = 0;
	long int dummy = 0;
	CVodeGetNumSteps(mem, &nSteps);
	CVodeGetNumRhsEvals(mem, &nRhsEvals);
	CVodeGetNumLinSolvSetups(mem, &nLinSetups);
	CVodeGetNonlinSolvStats(mem, &nNIters, &dummy);
	CVodeGetNumStepSolveFails(mem, &nNCFails);
	CVodeGetNumErrTestFails(mem, &nErrTestFails);
	CVodeGetLastOrder(mem, &lastOrder);
	CVodeGetLastStep(mem, &lastStep);
	impl->m_nSteps = static_cast<int>(nSteps);
	impl->m_nRhsEvals = static_cast<int>(nRhsEvals);
	impl->m_nLinSetups = static_cast<int>(nLinSetups);
	impl->m_nNIters = static_cast<int>(nNIters);
	impl->m_nNCFails = static_cast<int>(nNCFails);
	impl->m_nErrTestFails = static_cast<int>(nErrTestFails);
	impl->m_lastOrder = lastOrder;
	impl->m_lastStep = lastStep;

	impl->m_dt = lastStep;
	return 1;
}


double IntegratorSundialsCVODE::t() const {
	return m_impl ? m_impl->m_t : 0;
}


double IntegratorSundialsCVODE::dt() const {
	return m_impl ? m_impl->m_dt : 0;
}


const double * IntegratorSundialsCVODE::y_out(double t) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::y_out]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	if (t == m_impl->m_t)
		return NV_DATA_S(m_impl->m_yVec);
	// CVODE's range test lets a NaN through
	if (std::isnan(t))
		throw OLM::Exception("Cannot interpolate values.", FUNC_ID);
	if (CVodeGetDky(m_impl->m_cvodeMem, t, 0, m_impl->m_yOut) != CV_SUCCESS)
		throw OLM::Exception("Cannot interpolate values.", FUNC_ID);
	return NV_DATA_S(m_impl->m_yOut);
}


void * IntegratorSundialsCVODE::cvodeMem() const {
	return m_impl ? m_impl->m_cvodeMem : nullptr;
}


_SUNContext * IntegratorSundialsCVODE::sunContext() const {
	return m_context;
}


_generic_N_Vector * IntegratorSundialsCVODE::solutionVector() const {
	return m_impl ? m_impl->m_yVec : nullptr;
}


// *** Statistics ***

void IntegratorSundialsCVODE::writeStatisticsHeader(const std::string & logDir, bool restart) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::writeStatisticsHeader]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	delete m_impl->m_statsFileStream;
	m_impl->m_statsFileStream = nullptr;
	const std::string fname = logDir + "/integrator_cvode_stats.tsv";
	std::ofstream * out = openStatisticsFile(fname, restart, FUNC_ID);
	m_impl->m_statsFileStream = out;
	if (restart)
		return;
	std::ostream & o = *out;
	o << std::right
	  << std::setw(25) << "Time [s]" << '\t'
	  << std::setw(10) << "Steps" << '\t'
	  << std::setw(10) << "RhsEvals" << '\t'
	  << std::setw(10) << "LinSetups" << '\t'
	  << std::setw(8) << "NIters" << '\t'
	  << std::setw(11) << "NConvFails" << '\t'
	  << std::setw(11) << "NErrFails" << '\t'
	  << std::setw(6) << "Order" << '\t'
	  << std::setw(14) << "StepSize [s]" << std::endl;
}


void IntegratorSundialsCVODE::writeStatistics() {
	if (!m_impl || m_impl->m_statsFileStream == nullptr || m_impl->m_nSteps == 0)
		return;
	const IntegratorSundialsCVODEImpl & d = *m_impl;
	std::ostream & o = *d.m_statsFileStream;
	o << std::right << std::fixed << std::setprecision(10)
	  << std::setw(25) << d.m_t << '\t'
	  << std::setw(10) << d.m_nSteps << '\t'
	  << std::setw(10) << d.m_nRhsEvals << '\t'
	  << std::setw(10) << d.m_nLinSetups << '\t'
	  << std::setw(8) << d.m_nNIters << '\t'
	  << std::setw(11) << d.m_nNCFails << '\t'
	  << std::setw(11) << d.m_nErrTestFails << '\t'
	  << std::setw(6) << d.m_lastOrder << '\t';
	if (d.m_lastStep < 1e-5)
		o << std::scientific << std::setprecision(8);
	else
		o << std::fixed << std::setprecision(6);
	o << std::setw(14) << d.m_lastStep << std::endl;
}


void IntegratorSundialsCVODE::writeMetrics(double simtime, std::ostream * metricsFile) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::writeMetrics]";
	if (!m_impl)
		return;
	const IntegratorSundialsCVODEImpl & d = *m_impl;
	long int nRhsEvals = 0;
	CVodeGetNumRhsEvals(d.m_cvodeMem, &nRhsEvals);

	const std::string unit = OLM::Time::durationUnit(simtime);
	const double tRhs = CVTimerGetTotal(0);
	const double tSetup = CVTimerGetTotal(1);
	const double tSolve = CVTimerGetTotal(2);
	auto percent = [simtime](double total) { return simtime > 0 ? total / simtime * 100 : 0.0; };

	OLM::postMessage(OLM::FormatText("Integrator: Steps                          =                          %1\n")
					 .addArg(d.m_nSteps, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton iterations              =                          %1\n")
					 .addArg(d.m_nNIters, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton convergence failures    =                          %1\n")
					 .addArg(d.m_nNCFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Error test failures            =                          %1\n")
					 .addArg(d.m_nErrTestFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	postTimingLine("Integrator: Function evaluation (Newton)   = %1 (%2 %%)  %3\n", tRhs, unit, percent(tRhs), FUNC_ID, static_cast<long>(nRhsEvals));
	postTimingLine("Integrator: LES setup                      = %1 (%2 %%)  %3\n", tSetup, unit, percent(tSetup), FUNC_ID, d.m_nLinSetups);
	postTimingLine("Integrator: LES solve                      = %1 (%2 %%)  %3\n", tSolve, unit, percent(tSolve), FUNC_ID, d.m_nNIters);

	if (metricsFile != nullptr) {
		std::ostream & o = *metricsFile;
		o << "IntegratorSteps=" << d.m_nSteps << std::endl;
		o << "IntegratorErrorTestFails=" << d.m_nErrTestFails << std::endl;
		o << "IntegratorNonLinearConvFails=" << d.m_nNCFails << std::endl;
		o << "IntegratorFunctionEvals=" << nRhsEvals << std::endl;
		o << "IntegratorTimeFunctionEvals=" << tRhs << std::endl;
		o << "IntegratorLESSetup=" << d.m_nLinSetups << std::endl;
		o << "IntegratorTimeLESSetup=" << tSetup << std::endl;
		o << "IntegratorLESSolve=" << d.m_nNIters << std::endl;
		o << "IntegratorTimeLESSolve=" << tSolve << std::endl;
	}
}


// *** Serialization ***

std::size_t IntegratorSundialsCVODE::serializationSize() const {
	if (!m_impl)
		return 0;
	int64_t recordSize = CVodeSerializationSize(m_impl->m_cvodeMem);
	if (recordSize <= 0)
		return 0;
	std::size_t n = static_cast<std::size_t>(NV_LENGTH_S(m_impl->m_yVec));
	return static_cast<std::size_t>(recordSize) + 8 + 8 * n + 8 + 8;
}


void IntegratorSundialsCVODE::serialize(void *& dataPtr) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::serialize]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	if (dataPtr == nullptr)
		throw OLM::Exception("Missing buffer for the integrator data.", FUNC_ID);
	if (CVodeSerialize(m_impl->m_cvodeMem, &dataPtr) < 0)
		throw OLM::Exception("Cannot serialize CVODE memory.", FUNC_ID);
	N_VSerialize(&dataPtr, m_impl->m_yVec);
	char * p = static_cast<char *>(dataPtr);
	std::memcpy(p, &m_impl->m_t, 8);
	std::memcpy(p + 8, &m_impl->m_dt, 8);
	dataPtr = p + 16;
}


void IntegratorSundialsCVODE::deserialize(void *& dataPtr) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::deserialize]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	if (dataPtr == nullptr)
		throw OLM::Exception("Missing integrator data.", FUNC_ID);
	IntegratorSundialsCVODEImpl * impl = m_impl.get();

	// a block that is no integrator record at all is named as such, before any length in it is read
	std::uint32_t header[2];
	std::memcpy(header, dataPtr, sizeof(header));
	if (header[0] != CV_STATE_MAGIC)
		throw OLM::Exception("Invalid integrator data: not a CVODE integrator record (wrong magic number).", FUNC_ID);
	if (header[1] != CV_STATE_VERSION)
		throw OLM::Exception("Invalid integrator data: unsupported version of the CVODE integrator record.", FUNC_ID);

	// Check the items behind the CVODE record before anything is restored, so that a section that
	// does not fit leaves the integrator as it was. The record's size follows from the integrator's
	// own configuration, which the stored record must share.
	int64_t recordSize = CVodeSerializationSize(impl->m_cvodeMem);
	if (recordSize <= 0)
		throw OLM::Exception("Cannot deserialize CVODE memory.", FUNC_ID);
	const int64_t n = static_cast<int64_t>(NV_LENGTH_S(impl->m_yVec));
	const char * p = static_cast<const char *>(dataPtr) + recordSize;
	int64_t storedLength = 0;
	std::memcpy(&storedLength, p, 8);
	if (storedLength != n)
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: solution vector of length %1, expected %2.")
							 .addArg(static_cast<long long>(storedLength)).addArg(static_cast<long long>(n)), FUNC_ID);
	for (int64_t i = 0; i < n; ++i) {
		double v;
		std::memcpy(&v, p + 8 + 8 * i, 8);
		if (!std::isfinite(v))
			throw OLM::Exception("Invalid integrator data: solution vector holds invalid numbers.", FUNC_ID);
	}
	double t, dt;
	std::memcpy(&t, p + 8 + 8 * n, 8);
	std::memcpy(&dt, p + 16 + 8 * n, 8);
	if (!std::isfinite(t) || !std::isfinite(dt))
		throw OLM::Exception("Invalid integrator data: invalid time or step size.", FUNC_ID);
	// the integration only moves forward from the model's start
	const double t0 = impl->m_model->t0();
	if (!(t >= t0))
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: time %1 lies before the model's start time %2.")
							 .addArg(t).addArg(t0), FUNC_ID);

	// CVODE's own time in the record must be this time, else the next step would run from elsewhere
	void * cursor = dataPtr;
	int64_t res = CVodeDeserializeAtTime(impl->m_cvodeMem, &cursor, recordSize, t, t0);
	if (res == CV_STATE_WRONG_MAGIC)
		throw OLM::Exception("Invalid integrator data: not a CVODE integrator record (wrong magic number).", FUNC_ID);
	if (res == CV_STATE_WRONG_VERSION)
		throw OLM::Exception("Invalid integrator data: unsupported version of the CVODE integrator record.", FUNC_ID);
	if (res < 0 || res != recordSize)
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: CVODE integrator record does not match this integrator's "
											 "set-up or its time %1.").addArg(t), FUNC_ID);
	if (N_VDeserialize(&cursor, impl->m_yVec) != 0)
		throw OLM::Exception("Invalid integrator data: solution vector does not match.", FUNC_ID);
	impl->m_t = t;
	impl->m_dt = dt;
	dataPtr = static_cast<char *>(cursor) + 16;
}

} // namespace TRELVO
