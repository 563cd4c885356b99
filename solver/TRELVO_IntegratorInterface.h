#ifndef TRELVO_IntegratorInterfaceH
#define TRELVO_IntegratorInterfaceH

#include <cstddef>
#include <iosfwd>
#include <string>

namespace TRELVO {

class ModelInterface;
class LESInterface;
class PrecondInterface;
class JacobianInterface;

/*! Abstract time integrator. An integrator is initialised with the model, start values and the
	solver components, then advanced by step() one internal step at a time.

	Serialization contract (shared by all solver components): serializationSize() returns the exact
	number of bytes serialize() writes in the present state (0: cannot be serialized); serialize()
	writes them at dataPtr and leaves dataPtr just behind them; deserialize() reads them back into an
	object set up the same way and leaves dataPtr just behind them.
*/
class IntegratorInterface {
public:
	virtual ~IntegratorInterface() {}

	/*! The integrator's name. */
	virtual const char * identifier() const = 0;

	/*! Sets up the integration of model from t0 with the initial states y0 (n values, copied).
		lesSolver must not be null; precond and jacobian may be.
		Throws OLM::Exception on failure.
	*/
	virtual void init(ModelInterface * model, double t0, const double * y0,
					  LESInterface * lesSolver, PrecondInterface * precond, JacobianInterface * jacobian) = 0;

	/*! Takes one step. Returns 1 when a step was taken, -1 when it failed (the integrator then
		stays at the last successful step).
	*/
	virtual int step() = 0;

	/*! Time reached by the last step. */
	virtual double t() const = 0;
	/*! Size of the last step. */
	virtual double dt() const = 0;

	/*! The n states at time t inside the last step; the pointer refers to the integrator's own
		storage and stays valid until the next call.
	*/
	virtual const double * y_out(double t) = 0;

	/*! Opens the statistics file in logDir (appending without header when restart is true). */
	virtual void writeStatisticsHeader(const std::string & logDir, bool restart) { (void)logDir; (void)restart; }
	/*! Appends one line of counters to the statistics file. */
	virtual void writeStatistics() {}
	/*! Sends a summary to the message handler and, when metricsFile is given, key=value lines. */
	virtual void writeMetrics(double simtime, std::ostream * metricsFile) { (void)simtime; (void)metricsFile; }

	/*! Number of bytes serialize() writes; 0 means the component cannot be serialized. */
	virtual std::size_t serializationSize() const { return 0; }
	/*! Writes the state at dataPtr and advances dataPtr behind it. */
	virtual void serialize(void *& dataPtr) { (void)dataPtr; }
	/*! Reads the state from dataPtr and advances dataPtr behind it. */
	virtual void deserialize(void *& dataPtr) { (void)dataPtr; }
};

} // namespace TRELVO

#endif // TRELVO_IntegratorInterfaceH
