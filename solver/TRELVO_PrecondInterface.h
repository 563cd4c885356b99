#ifndef TRELVO_PrecondInterfaceH
#define TRELVO_PrecondInterfaceH

#include <cstddef>
#include <iosfwd>

namespace TRELVO {

class ModelInterface;
class IntegratorInterface;
class JacobianInterface;

/*! Abstract preconditioner of the Krylov linear solvers, for M = I - gamma*J.
	Serialization follows the contract described at IntegratorInterface.
*/
class PrecondInterface {
public:
	/*! Side from which the preconditioner is applied; the values are those of the Krylov solver
		interface of CVODE (PREC_NONE, PREC_LEFT, PREC_RIGHT, PREC_BOTH).
	*/
	enum PreconditionerType : unsigned int {
		None	= 0,
		Left	= 1,
		Right	= 2,
		Both	= 3
	};

	PrecondInterface();
	/*! Deletes m_statsFileStream. */
	virtual ~PrecondInterface();

	/*! The side from which the preconditioner is applied (m_precondType). */
	virtual PreconditionerType precondType() const = 0;

	/*! Initialises the preconditioner. */
	virtual void init(ModelInterface * model, IntegratorInterface * integrator, JacobianInterface * jacobian) = 0;

	/*! Builds the preconditioner for M = I - gamma*J. jacOk true allows reusing the Jacobian data of
		the last set-up; *jacUpdated is set to true when new Jacobian data was evaluated.
		Returns 0 on success, > 0 recoverable failure, < 0 unrecoverable failure.
	*/
	virtual int setupODE(double t, const double * y, const double * ydot, const double * residuals,
						 bool jacOk, bool * jacUpdated, double gamma) = 0;

	/*! Computes z = P^-1 r. gamma, delta (tolerance) and lr (1 left, 2 right) are those of the
		CVODE preconditioner-solve callback. Returns 0 on success.
	*/
	virtual int solve(double t, const double * y, const double * ydot, const double * residuals,
					  const double * r, double * z, double gamma, double delta, int lr) = 0;

	/*! Right-hand-side evaluations spent in setupODE(). */
	virtual unsigned int nRHSEvals() const = 0;

	/*! Number of bytes serialize() writes; 0 means the component cannot be serialized. */
	virtual std::size_t serializationSize() const { return 0; }
	/*! Writes the state at dataPtr and advances dataPtr behind it. */
	virtual void serialize(void *& dataPtr) { (void)dataPtr; }
	/*! Reads the state from dataPtr and advances dataPtr behind it. */
	virtual void deserialize(void *& dataPtr) { (void)dataPtr; }

	/*! Statistics file; owned (nothing opens one at present). */
	std::ofstream			*m_statsFileStream;
	/*! Integrator served; not owned. */
	IntegratorInterface		*m_integrator;
	/*! Model; not owned. */
	ModelInterface			*m_model;
	/*! Side from which the preconditioner is applied, set by the concrete constructor. */
	PreconditionerType		m_precondType;

private:
	PrecondInterface(const PrecondInterface &) = delete;
	PrecondInterface & operator=(const PrecondInterface &) = delete;
};

} // namespace TRELVO

#endif // TRELVO_PrecondInterfaceH
