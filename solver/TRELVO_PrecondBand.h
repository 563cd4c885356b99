#ifndef TRELVO_PrecondBandH
#define TRELVO_PrecondBandH

#include <memory>

#include "TRELVO_PrecondInterface.h"

namespace OLMMK {
	class BandMatrix;
}

namespace TRELVO {

/*! Band LU preconditioner of M = I - gamma*J.

	Own mode (equal bandwidths and a Jacobian given): the band part of the Jacobian is copied into
	a band matrix, which is factorised; the unscaled band Jacobian is kept for reuse. Otherwise,
	under CVODE, CVODE's band preconditioner module is attached, which approximates the band
	Jacobian itself and replaces the integrator's preconditioner callbacks.

	FMU-state section (own mode only): the band records of the factor matrix and of the saved
	Jacobian.
*/
class PrecondBand : public PrecondInterface {
public:
	PrecondBand(unsigned int ml, unsigned int mu, PreconditionerType precondType);
	~PrecondBand() override;

	PreconditionerType precondType() const override { return m_precondType; }

	void init(ModelInterface * model, IntegratorInterface * integrator, JacobianInterface * jacobian) override;

	/*! Own mode: builds and factorises the band of M. Returns 0 or the band LU's positive result at
		a zero pivot.
	*/
	int setupODE(double t, const double * y, const double * ydot, const double * residuals,
				 bool jacOk, bool * jacUpdated, double gamma) override;

	/*! z = M^-1 r with the band factors. Returns 0. */
	int solve(double t, const double * y, const double * ydot, const double * residuals,
			  const double * r, double * z, double gamma, double delta, int lr) override;

	unsigned int nRHSEvals() const override { return 0; }

	std::size_t serializationSize() const override;
	void serialize(void *& dataPtr) override;
	void deserialize(void *& dataPtr) override;

	/*! True when the own band matrices are used (not CVODE's module). */
	bool ownMode() const { return m_bandMatrix != nullptr; }

private:
	/*! Number of unknowns. */
	unsigned int						m_n;
	/*! Lower bandwidth. */
	unsigned int						m_ml;
	/*! Upper bandwidth. */
	unsigned int						m_mu;
	/*! Jacobian, not owned. */
	JacobianInterface					*m_jacobian;
	/*! M and, after setupODE(), its band LU factors. */
	std::unique_ptr<OLMMK::BandMatrix>	m_bandMatrix;
	/*! Band part of J of the last evaluation, unscaled. */
	std::unique_ptr<OLMMK::BandMatrix>	m_savedJacobian;
};

} // namespace TRELVO

#endif // TRELVO_PrecondBandH
