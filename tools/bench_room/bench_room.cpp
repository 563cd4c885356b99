// Benchmark of the room model through the shipped instance class: Co-Simulation of the sample
// project with each solver configuration the model accepts, at 3600 s and 10 s communication steps;
// the wall time of one model evaluation; and the cost per simulated year of generated projects with
// about 2, 4 and 8 times the unknowns. Prints tables of counters and wall times.
//
//   bench_room [--quick] [--days <d>] [--steps 3600,10] [--config <name>] [--parts configs,eval,sizes]
//              [--resources <folder>] [--keep]

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorInterface.h>

#include "RoomBenchInstance.h"
#include "RoomBenchProjectVariant.h"

namespace fs = std::filesystem;

namespace {

const double SECONDS_PER_DAY = 86400;
// A year of 365 days, 31536000 s. The value is exact in a double, so --days 365 gives the same
// number and the equality tests on the period hold.
const double SECONDS_PER_YEAR = 365 * SECONDS_PER_DAY;

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) {
	return std::chrono::duration<double>(Clock::now() - start).count();
}

/*! Keeps the model's and solvers' messages off the tables while no instance has its own log; an
	error is kept for the failure line. */
class QuietHandler : public OLM::MessageHandler {
public:
	// Only the latest error is kept, with its location in front; messages of other types are
	// dropped.
	void writeMessage(const std::string & msg, int type, const char * location, int) override {
		if (type == OLM::MT_Error)
			m_lastError = std::string(location != nullptr ? location : "") + " " + msg;
	}
	std::string m_lastError;
};

QuietHandler & quietHandler() {
	// The message router is given this object's address again after each instance, so the handler
	// has to outlive them; a static local does.
	static QuietHandler handler;
	return handler;
}

/*! The configurations the room model accepts; the first one is the configuration the FMU runs. */
std::vector<RoomBench::SolverKeywords> configurations() {
	// The order and the names matter: the first entry is also used for the evaluation timing and
	// the size table, and --config must match a name exactly.
	return {
		{"CVODE GMRES+ILU (FMU)",	"GMRES",	"",		""},
		{"CVODE GMRES+band",		"GMRES",	"band",	""},
		{"CVODE BiCGStab+ILU",		"BiCGStab",	"ILU",	""},
		{"CVODE KLU",				"KLU",		"",		""},
		{"CVODE Band",				"Band",		"",		""},
		{"CVODE Dense",				"Dense",	"",		""},
		{"CVODE BTridiag",			"BTridiag",	"",		""},
		{"ImplicitEuler GMRES+ILU",	"GMRES",	"",		"ImplicitEuler"}
	};
}

// Joins the records of the exception's stack, for example "a / b". An empty stack gives an empty
// text, which withInstance() replaces.
std::string exceptionText(const OLM::Exception & ex) {
	std::string text;
	for (const OLM::Exception::MsgRecord & r : ex.messageStack()) {
		if (!text.empty())
			text += " / ";
		text += r.what;
	}
	return text;
}

std::string fileUrl(const fs::path & folder) {
	return "file://" + fs::absolute(folder).lexically_normal().string();
}

/*! A fresh Co-Simulation instance for the resources folder, writing below resultsRoot. */
std::unique_ptr<RoomBench::Instance> createInstance(const RoomBench::SolverKeywords & keywords,
													const fs::path & resources, const fs::path & resultsRoot)
{
	// Only sets the fields; the caller runs init(), so that its time can be measured and its
	// failure caught.
	std::unique_ptr<RoomBench::Instance> instance(new RoomBench::Instance(keywords));
	instance->m_instanceName = "bench_room";
	instance->m_resourceLocation = fileUrl(resources);
	instance->m_resultsRootPath = fs::absolute(resultsRoot).string();
	instance->m_modelExchange = false;
	return instance;
}

