#include "OLMMK_FullMatrix.h"

#include "OLMMK_MatrixKernels.h"

#include "sundials_btridiag.h"

namespace OLMMK {

void FullMatrix::resize(unsigned int n) {
	m_n = n;
	m_data.resize(static_cast<std::size_t>(n)*n, 0.0);
	m_pivots.resize(n, 0);
}


int FullMatrix::lu() {
	return lu_factor_dense(static_cast<int>(m_n), m_data.data(), m_pivots.data());
}


void FullMatrix::solveLU(double * b) const {
	if (m_n == 0)
		return;
	// the pivots are row numbers below n, so their bits are the same as signed ints
	blockLUPivotSolveVecN(static_cast<int>(m_n), m_data.data(), reinterpret_cast<const int*>(m_pivots.data()), b);
}

} // namespace OLMMK
