#ifndef TRELVO_ModelInterfaceH
#define TRELVO_ModelInterfaceH

namespace TRELVO {

class LESInterface;
class IntegratorInterface;
class PrecondInterface;
class JacobianInterface;

/*! What the integrators, linear solvers, preconditioners, Jacobians and the FMI layer know of a
	model: its size, initial state, time range, the evaluation of its right-hand side in three calls
	(setTime, setY, ydot), step and output notifications, and the solver components the model wants
	to be integrated with. Holds no data.
*/
class ModelInterface {
public:
	/*! Result of setTime(), setY() and ydot(). Every value other than 0 and 1 counts as abort. */
	enum CalculationResult {
		/*! The evaluation succeeded. */
		CalculationSuccess = 0,
		/*! The evaluation failed at this time or state; the integrator may retry with a smaller step. */
		CalculationRecoverableError = 1,
		/*! The integration must stop. */
		CalculationAbort = 2
	};

	virtual ~ModelInterface() {}

	/*! Number of state variables (length of every state vector). */
	virtual unsigned int n() const = 0;
	/*! The initial state vector (n values); the integrator copies it at initialisation. */
	virtual double * y0() = 0;
	/*! Start time [s]. */
	virtual double t0() const = 0;
	/*! Proposed first step size [s]. */
	virtual double dt0() const = 0;
	/*! End time [s] of the simulation. */
	virtual double tEnd() const = 0;

	/*! Sets the model time; called first in each right-hand-side evaluation. */
	virtual CalculationResult setTime(double t) = 0;
	/*! Takes a state vector of n values and updates everything that depends on it; called second. */
	virtual CalculationResult setY(const double * y) = 0;
	/*! Writes the n time derivatives of the last setTime()/setY(); called third. */
	virtual CalculationResult ydot(double * ydot) = 0;

	/*! The model's outputs at an output time, from the states at that time. */
	virtual void writeOutputs(double t, const double * y) { (void)t; (void)y; }
	/*! Notification after each accepted integrator step, with the states at its end. */
	virtual void stepCompleted(double t, const double * y) { (void)t; (void)y; }

	/*! The linear-equation-system solver to use; owned by the model. */
	virtual LESInterface * lesInterface() { return nullptr; }
	/*! The integrator to use; owned by the model. */
	virtual IntegratorInterface * integratorInterface() { return nullptr; }
	/*! The preconditioner to use; owned by the model. */
	virtual PrecondInterface * preconditionerInterface() { return nullptr; }
	/*! The Jacobian generator to use; owned by the model. */
	virtual JacobianInterface * jacobianInterface() { return nullptr; }

	/*! Model-supplied error weights (n values) for the integrators' error test. Called only when
		hasErrorWeightsFunction() returns true; its result is not evaluated.
	*/
	virtual int calculateErrorWeights(const double * y, double * weights) { (void)y; (void)weights; return 2; }
	/*! Whether calculateErrorWeights() is provided. */
	virtual bool hasErrorWeightsFunction() { return false; }
};

} // namespace TRELVO

#endif // TRELVO_ModelInterfaceH
