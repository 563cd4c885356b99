#include "TRELVO_PrecondILU.h"

#include <cmath>

#include "OLM_Exception.h"

#include "OLMMK_BinaryIO.h"
#include "OLMMK_MatrixKernels.h"
#include "OLMMK_SparseMatrixCSR.h"
#include "OLMMK_VectorOperations.h"
#include "TRELVO_JacobianSparse.h"

namespace TRELVO {

PrecondILU::PrecondILU(PreconditionerType precondType) :
	m_jacobian(nullptr),
	m_factorCSR(nullptr),
	m_reciprocalPivotsCurrent(false)
{
	m_precondType = precondType;
}


PrecondILU::~PrecondILU() {
}


void PrecondILU::init(ModelInterface * model, IntegratorInterface * integrator, JacobianInterface * jacobian) {
	JacobianSparse * jac = dynamic_cast<JacobianSparse*>(jacobian);
	if (jac == nullptr)
		throw OLM::Exception("The ILU preconditioner requires a sparse Jacobian implementation (JacobianSparse).",
							 "[PrecondILU::init]");
	std::unique_ptr<OLMMK::SparseMatrix> factors(jac->createAPtr());
	const OLMMK::SparseMatrixCSR * csr = dynamic_cast<const OLMMK::SparseMatrixCSR *>(factors.get());
	std::vector<unsigned int> diagonalPositions, forwardOrder, backwardOrder;
	std::vector<unsigned int> factorStepStarts, factorOps;
	if (csr != nullptr) {
		diagonalPositions.resize(csr->n());
		OLMMK::csr_diagonal_positions(csr->n(), csr->ia(), csr->ja(), diagonalPositions.data());
		// the factorisation's search for the positions of each elimination depends on the pattern
		// only: done once here, setupODE() then replays the recorded operations
		const bool transposed = csr->hasTransposeIndex();
		if (!OLMMK::ilu_record_factorization(csr->n(), csr->ia(), csr->ja(), transposed ? csr->iaT() : csr->ia(),
											 transposed ? csr->jaT() : csr->ja(), diagonalPositions.data(),
											 factorStepStarts, factorOps))
			factorStepStarts.clear();
		// the substitutions run through the rows level by level, so that the independent chains of
		// the pattern (one per construction of a room model) overlap
		forwardOrder.resize(csr->n());
		backwardOrder.resize(csr->n());
		OLMMK::ilu_substitution_orders(csr->n(), csr->ia(), csr->ja(), diagonalPositions.data(),
									   forwardOrder.data(), backwardOrder.data());
	}
	m_model = model;
	m_integrator = integrator;
	m_jacobian = jac;
	m_factorMatrix = std::move(factors);
	m_factorCSR = csr;
	m_diagonalPositions.swap(diagonalPositions);
	m_factorStepStarts.swap(factorStepStarts);
	m_factorOps.swap(factorOps);
	m_forwardOrder.swap(forwardOrder);
	m_backwardOrder.swap(backwardOrder);
	m_reciprocalPivots.assign(m_diagonalPositions.size(), 0.0);
	m_reciprocalPivotsCurrent = false;
}


void PrecondILU::updateReciprocalPivots() {
	if (m_factorCSR != nullptr)
		OLMMK::ilu_reciprocal_pivots(m_factorCSR->n(), m_diagonalPositions.data(), m_factorCSR->data(),
									 m_reciprocalPivots.data());
	m_reciprocalPivotsCurrent = true;
}


int PrecondILU::setupODE(double /*t*/, const double * /*y*/, const double * /*ydot*/, const double * /*residuals*/,
						 bool /*jacOk*/, bool * /*jacUpdated*/, double gamma)
{
	if (!m_factorMatrix)
		throw OLM::Exception("Preconditioner is not initialized.", "[PrecondILU::setupODE]");
	const unsigned int nnz = m_factorMatrix->dataSize();
	const OLMMK::SparseMatrix * J = m_jacobian->sparseMatrix();
	// a Jacobian recreated with another pattern since init() no longer fits the factor matrix
	if (J->dataSize() != nnz || J->n() != m_factorMatrix->n())
		throw OLM::Exception("The Jacobian's sparsity pattern differs from the preconditioner's; the preconditioner "
							 "must be initialized again.", "[PrecondILU::setupODE]");
	double * values = m_factorMatrix->data();
	OLMMK::vector_scale(static_cast<int>(nnz), -gamma, J->data(), values);
	if (!m_factorStepStarts.empty()) {
		// addIdentity(), factorILU0() and the reciprocal pivots with the positions found at init()
		const unsigned int n = m_factorCSR->n();
		const unsigned int * diag = m_diagonalPositions.data();
		for (unsigned int i = 0; i < n; ++i)
			values[diag[i]] += 1.0;
		OLMMK::ilu_factor_csr_recorded(n, diag, static_cast<unsigned int>(m_factorStepStarts.size() / 3),
									   m_factorStepStarts.data(), m_factorOps.data(), values, m_reciprocalPivots.data());
		m_reciprocalPivotsCurrent = true;
	}
	else {
		m_factorMatrix->addIdentity();
		m_factorMatrix->factorILU0();
		updateReciprocalPivots();
	}
	// a zero pivot (or a non-finite Jacobian value) leaves infinite or NaN factors: report a
	// recoverable failure instead of letting the Krylov solver iterate with them
	for (unsigned int k = 0; k < nnz; ++k)
		if (!std::isfinite(values[k]))
			return 1;
	return 0;
}


int PrecondILU::solve(double /*t*/, const double * /*y*/, const double * /*ydot*/, const double * /*residuals*/,
					  const double * r, double * z, double /*gamma*/, double /*delta*/, int /*lr*/)
{
	if (!m_factorMatrix)
		throw OLM::Exception("Preconditioner is not initialized.", "[PrecondILU::solve]");
	if (m_factorCSR != nullptr) {
		if (!m_reciprocalPivotsCurrent)
			updateReciprocalPivots();
		OLMMK::ilu_backsolve_csr_ordered(m_factorCSR->n(), m_factorCSR->ia(), m_factorCSR->ja(),
										 m_diagonalPositions.data(), m_reciprocalPivots.data(),
										 m_factorCSR->data(), m_forwardOrder.data(), m_backwardOrder.data(), r, z);
	}
	else {
		OLMMK::vector_copy(m_factorMatrix->n(), r, z);
		m_factorMatrix->solveWithILU0(z);
	}
	return 0;
}


std::size_t PrecondILU::serializationSize() const {
	if (!m_factorMatrix)
		return 0;
	return 8*static_cast<std::size_t>(m_factorMatrix->dataSize());
}


void PrecondILU::serialize(void *& dataPtr) {
	if (!m_factorMatrix)
		return;
	OLMMK::writeRawArray(dataPtr, m_factorMatrix->data(), m_factorMatrix->dataSize());
}


void PrecondILU::deserialize(void *& dataPtr) {
	if (!m_factorMatrix)
		return;
	OLMMK::readRawValues(dataPtr, m_factorMatrix->data(), m_factorMatrix->dataSize());
	// derived when the restored factors are first applied: a state that is restored and replaced
	// again before a solve costs no more than its bytes
	m_reciprocalPivotsCurrent = false;
}

} // namespace TRELVO
