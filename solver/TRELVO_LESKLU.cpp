#include "TRELVO_LESKLU.h"

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "CVTimer.h"

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"

#include "OLMMK_SparseMatrixCSR.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"
#include "TRELVO_JacobianSparseCSR.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

namespace {

extern "C" int CVSlsSparseJacFn_f(realtype t, N_Vector y, N_Vector fy, SUNMatrix JacMat, void * user_data,
								  N_Vector /*tmp1*/, N_Vector /*tmp2*/, N_Vector /*tmp3*/)
{
	// CVODE passes the integrator's private block, which holds this integration's Jacobian: two
	// integrations in one process never reach each other's solver
	IntegratorSundialsCVODEImpl * impl = static_cast<IntegratorSundialsCVODEImpl *>(user_data);
	JacobianSparseCSR * jacobian = impl != nullptr ? dynamic_cast<JacobianSparseCSR *>(impl->m_jacobian) : nullptr;
	if (jacobian == nullptr)
		return -1;
	try {
		// fy is f(t, y) of CVODE's last right-hand-side evaluation, made at (t, y) just before the
		// linear-solver set-up, so the model holds time t and needs no evaluation of its own here
		return LESKLU::copyJacobian(*jacobian, t, N_VGetArrayPointer(y), N_VGetArrayPointer(fy), impl->m_dt, JacMat);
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
	m_jacobian(nullptr),
	m_nDirectFills(0)
{
}


LESKLU::~LESKLU() {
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
	CVodeSetJacFn(cvode->cvodeMem(), CVSlsSparseJacFn_f);
}


void LESKLU::updateStatistics() {
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE *>(m_integrator);
	if (cvode == nullptr || cvode->cvodeMem() == nullptr)
		return;
	long int v = 0;
	if (CVodeGetNumJacEvals(cvode->cvodeMem(), &v) == CVLS_SUCCESS) {
		m_nJacEvals = static_cast<unsigned int>(v);
		// each Jacobian that CVODE asked for is one fill, besides those of direct calls
		m_nRHSEvals = m_nJacEvals + m_nDirectFills;
	}
}


int LESKLU::fillJacobian(double t, const double * y, double * fy, SUNMatrix JacMat) {
	// a fresh evaluation at y, at the time the model holds
	CVTimerStart(5);
	int res = m_model->setY(y);
	if (res == ModelInterface::CalculationSuccess)
		res = m_model->ydot(fy);
	CVTimerStop(5);
	++m_nRHSEvals;
	++m_nDirectFills;
	if (res != ModelInterface::CalculationSuccess)
		return res == ModelInterface::CalculationRecoverableError ? 1 : -1;
	return copyJacobian(*m_jacobian, t, y, fy, m_integrator != nullptr ? m_integrator->dt() : 0, JacMat);
}


int LESKLU::copyJacobian(JacobianSparseCSR & jacobian, double t, const double * y, const double * fy, double gamma,
						 SUNMatrix JacMat)
{
	if (jacobian.setup(t, y, fy, nullptr, gamma) != 0)
		return -1;

	const OLMMK::SparseMatrixCSR * mat = dynamic_cast<const OLMMK::SparseMatrixCSR *>(jacobian.sparseMatrix());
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
