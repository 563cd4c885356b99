#ifndef OLMMK_FullMatrixH
#define OLMMK_FullMatrixH

#include <vector>

namespace OLMMK {

/*! Dense square matrix stored by columns (element (i,j) at j*n + i) with LU factorisation by
	partial pivoting and the matching solve.
*/
class FullMatrix {
public:
	FullMatrix() : m_n(0) {}
	/*! Creates an n x n matrix of zeros. */
	explicit FullMatrix(unsigned int n) : m_n(0) { resize(n); }

	/*! Sets the dimension; added values and pivots are 0. */
	void resize(unsigned int n);

	/*! Dimension. */
	unsigned int n() const { return m_n; }
	/*! Reference to element (i,j). */
	double & operator()(unsigned int i, unsigned int j) { return m_data[static_cast<std::size_t>(j)*m_n + i]; }
	/*! Value of element (i,j). */
	double value(unsigned int i, unsigned int j) const { return m_data[static_cast<std::size_t>(j)*m_n + i]; }
	/*! All values by columns. */
	double * data() { return m_data.data(); }
	const double * data() const { return m_data.data(); }
	/*! Row interchanges of the last factorisation. */
	const std::vector<unsigned int> & pivots() const { return m_pivots; }

	/*! LU factorisation in place. Returns 0, or k+1 when the pivot of column k is zero. */
	int lu();
	/*! Solves M x = b in place with the factors of lu(). */
	void solveLU(double * b) const;

private:
	/*! The matrix by columns. */
	std::vector<double>			m_data;
	/*! Dimension. */
	unsigned int				m_n;
	/*! Row interchanges. */
	std::vector<unsigned int>	m_pivots;
};

} // namespace OLMMK

#endif // OLMMK_FullMatrixH
