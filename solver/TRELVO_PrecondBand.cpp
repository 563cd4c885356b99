/*
 * Builds a banded approximation of I - gamma*J, factorises it and applies the factors to a vector.
 * init() picks one of two modes: own matrices filled from the given Jacobian, or CVODE's band
 * module, which leaves both matrix pointers empty. That emptiness is the mode flag: setupODE() and
 * solve() then throw, while the serialization methods do nothing. In own mode, init() must come
 * first, then setupODE(), whose factors solve() uses until the next setup.
 */
#include "TRELVO_PrecondBand.h"

#include <algorithm>
#include <cstdint>

#include <cvode/cvode_bandpre.h>

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"

#include "OLMMK_BandMatrix.h"
#include "OLMMK_SparseMatrix.h"
#include "OLMMK_VectorOperations.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_JacobianSparse.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

PrecondBand::PrecondBand(unsigned int ml, unsigned int mu, PreconditionerType precondType) :
	m_n(0),
	m_ml(ml),
	m_mu(mu),
	m_jacobian(nullptr)
{
	// Assigned in the body because the member is inherited and cannot appear in the initializer
	// list.
	m_precondType = precondType;
}


PrecondBand::~PrecondBand() {
}


void PrecondBand::init(ModelInterface * model, IntegratorInterface * integrator, JacobianInterface * jacobian) {
	const char * const FUNC_ID = "[PrecondBand::init]";
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	m_model = model;
	m_integrator = integrator;
	m_jacobian = jacobian;
	m_n = model->n();
	// Dropping old matrices first keeps a repeated init() that ends in the CVODE branch from still
	// looking like own mode.
	m_bandMatrix.reset();
	m_savedJacobian.reset();

	if (m_ml == m_mu && jacobian != nullptr) {
		OLM::postMessage(std::string("PrecondBand uses provided JacobianInterface implementation to retrieve Jacobian data.\n"),
						 OLM::MT_Progress, FUNC_ID, 2);
		// The sum is formed in 64 bits so that large bandwidths cannot wrap before the cap at m_n:
		// ml = mu = 2 gives 5 for 100 unknowns, but 3 for 3 unknowns.
		const unsigned int smu = static_cast<unsigned int>(
					std::min<std::uint64_t>(static_cast<std::uint64_t>(m_mu) + m_ml + 1, m_n));
		m_bandMatrix.reset(new OLMMK::BandMatrix(m_n, m_mu, m_ml, smu));
		m_savedJacobian.reset(new OLMMK::BandMatrix(m_n, m_mu, m_ml, smu));
		return;
	}
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(integrator);
	if (cvode != nullptr) {
		// CVBandPrecInit fails unless a linear solver is already attached to CVODE, so that
		// attachment has to precede this call.
		if (cvode->cvodeMem() == nullptr ||
			CVBandPrecInit(cvode->cvodeMem(), static_cast<sunindextype>(m_n), static_cast<sunindextype>(m_mu),
						   static_cast<sunindextype>(m_ml)) != 0)
		{
			throw OLM::Exception("Error initializing band pre-conditioner.", FUNC_ID);
		}
		OLM::postMessage(std::string("Using Sundials::BandPrec implementation which generates Jacobian data itself.\n"),
						 OLM::MT_Progress, FUNC_ID, 2);
		return;
	}
	throw OLM::Exception("No band preconditioner implementation available for ml != mu or missig Jacobian interface.", FUNC_ID);
}


