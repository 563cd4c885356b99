#ifndef TRELVO_LESBTridiagH
#define TRELVO_LESBTridiagH

#include <vector>

#include "TRELVO_LESInterfaceDirect.h"

struct _DlsMat;

namespace TRELVO {

class IntegratorImplicitEuler;

/*! Direct solver for block-tridiagonal matrices with the corner blocks (0,2) and
	(nBlocks-1, nBlocks-3): one-dimensional chains of nBlocks equal blocks of blockSize unknowns.
	Under CVODE it attaches the block-tridiagonal CVODE module (CVBTridiag); under the implicit
	Euler integrator setup() builds M = I - gamma*J by difference quotients in three block colours
	(3*blockSize right-hand-side evaluations) and factorises it with the block LU. Needs at least
	four blocks and nBlocks*blockSize unknowns.
*/
class LESBTridiag : public LESInterfaceDirect {
public:
	LESBTridiag(unsigned int nBlocks, unsigned int blockSize);
	~LESBTridiag() override;

	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;
	/*! Implicit Euler: builds and factorises M at y; returns the factorisation's result (0, or
		the block row of a singular diagonal block). Returns -1 under another integrator.
	*/
	int setup(const double * y, const double * ydot, const double * residuals, double gamma) override;
	/*! Implicit Euler: b := M^-1 b; throws OLM::Exception under another integrator or before setup(). */
	void solve(double * b) override;

	unsigned int		m_n;
	unsigned int		m_nBlocks;
	unsigned int		m_blockSize;
	/*! The model (the inherited m_model stays null). */
	ModelInterface		*m_btModel;
	/*! The block matrix M and its factors (implicit Euler), owned. */
	_DlsMat				*m_btMatrix;
	std::vector<double>	m_yMod;
	std::vector<double>	m_ydotMod;
	std::vector<double>	m_dy;
	/*! Pivots of the block factorisation. */
	std::vector<int>	m_pivots;

private:
	IntegratorImplicitEuler		*m_implicitEuler;
	bool						m_matrixSetUp;
};

} // namespace TRELVO

#endif // TRELVO_LESBTridiagH
