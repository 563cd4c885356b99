#ifndef TestHeatChainAdapterH
#define TestHeatChainAdapterH

#include <memory>
#include <string>
#include <vector>

#include <TRELVO_FMUModelInterface.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_ModelInterface.h>
#include <TRELVO_OutputScheduler.h>

namespace OLM {
	class Path;
}

namespace TRELVO {
	class LESInterface;
	class PrecondInterface;
	class JacobianSparseCSR;
}

/*! Value reference of the test model's one input: a heat source u added to every node. */
const std::uint32_t VR_HEAT_SOURCE = 1;

/*! Test model adapter with the solver configuration of a running instance (CVODE, GMRES with ILU
	and the coloured sparse Jacobian, or KLU on that Jacobian): a heat chain of n nodes between two boundaries held at 0,
	  y_i' = a (y_{i-1} - 2 y_i + y_{i+1}) + u + (i == 0 ? c t : 0),
	started from the slowest eigenmode y_i(0) = sin((i+1) pi / (n+1)). With u = c = 0 its solution is
	y(t) = y(0) exp(lambda t), lambda = -4 a sin^2(pi / (2 (n+1))).

	init() reads the project file: lines "key=value" with the keys n, a, c, outputStep, les ("GMRES",
	"Dense" or "KLU"), failingComponents (1: creating the solver components fails) and
	invalidInitialState (1: a NaN initial state). A missing project file fails the initialisation.
	The adapter records what the FMI layer calls.
*/
class TestHeatChainAdapter : public TRELVO::ModelInterface, public TRELVO::OutputScheduler, public TRELVO::FMUModelInterface {
public:
	TestHeatChainAdapter();
	~TestHeatChainAdapter() override;

	// adapter operations used by the instance
	void init(const OLM::Path& projectFile, const OLM::Path& resourceDir);
	void applyInputs();
	void setTimeAndStates(double t, const double* y, bool inputsChanged);

	// TRELVO::ModelInterface
	unsigned int n() const override { return m_n; }
	double* y0() override { return m_y.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1e-4; }
	double tEnd() const override { return 1e30; }
	CalculationResult setTime(double t) override;
	CalculationResult setY(const double* y) override;
	CalculationResult ydot(double* ydot) override;
	void writeOutputs(double t, const double* y) override;
	void stepCompleted(double t, const double* y) override;
	TRELVO::LESInterface* lesInterface() override;
	TRELVO::IntegratorInterface* integratorInterface() override { return &m_integrator; }
	TRELVO::PrecondInterface* preconditionerInterface() override;
	TRELVO::JacobianInterface* jacobianInterface() override;

	// TRELVO::OutputScheduler: multiples of m_outputStep
	double nextOutputTime(double t) override;

	// TRELVO::FMUModelInterface
	void setReal(ValueReference vr, double value) override;
	void startCommunicationInterval(double t) override;
	void endCommunicationInterval() override;

	/*! The closed-form solution at t for u = c = 0. */
	std::vector<double> exact(double t) const;

	std::string							m_lesSolverName;

	// settings from the project file
	unsigned int						m_n = 10;
	double								m_a = 1;
	double								m_c = 0;
	double								m_outputStep = 0.1;
	bool								m_failingComponents = false;
	/*! setY() aborts for times after this (NaN: never). */
	double								m_failAfter;

	// model state
	double								m_t = 0;
	std::vector<double>					m_y;
	std::vector<double>					m_ydot;
	/*! Heat source set through VR_HEAT_SOURCE, and the one the model computes with. */
	double								m_input = 0;
	double								m_u = 0;

	// what was called
	struct Output {
		double				t;
		std::vector<double>	y;
	};
	std::vector<Output>					m_outputs;
	std::vector<double>					m_completedSteps;
	std::vector<std::string>			m_calls;
	unsigned int						m_stateUpdates = 0;
	unsigned int						m_loadUpdates = 0;

	TRELVO::IntegratorSundialsCVODE					m_integrator;
	std::unique_ptr<TRELVO::LESInterface>			m_les;
	std::unique_ptr<TRELVO::JacobianSparseCSR>		m_jacobian;
	std::unique_ptr<TRELVO::PrecondInterface>		m_precond;

private:
	/*! Derivatives from the current time, states and source. */
	void computeDivergences();
	void createComponents();
};

#endif // TestHeatChainAdapterH
