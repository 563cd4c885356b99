#include "TRELVO_LESKLU.h"

#include <map>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "CVTimer.h"

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"

#include "OLMMK_SparseMatrixCSR.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_JacobianSparseCSR.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

namespace {

/*! The solver that owns each attached sparse matrix: CVODE passes the Jacobian function only its
	user data (the integrator's private block) and the matrix, so the matrix identifies the solver.
	Process-wide and without lock, like the solvers themselves.
*/
std::map<SUNMatrix, LESKLU *> & solverOfMatrix() {
	static std::map<SUNMatrix, LESKLU *> registry;
	return registry;
}

extern "C" int CVSlsSparseJacFn_f(realtype t, N_Vector y, N_Vector fy, SUNMatrix JacMat, void * /*user_data*/,
								  N_Vector /*tmp1*/, N_Vector /*tmp2*/, N_Vector /*tmp3*/)
{
	std::map<SUNMatrix, LESKLU *>::const_iterator it = solverOfMatrix().find(JacMat);
	if (it == solverOfMatrix().end())
		return -1;
	try {
		return it->second->fillJacobian(t, N_VGetArrayPointer(y), N_VGetArrayPointer(fy), JacMat);
	}
	catch (OLM::Exception & ex) {
		ex.logMessageStack();
		OLM::postMessage(std::string("Exception in sparse Jacobian callback."), OLM::MT_Error, "[CVSlsSparseJacFn_f]", 1);
	}
	catch (std::exception & ex) {
		OLM::postMessage(std::string(ex.what()), OLM::MT_Error, "[CVSlsSparseJacFn_f]", 1);
	}
	catch (...) {
		OLM::postMessage(std::string("Unknown exception in sparse Jacobian callback."), OLM::MT_Error, "[CVSlsSparseJacFn_f]", 1);
	}
	return -1;
}

} // namespace


LESKLU::LESKLU() :
	m_jacobian(nullptr)
{
}


LESKLU::~LESKLU() {
	solverOfMatrix().erase(cvodeMatrix());
}


void LESKLU::init(ModelInterface * model, IntegratorInterface * integrator,
				  PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[LESKLU::init]";
	m_integrator = integrator;
	m_model = model;
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	if (precond != nullptr)
		OLM::postMessage(std::string("LESKLU linear solver is chosen: Preconditioner will be ignored."), OLM::MT_Warning, FUNC_ID, -1);
	if (jacobian == nullptr)
		throw OLM::Exception("Error initializing LESKLU linear solver: missing Jacobian.", FUNC_ID);
	JacobianSparseCSR * jacCSR = dynamic_cast<JacobianSparseCSR *>(jacobian);
	if (jacCSR == nullptr)
		throw OLM::Exception("Error initializing LESKLU linear solver: only JacobianSparseCSR  is allowed.", FUNC_ID);
	m_jacobian = jacCSR;
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(integrator);
	if (cvode == nullptr)
		throw OLM::Exception("Error initializing KLU linear solver: solver is only defined for CVODE integrator", FUNC_ID);

	const OLMMK::SparseMatrix * pattern = m_jacobian->sparseMatrix();
	const sunindextype nnz = static_cast<sunindextype>(pattern->dataSize());
	const sunindextype nPattern = static_cast<sunindextype>(pattern->n());
	SUNMatrix previous = cvodeMatrix();
	attachCVODEModule(*cvode, model->n(), "CVKLU", FUNC_ID,
					  [nnz, nPattern](IntegratorSundialsCVODE & cv, SUNLinearSolver & LS, SUNMatrix & A) {
		const sunindextype n = N_VGetLength(cv.solutionVector());
		if (nnz <= 0 || nPattern != n)
			return CVLS_ILL_INPUT;
		A = SUNSparseMatrix(n, n, nnz, CSR_MAT, cv.sunContext());
		if (A != nullptr)
			LS = SUNLinSol_KLU(cv.solutionVector(), A, cv.sunContext());
		return LS != nullptr ? CVodeSetLinearSolver(cv.cvodeMem(), LS, A) : CVLS_MEM_FAIL;
	});
	// the callback finds this solver through the matrix that CVODE passes
	solverOfMatrix().erase(previous);
	solverOfMatrix()[cvodeMatrix()] = this;
	CVodeSetJacFn(cvode->cvodeMem(), CVSlsSparseJacFn_f);
}


void LESKLU::updateStatistics() {
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(m_integrator);
	if (cvode == nullptr || cvode->cvodeMem() == nullptr)
		return;
	long int v = 0;
	if (CVodeGetNumJacEvals(cvode->cvodeMem(), &v) == CVLS_SUCCESS)
		m_nJacEvals = static_cast<unsigned int>(v);
}


int LESKLU::fillJacobian(double t, const double * y, double * fy, SUNMatrix JacMat) {
	// a fresh evaluation at y, at the time the model holds
	CVTimerStart(5);
	int res = m_model->setY(y);
	if (res == ModelInterface::CalculationSuccess)
		res = m_model->ydot(fy);
	CVTimerStop(5);
	++m_nRHSEvals;
	if (res != ModelInterface::CalculationSuccess)
		return res == ModelInterface::CalculationRecoverableError ? 1 : -1;

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(m_integrator);
	const double gamma = cvode != nullptr ? cvode->dt() : 0;
	if (m_jacobian->setup(t, y, fy, nullptr, gamma) != 0)
		return -1;

	const OLMMK::SparseMatrixCSR * mat = dynamic_cast<const OLMMK::SparseMatrixCSR *>(m_jacobian->sparseMatrix());
	if (mat == nullptr)
		return -1;
	const unsigned int n = mat->n();
	const unsigned int nnz = mat->nnz();
	if (static_cast<sunindextype>(n) != SM_ROWS_S(JacMat) || static_cast<sunindextype>(nnz) != SM_NNZ_S(JacMat))
		return -1;
	// CVODE clears the matrix before every call, so the pattern is always copied; element by
	// element, since sunindextype need not be 32 bits wide
	sunindextype * rowStarts = SM_INDEXPTRS_S(JacMat);
	sunindextype * cols = SM_INDEXVALS_S(JacMat);
	const unsigned int * ia = mat->ia();
	const unsigned int * ja = mat->ja();
	for (unsigned int i = 0; i <= n; ++i)
		rowStarts[i] = static_cast<sunindextype>(ia[i]);
	for (unsigned int k = 0; k < nnz; ++k)
		cols[k] = static_cast<sunindextype>(ja[k]);
	const double * values = mat->data();
	double * dst = SM_DATA_S(JacMat);
	for (unsigned int k = 0; k < nnz; ++k)
		dst[k] = values[k];
	return 0;
}

} // namespace TRELVO