/*! Advances the instance to tEnd in communication steps of commStep (the last one may be shorter). */
void integrate(RoomBench::Instance & instance, double tStart, double tEnd, double commStep) {
	// The small subtraction keeps rounding from adding an interval: a quotient of
	// 3.0000000000000004 gives 3, not 4. For 0 to 10000 s in steps of 3600 s the quotient 2.78
	// gives 3 intervals, ending at 3600, 7200 and 10000.
	const unsigned long long intervals = static_cast<unsigned long long>(std::ceil((tEnd - tStart) / commStep - 1e-9));
	// Each end time is computed from tStart instead of being summed up, so rounding errors do not
	// accumulate over millions of steps.
	for (unsigned long long k = 1; k <= intervals; ++k)
		instance.integrateTo(std::min(tStart + k * commStep, tEnd));
}

/*! Runs the work on the instance and gives the failure's text (empty on success); then frees the
	instance, whose log handler goes with it, and makes the quiet handler current again. */
template <typename Work>
std::string withInstance(std::unique_ptr<RoomBench::Instance> & instance, Work work) {
	std::string error;
	bool failed = true;
	try {
		work();
		failed = false;
	}
	catch (OLM::Exception & ex) {
		// Caught apart from std::exception so that the whole message stack reaches the table, not
		// just one text.
		error = exceptionText(ex);
	}
	catch (std::exception & ex) {
		error = ex.what();
	}
	// Callers take an empty text for success, so a failure must never return one.
	if (failed && error.empty())
		error = "failed without a message";
	// The instance goes first and the handler is set afterwards, so whatever the destruction
	// leaves installed is replaced. From here on the caller's pointer is null, and anything needed
	// from the instance must have been read inside work.
	instance.reset();
	OLM::MessageRouter::instance().installHandler(&quietHandler());
	return error;
}

// Result of one run. After a failure, error holds the reason and the other fields keep whatever
// was set before it, so ok has to be checked first.
struct RunResult {
	bool				ok = false;
	std::string			error;
	unsigned int		n = 0;
	// Wall time of init() in seconds, kept out of wall.
	double				initWall = 0;
	double				wall = 0;
	// Simulated time in seconds, set once the stepping has reached its end; the table divides by
	// it.
	double				simulated = 0;
	// In degrees Celsius.
	double				roomTemperature = 0;
	RoomBench::Counters	counters;
};

/*! One run of the instance from 0 to tEnd. */
RunResult simulate(const RoomBench::SolverKeywords & keywords, const fs::path & resources, const fs::path & resultsRoot,
				   double commStep, double tEnd)
{
	RunResult r;
	std::unique_ptr<RoomBench::Instance> instance = createInstance(keywords, resources, resultsRoot);
	// The lambda fills r by reference, so what was measured before an exception stays in r.
	r.error = withInstance(instance, [&]() {
		const Clock::time_point start = Clock::now();
		instance->init();
		r.initWall = secondsSince(start);
		r.n = instance->m_model.n();

		// The clock starts anew, so the initialisation does not count as stepping time.
		const Clock::time_point stepping = Clock::now();
		integrate(*instance, 0, tEnd, commStep);
		r.wall = secondsSince(stepping);
		r.simulated = tEnd;
		// Has to stay ahead of the setY() below, which would otherwise add one to the model's
		// evaluation count.
		r.counters = instance->counters();

		// the room air temperature of the final state, as a check that every configuration
		// computes the same room
		TRELVO::IntegratorInterface * integrator = instance->m_model.integratorInterface();
		// Time and state are both taken at the integrator's own time, so that they belong together
		// when the model is evaluated once more.
		const double t = integrator->t();
		instance->m_model.setTime(t);
		instance->m_model.setY(integrator->y_out(t));
		// Converts from kelvin.
		r.roomTemperature = instance->m_model.m_roomTemperature - 273.15;
	});
	r.ok = r.error.empty();
	return r;
}

