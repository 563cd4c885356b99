// The CVODE integrator: set-up, stepping and interpolation. Its callbacks, statistics and FMU-state
// section are in TRELVO_IntegratorSundialsCVODECallbacks.cpp, ...Statistics.cpp and ...State.cpp.

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_IntegratorSundialsCVODECallbacks.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include <CVLinearSolverInfo.h>
#include <CVStateSerialization.h>
#include <CVTimerHooks.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "TRELVO_JacobianInterface.h"
#include "TRELVO_LESInterface.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondInterface.h"

namespace TRELVO {

// Each member is tested because init() can throw with the block only partly filled. The context in
// m_ctx is only borrowed and must still exist here, since the CVODE memory and the vectors were
// made with it.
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
	// Fused operations: CVODE's multi-vector updates and the Krylov solvers' linear combinations
	// make one pass over the data instead of one per vector. Every vector CVODE and the linear
	// solvers clone from the solution vector inherits them; the output vector receives the
	// interpolation's linear combination. The fused updates compute each element as the separate
	// operations do, in the same order.
	if (N_VEnableFusedOps_Serial(impl->m_yVec, SUNTRUE) != 0 || N_VEnableFusedOps_Serial(impl->m_yOut, SUNTRUE) != 0)
		throw OLM::Exception("Cannot enable the fused vector operations.", FUNC_ID);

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
	IntegratorSundialsCVODEImpl * installed = m_impl.get();
	try {
		if (jacobian != nullptr) {
			OLM::postMessage(std::string("Initializing Jacobian implementation\n"), OLM::MT_Progress, FUNC_ID, 1);
			jacobian->init(model);
		}

		OLM::postMessage(std::string("Initializing LES solver implementation\n"), OLM::MT_Progress, FUNC_ID, 1);
		lesSolver->init(model, this, precond, jacobian);

		int iterative = 0;
		if (CVLinearSolverInfo(mem, &iterative, nullptr, nullptr, nullptr, nullptr) != 0)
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
		CVLinearSolverInfo(mem, &iterative, &matrixBased, nullptr, &jtimesDQ, &jacFn);
		if (matrixBased && jacFn != nullptr && jacFn != IntegratorSundialsCVODE_systemJac) {
			installed->m_systemJacFn = jacFn;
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


// Advances CVODE by one internal step of its own choosing, then copies time, step size and
// counters into the private block. Failures are reported by returning -1, not by throwing.
int IntegratorSundialsCVODE::step() {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::step]";
	if (!m_impl) {
		OLM::postMessage(std::string("Integrator is not initialized."), OLM::MT_Error, FUNC_ID, -1);
		return -1;
	}
	IntegratorSundialsCVODEImpl * impl = m_impl.get();
	void * mem = impl->m_cvodeMem;

	// Zero means that no stop time is set. It is passed on before every step because CVODE forgets
	// a stop time once it has been reached.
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
	// In one-step mode tEnd() is no limit: CVODE uses it on the first call for the direction and
	// scale of the initial step, and a later step may pass it. Only the stop time is hit exactly.
	int res = CVode(mem, impl->m_model->tEnd(), impl->m_yVec, &tReached, CV_ONE_STEP);
	if (res != CV_SUCCESS && res != CV_TSTOP_RETURN)
		return -1;
	impl->m_t = tReached;

	// The counters are CVODE's running totals since CVodeInit, so they are overwritten, not added
	// up. The nonlinear solver's own convergence failures go to dummy; m_nNCFails holds the steps
	// that failed because of them.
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


// Interpolates with CVODE's history polynomial, which covers only the last step: with t() = 10 and
// dt() = 2, t = 9 gives a result and t = 7 throws. Interpolated values share m_yOut, so the next
// such call overwrites them.
const double * IntegratorSundialsCVODE::y_out(double t) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::y_out]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	// This exact match also serves the start values before the first step, when there is no step
	// to interpolate over.
	if (t == m_impl->m_t)
		return NV_DATA_S(m_impl->m_yVec);
	// CVODE's range test lets a NaN through
	if (std::isnan(t))
		throw OLM::Exception("Cannot interpolate values.", FUNC_ID);
	if (CVodeGetDky(m_impl->m_cvodeMem, t, 0, m_impl->m_yOut) != CV_SUCCESS)
		throw OLM::Exception("Cannot interpolate values.", FUNC_ID);
	return NV_DATA_S(m_impl->m_yOut);
}


// Null until init() has installed the block, which happens just before the components' init()
// calls that rely on it.
void * IntegratorSundialsCVODE::cvodeMem() const {
	return m_impl ? m_impl->m_cvodeMem : nullptr;
}


// Unlike the other handles, it does not depend on m_impl and stays the same across repeated init()
// calls.
_SUNContext * IntegratorSundialsCVODE::sunContext() const {
	return m_context;
}


// Still owned by the integrator and destroyed by the next init(), so the pointer must not be kept
// beyond that.
_generic_N_Vector * IntegratorSundialsCVODE::solutionVector() const {
	return m_impl ? m_impl->m_yVec : nullptr;
}

} // namespace TRELVO
