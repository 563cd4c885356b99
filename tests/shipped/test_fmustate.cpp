// FMU states of the shipped package across processes, through the project's master on the zipped
// package: a state saved at mid-period in one process and restored in a second continues to the
// end of the period as the uninterrupted run does.
//
// An FMU state holds the integrator and its solver components, not the room model's adaptive
// quantities (the controllers' adapted gains, the hourly buffers behind gliding averages, the flux
// integrals), which the restoring process starts again from their initial values. The continued
// run is therefore bit for bit the uninterrupted one only while those quantities play no part;
// once the heating acts, the two runs part by a few hundredths of a kelvin.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ShippedFMU.h"

using namespace shipped;

namespace {

const int DAY = 86400;
const int MID = 7 * DAY, END = 14 * DAY;
const long FIRST_HOUR = MID / 3600 + 1, LAST_HOUR = END / 3600;

std::string quoted(const std::string& s) {
	return "'" + s + "'";
}

/*! The room air temperature of a results root's room_states.tsv by hour of the run. */
std::map<long, double> roomAirTemperatureByHour(const std::string& root) {
	const Table t = readTable(resultsDir(root) + "/room_states.tsv");
	const int k = t.column("Room air temperature [C]");
	std::map<long, double> byHour;
	if (k < 0)
		return byHour;
	for (const std::vector<double>& r : t.rows)
		byHour[std::lround(r[0] * 24)] = r[k];
	return byHour;
}

/*! The master runs of the tests, made once per test process:
	- "whole", "whole2": the uninterrupted run from 0 to END, twice, each saving its final state;
	- "first": 0 to MID, saving the state mid.bin;
	- "again": restores mid.bin after the initialisation and saves it again at once;
	- "continued": restores mid.bin after the initialisation and continues to END;
	- "instantiated": restores mid.bin right after instantiation and continues to END. */
class FMUStateAcrossProcesses : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		s_dir.reset(new TempDir);
		const std::string fmu = quoted(BV_FMU_PACKAGE);
		const std::string common = "--logging off --step 3600 ";
		const std::string mid = quoted(file("mid"));
		const std::string runs[][2] = {
			{"whole", "--stop " + std::to_string(END)},
			{"whole2", "--stop " + std::to_string(END)},
			{"mid", "--stop " + std::to_string(MID)},
			{"again", "--start " + std::to_string(MID) + " --stop " + std::to_string(MID) + " --restore-state " + mid},
			{"continued", "--start " + std::to_string(MID) + " --stop " + std::to_string(END) + " --restore-state " + mid},
			{"instantiated", "--start " + std::to_string(MID) + " --stop " + std::to_string(END) + " --restore-state " + mid
							 + " --restore-at-instantiation"},
		};
		for (const auto& run : runs) {
			const MasterResult r = runMaster(common + run[1] + " --save-state " + quoted(file(run[0])) + " --results-root "
											 + quoted(root(run[0])) + " " + fmu);
			s_outputs[run[0]] = r;
		}
	}
	static void TearDownTestSuite() {
		s_dir.reset();
	}

	/*! The state file and the results root of a run. */
	static std::string file(const std::string& run) { return s_dir->path + "/" + run + ".bin"; }
	static std::string root(const std::string& run) { return s_dir->path + "/" + run; }
	static std::string state(const std::string& run) { return readFile(file(run)); }
	static void expectSuccess(const std::string& run) {
		EXPECT_EQ(s_outputs[run].exitCode, 0) << run << ":\n" << s_outputs[run].output;
	}

	static std::unique_ptr<TempDir>				s_dir;
	static std::map<std::string, MasterResult>	s_outputs;
};

std::unique_ptr<TempDir> FMUStateAcrossProcesses::s_dir;
std::map<std::string, MasterResult> FMUStateAcrossProcesses::s_outputs;

} // namespace


