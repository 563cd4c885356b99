// Co-Simulation runs of the shipped package over a few days: the calls succeed, the hourly results
// land in results/ with their captions, the flux integrals match the fluxes, the log holds no
// error, and a results folder that cannot be written makes fmi2Terminate fail with the path.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_FMULibrary.h"
#include "ShippedFMU.h"

namespace fs = std::filesystem;
using namespace shipped;

namespace {

const double DAY = 86400;
const unsigned int ROOM_STATES = 23;
const unsigned int ROOM_FLUXES = 21;
const unsigned int CONSTRUCTION_STATES = 6;
const unsigned int CONSTRUCTION_FLUXES = 9;
/*! The sample project's room has six constructions that reference a construction type. */
const unsigned int SAMPLE_CONSTRUCTIONS = 6;

/*! Trapezoidal integral of hourly samples v (times t in days) from the first sample to the last, in unit*s. */
double trapezoid(const std::vector<double>& t, const std::vector<double>& v) {
	double sum = 0;
	for (std::size_t i = 1; i < v.size(); ++i)
		sum += 0.5 * (v[i] + v[i - 1]) * (t[i] - t[i - 1]) * DAY;
	return sum;
}

double integralOfMagnitude(const std::vector<double>& t, const std::vector<double>& v) {
	std::vector<double> a;
	for (double x : v)
		a.push_back(std::fabs(x));
	return trapezoid(t, a);
}

struct StepCase {
	double	stepSize;
	double	days;
};

void PrintTo(const StepCase& c, std::ostream* os) {
	*os << c.days << " days with steps of " << c.stepSize << " s";
}

class CoSimulationResults : public ::testing::TestWithParam<StepCase> {};

} // namespace


/*! "Integral of " and the flux caption with the unit integrated over seconds: [W] gives [J], [W/m2]
	[J/m2], [kg/s] [kg], [m3/s] [m3]; the air-change rate in [1/h] counts air changes, [-]. */
std::string expectedIntegralCaption(const std::string& flux) {
	const std::pair<std::string, std::string> units[] = {
		{"[W]", "[J]"}, {"[W/m2]", "[J/m2]"}, {"[kg/s]", "[kg]"}, {"[m3/s]", "[m3]"}, {"[1/h]", "[-]"}};
	for (const auto& u : units) {
		const std::size_t pos = flux.rfind(u.first);
		if (pos != std::string::npos)
			return "Integral of " + flux.substr(0, pos) + u.second + flux.substr(pos + u.first.size());
	}
	ADD_FAILURE() << "flux caption without a known unit: " << flux;
	return std::string();
}


