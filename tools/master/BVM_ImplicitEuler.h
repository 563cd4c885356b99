#ifndef BVM_ImplicitEulerH
#define BVM_ImplicitEulerH

#include <functional>
#include <string>
#include <vector>

namespace BVM {

/*! The master's own stiff integrator for Model Exchange: implicit Euler with a modified Newton
	iteration on a dense difference-quotient Jacobian and a step size controlled by the local error
	estimate (half the distance between the implicit step and the explicit Euler predictor, in the
	weighted RMS norm of the tolerances). The iteration matrix I - h J is factorised again only
	when the step size moved by more than a quarter from the one it was made with, and the Jacobian
	is evaluated again only when the Newton iteration fails to converge with the one it has.
*/
class ImplicitEuler {
public:
	/*! Derivatives f(t, y) of the system; false when they cannot be computed (the step is then
		retried with a smaller step size). */
	typedef std::function<bool(double t, const std::vector<double>& y, std::vector<double>& ydot)> Rhs;
	/*! Called after each accepted step with its end time and states; false stops the integration. */
	typedef std::function<bool(double t, const std::vector<double>& y)> StepDone;

	ImplicitEuler(unsigned int n, Rhs rhs, double relTol, double absTolFactor, double maxStep);

	/*! Integrates from t (states y) to tEnd exactly; t and y are updated. Returns false with a
		reason in m_error when the integration cannot go on. */
	bool advance(double& t, std::vector<double>& y, double tEnd, const StepDone& stepDone);

	unsigned long	m_steps = 0;
	unsigned long	m_rejectedSteps = 0;
	unsigned long	m_rhsEvals = 0;
	unsigned long	m_jacobianEvals = 0;
	unsigned long	m_factorizations = 0;
	unsigned long	m_newtonIterations = 0;
	std::string		m_error;

private:
	bool evaluate(double t, const std::vector<double>& y, std::vector<double>& ydot);
	bool evaluateJacobian(double t, const std::vector<double>& y, const std::vector<double>& f);
	/*! LU factorisation of I - h J with partial pivoting; false when singular. */
	bool factorize(double h);
	/*! Solves (I - h J) x = b in place with the factors. */
	void solve(std::vector<double>& b) const;
	/*! Weighted RMS norm of v with the weights of the states y. */
	double norm(const std::vector<double>& v, const std::vector<double>& y) const;

	unsigned int		m_n;
	Rhs					m_rhs;
	double				m_relTol;
	/*! Absolute tolerance of state i: this factor times the magnitude of its initial value (at least 1). */
	double				m_absTolFactor;
	double				m_maxStep;
	std::vector<double>	m_absTol;
	/*! Current step size (0: not yet chosen). */
	double				m_h = 0;
	/*! Jacobian (row-major), the LU factors of I - h J and their pivots. */
	std::vector<double>	m_jacobian;
	std::vector<double>	m_lu;
	std::vector<int>	m_pivots;
	bool				m_haveJacobian = false;
	/*! The Jacobian belongs to the last accepted state (not yet reused for a failed iteration). */
	bool				m_jacobianCurrent = false;
	/*! Step size the factors were made with (0: no factors). */
	double				m_factorH = 0;
	/*! Derivatives at the current state, valid when m_haveF. */
	std::vector<double>	m_f;
	bool				m_haveF = false;
};

} // namespace BVM

#endif // BVM_ImplicitEulerH
