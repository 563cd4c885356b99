#ifndef TRELVO_IntegratorImplicitEulerH
#define TRELVO_IntegratorImplicitEulerH

#include <iosfwd>
#include <vector>

#include "TRELVO_IntegratorErrorControlled.h"

namespace TRELVO {

class ModelInterface;
class LESInterface;

/*! Implicit (backward) Euler integrator with a modified Newton iteration, local error control and
	reuse of the Newton matrix M = I - dt*J over many steps. The linear systems are solved by the
	LES solver's setup() and solve(); the matrix lives in the LES solver, built at the step size
	dtJac of its last set-up.

	Each step solves r(y) = y - yn - dt*f(tn + dt, y) = 0, predicting from the slope of the last
	step; the error is estimated from the difference between corrector and predictor. A step that
	would pass the stop time is shortened to end on it. Failures are thrown as OLM::Exception; after
	an exception the integrator stays at the last accepted solution.
*/
class IntegratorImplicitEuler : public IntegratorErrorControlled {
public:
	IntegratorImplicitEuler();
	~IntegratorImplicitEuler() override;

	/*! Returns "Implicit Euler (ODE)". */
	const char * identifier() const override;

	void init(ModelInterface * model, double t0, const double * y0,
			  LESInterface * lesSolver, PrecondInterface * precond, JacobianInterface * jacobian) override;

	/*! One accepted step; returns 1. Failures are thrown. */
	int step() override;

	double t() const override { return m_t; }
	double dt() const override { return m_dt; }

	/*! The solution when t equals t(), else linear interpolation over the last step (the solution
		itself after t(), linear extrapolation before the step).
	*/
	const double * y_out(double t) override;

	/*! Opens logDir + "/integrator_ImplicitEuler_stats.tsv" (appending without header on restart). */
	void writeStatisticsHeader(const std::string & logDir, bool restart) override;
	/*! Appends one line of counters. */
	void writeStatistics() override;
	/*! Summary of counters and stopwatch totals to the message handler and the metrics file. */
	void writeMetrics(double simtime, std::ostream * metricsFile) override;

	/*! Step size at the last LES set-up. */
	virtual double dtJacobian() const { return m_dtJac; }

	/*! Newton iterations allowed per attempt. */
	unsigned int		m_maxNonLinIters;
	/*! Newton convergence coefficient. */
	double				m_nonlinConvCoef;
	/*! When the Newton matrix is rebuilt: 0 reuse across steps, 1 every attempt, 2 in addition after
		each iteration whose residual norm is above 0.01, 3 after every iteration.
	*/
	int					m_jacUpdateMode;
	/*! Largest step size [s]. */
	double				m_dtMax;

	/*! Counters (never reset by init()). */
	unsigned int		m_nSteps;
	unsigned int		m_nRhsEvals;
	unsigned int		m_nNIters;
	unsigned int		m_nNCFails;
	unsigned int		m_nErrTestFails;
	unsigned int		m_nDivergences;
	unsigned int		m_nJacUpdates;

private:
	IntegratorImplicitEuler(const IntegratorImplicitEuler &) = delete;
	IntegratorImplicitEuler & operator=(const IntegratorImplicitEuler &) = delete;

	/*! Evaluates the model at m_y, the residuals, the error weights and the residual norm. */
	void evaluateResidual();
	/*! Weighted root-mean-square norm of v with m_weights. */
	double wrmsNorm(const std::vector<double> & v) const;
	/*! Error test of the converged iterate; true when the step is accepted. */
	bool errorTest();
	/*! Modified Newton iteration: 0 converged, 1 retry with a new matrix, 2 diverged with a fresh
		matrix, 3 too many iterations with a fresh matrix.
	*/
	int newtonIteration();
	/*! Matrix update decision, Newton iteration and the slope of the step; results of newtonIteration(). */
	int solveNonLinearEquations();
	/*! Sets m_jacUpdate. */
	void checkJacobianUpdate();
	/*! Step size after an accepted step. */
	void adaptTimeStep();
	/*! Halves the step after a failed Newton iteration. */
	void decreaseTimeStepNonLinearFailure();
	/*! Throws when a model result means abort (any value other than 0 and 1). */
	void handleErrors(int result);
	/*! One row (and before the first one a header) of the iteration table. */
	void writeIterationStats(double rateRes, double deltaNorm, double rateDelta);
	/*! Sets the step size of the current attempt from m_dtNext, shortened to end on the stop time. */
	void setAttemptStepSize();

	ModelInterface		*m_model;
	LESInterface		*m_lesSolver;
	unsigned int		m_n;

	double				m_t;
	double				m_dt;
	double				m_dtNext;
	double				m_dtJac;
	double				m_errNorm;
	double				m_dtGrowthLimit;
	bool				m_jacUpdate;
	bool				m_jacCurrent;
	double				m_crate;
	bool				m_forceJacUpdate;

	std::vector<double>	m_y;
	std::vector<double>	m_ydot;
	std::vector<double>	m_weights;
	std::vector<double>	m_errors;
	std::vector<double>	m_yn;
	std::vector<double>	m_yPred;
	std::vector<double>	m_ydotn;
	std::vector<double>	m_residuals;
	double				m_residualNorm;
	std::vector<double>	m_deltaY;

	unsigned int		m_nItersInStep;
	unsigned int		m_nItersSinceJac;
	unsigned int		m_nStepsSinceJac;

	std::vector<double>	m_yOut;
	std::ofstream		*m_statsFileStream;

	/*! The previous solution at the start of the current step, put back when the step fails. */
	std::vector<double>	m_ynSaved;
	/*! The current attempt was shortened to end on the stop time. */
	bool				m_endsOnStopTime = false;
	/*! The LES solver's matrix has been built since init(). */
	bool				m_matrixBuilt = false;
};

} // namespace TRELVO

#endif // TRELVO_IntegratorImplicitEulerH
