#ifndef BenchHeatChainH
#define BenchHeatChainH

#include <vector>

#include <TRELVO_ModelInterface.h>

namespace Bench {

/*! The benchmark model: one-dimensional heat conduction through a wall of thickness L with
	diffusivity D, discretised into n nodes between two fixed surface temperatures (20 C inside,
	0 C outside), starting from a uniform 10 C. y' = a (y[i-1] - 2 y[i] + y[i+1]), a = D (n+1)^2 / L^2.
	Its Jacobian is tridiagonal; iaPattern()/jaPattern() give that pattern in CSR form.
*/
class HeatChain : public TRELVO::ModelInterface {
public:
	HeatChain(unsigned int n, double tEnd);

	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return m_tEnd; }

	CalculationResult setTime(double t) override;
	CalculationResult setY(const double * y) override;
	CalculationResult ydot(double * ydot) override;

	/*! Coupling coefficient a [1/s]. */
	double a() const { return m_a; }
	/*! Steady-state temperature of node i (the linear profile). */
	double steadyState(unsigned int i) const;

	/*! Number of ydot() calls since construction: every right-hand-side evaluation, whoever asks
		for it (integrator, Jacobian, preconditioner).
	*/
	unsigned long long nYdot() const { return m_nYdot; }

	/*! CSR pattern of the tridiagonal Jacobian: row starts (n+1 entries) and columns. */
	const std::vector<unsigned int> & iaPattern() const { return m_ia; }
	const std::vector<unsigned int> & jaPattern() const { return m_ja; }

private:
	unsigned int				m_n;
	double						m_tEnd;
	double						m_a;
	double						m_TLeft = 20;
	double						m_TRight = 0;
	std::vector<double>			m_y0;
	std::vector<double>			m_y;
	std::vector<unsigned int>	m_ia;
	std::vector<unsigned int>	m_ja;
	unsigned long long			m_nYdot = 0;
};

} // namespace Bench

#endif // BenchHeatChainH
