/*
 * Supplies the right-hand side of a wall's heat conduction to an integrator, which passes the
 * state through setY() before ydot() derives from that stored copy, while the constructor prepares
 * the coefficient and sparsity pattern.
 */
#include "BenchHeatChain.h"

namespace Bench {

HeatChain::HeatChain(unsigned int n, double tEnd) :
	m_n(n), m_tEnd(tEnd), m_y0(n, 10.0), m_y(n, 10.0)
{
	const double L = 0.3;	// wall thickness [m]
	const double D = 7e-7;	// thermal diffusivity of concrete [m2/s]
	m_a = D * (n + 1.0) * (n + 1.0) / (L * L);
	m_ia.push_back(0);
	for (unsigned int i = 0; i < n; ++i) {
		// The end rows lack one neighbour: n = 3 gives columns 0,1, 0,1,2, 1,2 and row starts 0,
		// 2, 5, 7.
		if (i > 0)
			m_ja.push_back(i - 1);
		m_ja.push_back(i);
		if (i + 1 < n)
			m_ja.push_back(i + 1);
		m_ia.push_back(static_cast<unsigned int>(m_ja.size()));
	}
}

TRELVO::ModelInterface::CalculationResult HeatChain::setTime(double) {
	return CalculationSuccess;
}

TRELVO::ModelInterface::CalculationResult HeatChain::setY(const double * y) {
	m_y.assign(y, y + m_n);
	return CalculationSuccess;
}

TRELVO::ModelInterface::CalculationResult HeatChain::ydot(double * ydot) {
	++m_nYdot;
	for (unsigned int i = 0; i < m_n; ++i) {
		double left = (i == 0) ? m_TLeft : m_y[i - 1];
		double right = (i + 1 == m_n) ? m_TRight : m_y[i + 1];
		ydot[i] = m_a * (left - 2 * m_y[i] + right);
	}
	return CalculationSuccess;
}

double HeatChain::steadyState(unsigned int i) const {
	// For n = 3 the nodes have 15, 10 and 5 degrees.
	return m_TLeft + (m_TRight - m_TLeft) * (i + 1.0) / (m_n + 1.0);
}

} // namespace Bench
