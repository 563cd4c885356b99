#include "TRELVO_LESBTridiag.h"

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>

#include "CVBTridiag.h"
#include "sundials_btridiag.h"

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

#include "TRELVO_IntegratorImplicitEuler.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

LESBTridiag::LESBTridiag(unsigned int nBlocks, unsigned int blockSize) :
	m_n(0),
	m_nBlocks(nBlocks),
	m_blockSize(blockSize),
	m_btModel(nullptr),
	m_btMatrix(nullptr),
	m_implicitEuler(nullptr),
	m_matrixSetUp(false)
{
}


LESBTridiag::~LESBTridiag() {
	if (m_btMatrix != nullptr)
		SUNDlsMat_DestroyMat(m_btMatrix);
}


void LESBTridiag::init(ModelInterface * model, IntegratorInterface * integrator,
					   PrecondInterface * precond, JacobianInterface * /*jacobian*/)
{
	const char * const FUNC_ID = "[LESBTridiag::init]";
	m_integrator = integrator;
	m_btModel = model;
	m_implicitEuler = nullptr;
	if (precond != nullptr)
		OLM::postMessage(std::string("LESBTridiag solver is chosen: Preconditioner will be ignored."), OLM::MT_Warning, FUNC_ID, -1);
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(integrator);
	IntegratorImplicitEuler * euler = dynamic_cast<IntegratorImplicitEuler *>(integrator);
	if (cvode == nullptr && euler == nullptr)
		throw OLM::Exception("Error initializing BlockTridiag linear solver: solver is only defined for CVODE, IDA or "
							 "implicit Euler integrator.", FUNC_ID);

	// the structure must cover the model's unknowns with at least four blocks; checked before
	// anything of a previous set-up is replaced
	const unsigned long long n = model->n();
	const bool validStructure = m_blockSize > 0 && m_nBlocks >= 4 &&
			static_cast<unsigned long long>(m_nBlocks)*m_blockSize == n && n <= 0x7fffffffULL;

	if (cvode != nullptr) {
		const int nb = static_cast<int>(m_nBlocks);
		const int bs = static_cast<int>(m_blockSize);
		attachCVODEModule(*cvode, model->n(), "CVBTridiag", FUNC_ID,
						  [validStructure, nb, bs](IntegratorSundialsCVODE & cv, SUNLinearSolver & LS, SUNMatrix & A) {
			return validStructure ? CVBTridiag(cv.cvodeMem(), nb, bs, &LS, &A) : CVLS_ILL_INPUT;
		});
		return;
	}

	if (!validStructure)
		throw OLM::Exception(OLM::FormatText("Error initializing BlockTridiag linear solver: %1 blocks of size %2 do not "
											 "match %3 unknowns (at least 4 blocks are needed).")
							 .addArg(m_nBlocks).addArg(m_blockSize).addArg(static_cast<unsigned long long>(n)), FUNC_ID);
	SUNDlsMat M = NewBTridiagMat(static_cast<int>(m_nBlocks), static_cast<int>(m_blockSize));
	if (M == nullptr)
		throw OLM::Exception("Error initializing BlockTridiag linear solver: cannot create the matrix.", FUNC_ID);
	if (m_btMatrix != nullptr)
		SUNDlsMat_DestroyMat(m_btMatrix);
	m_btMatrix = M;
	m_implicitEuler = euler;
	m_n = static_cast<unsigned int>(n);
	m_pivots.assign(m_n, 0);
	m_yMod.assign(m_n, 0.0);
	m_ydotMod.assign(m_n, 0.0);
	m_dy.assign(m_n, 0.0);
	m_matrixSetUp = false;
}


int LESBTridiag::setup(const double * y, const double * ydot, const double * /*residuals*/, double gamma) {
	if (m_implicitEuler == nullptr || m_btMatrix == nullptr)
		return -1;
	const unsigned int nb = m_nBlocks;
	const unsigned int bs = m_blockSize;
	double ** blocks = m_btMatrix->cols;

	// column k of block 'blk' from the rows of block row 'row'; the diagonal of block (row,row)
	// gets the identity added
	auto setColumn = [&](double * blk, unsigned int row, unsigned int k, double r, bool diagonal) {
		const std::size_t off = static_cast<std::size_t>(row)*bs;
		for (unsigned int i = 0; i < bs; ++i)
			blk[i + k*bs] = -(m_ydotMod[off + i] - ydot[off + i])*r + ((diagonal && i == k) ? 1.0 : 0.0);
	};

	// three block colours: component k of the blocks c, c+3, c+6, ... is one group (unknowns
	// c*bs + k, 3*bs apart); perturbing block i reaches the block rows i-1, i, i+1 and the corner
	// blocks, which no other block of the group reaches
	const unsigned int groups = 3*bs;
	differenceQuotients(*m_btModel, y, gamma, m_n, groups, groups, m_yMod, m_ydotMod, m_dy, [&](unsigned int j, double r) {
		const unsigned int i = j/bs;
		const unsigned int k = j % bs;
		if (i > 0)
			setColumn(blocks[2*nb + i - 1], i - 1, k, r, false);	// (i-1, i)
		if (i == 2)
			setColumn(blocks[0], 0, k, r, false);					// (0, 2)
		setColumn(blocks[nb + i], i, k, r, true);				// (i, i)
		if (i + 1 < nb)
			setColumn(blocks[i + 1], i + 1, k, r, false);			// (i+1, i)
		if (i + 3 == nb)
			setColumn(blocks[3*nb - 1], nb - 1, k, r, false);		// (nb-1, nb-3)
	});
	const int res = BTridiagBTTRF(m_btMatrix, m_pivots.data());
	++m_nJacEvals;
	// -1 (too few blocks) leaves the matrix unfactored; init() rules it out
	m_matrixSetUp = res >= 0;
	return res;
}


void LESBTridiag::solve(double * b) {
	if (m_implicitEuler == nullptr || m_btMatrix == nullptr)
		throw OLM::Exception("The block-tridiagonal solver solves only for the implicit Euler integrator.", "[LESBTridiag::solve]");
	if (!m_matrixSetUp)
		throw OLM::Exception("The matrix has not been set up.", "[LESBTridiag::solve]");
	BTridiagBTTRS(m_btMatrix, m_pivots.data(), b);
}

} // namespace TRELVO
