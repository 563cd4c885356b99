/*
 * Solves linear systems with a full matrix, either through CVODE's dense module or with its own
 * matrix under implicit Euler; init() decides which. For implicit Euler, setup() overwrites the
 * matrix with new values and then with their LU factors, which solve() applies to a right-hand
 * side in place. A new init() for that integrator resizes the work arrays and makes another
 * setup() necessary.
 */
#include "TRELVO_LESDense.h"

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"

#include "OLMMK_FullMatrix.h"

#include "TRELVO_IntegratorImplicitEuler.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

LESDense::LESDense() :
	m_n(0),
	m_implicitEuler(nullptr),
	m_matrixSetUp(false)
{
}


LESDense::~LESDense() = default;


void LESDense::init(ModelInterface * model, IntegratorInterface * integrator,
					PrecondInterface * precond, JacobianInterface * /*jacobian*/)
{
	const char * const FUNC_ID = "[LESDense::init]";
	m_integrator = integrator;
	m_model = model;
	// While this is null, setup() and solve() do nothing; clearing it keeps them from using an old
	// matrix once CVODE is bound.
	m_implicitEuler = nullptr;
	if (precond != nullptr)
		OLM::postMessage(std::string("LESDense solver is chosen: Preconditioner will be ignored."), OLM::MT_Warning, FUNC_ID, -1);
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(integrator);
	IntegratorImplicitEuler * euler = dynamic_cast<IntegratorImplicitEuler *>(integrator);
	if (cvode != nullptr) {
		attachCVODEModule(*cvode, model->n(), "CVDense", FUNC_ID,
						  [](IntegratorSundialsCVODE & cv, SUNLinearSolver & LS, SUNMatrix & A) {
			const sunindextype n = N_VGetLength(cv.solutionVector());
			// Both objects take their size and context from CVODE's own solution vector, so init()
			// needs a CVODE integrator whose vector already exists by the time this callback runs.
			A = SUNDenseMatrix(n, n, cv.sunContext());
			if (A != nullptr)
				LS = SUNLinSol_Dense(cv.solutionVector(), A, cv.sunContext());
			return LS != nullptr ? CVodeSetLinearSolver(cv.cvodeMem(), LS, A) : CVLS_MEM_FAIL;
		});
	}
	else if (euler != nullptr) {
		m_implicitEuler = euler;
		m_n = model->n();
		m_fullMatrix.reset(new OLMMK::FullMatrix(m_n));
		m_yMod.assign(m_n, 0.0);
		m_ydotMod.assign(m_n, 0.0);
		m_dy.assign(m_n, 0.0);
		// The fresh matrix holds no factors yet, so solve() throws until setup() has run.
		m_matrixSetUp = false;
	}
	else {
		throw OLM::Exception("Error initialising Dense linear solver: solver is only defined for CVODE, IDA or "
							 "implicit Euler integrator", FUNC_ID);
	}
}


int LESDense::setup(const double * y, const double * ydot, const double * /*residuals*/, double gamma) {
	if (m_implicitEuler == nullptr)
		return 0;
	OLMMK::FullMatrix & M = *m_fullMatrix;
	const unsigned int n = m_n;
	// one column per evaluation; every row of it is set
	differenceQuotients(*m_model, y, gamma, n, n, n, m_yMod, m_ydotMod, m_dy, [&](unsigned int j, double r) {
		// The factor r carries gamma divided by the column's increment, so the first term is
		// -gamma*J(i,j) and the diagonal gets the 1 of the identity. Since each entry is assigned,
		// the old factors need no clearing first.
		for (unsigned int i = 0; i < n; ++i)
			M(i, j) = -(m_ydotMod[i] - ydot[i])*r + (i == j ? 1.0 : 0.0);
	});
	const int res = M.lu();
	++m_nJacEvals;
	m_matrixSetUp = true;
	return res;
}


void LESDense::solve(double * b) {
	if (m_implicitEuler == nullptr)
		return;
	if (!m_matrixSetUp)
		throw OLM::Exception("The matrix has not been set up.", "[LESDense::solve]");
	m_fullMatrix->solveLU(b);
}

} // namespace TRELVO
