#ifndef TRELVO_IntegratorSundialsCVODEH
#define TRELVO_IntegratorSundialsCVODEH

#include <memory>

#include "TRELVO_IntegratorErrorControlled.h"

// SUNDIALS handle types, declared here so that users of this header need no SUNDIALS header
struct _SUNContext;
struct _generic_N_Vector;

namespace TRELVO {

class IntegratorSundialsCVODEImpl;

/*! Integrates the model's ODEs y' = f(t,y) with CVODE (BDF, Newton iteration), one internal step
	per call of step(). The linear systems of the Newton iteration are solved by the CVODE
	linear-solver module that the LES solver attaches in its init(); with a Krylov module, the
	system's preconditioner and Jacobian are connected to CVODE through callbacks.

	The settings members are written by the owner before init().
*/
class IntegratorSundialsCVODE : public IntegratorErrorControlled {
public:
	IntegratorSundialsCVODE();
	~IntegratorSundialsCVODE() override;

	/*! Returns "CVODE". */
	const char * identifier() const override;

	/*! Sets up CVODE for the model from t0 and y0. A previous set-up is discarded.
		lesSolver must not be null; precond and jacobian may be.
		Throws OLM::Exception on failure.
	*/
	void init(ModelInterface * model, double t0, const double * y0,
			  LESInterface * lesSolver, PrecondInterface * precond, JacobianInterface * jacobian) override;

	/*! One internal CVODE step towards the model's end time, never past m_stopTime (unless 0).
		Returns 1 on success, -1 when CVODE failed (time and solution stay at the last successful step).
	*/
	int step() override;

	double t() const override;
	double dt() const override;

	/*! The states at t: the solution itself when t equals t(), else CVODE's interpolation inside
		the last step. Throws OLM::Exception when t lies outside the last step.
	*/
	const double * y_out(double t) override;

	void writeStatisticsHeader(const std::string & logDir, bool restart) override;
	void writeStatistics() override;
	void writeMetrics(double simtime, std::ostream * metricsFile) override;

	std::size_t serializationSize() const override;
	void serialize(void *& dataPtr) override;
	void deserialize(void *& dataPtr) override;

	/*! The CVODE memory, or null before init(). Used by the LES solvers and preconditioners that
		attach CVODE modules.
	*/
	void * cvodeMem() const;

	/*! The SUNDIALS context owned by this integrator (null before the first init()); every SUNDIALS
		object created for this integration (linear solvers, matrices) must use it. It is created by
		the first init() and kept until the integrator is destroyed, so that it outlives the objects
		the solver components made with it, across a repeated or failed init() too.
	*/
	_SUNContext * sunContext() const;

	/*! The solution vector (a serial N_Vector of n values), null before init(). Serves as template
		when linear-solver objects are created.
	*/
	_generic_N_Vector * solutionVector() const;

	/*! Smallest step size, 0 = CVODE's default. */
	double			m_minStep;
	/*! Largest step size [s]. */
	double			m_maxStep;
	/*! Largest BDF order. */
	unsigned int	m_maxOrder;
	/*! Largest number of internal steps per call of CVODE. */
	unsigned int	m_maxNumSteps;
	/*! Largest number of Newton iterations per step, 0 = CVODE's default. */
	unsigned int	m_maxNonLinIters;
	/*! Safety factor of the Newton convergence test, 0 = CVODE's default. */
	double			m_nonlinConvCoef;
	/*! BDF stability limit detection. */
	bool			m_stabLimDet;

private:
	IntegratorSundialsCVODE(const IntegratorSundialsCVODE &) = delete;
	IntegratorSundialsCVODE & operator=(const IntegratorSundialsCVODE &) = delete;

	/*! The SUNDIALS context of every object of this integrator's integrations; freed by the
		destructor after the private block (the library's rule: the context goes last).
	*/
	_SUNContext *									m_context = nullptr;
	/*! Private data block, created by init(); passed to CVODE as user data. */
	std::unique_ptr<IntegratorSundialsCVODEImpl>	m_impl;
};

} // namespace TRELVO

#endif // TRELVO_IntegratorSundialsCVODEH
