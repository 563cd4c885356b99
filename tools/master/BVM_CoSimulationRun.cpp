#include "BVM_CoSimulationRun.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "BVM_FMULibrary.h"
#include "BVM_FMUPackage.h"
#include "BVM_ModelDescription.h"
#include "BVM_StatesFile.h"

namespace BVM {

namespace {

// There is no default branch; a value outside the enumeration, which a foreign library can return,
// reaches the text after the switch.
const char* statusText(fmi2Status s) {
	switch (s) {
		case fmi2OK: return "fmi2OK";
		case fmi2Warning: return "fmi2Warning";
		case fmi2Discard: return "fmi2Discard";
		case fmi2Error: return "fmi2Error";
		case fmi2Fatal: return "fmi2Fatal";
		case fmi2Pending: return "fmi2Pending";
	}
	return "unknown status";
}

/*! A number of the command line in the classic notation; the whole text must be the number. */
double toNumber(const std::string& option, const std::string& text) {
	std::istringstream in(text);
	// Keeps the point as decimal separator whatever the global locale is.
	in.imbue(std::locale::classic());
	double v = 0;
	in >> v;
	// Only white space may follow the number: "0.5 " passes, while "0.5s", an empty text and the
	// overflowing "1e999" are refused.
	if (!in || !(in >> std::ws).eof() || !std::isfinite(v))
		throw std::invalid_argument("Option " + option + " needs a number, not '" + text + "'.");
	return v;
}

} // namespace


// Formats in two passes: the first only measures the length, the second writes into a buffer of
// that length plus the closing zero. An empty or failed result gives an empty string.
std::string loggerText(const char* message, va_list args) {
	std::string text;
	va_list copy;
	// The measuring pass uses up the list it is given, so it works on a copy and leaves args for
	// the second pass. The caller must not read args again afterwards, only end it.
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, message, copy);
	va_end(copy);
	if (n > 0) {
		std::unique_ptr<char[]> buf(new char[static_cast<std::size_t>(n) + 1]);
		std::vsnprintf(buf.get(), static_cast<std::size_t>(n) + 1, message, args);
		text.assign(buf.get(), static_cast<std::size_t>(n));
	}
	return text;
}


// For start 0, t 3600 and 1.5 s of wall time the line ends in "1.500 s wall time, simulated/wall
// time ratio 2400". The ratio is left out when nothing was simulated or the wall time is zero,
// which would mean a division by zero. std::defaultfloat undoes std::fixed, else the ratio would
// show four decimals.
std::string runSummary(double start, double t, double wall) {
	std::ostringstream summary;
	summary.imbue(std::locale::classic());
	summary << "Simulated " << numberText(t - start) << " s (to t = " << numberText(t) << " s) in "
			<< std::fixed << std::setprecision(3) << wall << " s wall time";
	if (wall > 0 && t > start)
		summary << ", simulated/wall time ratio " << std::defaultfloat << std::setprecision(4) << (t - start) / wall;
	return summary.str();
}


// Six significant digits are kept, so 31536000 prints as 3.1536e+07. That suits messages, not
// values that must be read back exactly.
std::string numberText(double v) {
	std::ostringstream s;
	s.imbue(std::locale::classic());
	s << v;
	return s.str();
}


// *** RunSettings ***

std::string RunSettings::usage() {
	return
		"Usage: bvmaster [options] <file.fmu | unpacked FMU folder>\n"
		"Runs the FMU's Co-Simulation (or Model Exchange) interface over its default experiment.\n"
		"Options:\n"
		"  --start <s>            start time (default: the model description's, else 0)\n"
		"  --stop <s>             stop time (default: the model description's)\n"
		"  --step <s>             communication step size (default: the model description's)\n"
		"  --results-root <dir>   results root of the instance (value reference 42)\n"
		"  --logging on|off       the FMU's logging (default on)\n"
		"  --save-state <file>    write the serialized FMU state at the stop time to the file\n"
		"  --restore-state <file> set the serialized FMU state of the file right after the\n"
		"                         initialisation and continue from it (give --start at the\n"
		"                         time the state was saved)\n"
		"  --interface cs|me      Co-Simulation (default) or Model Exchange, integrated by the\n"
		"                         master's implicit Euler method\n"
		"  --tolerance <r>        Model Exchange: relative tolerance of the master's integrator\n"
		"                         (default: a tenth of the model description's tolerance)\n"
		"  --states-file <file>   write time and continuous states at every communication\n"
		"                         point to the file (tab-separated; in Co-Simulation read\n"
		"                         through the state variables x[i])\n"
		"  --restore-at-instantiation  set the state of --restore-state right after\n"
		"                         instantiation instead, without the initialisation calls,\n"
		"                         and the results root after it, as a standard master does\n"
		"  --help                 this text\n";
}