TEST_P(CoSimulationResults, HourlyFilesWithCaptionsAndConsistentIntegrals) {
	const StepCase tc = GetParam();
	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, "office", root.path);
	ASSERT_NE(c, nullptr);
	ASSERT_TRUE(stepTo(lib, c, 0, tc.days * DAY, tc.stepSize)) << logger.all();
	EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
	lib.freeInstance(c);
	for (const Logger::Entry& e : logger.entries)
		EXPECT_TRUE(e.status == fmi2OK) << "[" << e.category << "] " << e.message;

	const std::string dir = resultsDir(root.path);
	const unsigned int rows = static_cast<unsigned int>(tc.days * 24) + 1; // t = 0 and every hour

	const Table states = readTable(dir + "/room_states.tsv");
	ASSERT_EQ(states.captions.size(), ROOM_STATES);
	EXPECT_EQ(states.captions[0], "Time [d]");
	ASSERT_EQ(states.rows.size(), rows);
	for (unsigned int i = 0; i < rows; ++i)
		EXPECT_NEAR(states.rows[i][0], i / 24.0, 1e-12) << "row " << i;
	for (const std::vector<double>& r : states.rows)
		for (double v : r)
			ASSERT_TRUE(std::isfinite(v));

	const Table fluxes = readTable(dir + "/room_fluxes.tsv");
	const Table integrals = readTable(dir + "/room_flux_integrals.tsv");
	ASSERT_EQ(fluxes.captions.size(), 1 + ROOM_FLUXES);
	EXPECT_EQ(fluxes.captions[0], "Time [d]");
	// the integrals are captioned after their fluxes, in the integrated units
	ASSERT_EQ(integrals.captions.size(), fluxes.captions.size());
	EXPECT_EQ(integrals.captions[0], "Time [d]");
	for (std::size_t k = 1; k < fluxes.captions.size(); ++k)
		EXPECT_EQ(integrals.captions[k], expectedIntegralCaption(fluxes.captions[k]));
	EXPECT_EQ(integrals.column("Integral of Heating loads [J]"), fluxes.column("Heating loads [W]"));
	EXPECT_EQ(integrals.column("Integral of Ventilation rate (infiltration) [-]"), fluxes.column("Ventilation rate (infiltration) [1/h]"));
	EXPECT_EQ(integrals.column("Integral of Supply flow rate for AC cooling system [m3]"),
			  fluxes.column("Supply flow rate for AC cooling system [m3/s]"));
	EXPECT_EQ(integrals.column("Integral of Moisture source/production rate [kg]"), fluxes.column("Moisture source/production rate [kg/s]"));
	ASSERT_EQ(fluxes.rows.size(), rows);
	ASSERT_EQ(integrals.rows.size(), rows);
	for (std::size_t k = 1; k < integrals.captions.size(); ++k)
		EXPECT_EQ(integrals.rows[0][k], 0) << integrals.captions[k]; // integrals start at 0

	const std::vector<double> time = fluxes.values(0);
	{
		// the infiltration rate is the project's constant 0.15 1/h; its integral counts air changes
		// (the flux is held in 1/s, the column shows it in 1/h)
		const int k = fluxes.column("Ventilation rate (infiltration) [1/h]");
		ASSERT_GT(k, 0);
		for (std::size_t i = 0; i < fluxes.rows.size(); ++i) {
			EXPECT_NEAR(fluxes.rows[i][k], 0.15, 1e-12) << "row " << i;
			EXPECT_NEAR(integrals.rows[i][k], 0.15 / 3600 * time[i] * DAY, 1e-9) << "row " << i;
		}
	}
	{
		// equipment loads follow an hourly schedule: the value sampled at a full hour holds for the
		// hour that follows, so the sum of the samples times an hour is the exact integral. The
		// stored integral takes each integrator step's flux at its end, so a step that ends on a
		// switch adds the next hour's value for its length; over the run that stays below 0.5 %.
		const int k = fluxes.column("Equipment loads [W]");
		ASSERT_GT(k, 0);
		double exact = 0;
		for (std::size_t i = 0; i + 1 < fluxes.rows.size(); ++i)
			exact += fluxes.rows[i][k] * (time[i + 1] - time[i]) * DAY;
		ASSERT_GT(exact, 0);
		EXPECT_NEAR(integrals.rows.back()[k], exact, 0.005 * exact);
	}
	{
		// the heat flow of the infiltration follows the outdoor temperature smoothly: the stored
		// integral and the trapezoidal rule on the hourly values agree within 2 % of the integral
		// of the flow's magnitude, at the end of every day
		const int k = fluxes.column("Natural ventilation heat loss/gain [W]");
		ASSERT_GT(k, 0);
		const std::vector<double> flux = fluxes.values(k);
		const double scale = integralOfMagnitude(time, flux);
		ASSERT_GT(scale, 0);
		for (unsigned int d = 1; d <= static_cast<unsigned int>(tc.days); ++d) {
			const std::vector<double> t(time.begin(), time.begin() + 24 * d + 1);
			const std::vector<double> f(flux.begin(), flux.begin() + 24 * d + 1);
			EXPECT_NEAR(integrals.rows[24 * d][k], trapezoid(t, f), 0.02 * scale) << "day " << d;
		}
	}

	// one file per used construction: time, 6 states, 9 fluxes and their 9 integrals
	for (unsigned int i = 1; i <= SAMPLE_CONSTRUCTIONS; ++i) {
		const Table con = readTable(dir + "/construction_" + std::to_string(i) + ".tsv");
		ASSERT_EQ(con.captions.size(), 1 + CONSTRUCTION_STATES + 2 * CONSTRUCTION_FLUXES) << i;
		EXPECT_EQ(con.captions[0], "Time [d]");
		for (unsigned int k = 0; k < CONSTRUCTION_FLUXES; ++k) {
			const std::string& flux = con.captions[1 + CONSTRUCTION_STATES + k];
			EXPECT_EQ(flux.rfind("Integral of ", 0), std::string::npos) << flux;
			EXPECT_EQ(con.captions[1 + CONSTRUCTION_STATES + CONSTRUCTION_FLUXES + k], expectedIntegralCaption(flux));
		}
		ASSERT_EQ(con.rows.size(), rows) << i;
		EXPECT_EQ(con.values(0), time);
	}
	EXPECT_FALSE(fs::exists(dir + "/construction_" + std::to_string(SAMPLE_CONSTRUCTIONS + 1) + ".tsv"));
	for (const auto& f : folderContents(dir))
		EXPECT_EQ(f.first.find(".tmp"), std::string::npos) << f.first;

	const std::string log = readFile(screenLog(root.path));
	EXPECT_EQ(log.find("[Error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Steps, CoSimulationResults, ::testing::Values(StepCase{3600, 3}, StepCase{10, 3}),
	[](const ::testing::TestParamInfo<StepCase>& info) { return "Step" + std::to_string(static_cast<int>(info.param.stepSize)) + "s"; });


TEST(CoSimulation, CommunicationStepsOfAnHourAndOfTenSecondsGiveTheSameRoom) {
	// the integrator controls its own steps within the tolerances, so the communication step changes
	// where the intervals end and when the controllers see the room; around the switches of the
	// schedules (heating set point, ventilation, occupancy) that moves the room air temperature by
	// up to 0.04 K, elsewhere by far less: 0.1 K bounds it
	TempDir a, b;
	runCoSimulation("hourly", a.path, 2 * DAY, 3600);
	runCoSimulation("tenseconds", b.path, 2 * DAY, 10);
	const Table ta = readTable(resultsDir(a.path) + "/room_states.tsv");
	const Table tb = readTable(resultsDir(b.path) + "/room_states.tsv");
	const int k = ta.column("Room air temperature [C]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(ta.rows.size(), tb.rows.size());
	for (std::size_t i = 0; i < ta.rows.size(); ++i)
		EXPECT_NEAR(ta.rows[i][k], tb.rows[i][k], 0.1) << "hour " << i;
}


TEST(CoSimulation, FreeingAnInitialisedInstanceWithoutTerminateWritesTheResults) {
	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, "office", root.path);
	ASSERT_NE(c, nullptr);
	ASSERT_TRUE(stepTo(lib, c, 0, DAY, 3600)) << logger.all();
	lib.freeInstance(c);
	const std::string dir = resultsDir(root.path);
	EXPECT_EQ(readTable(dir + "/room_states.tsv").rows.size(), 25u);
	EXPECT_EQ(readTable(dir + "/room_fluxes.tsv").rows.size(), 25u);
	EXPECT_EQ(readTable(dir + "/room_flux_integrals.tsv").rows.size(), 25u);
	for (unsigned int i = 1; i <= SAMPLE_CONSTRUCTIONS; ++i)
		EXPECT_EQ(readTable(dir + "/construction_" + std::to_string(i) + ".tsv").rows.size(), 25u);
}


namespace {

/*! A way to make the results folder unwritable after the initialisation; returns the path the
	logger message must name. */
struct WriteFailure {
	const char*	name;
	std::string	(*spoil)(const std::string& resultsDir);
	bool		needsPermissions;
};

const WriteFailure WRITE_FAILURES[] = {
	{"ResultsFolderReplacedByAFile", [](const std::string& dir) {
		fs::remove_all(dir);
		writeFile(dir, "not a folder");
		return dir + "/room_states.tsv";
	}, false},
	{"TemporaryFileNameTakenByAFolder", [](const std::string& dir) {
		fs::create_directories(dir + "/room_fluxes.tsv.tmp");
		return dir + "/room_fluxes.tsv.tmp";
	}, false},
	{"ConstructionFileTakenByAFolderWithContent", [](const std::string& dir) {
		fs::create_directories(dir + "/construction_3.tsv/keep");
		return dir + "/construction_3.tsv";
	}, false},
	{"ReadOnlyResultsFolder", [](const std::string& dir) {
		fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
		return dir + "/room_states.tsv";
	}, true},
};

void PrintTo(const WriteFailure& c, std::ostream* os) {
	*os << c.name;
}

class ResultsWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

} // namespace


TEST_P(ResultsWriteFailure, TerminateReportsTheFileThatCannotBeWritten) {
	const WriteFailure& tc = GetParam();
	if (tc.needsPermissions && geteuid() == 0)
		GTEST_SKIP() << "file permissions do not bind the superuser";
	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, "office", root.path);
	ASSERT_NE(c, nullptr);
	ASSERT_TRUE(stepTo(lib, c, 0, 6 * 3600, 3600)) << logger.all();
	const std::string path = tc.spoil(resultsDir(root.path));
	EXPECT_EQ(lib.terminate(c), fmi2Error) << logger.all();
	EXPECT_TRUE(logger.containsError(path)) << path << "\n" << logger.all();
	lib.freeInstance(c);
	// no half-written file stays behind
	std::error_code ec;
	if (fs::is_directory(resultsDir(root.path), ec)) {
		for (const auto& f : folderContents(resultsDir(root.path)))
			EXPECT_EQ(f.first.find(".tmp"), std::string::npos) << f.first;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultsWriteFailure, ::testing::ValuesIn(WRITE_FAILURES),
	[](const ::testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });
