#ifndef TRELVO_LESDenseH
#define TRELVO_LESDenseH

#include <memory>
#include <vector>

#include "TRELVO_LESInterfaceDirect.h"

namespace OLMMK {
	class FullMatrix;
}

namespace TRELVO {

class IntegratorImplicitEuler;

/*! Direct solver with a full matrix. Under CVODE it attaches CVODE's dense module, which builds
	its own difference-quotient Jacobian (n right-hand-side evaluations); under the implicit Euler
	integrator setup() builds M = I - gamma*J by difference quotients column by column, factorises
	it with LU and solve() solves with the factors.
*/
class LESDense : public LESInterfaceDirect {
public:
	LESDense();
	/*! Out of line: the matrix type is only declared here. */
	~LESDense() override;

	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;
	/*! Implicit Euler: builds and factorises M at y; returns the factorisation's result. Otherwise 0. */
	int setup(const double * y, const double * ydot, const double * residuals, double gamma) override;
	/*! Implicit Euler: b := M^-1 b. Otherwise b stays unchanged. */
	void solve(double * b) override;

	/*! Number of unknowns (implicit Euler). */
	unsigned int						m_n;
	/*! The matrix M and its factors (implicit Euler). */
	std::unique_ptr<OLMMK::FullMatrix>	m_fullMatrix;
	/*! Perturbed state, its right-hand side and the increments. */
	std::vector<double>					m_yMod;
	std::vector<double>					m_ydotMod;
	std::vector<double>					m_dy;

private:
	/*! The implicit Euler integrator served, or null. */
	IntegratorImplicitEuler				*m_implicitEuler;
	/*! setup() has built a matrix since init(). */
	bool								m_matrixSetUp;
};

} // namespace TRELVO

#endif // TRELVO_LESDenseH