struct EvaluationTiming {
	bool				ok = false;
	std::string			error;
	unsigned int		n = 0;
	/*! setTime + setY + ydot [s per call]. */
	double				full = 0;
	/*! setY + ydot at the same time, as the difference quotients of a Jacobian evaluate [s per call]. */
	double				statesOnly = 0;
	// Calls in the two averaged measurements together, without the warm-up.
	unsigned long long	calls = 0;
};

/*! Wall time of one model evaluation at the state of a winter day (14 January, 0:00), averaged
	over calls for at least minSeconds each. */
EvaluationTiming timeEvaluation(const fs::path & resources, const fs::path & resultsRoot, double minSeconds) {
	EvaluationTiming r;
	std::unique_ptr<RoomBench::Instance> instance = createInstance(configurations().front(), resources, resultsRoot);
	r.error = withInstance(instance, [&]() {
		instance->init();
		// Thirteen full days from the start of the year: 1123200 s, reached in 312 steps of an
		// hour.
		const double tState = 13 * SECONDS_PER_DAY;
		integrate(*instance, 0, tState, 3600);
		TRELVO::IntegratorInterface * integrator = instance->m_model.integratorInterface();
		RoomBench::CountingModel & model = instance->m_model;
		r.n = model.n();
		const double * yState = integrator->y_out(integrator->t());
		// A copy, so the timed calls read a fixed vector and do not depend on the integrator's
		// storage.
		const std::vector<double> y(yState, yState + r.n);
		std::vector<double> ydot(r.n);

		// Repeats whole batches until minSeconds have passed and returns the mean seconds per
		// call. The clock is read once per 1000 evaluations, so that reading it hardly weighs on
		// the result; at least one batch is run.
		auto measure = [&](bool withTime, unsigned long long & calls) {
			const unsigned int batch = 1000;
			calls = 0;
			const Clock::time_point start = Clock::now();
			double elapsed = 0;
			do {
				for (unsigned int i = 0; i < batch; ++i) {
					// times inside the hour after the state, as an integrator asks for them
					if (withTime)
						model.setTime(tState + 10.0 * static_cast<double>(i % 360));
					model.setY(y.data());
					model.ydot(ydot.data());
				}
				calls += batch;
				elapsed = secondsSince(start);
			} while (elapsed < minSeconds);
			return elapsed / static_cast<double>(calls);
		};
		unsigned long long callsFull = 0;
		unsigned long long callsStates = 0;
		model.setTime(tState);
		// The count written here is discarded, since the later call with the same variable starts
		// again from 0.
		measure(false, callsStates); // warm-up of caches and branch predictors
		r.full = measure(true, callsFull);
		// The timing above leaves the model at its last requested time, tState + 2790 s (i = 999,
		// 999 % 360 = 279). It is set back because the next measurement does not set a time
		// itself.
		model.setTime(tState);
		r.statesOnly = measure(false, callsStates);
		r.calls = callsFull + callsStates;
	});
	r.ok = r.error.empty();
	return r;
}

// The whole text must be a number: "10" passes, while "10s", "10 " and an empty text fail. The
// value is meant for use only when the result is true.
bool parseNumber(const std::string & s, double & v) {
	std::istringstream in(s);
	in.imbue(std::locale::classic());
	in >> v;
	return !in.fail() && in.eof() && std::isfinite(v);
}

// Returns text instead of changing the format of std::cout, so the column widths apply to it and
// no precision setting leaks into later output.
std::string fixed(double v, int decimals) {
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << std::fixed << std::setprecision(decimals) << v;
	return out.str();
}

/*! Wall time per integrator step in microseconds, or "-" when the configuration has no step counter. */
std::string microsecondsPerStep(double wall, const std::string & steps) {
	double n = 0;
	if (!parseNumber(steps, n) || !(n > 0))
		return "-";
	return fixed(wall / n * 1e6, 2);
}