RunSettings RunSettings::fromArguments(const std::vector<std::string>& args, bool& help) {
	RunSettings s;
	help = false;
	for (std::size_t i = 0; i < args.size(); ++i) {
		const std::string& a = args[i];
		auto value = [&]() -> const std::string& {
			if (i + 1 >= args.size())
				throw std::invalid_argument("Option " + a + " needs a value.");
			return args[++i];
		};
		if (a == "--help" || a == "-h") {
			help = true;
			return s;
		}
		else if (a == "--start") {
			s.startTime = toNumber(a, value());
			s.hasStartTime = true;
		}
		else if (a == "--stop") {
			s.stopTime = toNumber(a, value());
			s.hasStopTime = true;
		}
		else if (a == "--step") {
			s.stepSize = toNumber(a, value());
			s.hasStepSize = true;
		}
		else if (a == "--results-root") {
			s.resultsRoot = value();
			s.hasResultsRoot = true;
		}
		else if (a == "--logging") {
			const std::string& v = value();
			if (v == "on")
				s.loggingOn = true;
			else if (v == "off")
				s.loggingOn = false;
			else
				throw std::invalid_argument("Option --logging needs 'on' or 'off', not '" + v + "'.");
		}
		else if (a == "--save-state") {
			s.saveStateFile = value();
			if (s.saveStateFile.empty())
				throw std::invalid_argument("Option --save-state needs a file name.");
		}
		else if (a == "--restore-state") {
			s.restoreStateFile = value();
			if (s.restoreStateFile.empty())
				throw std::invalid_argument("Option --restore-state needs a file name.");
		}
		else if (a == "--interface") {
			const std::string& v = value();
			if (v == "cs")
				s.modelExchange = false;
			else if (v == "me")
				s.modelExchange = true;
			else
				throw std::invalid_argument("Option --interface needs 'cs' or 'me', not '" + v + "'.");
		}
		else if (a == "--tolerance") {
			s.tolerance = toNumber(a, value());
			if (!(s.tolerance > 0))
				throw std::invalid_argument("Option --tolerance needs a positive number.");
			s.hasTolerance = true;
		}
		else if (a == "--states-file") {
			s.statesFile = value();
			if (s.statesFile.empty())
				throw std::invalid_argument("Option --states-file needs a file name.");
		}
		else if (a == "--restore-at-instantiation") {
			s.restoreAtInstantiation = true;
		}
		else if (!a.empty() && a[0] == '-')
			throw std::invalid_argument("Unknown option '" + a + "'.");
		else if (s.fmuPath.empty())
			s.fmuPath = a;
		else
			throw std::invalid_argument("Only one FMU can be run, '" + a + "' is one too many.");
	}
	if (s.fmuPath.empty())
		throw std::invalid_argument("No FMU given.");
	if (s.modelExchange && (!s.saveStateFile.empty() || !s.restoreStateFile.empty()))
		throw std::invalid_argument("FMU states are saved and restored in Co-Simulation only.");
	if (!s.modelExchange && s.hasTolerance)
		throw std::invalid_argument("Option --tolerance belongs to Model Exchange (--interface me).");
	if (s.restoreAtInstantiation && s.restoreStateFile.empty())
		throw std::invalid_argument("Option --restore-at-instantiation needs --restore-state.");
	return s;
}


// *** CoSimulationRun ***

CoSimulationRun::CoSimulationRun(std::ostream& out, std::ostream& err, bool showProgress) :
	m_out(out), m_err(err), m_showProgress(showProgress)
{
}


