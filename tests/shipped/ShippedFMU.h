#ifndef ShippedFMUH
#define ShippedFMUH

// Helpers of the end-to-end tests of the shipped FMU: temporary folders, result tables, the
// logger that keeps every message, the shipped package extracted once per test process, and the
// standard Co-Simulation and Model Exchange sequences on it.

#include <functional>
#include <string>
#include <vector>

#include "ProcessOutput.h"
#include "fmi2Interface.h"

namespace BVM {
	class FMULibrary;
}

namespace shipped {

/*! A temporary folder, removed with everything in it at the end of the scope. */
struct TempDir {
	TempDir();
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	std::string path;
};

std::string readFile(const std::string& fileName);
void writeFile(const std::string& fileName, const std::string& text);

/*! A tab-separated results file: caption line and rows of numbers. */
struct Table {
	std::vector<std::string>			captions;
	std::vector<std::vector<double>>	rows;
	/*! Index of the column with the caption; -1 when there is none. */
	int column(const std::string& caption) const;
	/*! The values of one column. */
	std::vector<double> values(int column) const;
};
/*! Reads a results file; numbers in the classic notation. Throws std::runtime_error. */
Table readTable(const std::string& fileName);

/*! Keeps every message the FMU passes to the logger. */
struct Logger {
	struct Entry {
		fmi2Status	status;
		std::string	category;
		std::string	message;
	};
	std::vector<Entry>	entries;

	/*! The callbacks of fmi2Instantiate with this logger as component environment. */
	fmi2CallbackFunctions callbacks();
	/*! A message containing the text was logged (with the status, when one is given). */
	bool contains(const std::string& text) const;
	bool containsError(const std::string& text) const;
	/*! Every message, one per line, for the failure output. */
	std::string all() const;

	static void callback(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
						 fmi2String category, fmi2String message, ...);
};

/*! The shipped package (BramveldeFMI2.fmu), extracted once per test process. */
const std::string& packageFolder();
/*! file URI of the extracted package's resources folder. */
std::string resourceLocation();
/*! file URI of any folder. */
std::string folderUri(const std::string& folder);
/*! The guid of the package's model description. */
const std::string& guid();
/*! The shipped library of the extracted package, loaded once per test process. */
BVM::FMULibrary& library();

/*! The number of continuous states the package's model description declares. */
unsigned int numberOfStates();

/*! A copy of the package's resources folder below `targetDir` (returns the copy's path). */
std::string copyResources(const std::string& targetDir);

/*! Results folder below a results root. */
inline std::string resultsDir(const std::string& root) { return root + "/results"; }
/*! The instance's log below a results root. */
inline std::string screenLog(const std::string& root) { return root + "/log/screenlog.txt"; }

/*! Instantiates a Co-Simulation (or Model Exchange) instance of the shipped library, sets up the
	experiment, sets the results root and initialises it. Null (with the reason as gtest failure)
	when a call fails. */
fmi2Component startInstance(BVM::FMULibrary& lib, Logger& logger, const std::string& name, const std::string& resultsRoot,
							bool modelExchange = false, double stopTime = 31536000, const std::string& resources = std::string());

/*! fmi2DoStep from t0 to tEnd with step h, communication points counted from t0. False at the
	first call that does not return fmi2OK. */
bool stepTo(BVM::FMULibrary& lib, fmi2Component c, double t0, double tEnd, double h);

/*! The instance's current FMU state, serialized (empty on failure). */
std::vector<char> serializedState(BVM::FMULibrary& lib, fmi2Component c);

/*! A Co-Simulation run of the shipped library from 0 to tEnd with step h: instantiate, initialise,
	step, terminate, free. Returns the final serialized FMU state (empty on failure). */
std::vector<char> runCoSimulation(const std::string& name, const std::string& resultsRoot, double tEnd, double h);

/*! The project's master (bvmaster) with the arguments; exit code and everything it printed. */
typedef ProcessOutput MasterResult;
MasterResult runMaster(const std::string& arguments);
/*! Starts the master in the background (output into `outputFile`); returns its process id. */
int startMaster(const std::vector<std::string>& arguments, const std::string& outputFile);
/*! Waits for a process started by startMaster; returns its exit code (-1 when it did not exit normally). */
int waitMaster(int pid);

/*! The room air temperature [C] of the room node's energy [J] (moisture balance off):
	T = E / (AdditionalMass * AdditionalMassHeatCapacity + 1.205 * 1006 * V) - 273.15, with the
	values of the package's project file. */
double roomAirTemperature(double energy);

/*! Files of a folder with their contents (names relative to the folder). */
std::vector<std::pair<std::string, std::string>> folderContents(const std::string& folder);

} // namespace shipped

#endif // ShippedFMUH