/*! The period in days, as the tables name it. */
std::string periodText(double tEnd) {
	// An exact comparison is enough here, as whole days times 86400 are exact in a double.
	if (tEnd == SECONDS_PER_YEAR)
		return "one year (365 d)";
	return fixed(tEnd / SECONDS_PER_DAY, 0) + " d";
}

// Settings of a run. The initial values are the defaults of the command line, and parseOptions()
// overwrites only what is given.
struct Options {
	double						tEnd = SECONDS_PER_YEAR;
	std::vector<double>			commSteps = {3600, 10};
	std::string					config;
	bool						runConfigs = true;
	bool						runEval = true;
	bool						runSizes = true;
	// The macro has to be defined by the build as the path of the default resources folder.
	fs::path					resources = BENCH_ROOM_RESOURCES;
	bool						keep = false;
};

void usage() {
	std::cerr << "Usage: bench_room [--quick] [--days <d>] [--steps 3600,10] [--config <name>]\n"
				 "                  [--parts configs,eval,sizes] [--resources <folder>] [--keep]\n"
				 "  --quick      a month (31 d) instead of a year, communication step 3600 s only\n"
				 "  --days       simulated period in days (default 365)\n"
				 "  --steps      communication steps [s] of the configuration table (default 3600,10)\n"
				 "  --config     only the configuration of this name (e.g. \"CVODE KLU\") in the configuration table\n"
				 "  --parts      the tables to print (default all three)\n"
				 "  --resources  folder with bramvelde_project.rmxml and climate/ (default: the source tree's)\n"
				 "  --keep       keep the temporary folder with the generated projects, results and logs\n";
}

// Fills o from the arguments and returns false after printing the reason. The flags remember what
// was given explicitly, because --quick is applied only after the loop: "--quick --days 5" and
// "--days 5 --quick" both simulate 5 days.
bool parseOptions(int argc, char * argv[], Options & o) {
	bool stepsGiven = false;
	bool daysGiven = false;
	bool quick = false;
	for (int i = 1; i < argc; ++i) {
		const std::string arg = argv[i];
		// An option that lacks its value matches none of the branches that need one and ends in
		// the usage text.
		const bool hasValue = i + 1 < argc;
		if (arg == "--quick") {
			quick = true;
		}
		else if (arg == "--days" && hasValue) {
			double d = 0;
			if (!parseNumber(argv[++i], d) || !(d > 0) || d > 3650) {
				std::cerr << "Invalid number of days '" << argv[i] << "'.\n";
				return false;
			}
			o.tEnd = d * SECONDS_PER_DAY;
			daysGiven = true;
		}
		else if (arg == "--steps" && hasValue) {
			// The given steps replace the defaults instead of being added to them.
			o.commSteps.clear();
			std::istringstream in(argv[++i]);
			std::string item;
			while (std::getline(in, item, ',')) {
				double v = 0;
				// The lower bound limits the number of intervals: 3650 days at 0.001 s are about
				// 3.2e11, which still fits the counter in integrate(). An empty item, as in
				// "10,,20", is refused as well.
				if (!parseNumber(item, v) || !(v >= 1e-3)) {
					std::cerr << "Invalid communication step '" << item << "'.\n";
					return false;
				}
				o.commSteps.push_back(v);
			}
			// Reached for an empty argument, from which getline() delivers no item at all.
			if (o.commSteps.empty()) {
				std::cerr << "No communication step given.\n";
				return false;
			}
			stepsGiven = true;
		}
		else if (arg == "--config" && hasValue) {
			o.config = argv[++i];
		}
		else if (arg == "--parts" && hasValue) {
			// The defaults are switched off first, so only the listed tables are printed:
			// "eval,sizes" leaves out the configurations.
			o.runConfigs = o.runEval = o.runSizes = false;
			std::istringstream in(argv[++i]);
			std::string item;
			while (std::getline(in, item, ',')) {
				if (item == "configs")
					o.runConfigs = true;
				else if (item == "eval")
					o.runEval = true;
				else if (item == "sizes")
					o.runSizes = true;
				else {
					std::cerr << "Unknown part '" << item << "'.\n";
					return false;
				}
			}
		}
		else if (arg == "--resources" && hasValue) {
			o.resources = argv[++i];
		}
		else if (arg == "--keep") {
			o.keep = true;
		}
		else {
			usage();
			return false;
		}
	}
	// Replaces only the values that were not given explicitly.
	if (quick) {
		if (!daysGiven)
			o.tEnd = 31 * SECONDS_PER_DAY;
		if (!stepsGiven)
			o.commSteps = {3600};
	}
	// Checked before anything runs, since an unknown name would otherwise just give an empty
	// table.
	if (!o.config.empty()) {
		bool known = false;
		for (const RoomBench::SolverKeywords & k : configurations())
			known = known || k.name == o.config;
		if (!known) {
			std::cerr << "Unknown configuration '" << o.config << "'; known are:\n";
			for (const RoomBench::SolverKeywords & k : configurations())
				std::cerr << "  " << k.name << "\n";
			return false;
		}
	}
	return true;
}