TEST_F(FMUStateAcrossProcesses, EqualRunsWriteEqualStates) {
	expectSuccess("whole");
	expectSuccess("whole2");
	const std::string whole = state("whole");
	ASSERT_GT(whole.size(), 8u);
	EXPECT_TRUE(whole == state("whole2")) << "two equal runs wrote different FMU states";
	EXPECT_TRUE(folderContents(resultsDir(root("whole"))) == folderContents(resultsDir(root("whole2"))));
}


TEST_F(FMUStateAcrossProcesses, RestoringAndSavingAtOnceGivesTheStateBackByteForByte) {
	expectSuccess("mid");
	expectSuccess("again");
	const std::string midState = state("mid");
	ASSERT_EQ(midState.size(), state("whole").size());
	EXPECT_TRUE(state("again") == midState) << "restoring and saving changed the FMU state";
}


TEST_F(FMUStateAcrossProcesses, ContinuedRunFollowsTheUninterruptedOne) {
	expectSuccess("continued");
	const std::string whole = state("whole"), continued = state("continued");
	ASSERT_EQ(continued.size(), whole.size());
	EXPECT_EQ(continued.compare(0, 8, whole, 0, 8), 0); // the size header
	std::size_t differing = 0;
	for (std::size_t i = 0; i < whole.size(); ++i)
		differing += (whole[i] != continued[i]) ? 1 : 0;
	std::printf("final FMU state (%zu bytes): %zu bytes differ between the continued and the uninterrupted run\n",
				whole.size(), differing);

	// the continued run's results: every hour after the restore, against the uninterrupted run
	const std::map<long, double> reference = roomAirTemperatureByHour(root("whole"));
	const std::map<long, double> restored = roomAirTemperatureByHour(root("continued"));
	ASSERT_EQ(reference.size(), static_cast<std::size_t>(LAST_HOUR) + 1);
	ASSERT_FALSE(restored.empty());
	EXPECT_EQ(restored.begin()->first, FIRST_HOUR);
	EXPECT_EQ(restored.rbegin()->first, LAST_HOUR);
	EXPECT_EQ(restored.size(), static_cast<std::size_t>(LAST_HOUR - FIRST_HOUR + 1));
	// The first six hours after midnight are a night with the heating set back and nothing
	// adapting: the continued run is the uninterrupted one bit for bit. From the morning on the
	// heating controller works with its gains adapted afresh; the room then differs by up to
	// 0.03 K (0.028 K over this week). 0.1 K bounds that; a state restored wrongly would show
	// kelvins at once.
	double maxDiff = 0;
	for (const auto& h : restored) {
		const auto ref = reference.find(h.first);
		ASSERT_NE(ref, reference.end()) << "hour " << h.first;
		if (h.first < FIRST_HOUR + 6) {
			EXPECT_EQ(h.second, ref->second) << "hour " << h.first;
		}
		EXPECT_NEAR(h.second, ref->second, 0.1) << "hour " << h.first;
		maxDiff = std::max(maxDiff, std::fabs(h.second - ref->second));
	}
	std::printf("room air temperature after the restore: largest difference to the uninterrupted run %.4f K\n", maxDiff);
}


TEST_F(FMUStateAcrossProcesses, RestoredRightAfterInstantiationContinuesAsAfterInitialisation) {
	// The master sets the state right after instantiation and the results root after it, as a
	// standard master does: the results and the log stand in that root, the rows from the hour
	// after the restored time on. Both runs start the model afresh and restore the same state:
	// the same bytes and results.
	expectSuccess("instantiated");
	EXPECT_TRUE(state("instantiated") == state("continued")) << "restoring right after instantiation continued differently";
	EXPECT_TRUE(folderContents(resultsDir(root("instantiated"))) == folderContents(resultsDir(root("continued"))));
	const std::map<long, double> restored = roomAirTemperatureByHour(root("instantiated"));
	ASSERT_FALSE(restored.empty());
	EXPECT_EQ(restored.begin()->first, FIRST_HOUR);
	EXPECT_EQ(restored.rbegin()->first, LAST_HOUR);
	EXPECT_NE(readFile(screenLog(root("instantiated"))).find("Model initialization finished."), std::string::npos);
	// the last room air temperature, against the uninterrupted run (the controllers' adapted
	// gains are no part of the state)
	const std::map<long, double> reference = roomAirTemperatureByHour(root("whole"));
	ASSERT_EQ(reference.count(LAST_HOUR), 1u);
	std::printf("last room air temperature: restored at instantiation %.4f C, uninterrupted %.4f C\n",
				restored.rbegin()->second, reference.at(LAST_HOUR));
	EXPECT_NEAR(restored.rbegin()->second, reference.at(LAST_HOUR), 0.05);
}


