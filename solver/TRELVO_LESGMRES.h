#ifndef TRELVO_LESGMRESH
#define TRELVO_LESGMRESH

#include <memory>
#include <vector>

#include "TRELVO_LESInterfaceIterative.h"

struct _generic_SUNLinearSolver;

namespace OLMMK {
	class BandMatrix;
}

namespace TRELVO {

class IntegratorErrorControlled;

/*! GMRES linear-equation solver.

	With the CVODE integrator, init() attaches CVODE's SPGMR module (modified Gram-Schmidt, no
	restarts) with the side of preconditioning, the maximum Krylov dimension and the linear
	tolerance factor; CVODE runs the iteration and calls back the integrator's J*v and
	preconditioner callbacks. With the implicit Euler integrator, setup() and solve() run a GMRES of
	its own: one cycle of at most m_maxKrylovDim iterations with scaling and left and/or right
	preconditioning, on M = I - gamma*J.
*/
class LESGMRES : public LESInterfaceIterative {
public:
	LESGMRES();
	~LESGMRES() override;

	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;

	/*! Own GMRES only: stores the state, weights and gamma and sets up Jacobian and preconditioner.
		Returns 0.
	*/
	int setup(const double * y, const double * ydot, const double * residuals, double gamma) override;

	/*! Own GMRES only: solves M x = b, x replacing b. */
	void solve(double * b) override;

	/*! With CVODE the size of the Krylov module's record, otherwise 0. */
	std::size_t serializationSize() const override;
	void serialize(void *& dataPtr) override;
	void deserialize(void *& dataPtr) override;

	/*! The own GMRES' stopping tolerance. */
	double tolerance() const { return m_tolerance; }

protected:
	/*! Sets up the own GMRES for an integrator that runs its own Newton iteration: tolerances are
		taken from integrator, the Newton convergence coefficient is nonlinConvCoef.
	*/
	void initOwnGMRES(ModelInterface * model, IntegratorErrorControlled * integrator, double nonlinConvCoef);

private:
	/*! z = M*v, M = I - m_gamma*J, with the Jacobian's J*v or a difference quotient. */
	void multiplyM(const double * v, double * z);
	/*! out = P^-1 in with side lr (1 left, 2 right); out must differ from in. */
	void applyPrecond(const double * in, double * out, int lr);
	/*! Arnoldi step for column l with the direction in m_w. */
	void arnoldi(unsigned int l);
	/*! Givens rotations of column l of H. */
	void qrUpdate(unsigned int l);

	/*! Attached SPGMR module (CVODE), owned. */
	KrylovModule	m_LS;
	/*! True when the own GMRES serves (implicit Euler). */
	bool								m_ownGMRES;
	/*! Integrator served by the own GMRES (tolerances and time). */
	IntegratorErrorControlled			*m_ownIntegrator;

	/*! The (m+1) x (m+1) Hessenberg matrix H (one sub-diagonal, m super-diagonals). */
	std::unique_ptr<OLMMK::BandMatrix>	m_hessenberg;
	/*! Krylov vectors V[0..m]. */
	std::vector<std::vector<double> >	m_krylovBasis;
	/*! New Krylov direction of the current iteration. */
	std::vector<double>					m_w;
	/*! Givens rotations: cosine at 2k, sine at 2k+1. */
	std::vector<double>					m_givens;
	/*! State and right-hand side of the last setup(). */
	std::vector<double>					m_y;
	std::vector<double>					m_ydot;
	/*! Solution and correction of the cycle. */
	std::vector<double>					m_x;
	std::vector<double>					m_xcor;
	/*! Scaling weights of the last setup(). */
	std::vector<double>					m_weights;
	/*! Perturbed state and its right-hand side of the difference-quotient J*v. */
	std::vector<double>					m_yDQ;
	std::vector<double>					m_ydotDQ;
	/*! Work vectors. */
	std::vector<double>					m_vtemp;
	std::vector<double>					m_vtemp2;
	/*! Copy of the right-hand side. */
	std::vector<double>					m_b;
	/*! Right-hand side of the small least-squares problem. */
	std::vector<double>					m_g;
	/*! gamma of M = I - gamma*J. */
	double								m_gamma;
	/*! Stopping tolerance of the own GMRES. */
	double								m_tolerance;
};

} // namespace TRELVO

#endif // TRELVO_LESGMRESH