int PrecondBand::setupODE(double /*t*/, const double * /*y*/, const double * /*ydot*/, const double * /*residuals*/,
						  bool jacOk, bool * jacUpdated, double gamma)
{
	const char * const FUNC_ID = "[PrecondBand::setupODE]";
	if (!m_bandMatrix)
		throw OLM::Exception("Preconditioner is not initialized.", FUNC_ID);
	OLMMK::BandMatrix & M = *m_bandMatrix;
	// With jacOk the unscaled copy is reused, so a changed gamma needs no new Jacobian. This
	// relies on an earlier call with jacOk false, or a restored state, having filled the copy.
	if (jacOk) {
		std::copy(m_savedJacobian->data(), m_savedJacobian->data() + m_savedJacobian->dataSize(), M.data());
		if (jacUpdated != nullptr)
			*jacUpdated = false;
	}
	else {
		const JacobianSparse * sparse = dynamic_cast<const JacobianSparse*>(m_jacobian);
		if (sparse == nullptr)
			throw OLM::Exception("No transfer algorithm from selected Jacobian matrix implementation toBand preconditioner "
								 "implemented, currently supported are JacobianDense and JacobianSparse!", FUNC_ID);
		// The Jacobian is read as it stands, not evaluated here; the caller must have updated it
		// beforehand.
		const OLMMK::SparseMatrix * J = sparse->sparseMatrix();
		M.setZero();
		const unsigned int n = m_n;
		for (unsigned int j = 0; j < n; ++j) {
			// Row range of column j inside the band, clipped to the matrix. With n = 10 and ml =
			// mu = 2, column 1 covers rows 0 to 3 and column 9 rows 7 to 9; entries outside are
			// dropped.
			const unsigned int i0 = j > m_mu ? j - m_mu : 0;
			const unsigned int i1 = std::min(n - 1, j + m_ml);
			for (unsigned int i = i0; i <= i1; ++i)
				M(i, j) = J->value(i, j);
		}
		// Saved before scaling and factorisation, both of which overwrite M.
		std::copy(M.data(), M.data() + M.dataSize(), m_savedJacobian->data());
		if (jacUpdated != nullptr)
			*jacUpdated = true;
	}
	// For gamma = 0.1, a diagonal entry of -50 becomes 5 and then 6 with the identity added; an
	// off-diagonal 20 becomes -2.
	OLMMK::vector_scale_by(static_cast<int>(M.dataSize()), -gamma, M.data());
	for (unsigned int i = 0; i < m_n; ++i)
		M(i, i) += 1.0;
	return static_cast<int>(M.lu());
}


int PrecondBand::solve(double /*t*/, const double * /*y*/, const double * /*ydot*/, const double * /*residuals*/,
					   const double * r, double * z, double /*gamma*/, double /*delta*/, int /*lr*/)
{
	if (!m_bandMatrix)
		throw OLM::Exception("Preconditioner is not initialized.", "[PrecondBand::solve]");
	// The substitution works in place, so r is copied and stays unchanged. The gamma argument is
	// ignored: the factors carry that of the last setupODE().
	OLMMK::vector_copy(m_n, r, z);
	m_bandMatrix->backsolve(z);
	return 0;
}


std::size_t PrecondBand::serializationSize() const {
	if (!m_bandMatrix)
		return 0;
	return 2*m_bandMatrix->serializationSize();
}


void PrecondBand::serialize(void *& dataPtr) {
	if (!m_bandMatrix)
		return;
	// Factors first, then the saved Jacobian; deserialize() depends on this order.
	m_bandMatrix->serialize(dataPtr);
	m_savedJacobian->serialize(dataPtr);
}


void PrecondBand::deserialize(void *& dataPtr) {
	if (!m_bandMatrix)
		return;
	// read both records into new matrices first, so that a refused second record leaves the
	// preconditioner as it was
	const OLMMK::BandMatrix & B = *m_bandMatrix;
	// Dimensions come from the current matrices, so init() must have run before a state is
	// restored.
	std::unique_ptr<OLMMK::BandMatrix> factors(new OLMMK::BandMatrix(B.n(), B.mu(), B.ml(), B.smu()));
	std::unique_ptr<OLMMK::BandMatrix> saved(new OLMMK::BandMatrix(B.n(), B.mu(), B.ml(), B.smu()));
	factors->deserialize(dataPtr);
	saved->deserialize(dataPtr);
	m_bandMatrix = std::move(factors);
	m_savedJacobian = std::move(saved);
}

} // namespace TRELVO
