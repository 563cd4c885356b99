#ifndef RoomBenchInstanceH
#define RoomBenchInstanceH

#include <string>

#include <BV_BramveldeModelFMU.h>
#include <InstanceDataModelT.h>

namespace RoomBench {

/*! The solver keywords of one benchmark configuration, as the room model reads them when it
	creates its solver components.
*/
struct SolverKeywords {
	/*! Name shown in the tables. */
	std::string		name;
	/*! Linear-solver keyword ("GMRES", "BiCGStab", "Band", "Dense", "BTridiag", "KLU"). */
	std::string		lesSolver;
	/*! Preconditioner keyword of the Krylov solvers (empty or "ILU", "band"). */
	std::string		preconditioner;
	/*! Integrator keyword ("ImplicitEuler"; anything else is CVODE). */
	std::string		integrator;
};

/*! The room model's FMU adapter with a count of its evaluations: every setY() brings states,
	loads and divergences up to date, whoever asks for it (integrator, Jacobian, step and output
	notifications).
*/
class CountingModel : public BV::BramveldeModelFMU {
public:
	TRELVO::ModelInterface::CalculationResult setY(const double * y) override;

	/*! Number of setY() calls since construction. */
	unsigned long long	m_nEvaluations = 0;
};

/*! The counters of a finished run, read from the integrator and the solver components. A counter
	that a configuration does not have is "-".
*/
struct Counters {
	/*! Integrator steps. */
	std::string			steps;
	/*! Right-hand-side evaluations of the integrator itself. */
	std::string			rhsIntegrator;
	/*! Right-hand-side evaluations counted by linear solver, Jacobian and preconditioner
		(difference-quotient Jacobians, Jacobian-vector products). */
	std::string			rhsSolver;
	/*! Jacobian evaluations. */
	std::string			jacobianEvals;
	/*! Newton iterations (one linear solve each). */
	std::string			newtonIters;
	/*! Krylov iterations. */
	std::string			linearIters;
	/*! Model evaluations as the model counts them (CountingModel). */
	unsigned long long	modelEvals = 0;
};

/*! An instance of the shipped instance class over the room model's adapter (initialisation,
	Co-Simulation stepping, output notifications), which selects the benchmark's solver keywords
	instead of the FMU's "GMRES" default. Set m_resourceLocation, m_resultsRootPath and
	m_modelExchange (false) before init().
*/
class Instance : public InstanceDataModelT<CountingModel> {
public:
	explicit Instance(const SolverKeywords & keywords) : m_keywords(keywords) {}

	/*! The counters of the run so far. */
	Counters counters();

protected:
	/*! Sets the configuration's linear-solver, preconditioner and integrator keywords; the
		instance's own choice is not used. */
	void setLinearSolverName(const std::string & name) override;

private:
	SolverKeywords	m_keywords;
};

} // namespace RoomBench

#endif // RoomBenchInstanceH