// Static because the FMU calls it through a plain C function pointer; run hands over `this` as the
// environment, which leads back to the object here.
void CoSimulationRun::logger(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
							 fmi2String category, fmi2String message, ...)
{
	(void)instanceName;
	CoSimulationRun* self = static_cast<CoSimulationRun*>(env);
	std::string text;
	if (message != nullptr) {
		va_list args;
		va_start(args, message);
		text = loggerText(message, args);
		va_end(args);
	}
	self->endProgressLine();
	// Discard and Pending are written to the normal output together with OK.
	const bool problem = (status == fmi2Warning || status == fmi2Error || status == fmi2Fatal);
	std::ostream& os = problem ? self->m_err : self->m_out;
	os << '[' << (category != nullptr ? category : "") << "] " << text << std::endl;
	// A logged error makes the exit code 1 but does not stop the stepping; only a returned status
	// does that, through check.
	if (status == fmi2Error || status == fmi2Fatal)
		self->m_failed = true;
}


// Warning and Discard let the run go on; Error, Fatal, Pending and unknown values end it and mark
// it as failed.
bool CoSimulationRun::check(fmi2Status status, const char* function) {
	if (status == fmi2OK || status == fmi2Warning || status == fmi2Discard)
		return true;
	endProgressLine();
	m_err << "bvmaster: " << function << " returned " << statusText(status) << '.' << std::endl;
	m_failed = true;
	// Remembered apart from m_failed because run must not even free the instance after it.
	if (status == fmi2Fatal)
		m_fatal = true;
	return false;
}


void CoSimulationRun::endProgressLine() {
	// keeps the progress bar's line apart from the text that follows
	if (m_progressShown) {
		m_out << '\n';
		m_progressShown = false;
	}
}


// Redraws one line in place with a carriage return, and only when the whole percentage has
// changed, so that many small steps do not flood the output. The last call is drawn in any case
// and ends the line.
void CoSimulationRun::showProgress(double t, double start, double stop, bool final) {
	if (!m_showProgress)
		return;
	const double fraction = (stop > start) ? (t - start) / (stop - start) : 1.0;
	// The small addition keeps rounding from losing a percent: 0.29 * 100 is 28.999999999999996
	// and would show as 28.
	const int percent = static_cast<int>(std::floor(fraction * 100 + 1e-9));
	if (percent == m_lastPercent && !final)
		return;
	m_lastPercent = percent;
	const int width = 40;
	// The fraction must lie between 0 and 1, since a negative number of blanks would turn into a
	// huge size; run ensures this by cutting its steps at the stop time. Half way gives 20 marks
	// and 20 blanks.
	const int filled = static_cast<int>(fraction * width);
	m_out << "\r[" << std::string(static_cast<std::size_t>(filled), '#') << std::string(static_cast<std::size_t>(width - filled), ' ')
		  << "] " << std::setw(3) << percent << " %  t = " << numberText(t) << " s" << std::flush;
	m_progressShown = true;
	if (final) {
		m_out << '\n';
		m_progressShown = false;
	}
}


// The state goes to the work by reference, so a library call that changes the pointer changes the
// one that is freed afterwards.
bool CoSimulationRun::withNewState(FMULibrary& lib, fmi2Component c,
								   const std::function<bool(fmi2FMUstate&, std::size_t)>& work)
{
	fmi2FMUstate state = nullptr;
	if (!check(lib.getFMUstate(c, &state), "fmi2GetFMUstate"))
		return false;
	bool ok = false;
	std::size_t size = 0;
	if (check(lib.serializedFMUstateSize(c, state, &size), "fmi2SerializedFMUstateSize"))
		ok = work(state, size);
	check(lib.freeFMUstate(c, &state), "fmi2FreeFMUstate");
	// The work can fail without any FMI status, for example on an unreadable file, so the failure
	// is recorded here and not only in check.
	if (!ok)
		m_failed = true;
	return ok;
}