void printConfigurationTable(const Options & o, const fs::path & sample, const fs::path & tmp, unsigned int & runIndex) {
	std::cout << "\n1. Solver configurations: sample project, Co-Simulation over " << periodText(o.tEnd) << "\n";
	const int width = 160;
	std::cout << std::left << std::setw(25) << "Configuration" << std::right
			  << std::setw(7) << "Step"
			  << std::setw(10) << "Steps"
			  << std::setw(10) << "RhsInteg"
			  << std::setw(10) << "RhsSolver"
			  << std::setw(10) << "RhsModel"
			  << std::setw(8) << "JacEv"
			  << std::setw(10) << "Newton"
			  << std::setw(10) << "LinIter"
			  << std::setw(8) << "Init[s]"
			  << std::setw(10) << "Wall[s]"
			  << std::setw(10) << "us/step"
			  << std::setw(11) << "Sim/Wall"
			  << std::setw(11) << "Wall/a[s]"
			  << std::setw(10) << "T_end[C]" << "\n";
	std::cout << std::string(width, '-') << "\n";
	for (double commStep : o.commSteps) {
		for (const RoomBench::SolverKeywords & k : configurations()) {
			if (!o.config.empty() && k.name != o.config)
				continue;
			std::cout << std::left << std::setw(25) << k.name << std::right << std::setw(7) << fixed(commStep, 0);
			std::cout.flush();
			const RunResult r = simulate(k, sample, tmp / ("results_" + std::to_string(++runIndex)), commStep, o.tEnd);
			if (!r.ok) {
				std::cout << "   failed: " << r.error << "\n";
				continue;
			}
			const RoomBench::Counters & c = r.counters;
			std::cout << std::setw(10) << c.steps
					  << std::setw(10) << c.rhsIntegrator
					  << std::setw(10) << c.rhsSolver
					  << std::setw(10) << c.modelEvals
					  << std::setw(8) << c.jacobianEvals
					  << std::setw(10) << c.newtonIters
					  << std::setw(10) << c.linearIters
					  << std::setw(8) << fixed(r.initWall, 3)
					  << std::setw(10) << fixed(r.wall, 3)
					  << std::setw(10) << microsecondsPerStep(r.wall, c.steps)
					  << std::setw(11) << fixed(r.simulated / r.wall, 0)
					  << std::setw(11) << fixed(r.wall * SECONDS_PER_YEAR / r.simulated, 2)
					  << std::setw(10) << fixed(r.roomTemperature, 3) << "\n";
		}
	}
	std::cout << "Step: communication step [s]; Steps: integrator steps; RhsInteg: right-hand sides of the integrator;\n"
				 "RhsSolver: those of linear solver, Jacobian and preconditioner (difference quotients, J*v);\n"
				 "RhsModel: all model evaluations (setY calls, including step-completed and output notifications);\n"
				 "JacEv: Jacobian evaluations; Newton: Newton iterations; LinIter: Krylov iterations; -: no such counter;\n"
				 "Wall: stepping only (Init apart); us/step: Wall per integrator step; Sim/Wall: simulated per wall time;\n"
				 "Wall/a: wall time per simulated year; T_end: room air temperature of the final state.\n";
}

