#ifndef BVM_CoSimulationRunH
#define BVM_CoSimulationRunH

#include <cstdarg>
#include <iosfwd>
#include <functional>
#include <string>
#include <vector>

#include "fmi2Interface.h"

namespace BVM {

class FMULibrary;
class ModelDescription;

/*! The value reference of the results root folder (String). */
const fmi2ValueReference VR_RESULTS_ROOT_PATH = 42;

/*! A number in the classic notation with the stream's default precision. */
std::string numberText(double v);
/*! The text of an FMI logger call: its message format filled with the call's arguments. */
std::string loggerText(const char* message, va_list args);
/*! The closing line of a run: simulated time, wall time and their ratio. */
std::string runSummary(double start, double t, double wall);

/*! What a run does: the FMU and the overrides of its default experiment. */
struct RunSettings {
	std::string	fmuPath;
	bool		hasStartTime = false;
	double		startTime = 0;
	bool		hasStopTime = false;
	double		stopTime = 0;
	bool		hasStepSize = false;
	double		stepSize = 0;
	/*! Set through value reference 42 before initialisation when given. */
	bool		hasResultsRoot = false;
	std::string	resultsRoot;
	bool		loggingOn = true;
	/*! File that receives the serialized FMU state at the stop time (empty: none). */
	std::string	saveStateFile;
	/*! File with a serialized FMU state that is set right after initialisation (empty: none). */
	std::string	restoreStateFile;
	/*! Runs the Model Exchange interface with the master's own integrator instead of Co-Simulation. */
	bool		modelExchange = false;
	/*! Model Exchange: relative tolerance of the master's integrator. */
	bool		hasTolerance = false;
	double		tolerance = 0;
	/*! File that receives time and states at every communication point (empty: none); in
		Co-Simulation the states are read through the FMU's state variables. */
	std::string	statesFile;
	/*! The state of restoreStateFile is set right after instantiation instead, without the
		initialisation calls (the FMU initialises itself when the state is set), and the results
		root is set after it, in the order of a standard master continuing a saved simulation. */
	bool		restoreAtInstantiation = false;

	/*! Reads the command line (without the program name); throws std::invalid_argument with the
		reason. `help` is set for --help, and then nothing else is required. */
	static RunSettings fromArguments(const std::vector<std::string>& args, bool& help);
	/*! The usage text. */
	static std::string usage();
};

/*! Drives one instance of an FMU through the standard Co-Simulation sequence: instantiate, set up
	the experiment, set the results root, initialise, step from start to stop, terminate, free; or,
	with settings.modelExchange, through the Model Exchange sequence with the master's own stiff
	integrator. */
class CoSimulationRun {
public:
	CoSimulationRun(std::ostream& out, std::ostream& err, bool showProgress);

	/*! Runs the experiment; returns the exit code: 0 when every call succeeded, 1 after any
		fmi2Error or fmi2Fatal (returned or logged) and for an FMU that cannot be opened. */
	int run(const RunSettings& settings);

private:
	/*! The Model Exchange run on the loaded library. */
	int runModelExchange(const RunSettings& settings, FMULibrary& lib, const ModelDescription& md,
						 const std::string& resources, double start, double stop, double step);
	static void logger(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
					   fmi2String category, fmi2String message, ...);
	/*! Records a call's status; false when the run must stop. */
	bool check(fmi2Status status, const char* function);
	/*! Takes a new FMU state of the instance, hands it with its serialized size to `work` and frees
		it again; false (and the run failed) when a call or the work fails. */
	bool withNewState(FMULibrary& lib, fmi2Component c, const std::function<bool(fmi2FMUstate&, std::size_t)>& work);
	/*! Reads a serialized FMU state from the file and sets it; false when the run must stop. */
	bool restoreState(FMULibrary& lib, fmi2Component c, const std::string& file);
	/*! Reads a serialized FMU state from the file into a new block of the instance and sets it
		(right after instantiation); false when the run must stop. */
	bool restoreStateAtInstantiation(FMULibrary& lib, fmi2Component c, const std::string& file);
	/*! Serializes the instance's current FMU state into the file; false on failure. */
	bool saveState(FMULibrary& lib, fmi2Component c, const std::string& file);
	void showProgress(double t, double start, double stop, bool final);
	/*! Ends the progress bar's line when it is shown. */
	void endProgressLine();

	std::ostream&	m_out;
	std::ostream&	m_err;
	bool			m_showProgress;
	/*! An fmi2Error or fmi2Fatal was returned or logged. */
	bool			m_failed = false;
	/*! An fmi2Fatal was returned: no further call into the FMU is allowed. */
	bool			m_fatal = false;
	int				m_lastPercent = -1;
	bool			m_progressShown = false;
};

} // namespace BVM

#endif // BVM_CoSimulationRunH