bool CoSimulationRun::restoreState(FMULibrary& lib, fmi2Component c, const std::string& file) {
	// a block of the instance tells the size a state of this FMU has; the file must match it
	// before anything of it is read
	return withNewState(lib, c, [&](fmi2FMUstate& state, std::size_t size) {
		std::error_code ec;
		// With the error code a missing file is reported by the branch below instead of throwing.
		const std::uintmax_t fileSize = std::filesystem::file_size(file, ec);
		std::ifstream in(file, std::ios::binary);
		if (ec || !in) {
			m_err << "bvmaster: cannot read the FMU state file '" << file << "'." << std::endl;
			return false;
		}
		// If the instance reports 4096 bytes, a file of 4000 is refused here, before the FMU sees
		// any of it.
		if (fileSize != size) {
			m_err << "bvmaster: the FMU state file '" << file << "' has " << fileSize << " bytes, an FMU state of this FMU has "
				  << size << " bytes." << std::endl;
			return false;
		}
		std::vector<char> bytes(size);
		if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
			m_err << "bvmaster: cannot read the FMU state file '" << file << "'." << std::endl;
			return false;
		}
		// The bytes are unpacked into the block that withNewState took, and the instance is
		// touched only when that succeeded.
		return check(lib.deSerializeFMUstate(c, bytes.data(), bytes.size(), &state), "fmi2DeSerializeFMUstate")
			   && check(lib.setFMUstate(c, state), "fmi2SetFMUstate");
	});
}


// Does not use withNewState, which would ask the instance for a state and its size. It therefore
// sets m_failed itself when the file cannot be opened.
bool CoSimulationRun::restoreStateAtInstantiation(FMULibrary& lib, fmi2Component c, const std::string& file) {
	// the FMU cannot tell the size of its states before it is initialised: it checks the bytes itself
	std::ifstream in(file, std::ios::binary);
	if (!in) {
		m_err << "bvmaster: cannot read the FMU state file '" << file << "'." << std::endl;
		m_failed = true;
		return false;
	}
	// The parentheses around the first iterator keep the line from being read as a function
	// declaration.
	const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// Starts as null so that the FMU creates the block; it is still null below when nothing was
	// created, and then there is nothing to free.
	fmi2FMUstate state = nullptr;
	const bool ok = check(lib.deSerializeFMUstate(c, bytes.data(), bytes.size(), &state), "fmi2DeSerializeFMUstate")
					&& check(lib.setFMUstate(c, state), "fmi2SetFMUstate");
	if (state != nullptr)
		check(lib.freeFMUstate(c, &state), "fmi2FreeFMUstate");
	return ok;
}


// The file is opened only after the FMU has delivered its bytes, so a failed serialization leaves
// an existing file untouched.
bool CoSimulationRun::saveState(FMULibrary& lib, fmi2Component c, const std::string& file) {
	return withNewState(lib, c, [&](fmi2FMUstate& state, std::size_t size) {
		std::vector<char> bytes(size);
		if (!check(lib.serializeFMUstate(c, state, bytes.data(), bytes.size()), "fmi2SerializeFMUstate"))
			return false;
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		// Closing flushes the buffer, so the test that follows also sees errors of the last write,
		// besides a failed open.
		out.close();
		if (!out) {
			m_err << "bvmaster: cannot write the FMU state file '" << file << "'." << std::endl;
			return false;
		}
		m_out << "FMU state of " << size << " bytes saved to '" << file << "'." << std::endl;
		return true;
	});
}


