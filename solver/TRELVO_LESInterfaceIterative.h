#ifndef TRELVO_LESInterfaceIterativeH
#define TRELVO_LESInterfaceIterativeH

#include <memory>

#include "TRELVO_LESInterface.h"

struct _generic_SUNLinearSolver;
struct _generic_N_Vector;
struct _SUNContext;

namespace TRELVO {

class PrecondInterface;
class JacobianInterface;
class IntegratorSundialsCVODE;

/*! Base of the Krylov linear-equation solvers: their settings, counters and statistics output. */
class LESInterfaceIterative : public LESInterface {
public:
	LESInterfaceIterative();

	/*! With CVODE: reads the Krylov module's counters into the object; with another integrator the
		counters stay as the own solver keeps them.
	*/
	void updateStatistics() override;
	/*! Opens logDir + "/LES_iterative_stats.tsv" (appending without header when restart is true). */
	void writeStatisticsHeader(const std::string & logDir, bool restart) override;
	/*! Appends one line of counters at time t. */
	void writeStatistics(double t) override;
	/*! Summary of counters and stopwatch totals to the message handler and the metrics file. */
	void writeMetrics(double simtime, std::ostream * metricsFile) override;

	/*! Relative increment of the difference-quotient J*v of the own GMRES. */
	double				m_relTolDQ;
	/*! Absolute increment of the difference-quotient J*v of the own GMRES. */
	double				m_absTolDQ;
	/*! With CVODE the factor applied to the nonlinear tolerance to get the linear one (0: the
		module's default); with the own GMRES the linear convergence coefficient (0 means 0.1).
	*/
	double				m_epsLin;
	/*! Maximum Krylov subspace dimension. */
	unsigned int		m_maxKrylovDim;

	/*! Linear iterations. */
	unsigned int		m_nLinIters;
	/*! Linear convergence failures. */
	unsigned int		m_nLinConvFails;
	/*! Preconditioner set-ups. */
	unsigned int		m_nPrecEvals;
	/*! Preconditioner solves. */
	unsigned int		m_nPrecSolves;
	/*! Jacobian-vector products. */
	unsigned int		m_nJtimesEvals;

	/*! Preconditioner, not owned; may be null. */
	PrecondInterface	*m_precond;
	/*! Jacobian, not owned; may be null. */
	JacobianInterface	*m_jacobian;

protected:
	/*! Owner of a Krylov module of CVODE. */
	typedef std::unique_ptr<_generic_SUNLinearSolver, int(*)(_generic_SUNLinearSolver*)> KrylovModule;
	/*! Creates a Krylov module for a solution vector, side of preconditioning and maximum Krylov
		dimension (SUNLinSol_SPGMR, SUNLinSol_SPBCGS).
	*/
	typedef _generic_SUNLinearSolver * (*KrylovFactory)(_generic_N_Vector *, int, int, _SUNContext *);

	/*! Takes over the components of init(): warns when no preconditioner is given and refuses a
		negative or non-finite m_epsLin, naming solverName ("LESGMRES") at funcId.
	*/
	void bindComponents(ModelInterface * model, IntegratorInterface * integrator, PrecondInterface * precond,
						JacobianInterface * jacobian, const char * solverName, const char * funcId);

	/*! Attaches a Krylov module to the CVODE integrator: the side of preconditioning follows the
		preconditioner's type (left with only a Jacobian, none without either; a preconditioner of
		type none is refused), the module gets m_maxKrylovDim and, when not 0, m_epsLin.
		solverName ("LESGMRES") and moduleName ("CVSpgmr") go into the messages at funcId. The
		module is stored in ls; on failure ls is empty and OLM::Exception is thrown.
	*/
	void attachKrylovModule(IntegratorSundialsCVODE & cvode, KrylovFactory create, const char * solverName,
							const char * moduleName, const char * funcId, KrylovModule & ls);
};

} // namespace TRELVO

#endif // TRELVO_LESInterfaceIterativeH
