#ifndef TRELVO_LESInterfaceDirectH
#define TRELVO_LESInterfaceDirectH

#include <functional>
#include <vector>

#include "TRELVO_LESInterface.h"

struct _generic_SUNLinearSolver;
struct _generic_SUNMatrix;

namespace TRELVO {

class IntegratorSundialsCVODE;

/*! Base of the direct (factorising) linear-equation solvers: the difference-quotient increments,
	the Jacobian counter, the statistics output, and the ownership of the CVODE solver object and
	matrix that a derived solver attaches to the CVODE memory.
*/
class LESInterfaceDirect : public LESInterface {
public:
	LESInterfaceDirect();
	/*! Frees the CVODE solver object and matrix (the CVODE memory that used them is freed before,
		or uses another solver by then).
	*/
	~LESInterfaceDirect() override;

	/*! With CVODE: reads the direct module's Jacobian and right-hand-side counters into the object;
		with another integrator the counters of setup() stay.
	*/
	void updateStatistics() override;
	/*! Opens logDir + "/LES_direct_stats.tsv" (appending without header when restart is true). */
	void writeStatisticsHeader(const std::string & logDir, bool restart) override;
	/*! Appends one line of counters at time t. */
	void writeStatistics(double t) override;
	/*! Summary of counters and stopwatch totals to the message handler and the metrics file. */
	void writeMetrics(double simtime, std::ostream * metricsFile) override;

	/*! Relative increment of the difference quotients. */
	double			m_relTolDQ;
	/*! Absolute increment of the difference quotients. */
	double			m_absTolDQ;
	/*! Jacobian evaluations. */
	unsigned int	m_nJacEvals;

protected:
	/*! Creates a solver object and its matrix and attaches them to the CVODE memory; receives the
		integrator and the addresses for what it created (also when it fails); returns 0 or a
		CVODE result code.
	*/
	typedef std::function<int(IntegratorSundialsCVODE & cvode, _generic_SUNLinearSolver *& LS,
							  _generic_SUNMatrix *& A)> AttachFunction;

	/*! Attaches a CVODE module for n unknowns with attach(), after checking that the integrator
		has its memory (else result -1) and n unknowns (else -3). On success the new solver object
		and matrix replace the previous ones. On failure what attach() created is freed, the error
		"<module> memory initialization error (problem too large?)" (result -4),
		"<module> init error (wrong input?)" (-3) or "<module> init error" is posted at location
		and "Error initializing linear equation solver." thrown there.
	*/
	void attachCVODEModule(IntegratorSundialsCVODE & cvode, unsigned int n, const char * module,
						   const char * location, const AttachFunction & attach);
	/*! The matrix attached to CVODE, or null. */
	_generic_SUNMatrix * cvodeMatrix() const { return m_cvodeA; }

	/*! Difference quotients of model's right-hand side at y (ydot = f(y)) for M = I - gamma*J,
		by groups of columns: group g = 0 .. nGroups-1 perturbs the columns g, g+stride,
		g+2*stride, ... < n at once (columns of one group must reach disjoint rows). The increments
		are |y_j|*m_relTolDQ + m_absTolDQ; every group costs one setY/ydot at the model's current
		time (results not evaluated), counted in m_nRHSEvals. After each evaluation setColumn(j, r)
		is called for the group's columns with r = gamma/dy_j; it reads the perturbed right-hand
		side from ydotMod and stores column j as -(ydotMod - ydot)*r plus the identity. The model
		is left at the last perturbed state.
	*/
	void differenceQuotients(ModelInterface & model, const double * y, double gamma, unsigned int n,
							 unsigned int nGroups, unsigned long long stride, std::vector<double> & yMod,
							 std::vector<double> & ydotMod, std::vector<double> & dy,
							 const std::function<void(unsigned int j, double r)> & setColumn);

private:
	/*! Frees the CVODE solver object and matrix. */
	void freeCVODEObjects();

	/*! The CVODE solver object and matrix attached by attachCVODEModule(), owned. */
	_generic_SUNLinearSolver	*m_cvodeLS;
	_generic_SUNMatrix			*m_cvodeA;
};

} // namespace TRELVO

#endif // TRELVO_LESInterfaceDirectH
