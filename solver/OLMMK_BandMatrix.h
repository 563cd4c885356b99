#ifndef OLMMK_BandMatrixH
#define OLMMK_BandMatrixH

#include <cstddef>
#include <vector>

namespace OLMMK {

/*! Square band matrix with LU factorisation by partial pivoting (the LINPACK band algorithm, with
	the multipliers stored negated) and a binary record for FMU states.

	Element (i,j) with max(0, j-smu) <= i <= min(n-1, j+ml) is stored at position i - j + smu of
	column j; the smu - mu rows above the filled upper band take the fill-in of pivoting.

	Binary record (type byte 2, packed, little-endian): u8 type, u32 n, mu, ml, smu,
	n*(smu+ml+1) doubles (the columns), n u32 pivots.
*/
class BandMatrix {
public:
	/*! Type byte of the binary record. */
	static constexpr unsigned char RECORD_TYPE = 2;

	BandMatrix() : m_n(0), m_mu(0), m_ml(0), m_smu(0), m_ldim(1) {}
	/*! Creates the matrix (see resize()). */
	BandMatrix(unsigned int n, unsigned int mu, unsigned int ml, unsigned int smu);

	/*! Sets dimension n, upper and lower bandwidth mu and ml and the stored upper bandwidth smu
		(at least min(mu, n-1); owners pass the value their algorithm needs). Added values are 0.
		Throws OLM::Exception when smu is smaller.
	*/
	void resize(unsigned int n, unsigned int mu, unsigned int ml, unsigned int smu);

	/*! Dimension. */
	unsigned int n() const { return m_n; }
	/*! Upper bandwidth. */
	unsigned int mu() const { return m_mu; }
	/*! Lower bandwidth. */
	unsigned int ml() const { return m_ml; }
	/*! Stored upper bandwidth. */
	unsigned int smu() const { return m_smu; }
	/*! Values per column, smu + ml + 1. */
	unsigned int ldim() const { return m_ldim; }

	/*! The value at (i,j); 0 outside the stored band. */
	double value(unsigned int i, unsigned int j) const {
		if (!inStoredBand(i, j))
			return 0.0;
		return m_data[static_cast<std::size_t>(j)*m_ldim + i + m_smu - j];
	}
	/*! Reference to the stored value at (i,j); throws OLM::Exception outside the stored band. */
	double & operator()(unsigned int i, unsigned int j);
	/*! True when (i,j) lies within the stored band. */
	bool inStoredBand(unsigned int i, unsigned int j) const {
		return i < m_n && j < m_n && i + m_smu >= j && i <= j + m_ml;
	}

	/*! Start of column j in the value array. */
	double * column(unsigned int j) { return m_colPtrs[j]; }
	/*! All stored values, column by column (n*ldim values). */
	double * data() { return m_data.data(); }
	const double * data() const { return m_data.data(); }
	/*! Number of stored values. */
	std::size_t dataSize() const { return m_data.size(); }
	/*! Row interchanges of the last factorisation. */
	const std::vector<unsigned int> & pivots() const { return m_pivots; }

	/*! Sets all stored values to 0. */
	void setZero();

	/*! LU factorisation in place. Returns 0, or the 1-based number of the column whose pivot is 0.
		Throws OLM::Exception for an empty matrix.
	*/
	unsigned int lu();
	/*! Solves M x = b in place with the factors of lu(). */
	void backsolve(double * b) const;

	/*! Size of the binary record: 17 + 8*n*(smu+ml+1) + 4*n bytes. */
	std::size_t serializationSize() const;
	/*! Writes the binary record at dataPtr and advances dataPtr behind it. */
	void serialize(void *& dataPtr) const;
	/*! Reads a binary record into a matrix of the same dimensions and advances dataPtr; throws
		OLM::Exception on a wrong type or wrong sizes and then leaves the matrix unchanged.
	*/
	void deserialize(void *& dataPtr);

private:
	BandMatrix(const BandMatrix &) = delete;
	BandMatrix & operator=(const BandMatrix &) = delete;

	/*! Dimension. */
	unsigned int				m_n;
	/*! Upper bandwidth of the matrix as filled. */
	unsigned int				m_mu;
	/*! Lower bandwidth. */
	unsigned int				m_ml;
	/*! Stored upper bandwidth (at least min(m_mu, n-1)). */
	unsigned int				m_smu;
	/*! Values per column, m_smu + m_ml + 1. */
	unsigned int				m_ldim;
	/*! Start of each column in m_data. */
	std::vector<double*>		m_colPtrs;
	/*! The columns one after the other. */
	std::vector<double>			m_data;
	/*! Row interchanges of the factorisation. */
	std::vector<unsigned int>	m_pivots;
};

} // namespace OLMMK

#endif // OLMMK_BandMatrixH
