#include "OLMMK_BandMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"

#include "OLMMK_BinaryIO.h"

namespace OLMMK {

BandMatrix::BandMatrix(unsigned int n, unsigned int mu, unsigned int ml, unsigned int smu) :
	m_n(0), m_mu(0), m_ml(0), m_smu(0), m_ldim(1)
{
	resize(n, mu, ml, smu);
}


void BandMatrix::resize(unsigned int n, unsigned int mu, unsigned int ml, unsigned int smu) {
	// every element of the upper band must have a place: the stored upper bandwidth may only be
	// below mu where mu exceeds what an n x n matrix can hold
	const unsigned int neededUpper = (n == 0) ? 0 : std::min(mu, n - 1);
	if (smu < neededUpper)
		throw OLM::Exception(OLM::FormatText("Stored upper bandwidth (%1) must not be smaller than the upper bandwidth (%2).")
							 .addArg(smu).addArg(neededUpper), "[BandMatrix::resize]");
	// bandwidths far beyond the order (given by a user, e.g. a preconditioner's half-bandwidth)
	// would overflow the column length or ask for more memory than there is: refuse them clearly.
	// 2^30 values (8 GiB) is far above any band this component factorises.
	const std::uint64_t ldim = static_cast<std::uint64_t>(smu) + ml + 1;
	const std::uint64_t MAX_VALUES = std::uint64_t(1) << 30;
	if (ldim > std::numeric_limits<unsigned int>::max() || ldim*n > MAX_VALUES) {
		throw OLM::Exception(OLM::FormatText("Band matrix of order %1 with bandwidths %2 (stored %3) and %4 is too large.")
							 .addArg(n).addArg(mu).addArg(smu).addArg(ml), "[BandMatrix::resize]");
	}
	try {
		m_data.resize(static_cast<std::size_t>(n*ldim), 0.0);
		m_colPtrs.resize(n);
		m_pivots.resize(n, 0);
	}
	catch (std::exception &) {
		throw OLM::Exception(OLM::FormatText("Not enough memory for a band matrix of order %1 with bandwidths %2 (stored %3) and %4.")
							 .addArg(n).addArg(mu).addArg(smu).addArg(ml), "[BandMatrix::resize]");
	}
	m_n = n;
	m_mu = mu;
	m_ml = ml;
	m_smu = smu;
	m_ldim = static_cast<unsigned int>(ldim);
	for (unsigned int j = 0; j < n; ++j)
		m_colPtrs[j] = m_data.data() + static_cast<std::size_t>(j)*m_ldim;
}


double & BandMatrix::operator()(unsigned int i, unsigned int j) {
	if (!inStoredBand(i, j))
		throw OLM::Exception(OLM::FormatText("Index out of range. No element at (%1,%2) in band matrix.")
							 .addArg(i).addArg(j), "[BandMatrix::operator()]");
	return m_colPtrs[j][i + m_smu - j];
}


void BandMatrix::setZero() {
	std::fill(m_data.begin(), m_data.end(), 0.0);
}


unsigned int BandMatrix::lu() {
	const char * const FUNC_ID = "[BandMatrix::lu]";
	if (m_n == 0)
		throw OLM::Exception("Matrix is empty.", FUNC_ID);
	if (m_pivots.size() != m_n)
		throw OLM::Exception(OLM::FormatText("Mismatching sizes of matrix (n = %1) and pivots vector (size = %2).")
							 .addArg(m_n).addArg(static_cast<unsigned long long>(m_pivots.size())), FUNC_ID);
	const unsigned int n = m_n;
	const unsigned int smu = m_smu;
	const unsigned int ml = m_ml;
	// clear the rows that take the fill-in of pivoting
	const unsigned int numRows = smu > m_mu ? smu - m_mu : 0;
	if (numRows > 0)
		for (unsigned int c = 0; c < n; ++c)
			std::fill(m_colPtrs[c], m_colPtrs[c] + numRows, 0.0);

	for (unsigned int k = 0; k + 1 < n; ++k) {
		double * colk = m_colPtrs[k];
		double * diagk = colk + smu;
		const unsigned int lastRow = std::min(n - 1, k + ml);
		// pivot row: the largest magnitude at or below the diagonal, the first one on ties
		unsigned int l = k;
		double maxVal = std::fabs(*diagk);
		for (unsigned int i = k + 1; i <= lastRow; ++i) {
			if (std::fabs(diagk[i - k]) > maxVal) {
				l = i;
				maxVal = std::fabs(diagk[i - k]);
			}
		}
		m_pivots[k] = l;
		const unsigned int storageL = l - k + smu;
		if (colk[storageL] == 0.0)
			return k + 1;
		const bool swap = (l != k);
		if (swap) {
			double tmp = colk[storageL];
			colk[storageL] = *diagk;
			*diagk = tmp;
		}
		// negated multipliers below the diagonal
		const double mult = -1.0 / (*diagk);
		for (unsigned int i = k + 1; i <= lastRow; ++i)
			diagk[i - k] *= mult;
		// update the columns to the right, within the stored upper band
		const unsigned int lastCol = std::min(k + smu, n - 1);
		for (unsigned int j = k + 1; j <= lastCol; ++j) {
			double * colj = m_colPtrs[j];
			const unsigned int sl = l + smu - j;
			const unsigned int sk = k + smu - j;
			const double akj = colj[sl];
			if (swap) {
				colj[sl] = colj[sk];
				colj[sk] = akj;
			}
			if (akj != 0.0) {
				for (unsigned int i = k + 1; i <= lastRow; ++i)
					colj[i + smu - j] += akj * diagk[i - k];
			}
		}
	}
	m_pivots[n - 1] = n - 1;
	if (m_colPtrs[n - 1][smu] == 0.0)
		return n;
	return 0;
}


void BandMatrix::backsolve(double * b) const {
	const unsigned int n = m_n;
	if (n == 0)
		return;
	const unsigned int smu = m_smu;
	const unsigned int ml = m_ml;
	// forward: apply the interchanges and the negated multipliers
	for (unsigned int k = 0; k + 1 < n; ++k) {
		const unsigned int l = m_pivots[k];
		const double mult = b[l];
		if (l != k) {
			b[l] = b[k];
			b[k] = mult;
		}
		const double * diagk = m_colPtrs[k] + smu;
		const unsigned int lastRow = std::min(n - 1, k + ml);
		for (unsigned int i = k + 1; i <= lastRow; ++i)
			b[i] += mult * diagk[i - k];
	}
	// backward with U
	for (unsigned int k = n; k-- > 0; ) {
		const double * colk = m_colPtrs[k];
		const double * diagk = colk + smu;
		b[k] /= (*diagk);
		const double mult = -b[k];
		const unsigned int firstRow = (k > smu) ? k - smu : 0;
		for (unsigned int i = firstRow; i < k; ++i)
			b[i] += mult * colk[i + smu - k];
	}
}


std::size_t BandMatrix::serializationSize() const {
	return 17 + 8*static_cast<std::size_t>(m_n)*(m_smu + m_ml + 1) + 4*static_cast<std::size_t>(m_n);
}


void BandMatrix::serialize(void *& dataPtr) const {
	writeRaw<unsigned char>(dataPtr, RECORD_TYPE);
	writeRaw<unsigned int>(dataPtr, m_n);
	writeRaw<unsigned int>(dataPtr, m_mu);
	writeRaw<unsigned int>(dataPtr, m_ml);
	writeRaw<unsigned int>(dataPtr, m_smu);
	writeRawArray(dataPtr, m_data.data(), m_data.size());
	writeRawArray(dataPtr, m_pivots.data(), m_pivots.size());
}


void BandMatrix::deserialize(void *& dataPtr) {
	const char * const FUNC_ID = "[BandMatrix::deserialize]";
	unsigned char type = readRaw<unsigned char>(dataPtr);
	if (type != RECORD_TYPE)
		throw OLM::Exception("Invalid matrix type in binary data storage.", FUNC_ID);
	unsigned int n = readRaw<unsigned int>(dataPtr);
	unsigned int mu = readRaw<unsigned int>(dataPtr);
	unsigned int ml = readRaw<unsigned int>(dataPtr);
	unsigned int smu = readRaw<unsigned int>(dataPtr);
	if (n != m_n || mu != m_mu || ml != m_ml || smu != m_smu)
		throw OLM::Exception("Invalid matrix dimensions in binary data storage (target matrix not properly resized?).", FUNC_ID);
	// pivots outside the matrix would make backsolve() write outside b: validate, then commit
	std::vector<unsigned int> pivots(m_n);
	const void * valuesPtr = dataPtr;
	dataPtr = static_cast<char*>(dataPtr) + m_data.size()*sizeof(double);
	readRawArray(dataPtr, pivots.data(), m_n);
	for (unsigned int k = 0; k < m_n; ++k)
		if (pivots[k] >= m_n)
			throw OLM::Exception("Invalid pivot index in binary data storage.", FUNC_ID);
	void * vp = const_cast<void*>(valuesPtr);
	readRawArray(vp, m_data.data(), m_data.size());
	m_pivots.swap(pivots);
}

} // namespace OLMMK
