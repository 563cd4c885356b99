#ifndef TRELVO_LESInterfaceH
#define TRELVO_LESInterfaceH

#include <cstddef>
#include <iosfwd>
#include <string>

namespace TRELVO {

class ModelInterface;
class IntegratorInterface;
class PrecondInterface;
class JacobianInterface;

/*! Abstract solver of the linear equation systems of an integrator's Newton iteration.

	Under CVODE the solver attaches a linear-solver module of CVODE in init() and CVODE calls it;
	setup() and solve() serve integrators that own their Newton iteration (implicit Euler).
	Serialization follows the contract described at IntegratorInterface.
*/
class LESInterface {
public:
	LESInterface();
	/*! Deletes m_statsFileStream. */
	virtual ~LESInterface();

	/*! Initialises the solver for model and integrator. Throws OLM::Exception when the solver
		cannot serve this integrator.
	*/
	virtual void init(ModelInterface * model, IntegratorInterface * integrator,
					  PrecondInterface * precond, JacobianInterface * jacobian) = 0;

	/*! Builds and factorises M = I - gamma*J at state y (ydot = f(t,y) at that state; the time is
		the one last given to the model; residuals may be null). Returns 0 or the factorisation's result.
	*/
	virtual int setup(const double * y, const double * ydot, const double * residuals, double gamma) = 0;

	/*! Solves M x = b in place (x replaces b). */
	virtual void solve(double * b) = 0;

	/*! Opens the statistics file in logDir (appending without header when restart is true). */
	virtual void writeStatisticsHeader(const std::string & logDir, bool restart) { (void)logDir; (void)restart; }
	/*! Appends one line of counters at time t. */
	virtual void writeStatistics(double t) { (void)t; }
	/*! Sends a summary to the message handler and, when metricsFile is given, key=value lines. */
	virtual void writeMetrics(double simtime, std::ostream * metricsFile) { (void)simtime; (void)metricsFile; }
	/*! Copies the counters of the attached module into the object. */
	virtual void updateStatistics() = 0;

	/*! Number of bytes serialize() writes; 0 means the component cannot be serialized. */
	virtual std::size_t serializationSize() const { return 0; }
	/*! Writes the state at dataPtr and advances dataPtr behind it. */
	virtual void serialize(void *& dataPtr) { (void)dataPtr; }
	/*! Reads the state from dataPtr and advances dataPtr behind it. */
	virtual void deserialize(void *& dataPtr) { (void)dataPtr; }

	/*! Right-hand-side evaluations spent by the solver itself (difference-quotient Jacobians or
		Jacobian-vector products).
	*/
	unsigned int			m_nRHSEvals;
	/*! Integrator served, set by init(); not owned. */
	IntegratorInterface		*m_integrator;
	/*! Model, set by init(); not owned. */
	ModelInterface			*m_model;
	/*! Statistics file opened by writeStatisticsHeader(); owned. */
	std::ofstream			*m_statsFileStream;

private:
	LESInterface(const LESInterface &) = delete;
	LESInterface & operator=(const LESInterface &) = delete;
};

} // namespace TRELVO

#endif // TRELVO_LESInterfaceH
