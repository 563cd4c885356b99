#ifndef TRELVO_LESKLUH
#define TRELVO_LESKLUH

#include "TRELVO_LESInterfaceDirect.h"

struct _generic_SUNMatrix;

namespace TRELVO {

class JacobianSparseCSR;

/*! Sparse direct solver for the CVODE integrator: attaches CVODE's KLU module on a sparse matrix
	in compressed-row form with the pattern of the system's JacobianSparseCSR, and fills that
	matrix from the Jacobian whenever CVODE needs a new one. Factorisation and solves are KLU's;
	setup() and solve() do nothing. Serves the CVODE integrator only; no FMU-state support.
*/
class LESKLU : public LESInterfaceDirect {
public:
	LESKLU();
	~LESKLU() override;

	/*! Needs a model, a JacobianSparseCSR and the CVODE integrator; a given preconditioner is
		ignored with a warning. Throws OLM::Exception otherwise or when the module cannot be attached.
	*/
	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;
	int setup(const double *, const double *, const double *, double) override { return 0; }
	void solve(double *) override {}

	/*! Reads the Jacobian count of CVODE; m_nRHSEvals counts the Jacobian fills (those CVODE
		asked for and those of direct fillJacobian() calls).
	*/
	void updateStatistics() override;

	/*! Fills CVODE's sparse matrix JacMat from the Jacobian at (t, y); fy receives f(t, y) by a
		fresh model evaluation. Returns 0, 1 when the model failed recoverably, -1 otherwise.
	*/
	int fillJacobian(double t, const double * y, double * fy, _generic_SUNMatrix * JacMat);

	/*! Sets up jacobian at (t, y) with fy = f(t, y), the model holding time t, and copies its
		pattern and values into CVODE's sparse matrix JacMat. Returns 0, or -1 when the sizes differ.
	*/
	static int copyJacobian(JacobianSparseCSR & jacobian, double t, const double * y, const double * fy,
							double gamma, _generic_SUNMatrix * JacMat);

	/*! The Jacobian, not owned; set by init(). */
	JacobianSparseCSR		*m_jacobian;

private:
	/*! Jacobian fills of direct fillJacobian() calls. */
	unsigned int			m_nDirectFills;

};

} // namespace TRELVO

#endif // TRELVO_LESKLUH