TEST_F(FMUStateAcrossProcesses, FluxIntegralsOfTheContinuedRunAddUpHourByHour) {
	// The constant infiltration of 0.15 1/h adds 0.15 air changes per hour, from the first hour
	// after the restore on. The integrals before the restore are no part of the FMU state, so the
	// first line holds either the hour since the restore or the whole time since the start; every
	// later line adds one hour.
	const Table integrals = readTable(resultsDir(root("continued")) + "/room_flux_integrals.tsv");
	const int k = integrals.column("Integral of Ventilation rate (infiltration) [-]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(integrals.rows.size(), static_cast<std::size_t>(LAST_HOUR - FIRST_HOUR + 1));
	EXPECT_NEAR(integrals.rows[0][0] * 24, static_cast<double>(FIRST_HOUR), 1e-9);
	const double first = integrals.rows[0][k];
	EXPECT_TRUE(std::fabs(first - 0.15) < 1e-9 || std::fabs(first - 0.15 * FIRST_HOUR) < 1e-9)
		<< "first line after the restore: " << first << ", expected 0.15 (since the restore) or " << 0.15 * FIRST_HOUR << " (since the start)";
	for (std::size_t i = 1; i < integrals.rows.size(); ++i)
		EXPECT_NEAR(integrals.rows[i][k] - integrals.rows[i - 1][k], 0.15, 1e-9) << "hour " << FIRST_HOUR + static_cast<long>(i);

	// The same for the heat flow of the infiltration, which follows the outdoor temperature: its
	// integral over each hour is the uninterrupted run's within 2 % (the rooms differ by hundredths
	// of a kelvin, the flow is driven by some ten kelvins), and a first line since the start is the
	// uninterrupted run's integral up to that hour.
	const Table wholeIntegrals = readTable(resultsDir(root("whole")) + "/room_flux_integrals.tsv");
	const int q = integrals.column("Integral of Natural ventilation heat loss/gain [J]");
	ASSERT_GT(q, 0);
	ASSERT_EQ(wholeIntegrals.rows.size(), static_cast<std::size_t>(LAST_HOUR) + 1);
	auto wholeAt = [&](long hour) { return wholeIntegrals.rows[static_cast<std::size_t>(hour)][q]; };
	const double firstHourOnly = wholeAt(FIRST_HOUR) - wholeAt(FIRST_HOUR - 1);
	const double sinceStart = wholeAt(FIRST_HOUR);
	const double got = integrals.rows[0][q];
	EXPECT_TRUE(std::fabs(got - firstHourOnly) <= 0.02 * std::fabs(firstHourOnly) || std::fabs(got - sinceStart) <= 0.02 * std::fabs(sinceStart))
		<< "first line after the restore: " << got << " J, expected " << firstHourOnly << " J (since the restore) or " << sinceStart
		<< " J (since the start)";
	for (std::size_t i = 1; i < integrals.rows.size(); ++i) {
		const long hour = FIRST_HOUR + static_cast<long>(i);
		const double expected = wholeAt(hour) - wholeAt(hour - 1);
		EXPECT_NEAR(integrals.rows[i][q] - integrals.rows[i - 1][q], expected, 0.02 * std::fabs(expected)) << "hour " << hour;
	}
}
