/*
 * Stores a square sparse matrix row by row and hands multiplication, incomplete factorisation and
 * back-substitution to the matrix kernels. A pattern entering through resize(), deserialize() or
 * recreate() passes checkPattern(), except when a record's pattern bytes equal those already held;
 * lookups then index the arrays without testing the pattern again. They go through dataIndex(),
 * which answers m_nnz for a position that is not stored. factorILU0() overwrites the values with
 * the factors, so assembly and addIdentity() come before it and solveWithILU0() after it; a
 * multiply() in between would use the factors.
 */
#include "OLMMK_SparseMatrixCSR.h"

#include <algorithm>
#include <cstring>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"

#include "OLMMK_BinaryIO.h"
#include "OLMMK_MatrixKernels.h"

namespace OLMMK {

namespace {

/*! Checks the requirements of the compressed-row pattern on which the ILU(0) kernels, the
	element lookups and the colouring of the sparse Jacobian rest. Returns an empty text when the
	pattern is valid, else the reason.
*/
std::string checkPattern(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
						 const unsigned int * iaT, const unsigned int * jaT)
{
	// Tying the last row start to nnz fixes the length of ja; the loop below also refuses a start
	// beyond nnz before it reads ja with it.
	if (ia[0] != 0 || ia[n] != nnz)
		return OLM::FormatText("Row starts must begin with 0 and end with nnz = %1.").addArg(nnz).text();
	for (unsigned int i = 0; i < n; ++i) {
		if (ia[i+1] < ia[i] || ia[i+1] > nnz)
			return OLM::FormatText("Row starts of row %1 are decreasing.").addArg(i).text();
		bool hasDiagonal = false;
		for (unsigned int k = ia[i]; k < ia[i+1]; ++k) {
			if (ja[k] >= n)
				return OLM::FormatText("Column index %1 in row %2 is out of range.").addArg(ja[k]).addArg(i).text();
			// Strict ascent also rules out a column stored twice in a row, and the binary search
			// further down depends on it.
			if (k > ia[i] && ja[k] <= ja[k-1])
				return OLM::FormatText("Column indices in row %1 are not strictly ascending.").addArg(i).text();
			if (ja[k] == i)
				hasDiagonal = true;
		}
		if (!hasDiagonal)
			return OLM::FormatText("Diagonal element (%1,%1) is not stored.").addArg(i).text();
	}
	if (iaT == nullptr || jaT == nullptr) {
		// without transposed index the pattern must be structurally symmetric
		for (unsigned int i = 0; i < n; ++i) {
			// All rows and columns are checked by now, so ja[k] can serve as a row number.
			// Example: ia = {0,2,3}, ja = {0,1,1} stores (0,1); row 1 holds only column 1, the
			// search for 0 fails and the pattern is refused.
			for (unsigned int k = ia[i]; k < ia[i+1]; ++k) {
				unsigned int j = ja[k];
				if (j == i)
					continue;
				if (!std::binary_search(ja + ia[j], ja + ia[j+1], i))
					return OLM::FormatText("Sparsity pattern is not symmetric: (%1,%2) is stored but (%2,%1) is not "
										   "(a transposed index is required for unsymmetric patterns).")
							.addArg(i).addArg(j).text();
			}
		}
		return std::string();
	}
	// the transposed index must list exactly the stored positions, column by column
	if (iaT[0] != 0 || iaT[n] != nnz)
		return OLM::FormatText("Transposed index must begin with 0 and end with nnz = %1.").addArg(nnz).text();
	// Counting sort by column: the entries behind each column first count its elements, then the
	// running sum turns the counts into column starts. For n = 2 and ja = {0,1,1} the counts are
	// {0,1,2} and the sums {0,1,3}.
	std::vector<unsigned int> start(n + 1, 0);
	for (unsigned int k = 0; k < nnz; ++k)
		++start[ja[k] + 1];
	for (unsigned int j = 0; j < n; ++j) {
		start[j+1] += start[j];
		// iaT begins at 0 and every column length agrees, so iaT equals start after this loop. The
		// comparison further down uses iaT because filling rows moves the entries of start
		// forward.
		if (iaT[j+1] < iaT[j] || iaT[j+1] - iaT[j] != start[j+1] - start[j])
			return OLM::FormatText("Transposed index does not match the pattern in column %1.").addArg(j).text();
	}
	std::vector<unsigned int> rows(nnz);
	for (unsigned int i = 0; i < n; ++i)
		for (unsigned int k = ia[i]; k < ia[i+1]; ++k)
			rows[start[ja[k]]++] = i; // rows ascend within each column
	// Sorting a copy lets a column of jaT list its rows in any order. A repeated row is still
	// found, because rows holds each row at most once per column.
	std::vector<unsigned int> given(jaT, jaT + nnz);
	for (unsigned int j = 0; j < n; ++j) {
		std::sort(given.begin() + iaT[j], given.begin() + iaT[j+1]);
		if (!std::equal(given.begin() + iaT[j], given.begin() + iaT[j+1], rows.begin() + iaT[j]))
			return OLM::FormatText("Transposed index does not match the pattern in column %1.").addArg(j).text();
	}
	return std::string();
}

} // namespace


SparseMatrixCSR::SparseMatrixCSR(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
								 const unsigned int * iaT, const unsigned int * jaT) :
	m_nnz(0),
	m_hasTransposeIndex(false)
{
	resize(n, nnz, ia, ja, iaT, jaT);
}


// The caller's arrays are checked before any member is written, so refused input changes nothing.
// If only one of iaT and jaT is given, it is ignored and the pattern must be symmetric.
void SparseMatrixCSR::resize(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
							 const unsigned int * iaT, const unsigned int * jaT)
{
	const char * const FUNC_ID = "[SparseMatrixCSR::resize]";
	if (n == 0 || nnz == 0)
		throw OLM::Exception("Invalid input in n or nnz.", FUNC_ID);
	if (ia == nullptr || ja == nullptr)
		throw OLM::Exception("Missing row starts or column indices.", FUNC_ID);
	const bool withTranspose = (iaT != nullptr && jaT != nullptr);
	std::string err = checkPattern(n, nnz, ia, ja, withTranspose ? iaT : nullptr, withTranspose ? jaT : nullptr);
	if (!err.empty())
		throw OLM::Exception(OLM::FormatText("Invalid sparsity pattern: %1").addArg(err), FUNC_ID);

	m_n = n;
	m_nnz = nnz;
	// Values stay by position in the array, not by (i,j). After a change of pattern an old value
	// can belong to another element, so the values need to be written anew.
	m_data.resize(nnz, 0.0);
	m_ia.assign(ia, ia + n + 1);
	m_ja.assign(ja, ja + nnz);
	if (withTranspose) {
		m_iaT.assign(iaT, iaT + n + 1);
		m_jaT.assign(jaT, jaT + nnz);
		m_hasTransposeIndex = true;
	}
	else {
		// The sizes of these vectors go into the binary record as the transposed counts, so they
		// must be empty when there is no transposed index.
		m_iaT.clear();
		m_jaT.clear();
		m_hasTransposeIndex = false;
	}
}


// The search in each row stops at the diagonal, which the pattern check guarantees to exist
// exactly once.
void SparseMatrixCSR::addIdentity() {
	for (unsigned int i = 0; i < m_n; ++i) {
		for (unsigned int k = m_ia[i]; k < m_ia[i+1]; ++k) {
			if (m_ja[k] == i) {
				m_data[k] += 1.0;
				break;
			}
		}
	}
}


// Scans row i from its start. A row or column out of range also gives m_nnz, one past the last
// valid position, so callers compare with m_nnz before using the result.
unsigned int SparseMatrixCSR::dataIndex(unsigned int i, unsigned int j) const {
	if (i >= m_n)
		return m_nnz;
	for (unsigned int k = m_ia[i], end = m_ia[i+1]; k < end; ++k)
		if (m_ja[k] == j)
			return k;
	return m_nnz;
}


// The reference points into m_data and may dangle after resize(), deserialize() or recreate().
double & SparseMatrixCSR::operator()(unsigned int i, unsigned int j) {
	unsigned int k = dataIndex(i, j);
	if (k == m_nnz)
		throw OLM::Exception(OLM::FormatText("Index out of range. No element at (%1,%2) in sparsity pattern.")
							 .addArg(i).addArg(j), "[SparseMatrixCSR::operator()]");
	return m_data[k];
}


double SparseMatrixCSR::value(unsigned int i, unsigned int j) const {
	unsigned int k = dataIndex(i, j);
	if (k == m_nnz)
		return 0.0;
	return m_data[k];
}


void SparseMatrixCSR::multiply(const double * b, double * res) const {
	multiply_csr(m_n, m_data.data(), m_ia.data(), m_ja.data(), b, res);
}


// The kernel without transposed index is chosen in just the case for which checkPattern() has
// enforced structural symmetry. A second call without new values would factorise the factors.
void SparseMatrixCSR::factorILU0() {
	if (m_n == 0)
		return;
	if (m_hasTransposeIndex)
		ilu_factor_csr_transposed(static_cast<int>(m_n), m_ia.data(), m_ja.data(), m_iaT.data(), m_jaT.data(), m_data.data());
	else
		ilu_factor_csr(m_n, m_ia.data(), m_ja.data(), m_data.data());
}


void SparseMatrixCSR::solveWithILU0(double * b) const {
	if (m_n == 0)
		return;
	ilu_backsolve_csr(m_n, m_ia.data(), m_ja.data(), m_data.data(), b);
}


// 17 is the type byte plus four counts of 4 bytes. Example: n = 2 and nnz = 3 without transposed
// index give 17 + 8*3 + 4*(3 + 3) = 65 bytes.
std::size_t SparseMatrixCSR::serializationSize() const {
	return 17 + 8*m_data.size() + 4*(m_ia.size() + m_ja.size() + m_iaT.size() + m_jaT.size());
}


void SparseMatrixCSR::serialize(void *& dataPtr) const {
	writeRaw<unsigned char>(dataPtr, RECORD_TYPE);
	writeRaw<unsigned int>(dataPtr, m_n);
	writeRaw<unsigned int>(dataPtr, m_nnz);
	writeRaw<unsigned int>(dataPtr, static_cast<unsigned int>(m_iaT.size()));
	writeRaw<unsigned int>(dataPtr, static_cast<unsigned int>(m_jaT.size()));
	writeRawArray(dataPtr, m_data.data(), m_data.size());
	writeRawArray(dataPtr, m_ia.data(), m_ia.size());
	writeRawArray(dataPtr, m_ja.data(), m_ja.size());
	writeRawArray(dataPtr, m_iaT.data(), m_iaT.size());
	writeRawArray(dataPtr, m_jaT.data(), m_jaT.size());
}


void SparseMatrixCSR::readRecordHeader(void *& dataPtr, unsigned int & n, unsigned int & nnz, unsigned int & nT,
									   unsigned int & nnzT, const char * location)
{
	unsigned char type = readRaw<unsigned char>(dataPtr);
	if (type != RECORD_TYPE)
		throw OLM::Exception("Invalid matrix type in binary data storage.", location);
	n = readRaw<unsigned int>(dataPtr);
	nnz = readRaw<unsigned int>(dataPtr);
	nT = readRaw<unsigned int>(dataPtr);
	nnzT = readRaw<unsigned int>(dataPtr);
}


void SparseMatrixCSR::readRecordArrays(void *& dataPtr, unsigned int n, unsigned int nnz, unsigned int nT,
									   unsigned int nnzT, std::vector<double> & data, std::vector<unsigned int> & ia,
									   std::vector<unsigned int> & ja, std::vector<unsigned int> & iaT,
									   std::vector<unsigned int> & jaT, const char * location)
{
	// The transposed index is either absent or complete. Testing this before the resizing keeps
	// inconsistent counts from becoming array lengths.
	if (n == 0 || nnz == 0 ||
		!((nT == 0 && nnzT == 0) || (nT == n + 1 && nnzT == nnz)))
	{
		throw OLM::Exception("Invalid matrix dimensions in binary data storage.", location);
	}
	data.resize(nnz);
	ia.resize(n + 1);
	ja.resize(nnz);
	iaT.resize(nT);
	jaT.resize(nnzT);
	readRawArray(dataPtr, data.data(), nnz);
	readRawArray(dataPtr, ia.data(), n + 1);
	readRawArray(dataPtr, ja.data(), nnz);
	readRawArray(dataPtr, iaT.data(), nT);
	readRawArray(dataPtr, jaT.data(), nnzT);
	std::string err = checkPattern(n, nnz, ia.data(), ja.data(),
								   nT != 0 ? iaT.data() : nullptr, nT != 0 ? jaT.data() : nullptr);
	if (!err.empty())
		throw OLM::Exception(OLM::FormatText("Invalid sparsity pattern in binary data storage: %1").addArg(err), location);
}


// Compares through a cursor of its own and copies the values last, so returning false needs no
// undo.
bool SparseMatrixCSR::deserializeWithSamePattern(void *& dataPtr) {
	const char * record = static_cast<const char *>(dataPtr);
	void * cursor = dataPtr;
	// Each read moves the cursor and || evaluates from left to right, so the operands must stay in
	// the order of the counts in the record.
	if (readRaw<unsigned char>(cursor) != RECORD_TYPE
		|| readRaw<unsigned int>(cursor) != m_n || readRaw<unsigned int>(cursor) != m_nnz
		|| readRaw<unsigned int>(cursor) != m_iaT.size() || readRaw<unsigned int>(cursor) != m_jaT.size())
	{
		return false;
	}
	const char * values = record + 17;
	const char * pattern = values + 8*m_data.size();
	std::size_t offset = 0;
	for (const std::vector<unsigned int> * index : {&m_ia, &m_ja, &m_iaT, &m_jaT}) {
		const std::size_t bytes = 4*index->size();
		// An empty vector may hand out a null pointer, which memcmp must not be given even for 0
		// bytes.
		if (bytes != 0 && std::memcmp(pattern + offset, index->data(), bytes) != 0)
			return false;
		offset += bytes;
	}
	void * valueCursor = const_cast<char *>(values);
	readRawValues(valueCursor, m_data.data(), m_data.size());
	dataPtr = const_cast<char *>(pattern + offset);
	return true;
}


// A record of equal sizes but another pattern is still taken, by the slower path with its full
// check. The first attempt has not moved dataPtr, so the header is read again from its beginning.
void SparseMatrixCSR::deserialize(void *& dataPtr) {
	const char * const FUNC_ID = "[SparseMatrixCSR::deserialize]";
	if (deserializeWithSamePattern(dataPtr))
		return;
	unsigned int n, nnz, nT, nnzT;
	readRecordHeader(dataPtr, n, nnz, nT, nnzT, FUNC_ID);
	if (n != m_n || nnz != m_nnz || nT != m_iaT.size() || nnzT != m_jaT.size())
		throw OLM::Exception("Invalid matrix dimensions in binary data storage (target matrix not properly resized?).", FUNC_ID);
	// read into temporaries first: a corrupt pattern is refused and leaves the matrix unchanged
	std::vector<double> data;
	std::vector<unsigned int> ia, ja, iaT, jaT;
	readRecordArrays(dataPtr, n, nnz, nT, nnzT, data, ia, ja, iaT, jaT, FUNC_ID);
	m_data.swap(data);
	m_ia.swap(ia);
	m_ja.swap(ja);
	// nT equals the present size here, so with 0 both transposed vectors are already empty and
	// m_hasTransposeIndex stays right in either case.
	if (nT != 0) {
		m_iaT.swap(iaT);
		m_jaT.swap(jaT);
	}
}


void SparseMatrixCSR::recreate(void *& dataPtr) {
	const char * const FUNC_ID = "[SparseMatrixCSR::recreate]";
	unsigned int n, nnz, nT, nnzT;
	readRecordHeader(dataPtr, n, nnz, nT, nnzT, FUNC_ID);
	std::vector<double> data;
	std::vector<unsigned int> ia, ja, iaT, jaT;
	readRecordArrays(dataPtr, n, nnz, nT, nnzT, data, ia, ja, iaT, jaT, FUNC_ID);
	// A bad record has thrown by now, with only local vectors filled. The counts and vectors must
	// change together, since the lookups use m_n and m_nnz as bounds of the arrays.
	m_n = n;
	m_nnz = nnz;
	m_data.swap(data);
	m_ia.swap(ia);
	m_ja.swap(ja);
	m_iaT.swap(iaT);
	m_jaT.swap(jaT);
	m_hasTransposeIndex = (nT != 0);
}

} // namespace OLMMK
