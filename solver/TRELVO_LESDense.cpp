#include "TRELVO_LESDense.h"

#include <cmath>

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
	m_matrixSetUp(false),
	m_LS(nullptr),
	m_A(nullptr)
{
}


LESDense::~LESDense() {
	freeCVODEObjects();
}


void LESDense::freeCVODEObjects() {
	if (m_LS != nullptr)
		SUNLinSolFree(m_LS);
	if (m_A != nullptr)
		SUNMatDestroy(m_A);
	m_LS = nullptr;
	m_A = nullptr;
}


void LESDense::init(ModelInterface * model, IntegratorInterface * integrator,
					PrecondInterface * precond, JacobianInterface * /*jacobian*/)
{
	const char * const FUNC_ID = "[LESDense::init]";
	m_integrator = integrator;
	m_model = model;
	m_implicitEuler = nullptr;
	if (precond != nullptr)
		OLM::postMessage(std::string("LESDense solver is chosen: Preconditioner will be ignored."), OLM::MT_Warning, FUNC_ID, -1);
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(integrator);
	IntegratorImplicitEuler * euler = dynamic_cast<IntegratorImplicitEuler *>(integrator);
	if (cvode != nullptr) {
		const sunindextype n = static_cast<sunindextype>(model->n());
		int res = CVLS_MEM_FAIL;
		SUNMatrix A = nullptr;
		SUNLinearSolver LS = nullptr;
		if (cvode->cvodeMem() == nullptr || cvode->solutionVector() == nullptr)
			res = CVLS_MEM_NULL;
		else if (n <= 0 || n != N_VGetLength(cvode->solutionVector()))
			res = CVLS_ILL_INPUT;
		else {
			A = SUNDenseMatrix(n, n, cvode->sunContext());
			if (A != nullptr)
				LS = SUNLinSol_Dense(cvode->solutionVector(), A, cvode->sunContext());
			if (LS != nullptr)
				res = CVodeSetLinearSolver(cvode->cvodeMem(), LS, A);
		}
		if (res != CVLS_SUCCESS) {
			if (LS != nullptr)
				SUNLinSolFree(LS);
			if (A != nullptr)
				SUNMatDestroy(A);
			throwAttachError(res, "CVDense memory initialization error (problem too large?)",
							 "CVDense init error (wrong input?)", "CVDense init error", FUNC_ID);
		}
		// the previous objects are no longer referenced by any CVODE memory
		freeCVODEObjects();
		m_LS = LS;
		m_A = A;
	}
	else if (euler != nullptr) {
		m_implicitEuler = euler;
		m_n = model->n();
		m_fullMatrix.reset(new OLMMK::FullMatrix(m_n));
		m_yMod.assign(m_n, 0.0);
		m_ydotMod.assign(m_n, 0.0);
		m_dy.assign(m_n, 0.0);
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
	std::fill(M.data(), M.data() + static_cast<std::size_t>(n)*n, 0.0);
	std::copy(y, y + n, m_yMod.begin());
	for (unsigned int j = 0; j < n; ++j) {
		m_dy[j] = std::fabs(y[j])*m_relTolDQ + m_absTolDQ;
		m_yMod[j] = y[j] + m_dy[j];
		// the model keeps the time of the current step; results are not evaluated
		m_model->setY(m_yMod.data());
		m_model->ydot(m_ydotMod.data());
		++m_nRHSEvals;
		const double r = gamma/m_dy[j];
		for (unsigned int i = 0; i < n; ++i)
			M(i, j) = -(m_ydotMod[i] - ydot[i])*r + (i == j ? 1.0 : 0.0);
		m_yMod[j] = y[j];
	}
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
