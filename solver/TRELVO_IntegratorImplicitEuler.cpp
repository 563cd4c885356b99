/*
 * Integrates a system of ordinary differential equations with the implicit Euler method and an
 * error-controlled step size. After init(), each step() predicts the new solution from the last
 * slope, corrects it by Newton iterations and accepts it when the error test passes. A failed
 * attempt leaves a smaller m_dtNext or asks for a new matrix, and the loop in step() tries again.
 * The matrix is kept over several steps while m_dt stays near m_dtJac, the step size it was built
 * for. Between steps m_yn and m_y hold both ends of the last step, which y_out() interpolates.
 */
#include "TRELVO_IntegratorImplicitEuler.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_Time.h"

#include "CVTimer.h"

#include "OLMMK_VectorOperations.h"

#include "TRELVO_JacobianInterface.h"
#include "TRELVO_LESInterface.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondInterface.h"
#include "TRELVO_StatisticsFile.h"

namespace TRELVO {

IntegratorImplicitEuler::IntegratorImplicitEuler() :
	m_maxNonLinIters(3),
	m_nonlinConvCoef(0.1),
	m_jacUpdateMode(0),
	m_dtMax(3600),
	m_nSteps(0),
	m_nRhsEvals(0),
	m_nNIters(0),
	m_nNCFails(0),
	m_nErrTestFails(0),
	m_nDivergences(0),
	m_nJacUpdates(0),
	m_model(nullptr),
	m_lesSolver(nullptr),
	m_n(0),
	m_t(0),
	m_dt(0),
	m_dtNext(0),
	m_dtJac(0),
	m_errNorm(0),
	m_dtGrowthLimit(10),
	m_jacUpdate(true),
	m_jacCurrent(false),
	m_crate(1),
	m_forceJacUpdate(false),
	m_residualNorm(0),
	m_nItersInStep(0),
	m_nItersSinceJac(0),
	m_nStepsSinceJac(0),
	m_statsFileStream(nullptr)
{
}


// The stream opened by writeStatisticsHeader() is owned by the integrator.
IntegratorImplicitEuler::~IntegratorImplicitEuler() {
	delete m_statsFileStream;
}


const char * IntegratorImplicitEuler::identifier() const {
	return "Implicit Euler (ODE)";
}


// The model must already know its size and initial step, as n() and dt0() are asked first.
// Tolerances and limits must be set before the call, because they are checked here and not in
// step(). The derivative computed at t0 becomes the slope of the first predictor.
void IntegratorImplicitEuler::init(ModelInterface * model, double t0, const double * y0,
								   LESInterface * lesSolver, PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[IntegratorImplicitEuler::init]";
	OLM::postMessage(std::string("Initializing Implicit Euler integrator\n"), OLM::MT_Progress, FUNC_ID, 1);

	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	if (lesSolver == nullptr)
		throw OLM::Exception("Expected valid pointer to LES-solver object.", FUNC_ID);
	const unsigned int n = model->n();
	if (n == 0)
		throw OLM::Exception("Model has no unknowns.", FUNC_ID);
	if (y0 == nullptr)
		throw OLM::Exception("Missing initial states.", FUNC_ID);
	// numbers that would silently spoil the integration
	const double dt0 = model->dt0();
	if (!std::isfinite(t0))
		throw OLM::Exception(OLM::FormatText("Invalid start time %1.").addArg(t0), FUNC_ID);
	if (!std::isfinite(dt0) || dt0 <= 0)
		throw OLM::Exception(OLM::FormatText("Invalid initial step size %1.").addArg(dt0), FUNC_ID);
	// The negated comparison refuses NaN as well; an infinite value passes and means no limit.
	if (!(m_dtMax > 0))
		throw OLM::Exception(OLM::FormatText("Invalid maximum step size %1.").addArg(m_dtMax), FUNC_ID);
	if (!std::isfinite(m_relTol) || m_relTol < 0 || !std::isfinite(m_absTol) || m_absTol < 0)
		throw OLM::Exception(OLM::FormatText("Invalid tolerances relTol = %1, absTol = %2.")
							 .addArg(m_relTol).addArg(m_absTol), FUNC_ID);
	if (!std::isfinite(m_nonlinConvCoef) || m_nonlinConvCoef <= 0)
		throw OLM::Exception(OLM::FormatText("Invalid Newton convergence coefficient %1.").addArg(m_nonlinConvCoef), FUNC_ID);
	for (unsigned int i = 0; i < n; ++i) {
		if (!std::isfinite(y0[i]))
			throw OLM::Exception(OLM::FormatText("Invalid initial state y0[%1] = %2.").addArg(i).addArg(y0[i]), FUNC_ID);
	}

	m_model = model;
	m_lesSolver = lesSolver;
	m_t = t0;
	// All step sizes need a positive value before the first step: y_out() divides by m_dt and
	// checkJacobianUpdate() by m_dtJac.
	m_dt = m_dtNext = m_dtJac = dt0;
	m_n = n;
	for (std::vector<double> * v : {&m_y, &m_ydot, &m_weights, &m_errors, &m_yn, &m_yPred, &m_ydotn,
									&m_residuals, &m_deltaY, &m_yOut})
		v->assign(n, 0.0);
	OLMMK::vector_copy(n, y0, m_y.data());
	// before the first step y_out() returns the initial states for every time
	OLMMK::vector_copy(n, y0, m_yn.data());

	if (m_model->setTime(m_t) != ModelInterface::CalculationSuccess)
		throw OLM::Exception("Error initializing the model in setTime(): failed setting the start time.", FUNC_ID);
	if (m_model->setY(m_y.data()) != ModelInterface::CalculationSuccess)
		throw OLM::Exception("Error initializing the model in setY(): failed setting the initial states.", FUNC_ID);
	++m_nRhsEvals;
	if (m_model->ydot(m_ydot.data()) != ModelInterface::CalculationSuccess)
		throw OLM::Exception("Error initializing the model in ydot(): failed setting the initial states.", FUNC_ID);
	for (unsigned int i = 0; i < n; ++i) {
		if (!std::isfinite(m_ydot[i]))
			throw OLM::Exception(OLM::FormatText("Error initializing the model in ydot(): invalid derivative ydot[%1] = %2.")
								 .addArg(i).addArg(m_ydot[i]), FUNC_ID);
	}

	// evaluateResidual() indexes this vector by state number, so its size must match the model.
	if (!m_absTolVec.empty()) {
		if (m_absTolVec.size() != n)
			throw OLM::Exception("Invalid size of absTolVec.", FUNC_ID);
		for (double a : m_absTolVec) {
			if (!std::isfinite(a) || a < 0)
				throw OLM::Exception(OLM::FormatText("Invalid value %1 in absTolVec.").addArg(a), FUNC_ID);
		}
	}

	OLM::postMessage(OLM::FormatText("Setting NonlinConvCoef to %1.\n").addArg(m_nonlinConvCoef), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Setting MaxNonLinIters to %1.\n").addArg(m_maxNonLinIters), OLM::MT_Progress, FUNC_ID, 1);

	// The order matters to implementers: the LES solver receives the preconditioner and Jacobian
	// before these are initialised, while the preconditioner comes last and finds the Jacobian
	// initialised.
	lesSolver->init(model, this, precond, jacobian);
	if (jacobian != nullptr)
		jacobian->init(model);
	if (precond != nullptr)
		precond->init(model, this, jacobian);

	m_nItersSinceJac = 0;
	m_nStepsSinceJac = 0;
	m_forceJacUpdate = false;
	// the LES solver's matrix has been (re)created by its init() and holds no factorisation yet
	m_matrixBuilt = false;
	// writeMetrics() reports these totals, so they have to start from zero with the integration.
	for (CVTimerSlot i = 0; i < CV_TIMER_SLOTS; ++i)
		CVTimerResetTotal(i);
}


// Weighted root mean square: with two weighted entries 3 and 4 it is sqrt(25/2), about 3.54. A NaN
// in any entry makes the result NaN, which the callers test for. The weights must come from
// evaluateResidual(), and m_n is above 0 because init() refuses an empty model.
double IntegratorImplicitEuler::wrmsNorm(const std::vector<double> & v) const {
	double sum = 0;
	for (unsigned int i = 0; i < m_n; ++i) {
		const double x = v[i]*m_weights[i];
		sum += x*x;
	}
	return std::sqrt(sum/m_n);
}


// Within step() the exception passes the catch block there, which puts the last accepted solution
// back.
void IntegratorImplicitEuler::handleErrors(int result) {
	// the model contract: 0 success, 1 recoverable, every other value aborts
	if (result != ModelInterface::CalculationSuccess && result != ModelInterface::CalculationRecoverableError)
		throw OLM::Exception("Aborting simulation (signaled from within model).", "[IntegratorImplicitEuler::handleErrors]");
}


// Evaluates the model at m_y and leaves derivative, residual, error weights and residual norm for
// the Newton iteration. The model's time must have been set before, and setY() must precede
// ydot().
void IntegratorImplicitEuler::evaluateResidual() {
	handleErrors(m_model->setY(m_y.data()));
	const int res = m_model->ydot(m_ydot.data());
	++m_nRhsEvals;
	handleErrors(res);

	// r = y - yn - dt*ydot
	OLMMK::vector_linear_sum(static_cast<int>(m_n), 1.0, m_y.data(), -1.0, m_yn.data(), m_residuals.data());
	OLMMK::vector_add(static_cast<int>(m_n), -m_dt, m_ydot.data(), m_residuals.data());

	// The weights follow the current iterate and must be ready before the norm is taken. Example:
	// y = 20, relTol = 1e-5 and absTol = 1e-6 give 1/(2e-4 + 1e-6), about 4975, so an error of
	// 2.01e-4 counts as 1.
	if (m_model->hasErrorWeightsFunction()) {
		m_model->calculateErrorWeights(m_y.data(), m_weights.data());
	}
	else if (!m_absTolVec.empty()) {
		for (unsigned int i = 0; i < m_n; ++i)
			m_weights[i] = 1.0/(std::fabs(m_y[i])*m_relTol + m_absTolVec[i]);
	}
	else {
		for (unsigned int i = 0; i < m_n; ++i)
			m_weights[i] = 1.0/(std::fabs(m_y[i])*m_relTol + m_absTol);
	}
	m_residualNorm = wrmsNorm(m_residuals);
}


// Shortens an attempt that would reach or pass the stop time. Example: m_t = 90, m_dtNext = 20 and
// stop time 100 give m_dt = 10, while m_dtNext keeps the planned 20 for adaptTimeStep().
void IntegratorImplicitEuler::setAttemptStepSize() {
	m_dt = m_dtNext;
	m_endsOnStopTime = false;
	if (m_stopTime != 0 && m_t + m_dt >= m_stopTime) {
		m_dt = m_stopTime - m_t;
		m_endsOnStopTime = true;
	}
}


// Takes one accepted step, however many attempts it needs, and returns 1. What neither a smaller
// step nor a new matrix can cure leaves as an exception.
int IntegratorImplicitEuler::step() {
	const char * const FUNC_ID = "[IntegratorImplicitEuler::step]";
	if (m_model == nullptr)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	// The negated comparison also catches a stop time that is NaN.
	if (m_stopTime != 0 && !(m_stopTime > m_t))
		throw OLM::Exception(OLM::FormatText("Stop time %1 does not lie after the current time %2.")
							 .addArg(m_stopTime).addArg(m_t), FUNC_ID);

	// what a failed step must put back: the last solution, its slope, the previous solution and
	// the step sizes
	m_ynSaved = m_yn;
	const double dtSaved = m_dt;
	const double dtNextSaved = m_dtNext;

	// the last solution and slope become the old ones
	m_y.swap(m_yn);
	m_ydot.swap(m_ydotn);
	// Each step may grow up to tenfold again; a failed error test lowers this limit for the rest
	// of the step.
	m_dtGrowthLimit = 10;

	try {
		for (;;) {
			m_nItersInStep = 0;
			setAttemptStepSize();
			// Implicit Euler evaluates the derivative at the end of the step, so the model's time
			// is set anew for every attempt, whose m_dt may differ.
			handleErrors(m_model->setTime(m_t + m_dt));

			// predictor from the slope of the last step
			OLMMK::vector_linear_sum(static_cast<int>(m_n), 1.0, m_yn.data(), m_dt, m_ydotn.data(), m_y.data());
			OLMMK::vector_copy(m_n, m_y.data(), m_yPred.data());

			CVTimerStart(0);
			evaluateResidual();
			CVTimerStop(0);
			writeIterationStats(0, 0, 0);

			// a norm that is not a number counts as too large
			if (!(m_residualNorm <= 300000)) {
				OLM::postMessage(OLM::FormatText("Reducing time step, residual of extrapolation was  %1.")
								 .addArg(m_residualNorm), OLM::MT_Warning, FUNC_ID, 3);
				decreaseTimeStepNonLinearFailure();
				continue;
			}

			// 0 means converged, 1 repeats the same step size with a new matrix, and other values
			// shorten the step. The repeat cannot go on forever: with a fresh matrix
			// newtonIteration() reports failure as 2 or 3.
			const int r = solveNonLinearEquations();
			if (r == 0) {
				// A failed test has already put the smaller size into m_dtNext, so the loop just
				// goes round.
				if (errorTest())
					break;
			}
			else if (r == 1) {
				m_forceJacUpdate = true;
			}
			else {
				decreaseTimeStepNonLinearFailure();
			}
		}
	}
	catch (...) {
		// the next step must start from the last accepted solution, not from an unconverged iterate
		m_y.swap(m_yn);
		// After these swaps m_yn holds the discarded iterate, which is why the previous solution
		// comes back from the saved copy.
		m_ydot.swap(m_ydotn);
		m_yn.swap(m_ynSaved);
		// y_out() divides by m_dt, so it must again be the length of the last accepted step.
		m_dt = dtSaved;
		m_dtNext = dtNextSaved;
		throw;
	}

	adaptTimeStep();
	// Assigning the stop time avoids rounding: m_t + (m_stopTime - m_t) need not give m_stopTime
	// exactly, and y_out() compares times for equality.
	if (m_endsOnStopTime)
		m_t = m_stopTime;
	else
		m_t += m_dt;
	++m_nSteps;
	return 1;
}


// Builds a new matrix when checkJacobianUpdate() asks for one, then iterates. The final slope is
// taken from the solution difference, not from the model, since the last correction is not
// followed by an evaluation. Example: yn = 2, y = 5 and dt = 0.5 give a slope of 6, which the next
// predictor uses.
int IntegratorImplicitEuler::solveNonLinearEquations() {
	m_jacCurrent = false;
	checkJacobianUpdate();
	m_forceJacUpdate = false;

	if (m_jacUpdate) {
		CVTimerStart(1);
		m_lesSolver->setup(m_y.data(), m_ydot.data(), nullptr, m_dt);
		CVTimerStop(1);
		++m_nJacUpdates;
		m_dtJac = m_dt;
		// The old convergence rate belongs to the old matrix; 1 makes the next convergence test
		// rely on the correction alone.
		m_crate = 1;
		m_nStepsSinceJac = 0;
		m_jacCurrent = true;
		m_matrixBuilt = true;
	}

	const int r = newtonIteration();
	if (r != 0)
		return r;

	// slope of the step: (y - yn)/dt
	OLMMK::vector_linear_sum(static_cast<int>(m_n), 1.0/m_dt, m_y.data(), -1.0/m_dt, m_yn.data(), m_ydot.data());
	return 0;
}


// The matrix is reused only if all conditions hold. With m_dtJac = 10, a step from about 7.7 to 13
// keeps it and 15 does not. Once more than 200 converged iterations have used it, only an
// unchanged step size keeps it. A positive m_jacUpdateMode asks for a new matrix on every call.
void IntegratorImplicitEuler::checkJacobianUpdate() {
	const double ratio = m_dt/m_dtJac;
	const bool reuse = m_nNIters > 0 && m_matrixBuilt &&
			m_jacUpdateMode <= 0 &&
			!m_forceJacUpdate &&
			ratio <= 1.3 && 1.0/ratio <= 1.3 &&
			(m_nStepsSinceJac <= 200 || ratio == 1);
	m_jacUpdate = !reuse;
}


// Starts from the predictor in m_y and its residual, and returns 0 when converged. It returns 1 on
// failure with an old matrix, so that the caller renews it first, and 2 (diverged) or 3 (too many
// iterations) when the matrix was current and only a smaller step is left. m_deltaY carries the
// negative residual into the solver and the correction out.
int IntegratorImplicitEuler::newtonIteration() {
	const char * const FUNC_ID = "[IntegratorImplicitEuler::newtonIteration]";
	double r0 = m_residualNorm;
	double d0 = 1;
	const int n = static_cast<int>(m_n);
	for (;;) {
		OLMMK::vector_scale(n, -1.0, m_residuals.data(), m_deltaY.data());
		CVTimerStart(2);
		m_lesSolver->solve(m_deltaY.data());
		CVTimerStop(2);
		++m_nNIters;
		++m_nItersInStep;

		// the matrix was built for dtJac
		if (m_dtJac != m_dt)
			OLMMK::vector_scale_by(n, m_dtJac/m_dt, m_deltaY.data());

		// The norm has to see the rescaled correction: with m_dtJac = 10 and m_dt = 8 the solver's
		// result has just been multiplied by 1.25.
		const double d = wrmsNorm(m_deltaY);
		// a correction that is not a number counts as diverged
		if (!(d <= 10000)) {
			++m_nDivergences;
			OLM::postMessage(OLM::FormatText("Diverging (delta t ratio = %1), residual/delta norms have become too large!")
							 .addArg(m_dt/m_dtJac), OLM::MT_Warning, FUNC_ID, 3);
			return m_jacCurrent ? 2 : 1;
		}
		OLMMK::vector_add(n, 1.0, m_deltaY.data(), m_y.data());
		// In the first iteration d0 is 1 and this is no real rate, so m_crate takes it over only
		// from the second iteration on. The factor 0.3 keeps one lucky iteration from lowering the
		// rate too far.
		const double rateDelta = d/d0;
		if (m_nItersInStep > 1)
			m_crate = std::max(rateDelta, 0.3*m_crate);

		// With the default coefficient 0.1 and a rate of 1 or more, a correction norm up to 0.2 is
		// accepted; with a rate of 0.5, up to 0.4. As m_crate survives from earlier steps with the
		// same matrix, a good rate can end the iteration after one solve.
		if (0.5*d*std::min(1.0, m_crate)/m_nonlinConvCoef <= 1) {
			writeIterationStats(0, d, rateDelta);
			++m_nStepsSinceJac;
			return 0;
		}

		// Tested after convergence, so the last permitted iteration can still succeed.
		if (m_nItersInStep >= m_maxNonLinIters) {
			++m_nNCFails;
			m_nItersInStep = 0;
			if (m_jacCurrent) {
				OLM::postMessage(std::string("Too many Newton iterations, reducing time step!"), OLM::MT_Warning, FUNC_ID, 3);
				return 3;
			}
			m_forceJacUpdate = true;
			OLM::postMessage(OLM::FormatText("Too many Newton iterations (delta t ratio = %1), but we retry with "
											 "Jacobian computed for predicted solution!").addArg(m_dt/m_dtJac),
							 OLM::MT_Warning, FUNC_ID, 3);
			return 1;
		}

		// Reached only if another iteration follows. On convergence the weights used by
		// errorTest() therefore belong to the iterate before the last correction.
		CVTimerStart(0);
		evaluateResidual();
		CVTimerStop(0);
		const double rateRes = m_residualNorm/r0;
		r0 = m_residualNorm;
		d0 = d;
		writeIterationStats(rateRes, d, rateDelta);

		// Both rates must exceed 1. As the iteration limit is tested first, this needs
		// m_maxNonLinIters of at least 5.
		if (m_nItersInStep > 3 && rateRes > 1 && rateDelta > 1) {
			OLM::postMessage(OLM::FormatText("Diverging (delta t ratio = %1)!").addArg(m_dt/m_dtJac),
							 OLM::MT_Warning, FUNC_ID, 3);
			++m_nDivergences;
			return m_jacCurrent ? 2 : 1;
		}

		// Mode 3 renews the matrix after each unconverged iteration, mode 2 only while the
		// residual norm is above 0.01. The next solve then needs no rescaling, as m_dtJac equals
		// m_dt.
		if (m_jacUpdateMode == 3 || (m_jacUpdateMode == 2 && m_residualNorm > 0.01)) {
			m_lesSolver->setup(m_y.data(), m_ydot.data(), nullptr, m_dt);
			++m_nJacUpdates;
			m_nStepsSinceJac = 0;
			m_jacCurrent = true;
			m_dtJac = m_dt;
			m_matrixBuilt = true;
		}
	}
}


// Takes half the distance between solution and predictor as the error estimate and passes when its
// weighted norm is below 1. Otherwise it prepares a smaller m_dtNext for the next attempt. The
// largest single error is collected just for the message.
bool IntegratorImplicitEuler::errorTest() {
	const char * const FUNC_ID = "[IntegratorImplicitEuler::errorTest()]";
	unsigned int maxIdx = 0;
	double maxErr = 0;
	for (unsigned int i = 0; i < m_n; ++i) {
		m_errors[i] = std::fabs(0.5*(m_y[i] - m_yPred[i]));
		const double we = m_errors[i]*m_weights[i];
		if (we > maxErr) {
			maxErr = we;
			maxIdx = i;
		}
	}
	m_errNorm = wrmsNorm(m_errors);
	if (m_errNorm < 1)
		return true;
	if (std::isnan(m_errNorm))
		throw OLM::Exception("Error test failed: the error estimate is not a number.", FUNC_ID);

	++m_nErrTestFails;
	OLM::postMessage(OLM::FormatText("Error test failed with |err| = %1 (max = %2 in element %3).")
					 .addArg(m_errNorm).addArg(maxErr).addArg(maxIdx), OLM::MT_Warning, FUNC_ID, 3);
	// The square root fits an error that grows about with dt squared. Norm 1.5 gives 0.33, which
	// the cap lowers to 0.2; norm 6 gives 0.17, which is used as it is. An infinite norm gives 0
	// and ends in the exception below.
	const double eta = 1.0/(std::sqrt(6*m_errNorm) + 1e-6);
	m_dtNext = std::min(eta, 0.2)*m_dt;
	if (m_t + m_dtNext == m_t)
		throw OLM::Exception("Time step too small (rounding errors occur).", FUNC_ID);
	// The retried step may keep its size afterwards but not grow.
	m_dtGrowthLimit = 1;
	return false;
}


// Halves the attempt for the next round of the loop in step(). The exception ends the halving once
// the step just tried no longer changes m_t.
void IntegratorImplicitEuler::decreaseTimeStepNonLinearFailure() {
	m_dtNext = 0.5*m_dt;
	if (m_t + m_dt == m_t)
		throw OLM::Exception("Time step too small (rounding errors occur).",
							 "[IntegratorImplicitEuler::decreaseTimeStepNonLinearFailure]");
}


// Plans the next step after an accepted one and does not plan below the step just taken unless
// m_dtMax demands it. Norm 0.01 gives a factor of about 4.1; norm 0.1 gives 1.29, which is dropped
// while the matrix is young. The 1e-6 keeps the division finite for norm 0, where the growth limit
// decides.
void IntegratorImplicitEuler::adaptTimeStep() {
	const double eta = 1.0/(std::sqrt(6*m_errNorm) + 1e-6);
	double f = std::min(eta, m_dtGrowthLimit);
	if (std::isnan(f) || f < 1)
		f = 1;
	// keep the step, so that the matrix stays usable
	if (f < 1.5 && m_nStepsSinceJac < 20)
		f = 1;
	// growth rests on the step actually taken; a step shortened to end on the stop time keeps
	// the planned size for the next one, but does not let it grow beyond what the short step
	// has shown
	double dtNew = f*m_dt;
	// Example: 20 was planned and the stop time cut the step to 10. A factor of 1 returns to 20, a
	// factor of 3 gives 30.
	if (m_endsOnStopTime)
		dtNew = std::max(dtNew, m_dtNext);
	m_dtNext = std::min(dtNew, m_dtMax);
}


// The pointer refers to an internal buffer, m_y or m_yOut, whose contents change with the next
// step() or a further interpolation, so the caller must copy values it wants to keep.
const double * IntegratorImplicitEuler::y_out(double t) {
	if (t == m_t)
		return m_y.data();
	if (std::isnan(t))
		throw OLM::Exception("Cannot interpolate values (time is not a number).", "[IntegratorImplicitEuler::y_out]");
	// Weight of the old solution. For a step from 10 to 14 and t = 11 it is 3/4, so the result is
	// 0.75*yn + 0.25*y. Times after m_t are clamped to m_t; times before the step give a weight
	// above 1 and extrapolate backwards.
	const double s = (m_t - std::min(t, m_t))/m_dt;
	OLMMK::vector_linear_sum(static_cast<int>(m_n), s, m_yn.data(), 1.0 - s, m_y.data(), m_yOut.data());
	return m_yOut.data();
}


// Posts one table row per evaluation or converged iteration. The classic locale keeps the number
// format independent of the global locale.
void IntegratorImplicitEuler::writeIterationStats(double rateRes, double deltaNorm, double rateDelta) {
	const char * const FUNC_ID = "[IntegratorImplicitEuler::writeIterationStats]";
	std::ostringstream strm;
	strm.imbue(std::locale::classic());
	strm << std::left;
	if (m_nNIters == 0 && m_nSteps == 0) {
		strm << std::setw(6) << "Steps "
			 << std::setw(7) << "TIters "
			 << std::setw(11) << "t_{n+1} "
			 << std::setw(11) << "dt "
			 << std::setw(7) << "NIters "
			 << std::setw(7) << "NItJac "
			 << std::setw(13) << "NStepsJac "
			 << std::setw(13) << "JacCurrent "
			 << std::setw(12) << "ResNorm "
			 << std::setw(12) << "CRateRes "
			 << std::setw(12) << "DeltaNorm "
			 << std::setw(14) << "CRateDelta " << '\n';
	}
	strm << std::setw(6) << m_nSteps
		 << std::setw(7) << m_nNIters
		 << std::setw(11) << OLM::Time::formatDuration(m_t + m_dt)
		 << std::setw(11) << m_dt
		 << std::setw(7) << m_nItersInStep
		 << std::setw(7) << m_nItersSinceJac
		 << std::setw(13) << m_nStepsSinceJac
		 << std::setw(13) << (m_jacUpdate ? "true" : "false")
		 << std::setprecision(3)
		 << std::setw(12) << m_residualNorm
		 << std::setw(12) << rateRes
		 << std::setw(12) << deltaNorm
		 << std::setw(14) << rateDelta << '\n';
	OLM::postMessage(strm.str(), OLM::MT_Progress, FUNC_ID, 3);
}


void IntegratorImplicitEuler::writeStatisticsHeader(const std::string & logDir, bool restart) {
	// The pointer is cleared before the new file is opened, so an exception from there cannot
	// leave the destructor a deleted stream.
	delete m_statsFileStream;
	m_statsFileStream = nullptr;
	const std::string path = logDir + "/integrator_ImplicitEuler_stats.tsv";
	std::ofstream * out = openStatisticsFile(path, restart, "[IntegratorImplicitEuler::writeStatisticsHeader]");
	m_statsFileStream = out;
	// After a restart the column titles are not written again.
	if (restart)
		return;
	*out << std::right
		 << std::setw(25) << "Time [s]" << '\t'
		 << std::setw(10) << "Steps" << '\t'
		 << std::setw(10) << "RhsEvals" << '\t'
		 << std::setw(11) << "NJacEvals" << '\t'
		 << std::setw(8) << "NIters" << '\t'
		 << std::setw(11) << "NDiverged" << '\t'
		 << std::setw(11) << "NConvFails" << '\t'
		 << std::setw(11) << "NErrFails" << '\t'
		 << std::setw(14) << "StepSize [s]" << std::endl;
}


// Appends one row with the running totals and the last step size; writeStatisticsHeader() must
// have opened the stream. The number format is set anew for each row because the end of the
// previous row changed it.
void IntegratorImplicitEuler::writeStatistics() {
	if (m_statsFileStream == nullptr)
		throw OLM::Exception("Statistics header has not been written.", "[IntegratorImplicitEuler::writeStatistics]");
	std::ostream & o = *m_statsFileStream;
	o << std::right << std::fixed << std::setprecision(4)
	  << std::setw(25) << m_t << '\t'
	  << std::setw(10) << m_nSteps << '\t'
	  << std::setw(10) << m_nRhsEvals << '\t'
	  << std::setw(11) << m_nJacUpdates << '\t'
	  << std::setw(8) << m_nNIters << '\t'
	  << std::setw(11) << m_nDivergences << '\t'
	  << std::setw(11) << m_nNCFails << '\t'
	  << std::setw(11) << m_nErrTestFails << '\t';
	// Six fixed decimals would leave too few digits for tiny steps: 3.2e-6 would appear as
	// 0.000003.
	if (m_dt < 1e-5)
		o << std::scientific << std::setprecision(8);
	else
		o << std::fixed << std::setprecision(6);
	o << std::setw(14) << m_dt << std::endl;
}


// Reports the counters and the timer totals, where slot 0 is the model evaluation, 1 the LES setup
// and 2 the LES solve. Divergences and exhausted iterations are added up as convergence failures.
void IntegratorImplicitEuler::writeMetrics(double simtime, std::ostream * metricsFile) {
	const char * const FUNC_ID = "[IntegratorImplicitEuler::writeMetrics]";
	const std::string unit = OLM::Time::durationUnit(simtime);
	const double tRhs = CVTimerGetTotal(0);
	const double tSetup = CVTimerGetTotal(1);
	const double tSolve = CVTimerGetTotal(2);
	// A simulation time of 0 yields 0 percent instead of a division by zero.
	auto percent = [simtime](double total) { return simtime > 0 ? total/simtime*100 : 0.0; };
	const unsigned int nConvFails = m_nNCFails + m_nDivergences;

	OLM::postMessage(OLM::FormatText("Integrator: Steps                          =                          %1\n")
					 .addArg(m_nSteps, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton iterations              =                          %1\n")
					 .addArg(m_nNIters, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton convergence failures    =                          %1\n")
					 .addArg(nConvFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Error test failures            =                          %1\n")
					 .addArg(m_nErrTestFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	postTimingLine("Integrator: Function evaluation (Newton)   = %1 (%2 %%)  %3\n", tRhs, unit, percent(tRhs), FUNC_ID, m_nRhsEvals);
	postTimingLine("Integrator: LES setup                      = %1 (%2 %%)  %3\n", tSetup, unit, percent(tSetup), FUNC_ID, m_nJacUpdates);
	postTimingLine("Integrator: LES solve                      = %1 (%2 %%)  %3\n", tSolve, unit, percent(tSolve), FUNC_ID, m_nNIters);

	// The metrics stream is optional. Each Newton iteration performs one LES solve, so m_nNIters
	// also serves as the number of solves.
	if (metricsFile != nullptr) {
		std::ostream & o = *metricsFile;
		o << "IntegratorSteps=" << m_nSteps << '\n'
		  << "IntegratorNewtonConvFails=" << nConvFails << '\n'
		  << "IntegratorErrorTestFails=" << m_nErrTestFails << '\n'
		  << "IntegratorFunctionEvals=" << m_nRhsEvals << '\n'
		  << "IntegratorTimeFunctionEvals=" << tRhs << '\n'
		  << "IntegratorLESSetup=" << m_nJacUpdates << '\n'
		  << "IntegratorTimeLESSetup=" << tSetup << '\n'
		  << "IntegratorLESSolve=" << m_nNIters << '\n'
		  << "IntegratorTimeLESSolve=" << tSolve << '\n';
	}
}

} // namespace TRELVO
