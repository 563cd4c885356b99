#ifndef TRELVO_LESBandH
#define TRELVO_LESBandH

#include <memory>
#include <vector>

#include "TRELVO_LESInterfaceDirect.h"

namespace OLMMK {
	class BandMatrix;
}

namespace TRELVO {

class IntegratorImplicitEuler;

/*! Direct solver with a band matrix of upper bandwidth mu and lower bandwidth ml. Under CVODE it
	attaches CVODE's band module, which builds its own difference-quotient Jacobian
	(min(mu+ml+1, n) right-hand-side evaluations), and its FMU-state section is that module's
	record. Under the implicit Euler integrator setup() builds M = I - gamma*J by grouped
	difference quotients (columns mu+ml+1 apart share one evaluation) and factorises it.
*/
class LESBand : public LESInterfaceDirect {
public:
	LESBand(unsigned int mu, unsigned int ml);
	/*! Out of line: the matrix type is only declared here. */
	~LESBand() override;

	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;
	/*! Implicit Euler: builds and factorises M at y; returns the factorisation's result. Otherwise 0. */
	int setup(const double * y, const double * ydot, const double * residuals, double gamma) override;
	/*! Implicit Euler: b := M^-1 b. Otherwise b stays unchanged. */
	void solve(double * b) override;

	/*! Under CVODE the size of the band module's record, otherwise 0. */
	std::size_t serializationSize() const override;
	/*! Under CVODE writes the band module's record. */
	void serialize(void *& dataPtr) override;
	/*! Under CVODE reads the band module's record; throws OLM::Exception when it does not fit. */
	void deserialize(void *& dataPtr) override;

	/*! Upper and lower bandwidth of J. */
	unsigned int						m_mu;
	unsigned int						m_ml;
	/*! The matrix M and its factors (implicit Euler). */
	std::unique_ptr<OLMMK::BandMatrix>	m_bandMatrix;
	/*! Perturbed state, its right-hand side and the increments. */
	std::vector<double>					m_yMod;
	std::vector<double>					m_ydotMod;
	std::vector<double>					m_dy;

private:
	/*! The CVODE memory when the integrator is CVODE, else null. */
	void * cvodeMem() const;

	IntegratorImplicitEuler				*m_implicitEuler;
	bool								m_matrixSetUp;
};

} // namespace TRELVO

#endif // TRELVO_LESBandH