void printEvaluationTiming(const fs::path & sample, const fs::path & tmp, unsigned int & runIndex) {
	std::cout << "\n2. One model evaluation: sample project, state of 14 January 0:00 (after 13 days at 3600 s steps)\n";
	// At least one second for each of the three measurements, warm-up included, on top of the 13
	// simulated days.
	const EvaluationTiming e = timeEvaluation(sample, tmp / ("results_" + std::to_string(++runIndex)), 1.0);
	if (!e.ok) {
		std::cout << "   failed: " << e.error << "\n";
		return;
	}
	std::cout << "  unknowns                                   " << e.n << "\n"
			  << "  setTime + setY + ydot                      " << fixed(e.full * 1e6, 3) << " us per call\n"
			  << "  setY + ydot (same time, as in a Jacobian)  " << fixed(e.statesOnly * 1e6, 3) << " us per call\n"
			  << "  calls averaged                             " << e.calls << "\n";
}

// For each variant, writes its resources folder, simulates the period, and times single
// evaluations with a second, fresh instance. The step is fixed at 3600 s; the list from --steps is
// not used here.
void printSizeTable(const Options & o, const fs::path & sampleResources, const fs::path & tmp, unsigned int & runIndex) {
	const double tEnd = o.tEnd;
	std::cout << "\n3. Cost and project size: " << configurations().front().name << ", communication step 3600 s, "
			  << periodText(tEnd) << (tEnd != SECONDS_PER_YEAR ? " (per year: scaled to 365 d)" : "") << "\n";
	// Name, copies and thickness factor. The layers are doubled first, then the constructions are
	// multiplied on top of that.
	const std::vector<RoomBench::ProjectVariant> variants = {
		{"sample", 1, 1},
		{"layers x2", 1, 2},
		{"layers x2, 2 copies", 2, 2},
		{"layers x2, 4 copies", 4, 2}
	};
	std::cout << std::left << std::setw(22) << "Project" << std::right
			  << std::setw(9) << "Unknowns"
			  << std::setw(8) << "xSample"
			  << std::setw(10) << "Steps"
			  << std::setw(10) << "RhsModel"
			  << std::setw(8) << "JacEv"
			  << std::setw(10) << "LinIter"
			  << std::setw(11) << "Eval[us]"
			  << std::setw(10) << "Wall[s]"
			  << std::setw(11) << "Wall/a[s]"
			  << std::setw(10) << "T_end[C]" << "\n";
	std::cout << std::string(119, '-') << "\n";
	// Zero means that no variant has run yet. The first one that succeeds sets the reference for
	// the xSample column, so the division below never sees a zero from this start value.
	unsigned int nSample = 0;
	for (const RoomBench::ProjectVariant & v : variants) {
		std::cout << std::left << std::setw(22) << v.name << std::right;
		std::cout.flush();
		const fs::path resources = tmp / ("resources_" + std::to_string(++runIndex));
		// Caught here so that a project that cannot be generated costs one row and not the whole
		// table.
		try {
			v.writeResources(sampleResources, resources);
		}
		catch (std::exception & ex) {
			std::cout << "   failed: " << ex.what() << "\n";
			continue;
		}
		const RunResult r = simulate(configurations().front(), resources, tmp / ("results_" + std::to_string(++runIndex)),
									 3600, tEnd);
		if (!r.ok) {
			std::cout << "   failed: " << r.error << "\n";
			continue;
		}
		// If only this timing fails, the row is still printed, with "-" in the Eval column.
		const EvaluationTiming e = timeEvaluation(resources, tmp / ("results_" + std::to_string(++runIndex)), 0.3);
		if (nSample == 0)
			nSample = r.n;
		std::cout << std::setw(9) << r.n
				  << std::setw(8) << fixed(static_cast<double>(r.n) / nSample, 2)
				  << std::setw(10) << r.counters.steps
				  << std::setw(10) << r.counters.modelEvals
				  << std::setw(8) << r.counters.jacobianEvals
				  << std::setw(10) << r.counters.linearIters
				  << std::setw(11) << (e.ok ? fixed(e.full * 1e6, 2) : std::string("-"))
				  << std::setw(10) << fixed(r.wall, 3)
				  << std::setw(11) << fixed(r.wall * SECONDS_PER_YEAR / r.simulated, 3)
				  << std::setw(10) << fixed(r.roomTemperature, 3) << "\n";
	}
	std::cout << "Generated projects: every layer twice as thick (more mesh elements per layer) and each room construction\n"
				 "split into copies sharing its wall and window area (more constructions). Eval: setTime + setY + ydot.\n";
}

} // namespace


