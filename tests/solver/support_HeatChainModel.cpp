/*
 * Evaluates the right-hand side of the chain from a stored state and computes the closed-form
 * solution to compare with. setTime() and setY() store their arguments and count the calls; ydot()
 * reads the stored state, so setY() has to run before it. exact() uses just the start values and
 * parameters, independent of that state.
 */
#include "support_HeatChainModel.h"

#include <cmath>

HeatChainModel::HeatChainModel(unsigned int n, double a, double y0, double TLeft, double TRight) :
	m_n(n), m_a(a), m_TLeft(TLeft), m_TRight(TRight), m_y0(n, y0), m_y(n, y0)
{
}

TRELVO::ModelInterface::CalculationResult HeatChainModel::setTime(double t) {
	m_t = t;
	++m_nSetTime;
	return CalculationSuccess;
}

TRELVO::ModelInterface::CalculationResult HeatChainModel::setY(const double * y) {
	m_y.assign(y, y + m_n);
	++m_nSetY;
	return CalculationSuccess;
}

TRELVO::ModelInterface::CalculationResult HeatChainModel::ydot(double * ydot) {
	for (unsigned int i = 0; i < m_n; ++i) {
		// Each end node takes the fixed boundary value for its missing neighbour; with n = 1 the
		// single node uses both.
		double left = (i == 0) ? m_TLeft : m_y[i - 1];
		double right = (i + 1 == m_n) ? m_TRight : m_y[i + 1];
		ydot[i] = m_a * (left - 2 * m_y[i] + right);
	}
	return CalculationSuccess;
}

std::vector<double> HeatChainModel::exact(double t) const {
	const double PI = 3.14159265358979323846;
	const unsigned int n = m_n;
	const double N1 = n + 1.0;
	// steady state: linear profile between the boundary values
	std::vector<double> ys(n), y(n);
	for (unsigned int i = 0; i < n; ++i)
		ys[i] = m_TLeft + (m_TRight - m_TLeft) * (i + 1) / N1;
	// modes of the deviation from the steady state
	for (unsigned int i = 0; i < n; ++i)
		y[i] = ys[i];
	for (unsigned int j = 1; j <= n; ++j) {
		double c = 0;
		for (unsigned int i = 1; i <= n; ++i)
			c += (m_y0[i - 1] - ys[i - 1]) * std::sin(i * j * PI / N1);
		// Normalises the mode: sin^2 summed over the n nodes gives (n+1)/2.
		c *= 2.0 / N1;
		double s = std::sin(j * PI / (2 * N1));
		double lambda = -4 * m_a * s * s;
		double e = c * std::exp(lambda * t);
		for (unsigned int i = 1; i <= n; ++i)
			y[i - 1] += e * std::sin(i * j * PI / N1);
	}
	return y;
}
