#ifndef OLMMK_SparseMatrixH
#define OLMMK_SparseMatrixH

#include <cstddef>
#include <vector>

namespace OLMMK {

/*! Abstract square sparse matrix: the dimension and the stored values. The pattern and the
	operations on it belong to the implementation (SparseMatrixCSR).
*/
class SparseMatrix {
public:
	SparseMatrix() : m_n(0) {}
	virtual ~SparseMatrix() {}

	/*! Dimension (the matrix is n x n). */
	virtual unsigned int n() const { return m_n; }
	/*! Read-only pointer to the first stored value. */
	virtual const double * data() const { return m_data.data(); }
	/*! Writable pointer to the first stored value. */
	virtual double * data() { return m_data.data(); }
	/*! Number of stored values. */
	virtual unsigned int dataSize() const { return static_cast<unsigned int>(m_data.size()); }

	/*! Adds 1 to every stored diagonal value. */
	virtual void addIdentity() = 0;
	/*! Reference to the stored value at (i,j); throws OLM::Exception when (i,j) is not stored. */
	virtual double & operator()(unsigned int i, unsigned int j) = 0;
	/*! The value at (i,j), 0 when (i,j) is not stored. */
	virtual double value(unsigned int i, unsigned int j) const = 0;
	/*! Position of (i,j) in the value array, or the number of stored values when not stored. */
	virtual unsigned int dataIndex(unsigned int i, unsigned int j) const = 0;
	/*! res = A*b. */
	virtual void multiply(const double * b, double * res) const = 0;
	/*! ILU(0) factorisation in place (the values are replaced by the factors). */
	virtual void factorILU0() = 0;
	/*! Solves with the ILU(0) factors; b is overwritten by the solution. */
	virtual void solveWithILU0(double * b) const = 0;

	/*! Bytes of the binary record. */
	virtual std::size_t serializationSize() const = 0;
	/*! Writes the binary record at dataPtr and advances dataPtr behind it. */
	virtual void serialize(void *& dataPtr) const = 0;
	/*! Reads a binary record into a matrix of the same sizes and advances dataPtr. */
	virtual void deserialize(void *& dataPtr) = 0;
	/*! Reads a binary record, taking its sizes and pattern, and advances dataPtr. */
	virtual void recreate(void *& dataPtr) = 0;

protected:
	/*! Dimension. */
	unsigned int		m_n;
	/*! Stored values. */
	std::vector<double>	m_data;
};

} // namespace OLMMK

#endif // OLMMK_SparseMatrixH