// Parses the options, prepares a temporary folder, prints the selected tables and cleans up.
// Returns 1 for bad options, a missing sample or an exception that reaches this level; failed
// single runs are only noted in the tables and leave the result at 0.
int main(int argc, char * argv[]) {
	Options o;
	if (!parseOptions(argc, argv, o))
		return 1;
	std::cout.imbue(std::locale::classic());

	// Tested before the temporary folder exists, so this exit has nothing to clean up.
	if (!fs::exists(o.resources / "bramvelde_project.rmxml")) {
		std::cerr << "No sample project '" << (o.resources / "bramvelde_project.rmxml").string() << "'.\n";
		return 1;
	}
	// Installed before the first instance is created; withInstance() puts it back after each one.
	OLM::MessageRouter::instance().installHandler(&quietHandler());

	// The process id keeps benchmarks that run at the same time out of each other's folders.
	const fs::path tmp = fs::temp_directory_path() / ("bench_room_" + std::to_string(static_cast<long long>(::getpid())));
	int result = 0;
	try {
		fs::create_directories(tmp);
		// the sample runs from a copy, like the generated projects
		const fs::path sample = tmp / "resources_sample";
		// One copy and factor 1 leave the project text unchanged.
		RoomBench::ProjectVariant{"sample", 1, 1}.writeResources(o.resources, sample);
		std::cout << "Room model benchmark: " << (o.resources / "bramvelde_project.rmxml").string() << "\n"
				  << "Instance path: init() and integrateTo() per communication step (Co-Simulation), hourly outputs.\n";

		unsigned int runIndex = 0;
		if (o.runConfigs)
			printConfigurationTable(o, sample, tmp, runIndex);
		if (o.runEval)
			printEvaluationTiming(sample, tmp, runIndex);
		// This table takes the original folder, because it generates each variant, the plain
		// sample included, from there.
		if (o.runSizes)
			printSizeTable(o, o.resources, tmp, runIndex);
	}
	catch (std::exception & ex) {
		std::cerr << "bench_room: " << ex.what() << "\n";
		result = 1;
	}
	// Reached after a caught exception too, so the router does not keep the quiet handler and the
	// temporary folder is still dealt with.
	OLM::MessageRouter::instance().restoreDefaultHandler();
	if (o.keep) {
		std::cout << "\nGenerated projects, results and logs kept in '" << tmp.string() << "'.\n";
	}
	else {
		std::error_code ec;
		// With the error code the removal does not throw, and a folder that cannot be deleted does
		// not change the exit status.
		fs::remove_all(tmp, ec);
	}
	return result;
}
