#ifndef TRELVO_JacobianInterfaceH
#define TRELVO_JacobianInterfaceH

#include <cstddef>

namespace TRELVO {

class ModelInterface;

/*! Abstract Jacobian generator: computes J = df/dy of the model and multiplies it with vectors.
	Serialization follows the contract described at IntegratorInterface.
*/
class JacobianInterface {
public:
	virtual ~JacobianInterface() {}

	/*! Initialises the generator for model. */
	virtual void init(ModelInterface * model) = 0;

	/*! Computes J = df/dy at (t, y) with ydot = f(t, y); residuals may be null; gamma is passed
		through. Returns 0 on success.
	*/
	virtual int setup(double t, const double * y, const double * ydot, const double * residuals, double gamma) = 0;

	/*! Jv = J*v with the Jacobian of the last setup(). Returns 0 on success. */
	virtual int jacTimesVec(const double * v, double * Jv) = 0;

	/*! Right-hand-side evaluations spent on Jacobians. */
	virtual unsigned int nRHSEvals() const = 0;

	/*! Number of bytes serialize() writes; 0 means the component cannot be serialized. */
	virtual std::size_t serializationSize() const { return 0; }
	/*! Writes the state at dataPtr and advances dataPtr behind it. */
	virtual void serialize(void *& dataPtr) { (void)dataPtr; }
	/*! Reads the state from dataPtr and advances dataPtr behind it. */
	virtual void deserialize(void *& dataPtr) { (void)dataPtr; }
};

} // namespace TRELVO

#endif // TRELVO_JacobianInterfaceH
