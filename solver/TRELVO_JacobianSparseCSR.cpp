#include "TRELVO_JacobianSparseCSR.h"

#include <cmath>
#include <limits>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

#include "CVTimer.h"

#include "OLMMK_BinaryIO.h"
#include "TRELVO_ModelInterface.h"

namespace TRELVO {

JacobianSparseCSR::JacobianSparseCSR(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
									 const unsigned int * iaT, const unsigned int * jaT) :
	OLMMK::SparseMatrixCSR(n, nnz, ia, ja, iaT, jaT),
	m_relTolDQ(1e-7),
	m_absTolDQ(1e-8),
	m_model(nullptr),
	m_nRHSEvals(0)
{
	buildColumnIndex();
}


void JacobianSparseCSR::buildColumnIndex() {
	const unsigned int n = m_n;
	m_colStart.assign(n + 1, 0);
	for (unsigned int k = 0; k < m_nnz; ++k)
		++m_colStart[m_ja[k] + 1];
	for (unsigned int j = 0; j < n; ++j)
		m_colStart[j+1] += m_colStart[j];
	m_colRows.resize(m_nnz);
	m_colPos.resize(m_nnz);
	std::vector<unsigned int> fill(m_colStart.begin(), m_colStart.end() - 1);
	for (unsigned int i = 0; i < n; ++i) {
		for (unsigned int k = m_ia[i]; k < m_ia[i+1]; ++k) {
			unsigned int t = fill[m_ja[k]]++;
			m_colRows[t] = i;
			m_colPos[t] = k;
		}
	}
}


void JacobianSparseCSR::colorColumns() {
	const unsigned int n = m_n;
	std::vector<unsigned int> color(n, 0);
	// flagged[c] == j marks colour c as used by a neighbour of column j; this replaces clearing a
	// table of used colours for every column, so the cost follows the pattern, not n^2
	std::vector<unsigned int> flagged(n + 1, std::numeric_limits<unsigned int>::max());
	m_colorGroups.clear();
	for (unsigned int j = 0; j < n; ++j) {
		for (unsigned int t = m_colStart[j]; t < m_colStart[j+1]; ++t) {
			const unsigned int r = m_colRows[t];
			for (unsigned int k = m_ia[r], end = m_ia[r+1]; k < end && m_ja[k] < j; ++k)
				flagged[color[m_ja[k]]] = j;
		}
		// smallest colour from 1 to n-1 not used, else n
		unsigned int c = 1;
		while (c < n && flagged[c] == j)
			++c;
		color[j] = c;
		if (m_colorGroups.size() < c)
			m_colorGroups.resize(c);
		m_colorGroups[c-1].push_back(j);
	}
}


void JacobianSparseCSR::init(ModelInterface * model) {
	const char * const FUNC_ID = "[JacobianSparseCSR::init]";
	// check before anything is changed: a failed initialisation leaves the object as it was
	if (model == nullptr)
		throw OLM::Exception("Missing model.", FUNC_ID);
	if (model->n() != m_n)
		throw OLM::Exception("Mismatching dimensions in JacobianSparseCSR and model.", FUNC_ID);
	m_model = model;
	m_yMod.assign(m_n, 0.0);
	m_ydotMod.assign(m_n, 0.0);
	m_dy.assign(m_n, 0.0);
	OLM::postMessage(std::string("SparseMatrix: generating color arrays\n"), OLM::MT_Progress, FUNC_ID, 1);
	colorColumns();
	OLM::postMessage(OLM::FormatText("  %1 colors\n").addArg(static_cast<unsigned int>(m_colorGroups.size())),
					 OLM::MT_Progress, FUNC_ID, 1);
}


int JacobianSparseCSR::setup(double /*t*/, const double * y, const double * ydot, const double * /*residuals*/,
							 double /*gamma*/)
{
	if (m_model == nullptr || m_yMod.size() != m_n)
		throw OLM::Exception("Jacobian is not initialized.", "[JacobianSparseCSR::setup]");
	const unsigned int n = m_n;
	std::copy(y, y + n, m_yMod.begin());
	double * values = m_data.data();
	for (const std::vector<unsigned int> & group : m_colorGroups) {
		for (unsigned int j : group) {
			double d = std::fabs(y[j])*m_relTolDQ + m_absTolDQ;
			m_dy[j] = d;
			m_yMod[j] += d;
		}
		CVTimerStart(5);
		m_model->setY(m_yMod.data());
		m_model->ydot(m_ydotMod.data());
		CVTimerStop(5);
		++m_nRHSEvals;
		for (unsigned int j : group) {
			const double d = m_dy[j];
			for (unsigned int t = m_colStart[j]; t < m_colStart[j+1]; ++t) {
				const unsigned int i = m_colRows[t];
				values[m_colPos[t]] = (m_ydotMod[i] - ydot[i]) / d;
			}
		}
		for (unsigned int j : group)
			m_yMod[j] = y[j];
	}
	return 0;
}


int JacobianSparseCSR::jacTimesVec(const double * v, double * Jv) {
	multiply(v, Jv);
	return 0;
}


OLMMK::SparseMatrix * JacobianSparseCSR::createAPtr() const {
	// the transposed index is copied too: without it an unsymmetric pattern would be factorised
	// by the symmetric ILU(0) variant and give wrong factors
	OLMMK::SparseMatrixCSR * m = new OLMMK::SparseMatrixCSR(m_n, m_nnz, m_ia.data(), m_ja.data(), iaT(), jaT());
	std::fill(m->data(), m->data() + m->dataSize(), 0.0);
	return m;
}


std::size_t JacobianSparseCSR::serializationSize() const {
	return OLMMK::SparseMatrixCSR::serializationSize() + 4;
}


void JacobianSparseCSR::serialize(void *& dataPtr) {
	static_cast<const JacobianSparseCSR*>(this)->serialize(dataPtr);
}


void JacobianSparseCSR::serialize(void *& dataPtr) const {
	OLMMK::SparseMatrixCSR::serialize(dataPtr);
	OLMMK::writeRaw<unsigned int>(dataPtr, m_nRHSEvals);
}


void JacobianSparseCSR::deserialize(void *& dataPtr) {
	const char * const FUNC_ID = "[JacobianSparseCSR::deserialize]";
	// a state taken from this Jacobian carries its own pattern: only the values are read
	if (deserializeWithSamePattern(dataPtr)) {
		m_nRHSEvals = OLMMK::readRaw<unsigned int>(dataPtr);
		return;
	}
	// the colour groups and the column view rest on the pattern: a record with another pattern
	// of the same sizes is refused and the previous state is put back
	std::vector<double> oldData = m_data;
	std::vector<unsigned int> oldIa = m_ia, oldJa = m_ja, oldIaT = m_iaT, oldJaT = m_jaT;
	try {
		OLMMK::SparseMatrixCSR::deserialize(dataPtr);
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, "Error in Sparse Jacobian CSR deserialization.", FUNC_ID);
	}
	if (m_ia != oldIa || m_ja != oldJa) {
		m_data.swap(oldData);
		m_ia.swap(oldIa);
		m_ja.swap(oldJa);
		m_iaT.swap(oldIaT);
		m_jaT.swap(oldJaT);
		OLM::Exception inner("Sparsity pattern in binary data storage differs from the Jacobian's pattern.", FUNC_ID);
		throw OLM::Exception(inner, "Error in Sparse Jacobian CSR deserialization.", FUNC_ID);
	}
	m_nRHSEvals = OLMMK::readRaw<unsigned int>(dataPtr);
}


void JacobianSparseCSR::recreate(void *& dataPtr) {
	const char * const FUNC_ID = "[JacobianSparseCSR::recreate]";
	try {
		OLMMK::SparseMatrixCSR::recreate(dataPtr);
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, "Error in Sparse Jacobian CSR recreation.", FUNC_ID);
	}
	m_nRHSEvals = OLMMK::readRaw<unsigned int>(dataPtr);
	// the pattern may have changed: rebuild what rests on it
	buildColumnIndex();
	if (m_model != nullptr && m_model->n() == m_n) {
		m_yMod.assign(m_n, 0.0);
		m_ydotMod.assign(m_n, 0.0);
		m_dy.assign(m_n, 0.0);
		colorColumns();
	}
	else {
		m_model = nullptr; // setup() refuses to run until init() binds a matching model
		m_colorGroups.clear();
	}
}

} // namespace TRELVO
