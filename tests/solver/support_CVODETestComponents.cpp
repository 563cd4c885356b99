/*
 * Gives the CVODE integrator tests small linear algebra parts for a one-dimensional heat chain
 * whose Jacobian has -2a on the diagonal and a beside it. CVODETestLES::init() builds a SUNDIALS
 * solver on the integrator's solution vector and context and hands it to the integrator's CVODE
 * memory, while the object keeps ownership. The Jacobian and the preconditioner work without a
 * stored matrix and count their calls.
 */
#include "support_CVODETestComponents.h"

#include <algorithm>
#include <stdexcept>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spbcgs.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_IntegratorSundialsCVODEImpl.h>
#include <TRELVO_ModelInterface.h>

#include "support_HeatChainModel.h"

namespace {

/*! Analytic Jacobian of the heat chain for the dense module. */
int heatChainDenseJac(realtype, N_Vector, N_Vector, SUNMatrix J, void * user_data, N_Vector, N_Vector, N_Vector) {
	TRELVO::IntegratorSundialsCVODEImpl * impl = static_cast<TRELVO::IntegratorSundialsCVODEImpl *>(user_data);
	HeatChainModel * model = dynamic_cast<HeatChainModel *>(impl->m_model);
	// A negative return is an unrecoverable failure to CVODE, so a model of another type ends the
	// integration instead of being retried with a smaller step.
	if (model == nullptr)
		return -1;
	SUNMatZero(J);
	const sunindextype n = static_cast<sunindextype>(model->n());
	for (sunindextype i = 0; i < n; ++i) {
		SM_ELEMENT_D(J, i, i) = -2 * model->a();
		if (i > 0)
			SM_ELEMENT_D(J, i, i - 1) = model->a();
		if (i + 1 < n)
			SM_ELEMENT_D(J, i, i + 1) = model->a();
	}
	return 0;
}

} // namespace

CVODETestLES::~CVODETestLES() {
	free();
}

void CVODETestLES::free() {
	// Resetting both pointers lets init() run repeatedly and the destructor follow without a
	// double release.
	if (m_LS != nullptr)
		SUNLinSolFree(m_LS);
	if (m_A != nullptr)
		SUNMatDestroy(m_A);
	m_LS = nullptr;
	m_A = nullptr;
}

void CVODETestLES::init(TRELVO::ModelInterface * model, TRELVO::IntegratorInterface * integrator,
						TRELVO::PrecondInterface * precond, TRELVO::JacobianInterface *)
{
	free();
	m_model = model;
	m_integrator = integrator;
	TRELVO::IntegratorSundialsCVODE * cvode = dynamic_cast<TRELVO::IntegratorSundialsCVODE *>(integrator);
	if (cvode == nullptr)
		throw std::runtime_error("CVODETestLES serves the CVODE integrator only");
	SUNContext ctx = cvode->sunContext();
	N_Vector y = cvode->solutionVector();
	sunindextype n = static_cast<sunindextype>(model->n());
	int pretype = precond != nullptr ? static_cast<int>(precond->precondType()) : PREC_NONE;
	switch (m_kind) {
		case Dense :
		case DenseJac :
			m_A = SUNDenseMatrix(n, n, ctx);
			m_LS = SUNLinSol_Dense(y, m_A, ctx);
			break;
		case Band : {
			sunindextype w = static_cast<sunindextype>(m_bandWidth);
			// The LU factorisation with pivoting fills in above the band, so storage reaches 2w
			// superdiagonals, capped at n - 1: w = 1 gives 2 for n = 5, but 1 for n = 2.
			m_A = SUNBandMatrixStorage(n, w, w, std::min<sunindextype>(n - 1, 2 * w), ctx);
			m_LS = SUNLinSol_Band(y, m_A, ctx);
		} break;
		case SPGMR :
			// The Krylov solvers need no matrix: m_A stays null, and 10 limits the subspace
			// dimension.
			m_LS = SUNLinSol_SPGMR(y, pretype, 10, ctx);
			break;
		case SPBCGS :
			m_LS = SUNLinSol_SPBCGS(y, pretype, 10, ctx);
			break;
	}
	if (m_LS == nullptr || CVodeSetLinearSolver(cvode->cvodeMem(), m_LS, m_A) != CVLS_SUCCESS)
		throw std::runtime_error("cannot attach linear solver");
	// CVODE accepts a Jacobian function only once a linear solver is attached.
	if (m_kind == DenseJac)
		CVodeSetJacFn(cvode->cvodeMem(), heatChainDenseJac);
}


int HeatChainJacobian::setup(double, const double *, const double *, const double *, double) {
	++m_nSetups;
	return m_setupResult;
}

int HeatChainJacobian::jacTimesVec(const double * v, double * Jv) {
	++m_nJacTimesVec;
	for (unsigned int i = 0; i < m_n; ++i) {
		// Neighbours beyond either end count as zero. With a = 2 and v = (1, 2, 3) the result is
		// (0, 0, -8).
		double left = (i == 0) ? 0 : v[i - 1];
		double right = (i + 1 == m_n) ? 0 : v[i + 1];
		Jv[i] = m_a * (left - 2 * v[i] + right);
	}
	return 0;
}


int HeatChainJacobiPrecond::setupODE(double, const double *, const double *, const double *,
									 bool, bool * jacUpdated, double gamma)
{
	++m_nSetups;
	// Diagonal of I - gamma*J, with -2a on J's diagonal: a = 2 and gamma = 0.1 give 1.4. solve()
	// divides by this stored value and ignores its own gamma.
	m_diag = 1 + 2 * m_a * gamma;
	*jacUpdated = false;
	return 0;
}

int HeatChainJacobiPrecond::solve(double, const double *, const double *, const double *,
								  const double * r, double * z, double, double, int)
{
	++m_nSolves;
	for (unsigned int i = 0; i < m_model->n(); ++i)
		z[i] = r[i] / m_diag;
	return 0;
}
