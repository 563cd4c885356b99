#ifndef support_HeatChainModelH
#define support_HeatChainModelH

#include <vector>

#include <TRELVO_ModelInterface.h>

/*! Test model: a linear heat chain y' = a*(y[i-1] - 2 y[i] + y[i+1]) of n nodes between two fixed
	boundary values (left TLeft, right TRight), started from a uniform state y0.
	Its exact solution is the linear steady profile plus decaying eigenmodes of the tridiagonal
	discrete Laplacian: eigenvalues -4a sin^2(j pi / (2(n+1))), eigenvectors sin(i j pi / (n+1)).
*/
class HeatChainModel : public TRELVO::ModelInterface {
public:
	HeatChainModel(unsigned int n, double a, double y0 = 0, double TLeft = 1, double TRight = 0);

	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return m_dt0; }
	double tEnd() const override { return m_tEnd; }

	CalculationResult setTime(double t) override;
	CalculationResult setY(const double * y) override;
	CalculationResult ydot(double * ydot) override;

	/*! Exact solution at time t (n values). */
	std::vector<double> exact(double t) const;

	/*! Coupling coefficient: the Jacobian has a on the off-diagonals and -2a on the diagonal. */
	double a() const { return m_a; }

	unsigned int		m_n;
	double				m_a;
	double				m_TLeft;
	double				m_TRight;
	double				m_dt0 = 1e-4;
	double				m_tEnd = 1e30;
	std::vector<double>	m_y0;

	double				m_t = 0;
	std::vector<double>	m_y;
	unsigned int		m_nSetTime = 0;
	unsigned int		m_nSetY = 0;
};

#endif // support_HeatChainModelH
