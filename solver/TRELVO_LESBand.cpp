/*
 * Solves linear systems with a band matrix for one of two integrators, chosen in init(). Under
 * CVODE it hands a matrix and a solver module over and CVODE does the solving, so setup() and
 * solve() return at once and the serialization methods pass the module's record through. Under
 * implicit Euler the object owns the matrix: setup() fills and factorises it in place, and solve()
 * reuses the factors until the next setup(). Each init() for implicit Euler therefore has to be
 * followed by setup() before solve().
 */
#include "TRELVO_LESBand.h"

#include <algorithm>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>

#include "CVBTridiag.h"
#include "CVStateSerialization.h"

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"

#include "OLMMK_BandMatrix.h"

#include "TRELVO_IntegratorImplicitEuler.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

LESBand::LESBand(unsigned int mu, unsigned int ml) :
	m_mu(mu),
	m_ml(ml),
	m_implicitEuler(nullptr),
	m_matrixSetUp(false)
{
}


LESBand::~LESBand() = default;


void * LESBand::cvodeMem() const {
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(m_integrator);
	return cvode != nullptr ? cvode->cvodeMem() : nullptr;
}


void LESBand::init(ModelInterface * model, IntegratorInterface * integrator,
				   PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[LESBand::init]";
	m_integrator = integrator;
	m_model = model;
	// Cleared first, so that after a switch to CVODE setup() and solve() return early even though
	// a matrix from an earlier implicit Euler binding may still exist.
	m_implicitEuler = nullptr;
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	if (precond != nullptr)
		OLM::postMessage(std::string("LESBand linear solver is chosen: Preconditioner will be ignored."), OLM::MT_Warning, FUNC_ID, -1);
	if (jacobian != nullptr)
		OLM::postMessage(std::string("LESBand linear solver is chosen: Jacobian will be ignored."), OLM::MT_Warning, FUNC_ID, -1);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(integrator);
	IntegratorImplicitEuler * euler = dynamic_cast<IntegratorImplicitEuler *>(integrator);
	if (cvode != nullptr) {
		const sunindextype muGiven = static_cast<sunindextype>(m_mu);
		const sunindextype mlGiven = static_cast<sunindextype>(m_ml);
		attachCVODEModule(*cvode, model->n(), "CVBand", FUNC_ID,
						  [muGiven, mlGiven](IntegratorSundialsCVODE & cv, SUNLinearSolver & LS, SUNMatrix & A) {
			const sunindextype n = N_VGetLength(cv.solutionVector());
			// band widths beyond the matrix hold no entries; limited to it, they give the same
			// difference quotients without storage for rows that do not exist
			const sunindextype mu = std::min(muGiven, n - 1);
			const sunindextype ml = std::min(mlGiven, n - 1);
			// Row exchanges during the factorisation can widen the upper band to mu + ml, so that
			// much storage is reserved, but no more than the matrix has. With mu = 2 and ml = 3
			// this is 5 for n = 10 and 4 for n = 5.
			A = SUNBandMatrixStorage(n, mu, ml, std::min(n - 1, mu + ml), cv.sunContext());
			if (A != nullptr)
				LS = SUNLinSol_Band(cv.solutionVector(), A, cv.sunContext());
			if (LS == nullptr)
				return CVLS_MEM_FAIL;
			int res = CVodeSetLinearSolver(cv.cvodeMem(), LS, A);
			// CVODE creates its saved Jacobian only at the first step; the FMU-state size must be
			// known before
			if (res == CVLS_SUCCESS && CVDlsCreateSavedJ(cv.cvodeMem()) != 0)
				res = CVLS_MEM_FAIL;
			return res;
		});
	}
	else if (euler != nullptr) {
		m_implicitEuler = euler;
		// An empty model has to be refused here: the unsigned n - 1 below would wrap to a huge
		// band width.
		const unsigned int n = model->n();
		if (n == 0)
			throw OLM::Exception("Model has no unknowns.", FUNC_ID);
		// band widths beyond the matrix are limited to it; rows outside the matrix are never set
		const unsigned int mu = std::min(m_mu, n - 1);
		const unsigned int ml = std::min(m_ml, n - 1);
		m_bandMatrix.reset(new OLMMK::BandMatrix(n, mu, ml, std::min(mu + ml, n - 1)));
		m_yMod.assign(n, 0.0);
		m_ydotMod.assign(n, 0.0);
		m_dy.assign(n, 0.0);
		m_matrixSetUp = false;
	}
	else {
		throw OLM::Exception("Error initializing Band linear solver: solver is only defined for CVODE, IDA or "
							 "implicit Euler integrator", FUNC_ID);
	}
}


int LESBand::setup(const double * y, const double * ydot, const double * /*residuals*/, double gamma) {
	if (m_implicitEuler == nullptr)
		return 0;
	OLMMK::BandMatrix & M = *m_bandMatrix;
	const unsigned int n = M.n();
	// lu() leaves its factors in the same storage, and the loop below writes only entries inside
	// the band of J, so the extra superdiagonals kept for fill-in have to be cleared.
	M.setZero();
	// columns w = mu + ml + 1 apart reach disjoint rows and share one evaluation
	const unsigned long long w = static_cast<unsigned long long>(m_mu) + m_ml + 1;
	const unsigned int groups = static_cast<unsigned int>(std::min<unsigned long long>(w, n));
	differenceQuotients(*m_model, y, gamma, n, groups, w, m_yMod, m_ydotMod, m_dy, [&](unsigned int j, double r) {
		// The comparison keeps the unsigned difference from wrapping near the top edge: with m_mu
		// = 3, column 2 starts at row 0 and column 5 at row 2.
		const unsigned int iFirst = j > m_mu ? j - m_mu : 0;
		const unsigned int iLast = static_cast<unsigned int>(std::min<unsigned long long>(n - 1,
																					 static_cast<unsigned long long>(j) + m_ml));
		for (unsigned int i = iFirst; i <= iLast; ++i)
			M(i, j) = -(m_ydotMod[i] - ydot[i])*r + (i == j ? 1.0 : 0.0);
	});
	const int res = static_cast<int>(M.lu());
	++m_nJacEvals;
	// Records that a matrix was built, whatever lu() reported; the caller has to look at the
	// returned value before relying on solve().
	m_matrixSetUp = true;
	return res;
}


void LESBand::solve(double * b) {
	if (m_implicitEuler == nullptr)
		return;
	if (!m_matrixSetUp)
		throw OLM::Exception("The matrix has not been set up.", "[LESBand::solve]");
	m_bandMatrix->backsolve(b);
}


std::size_t LESBand::serializationSize() const {
	void * mem = cvodeMem();
	if (mem == nullptr)
		return 0;
	const int64_t size = CVDlsSerializationSize(mem);
	// A negative result from the module is turned into 0 here, since the cast to the unsigned size
	// would make it enormous.
	return size > 0 ? static_cast<std::size_t>(size) : 0;
}


void LESBand::serialize(void *& dataPtr) {
	void * mem = cvodeMem();
	if (mem == nullptr)
		return;
	if (CVDlsSerialize(mem, &dataPtr) < 0)
		throw OLM::Exception("Cannot write the state of the band linear solver.", "[LESBand::serialize]");
}


void LESBand::deserialize(void *& dataPtr) {
	void * mem = cvodeMem();
	if (mem == nullptr)
		return;
	if (CVDlsDeserialize(mem, &dataPtr) < 0)
		throw OLM::Exception("The saved state does not fit the band linear solver.", "[LESBand::deserialize]");
}

} // namespace TRELVO