int CoSimulationRun::run(const RunSettings& settings) {
	try {
		FMUPackage package(settings.fmuPath);
		ModelDescription md;
		md.read(package.folder() + "/modelDescription.xml");

		const double start = settings.hasStartTime ? settings.startTime : (md.m_hasStartTime ? md.m_startTime : 0.0);
		if (!settings.hasStopTime && !md.m_hasStopTime)
			throw std::runtime_error("No stop time: the model description has none, give --stop.");
		const double stop = settings.hasStopTime ? settings.stopTime : md.m_stopTime;
		if (!settings.hasStepSize && !md.m_hasStepSize)
			throw std::runtime_error("No step size: the model description has none, give --step.");
		const double step = settings.hasStepSize ? settings.stepSize : md.m_stepSize;
		if (!(stop >= start))
			throw std::runtime_error("The stop time " + numberText(stop) + " lies before the start time " + numberText(start) + ".");
		if (!(step > 0))
			throw std::runtime_error("The step size must be positive, not " + numberText(step) + ".");

		FMULibrary lib(package.libraryPath(settings.modelExchange ? md.m_modelExchangeIdentifier : md.m_coSimulationIdentifier));
		const std::string version = lib.getVersion() != nullptr ? lib.getVersion() : "";
		if (version != "2.0")
			throw std::runtime_error("The FMU library reports FMI version '" + version + "', not 2.0.");
		if (settings.modelExchange)
			return runModelExchange(settings, lib, md, package.resourceLocation(), start, stop, step);

		m_out << "FMU " << md.m_modelName << " (" << md.m_coSimulationIdentifier << "), " << numberText(start)
			  << " s to " << numberText(stop) << " s, step " << numberText(step) << " s" << std::endl;

		// FMUs may take their memory from the master, so the memory functions are always given
		const fmi2CallbackFunctions callbacks{&CoSimulationRun::logger, &std::calloc, &std::free, nullptr, this};
		const std::string resources = package.resourceLocation();
		fmi2Component c = lib.instantiate(md.m_coSimulationIdentifier.c_str(), fmi2CoSimulation, md.m_guid.c_str(),
										  resources.c_str(), &callbacks, fmi2False, settings.loggingOn ? fmi2True : fmi2False);
		if (c == nullptr) {
			m_err << "bvmaster: fmi2Instantiate failed." << std::endl;
			return 1;
		}

		const auto wallStart = std::chrono::steady_clock::now();
		double t = start;
		bool ok = check(lib.setupExperiment(c, md.m_hasTolerance ? fmi2True : fmi2False, md.m_tolerance, start, fmi2True, stop),
						"fmi2SetupExperiment");
		// a standard master continuing a saved simulation sets the state right after
		// instantiation and applies its start values after it
		if (ok && settings.restoreAtInstantiation)
			ok = restoreStateAtInstantiation(lib, c, settings.restoreStateFile);
		if (ok && settings.hasResultsRoot) {
			const fmi2String root = settings.resultsRoot.c_str();
			ok = check(lib.setString(c, &VR_RESULTS_ROOT_PATH, 1, &root), "fmi2SetString");
		}
		if (!settings.restoreAtInstantiation) {
			ok = ok && check(lib.enterInitializationMode(c), "fmi2EnterInitializationMode");
			ok = ok && check(lib.exitInitializationMode(c), "fmi2ExitInitializationMode");
		}
		const bool initialized = ok;
		if (ok && !settings.restoreStateFile.empty() && !settings.restoreAtInstantiation)
			ok = restoreState(lib, c, settings.restoreStateFile);
		if (ok) {
			// the continuous states as the FMU gives them through its variables x[i]
			const std::vector<fmi2ValueReference> vr(md.m_stateValueReferences.begin(), md.m_stateValueReferences.end());
			if (!settings.statesFile.empty() && vr.empty())
				throw std::runtime_error("The model description names no continuous states for the states file.");
			StatesFile states(settings.statesFile);
			std::vector<double> y(vr.size(), 0.0);
			auto recordStates = [&]() {
				if (!states.isOpen())
					return true;
				if (!check(lib.getReal(c, vr.data(), y.size(), y.data()), "fmi2GetReal"))
					return false;
				states.write(t, y);
				return true;
			};
			ok = recordStates();
			// communication points counted from the start, so that steps do not add up rounding errors
			for (unsigned long k = 1; ok && t < stop; ++k) {
				double tNext = start + static_cast<double>(k) * step;
				if (tNext > stop || stop - tNext < 1e-9 * step)
					tNext = stop;
				ok = check(lib.doStep(c, t, tNext - t, fmi2True), "fmi2DoStep");
				if (ok) {
					t = tNext;
					ok = recordStates();
					showProgress(t, start, stop, t >= stop);
				}
			}
		}
		if (ok && !settings.saveStateFile.empty())
			ok = saveState(lib, c, settings.saveStateFile);
		if (ok)
			check(lib.terminate(c), "fmi2Terminate");
		const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
		if (!m_fatal)
			lib.freeInstance(c);

		if (!initialized)
			return 1;
		m_out << runSummary(start, t, wall) << std::endl;
	}
	catch (std::exception& ex) {
		endProgressLine();
		m_err << "bvmaster: " << ex.what() << std::endl;
		return 1;
	}
	if (m_failed)
		m_err << "bvmaster: the run failed." << std::endl;
	return m_failed ? 1 : 0;
}

} // namespace BVM
