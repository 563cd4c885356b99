#ifndef OLMMK_SparseMatrixCSRH
#define OLMMK_SparseMatrixCSRH

#include <vector>

#include "OLMMK_SparseMatrix.h"

namespace OLMMK {

/*! Sparse matrix in compressed-sparse-row storage, with an optional transposed index.

	Requirements on the pattern, checked whenever a pattern is taken (resize, deserialize,
	recreate): the row starts begin at 0, do not decrease and end at nnz; the columns of each row
	are strictly ascending and below n; every diagonal position is stored; without a transposed
	index the pattern is structurally symmetric; a transposed index lists exactly the stored
	positions, column by column.

	Binary record (type byte 5, packed, little-endian): u8 type, u32 n, u32 nnz, u32 nT, u32 nnzT,
	nnz doubles (values), n+1 u32 (row starts), nnz u32 (columns), nT u32 (transposed starts),
	nnzT u32 (transposed rows).
*/
class SparseMatrixCSR : public SparseMatrix {
public:
	/*! Type byte of the binary record. */
	static constexpr unsigned char RECORD_TYPE = 5;

	SparseMatrixCSR() : m_nnz(0), m_hasTransposeIndex(false) {}
	/*! Creates the matrix with its pattern (see resize()). */
	SparseMatrixCSR(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
					const unsigned int * iaT = nullptr, const unsigned int * jaT = nullptr);

	/*! Sets dimension and pattern: n+1 row starts from ia, nnz columns from ja and, when both iaT
		and jaT are given, the transposed index (n+1 column starts, nnz rows). Values already there
		stay, new ones are 0. Throws OLM::Exception when n or nnz is 0 or the pattern is invalid; the
		matrix is then unchanged.
	*/
	void resize(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
				const unsigned int * iaT = nullptr, const unsigned int * jaT = nullptr);

	/*! Number of stored values. */
	unsigned int nnz() const { return m_nnz; }
	/*! Row starts (n+1 entries). */
	const unsigned int * ia() const { return m_ia.data(); }
	/*! Columns of the stored values (nnz entries). */
	const unsigned int * ja() const { return m_ja.data(); }
	/*! Transposed column starts (n+1 entries), or null without transposed index. */
	const unsigned int * iaT() const { return m_hasTransposeIndex ? m_iaT.data() : nullptr; }
	/*! Transposed row numbers (nnz entries), or null without transposed index. */
	const unsigned int * jaT() const { return m_hasTransposeIndex ? m_jaT.data() : nullptr; }
	/*! True when the transposed index was given. */
	bool hasTransposeIndex() const { return m_hasTransposeIndex; }

	void addIdentity() override;
	double & operator()(unsigned int i, unsigned int j) override;
	double value(unsigned int i, unsigned int j) const override;
	unsigned int dataIndex(unsigned int i, unsigned int j) const override;
	void multiply(const double * b, double * res) const override;
	void factorILU0() override;
	void solveWithILU0(double * b) const override;

	std::size_t serializationSize() const override;
	void serialize(void *& dataPtr) const override;
	void deserialize(void *& dataPtr) override;
	void recreate(void *& dataPtr) override;

protected:
	/*! Reads a record at dataPtr whose sizes and pattern (row starts, columns, transposed index)
		equal this matrix's byte for byte: only the values are taken, since a pattern that is the
		matrix's own needs no validation, and dataPtr is advanced behind the record. Returns false,
		with dataPtr and the matrix untouched, for any other record.
	*/
	bool deserializeWithSamePattern(void *& dataPtr);

	/*! Number of stored values; equals the size of m_data. */
	unsigned int				m_nnz;
	/*! Row starts, n+1 entries. */
	std::vector<unsigned int>	m_ia;
	/*! Column of each stored value, nnz entries. */
	std::vector<unsigned int>	m_ja;
	/*! Transposed index: n+1 column starts, or empty. */
	std::vector<unsigned int>	m_iaT;
	/*! Transposed index: nnz row numbers listed column by column, or empty. */
	std::vector<unsigned int>	m_jaT;
	/*! True when the transposed index was given; selects the ILU(0) variant. */
	bool						m_hasTransposeIndex;

private:
	/*! Reads the type byte (it must be the record's) and the four counts of a record. */
	static void readRecordHeader(void *& dataPtr, unsigned int & n, unsigned int & nnz, unsigned int & nT,
								 unsigned int & nnzT, const char * location);
	/*! Reads the arrays of a record whose header has been read and checks the pattern; the
		results are returned in the output vectors, the matrix itself is not touched.
	*/
	static void readRecordArrays(void *& dataPtr, unsigned int n, unsigned int nnz, unsigned int nT,
								 unsigned int nnzT, std::vector<double> & data, std::vector<unsigned int> & ia,
								 std::vector<unsigned int> & ja, std::vector<unsigned int> & iaT,
								 std::vector<unsigned int> & jaT, const char * location);
};

} // namespace OLMMK

#endif // OLMMK_SparseMatrixCSRH
