#ifndef InstanceDataModelH
#define InstanceDataModelH

#include <memory>
#include <string>
#include <vector>

#include "InstanceDataCommon.h"

class QLockFile;

namespace OLM {
	class Path;
}

namespace TRELVO {
	class ModelInterface;
	class OutputScheduler;
	class IntegratorInterface;
	class LESInterface;
	class PrecondInterface;
	class JacobianInterface;
}

/*! The work behind an initialised instance, for any embedded model: initialisation (resource and
	results folders, the instance's log, the model and, in Co-Simulation, its integrator), the
	Co-Simulation stepping loop, the Model Exchange refresh and the FMU-state storage.

	The model is reached through the solver contract (TRELVO::ModelInterface with its solver
	components, TRELVO::OutputScheduler), the FMI-facing adapter (m_modelAdapter) and the four
	adapter operations below, which InstanceDataModelT forwards to the embedded adapter.
*/
class InstanceDataModel : public InstanceDataCommon {
public:
	/*! Name of the project file inside the resource folder. */
	static const char* const PROJECT_FILE_NAME;

	/*! Resource and results folders, the instance's log, the model and, in Co-Simulation, the
		integrator with the model's solver components. Raises OLM::Exception on failure. */
	void init() override;
	/*! Model Exchange: hands m_time, m_y and the input flag to the model and fetches m_ydot. */
	void refreshModel() override;
	/*! Co-Simulation: advances the integrator to tEnd, notifying the model of completed steps and
		output times. Raises OLM::Exception for a rewind and for any failure inside the interval
		(the integrator then stays where the failure left it; the next call continues from there). */
	void integrateTo(double tEnd) override;
	/*! 8 plus the serialization sizes of the integrator, linear solver, Jacobian and
		preconditioner; raises OLM::Exception when a component present cannot be serialized. */
	void computeFMUStateSize() override;
	/*! Writes the four sections behind the block's 8-byte header. */
	void storeFMUState(void* block) override;
	/*! Reads the four sections back. A failure leaves the instance unusable for stepping until
		a state is restored successfully. */
	void restoreFMUState(void* block) override;
	/*! The integrator's time (0 before the Co-Simulation initialisation). */
	double coSimulationTime() const override;
	/*! The integrator's current states x[i] and the model's derivatives der(x[i]) at them (in
		initialisation mode the initial ones). */
	bool getCoSimulationStateValue(fmi2ValueReference vr, double& v) override;

	/*! Name of the lock file by which an instance holds its results root. */
	static const char* const RESULTS_ROOT_LOCK_FILE;

	~InstanceDataModel() override;

	/*! The text that refuses an instance name as folder name below the home folder, or the empty
		text when the name can be used. */
	static std::string instanceNameProblem(const std::string& name);

protected:
	InstanceDataModel();

	/*! Sets the model's linear-solver keyword (read when the model creates its solver components). */
	virtual void setLinearSolverName(const std::string& name) = 0;
	/*! Reads the project and the climate, initialises the model and evaluates it once. */
	virtual void initModel(const OLM::Path& projectFile, const OLM::Path& resourceDir) = 0;
	/*! Passes the external inputs to the model (Co-Simulation). */
	virtual void applyInputs() = 0;
	/*! Brings the model to time, states and inputs, recomputing only what changed (Model Exchange). */
	virtual void setTimeAndStates(double t, const double* y, bool inputsChanged) = 0;

	/*! The solver-facing part of the embedded model (not owned); set by the derived class. */
	TRELVO::ModelInterface*		m_solverModel = nullptr;
	/*! The model's output schedule (not owned); set by the derived class. */
	TRELVO::OutputScheduler*	m_outputScheduler = nullptr;

private:
	/*! The solver components of the model, fetched in the order integrator, linear solver,
		preconditioner, Jacobian (a missing one is null). */
	struct Components {
		TRELVO::IntegratorInterface*	integrator = nullptr;
		TRELVO::LESInterface*			les = nullptr;
		TRELVO::PrecondInterface*		precond = nullptr;
		TRELVO::JacobianInterface*		jacobian = nullptr;
	};
	Components components() const;
	/*! The 8-byte header plus the serialization sizes of the present components (the integrator is present). */
	static std::size_t blockSize(const Components& comp);
	/*! The serialization sizes of the present components must still add up to the block size. */
	void checkSectionSizes(const Components& comp, const char* location) const;
	/*! Initialisation steps of the model and, in Co-Simulation, the integrator. */
	void initModelAndIntegrator(const OLM::Path& projectFile, const OLM::Path& resourceDir);
	/*! Takes the lock file of the results root for the instance's lifetime; raises OLM::Exception
		when another instance (of this or another process) holds it. */
	void lockResultsRoot(const OLM::Path& resultsRoot);

	/*! Held while the instance lives: no second instance writes log and results below the same root. */
	std::unique_ptr<QLockFile>	m_resultsRootLock;
	/*! The model's derivatives at the integrator's time and states, computed on the first request
		after the integrator moved (Co-Simulation getters of der(x[i])). */
	std::vector<double>			m_coSimulationDerivatives;
	bool						m_coSimulationDerivativesValid = false;

	/*! The outputs of the initial state have been written (they are written once). */
	bool	m_initialOutputsWritten = false;
	/*! A restore failed partway: the solver components hold a mix of states. */
	bool	m_restoreFailed = false;
};

#endif // InstanceDataModelH
