// FMU states of the shipped package across processes, through the project's master on the zipped
// package: a state saved at mid-period in one process and restored in a second continues to the
// end of the period as the uninterrupted run does.
//
// An FMU state holds the integrator and its solver components, not the room model's adaptive
// quantities (the controllers' adapted gains, the hourly buffers behind gliding averages), which
// the restoring process starts again from their initial values. The continued run is therefore
// bit for bit the uninterrupted one only while those quantities play no part; once the heating
// acts, the two runs part by a few hundredths of a kelvin.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ShippedFMU.h"

using namespace shipped;

namespace {

const int DAY = 86400;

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

} // namespace


TEST(FMUStateAcrossProcesses, SavedAtMidPeriodAndRestoredInASecondProcessContinuesToTheEnd) {
	TempDir dir;
	const std::string fmu = quoted(BV_FMU_PACKAGE);
	const std::string common = "--logging off --step 3600 ";
	const int mid = 7 * DAY, end = 14 * DAY;
	auto root = [&](const char* name) { return dir.path + "/" + name; };
	auto file = [&](const char* name) { return dir.path + "/" + name; };

	// the uninterrupted run, twice: equal runs write equal state bytes
	for (const char* name : {"whole", "whole2"}) {
		const MasterResult r = runMaster(common + "--stop " + std::to_string(end) + " --save-state " + quoted(file(name)) + ".bin"
										 + " --results-root " + quoted(root(name)) + " " + fmu);
		EXPECT_EQ(r.exitCode, 0) << r.output;
	}
	const std::string whole = readFile(file("whole") + ".bin");
	ASSERT_GT(whole.size(), 8u);
	EXPECT_TRUE(whole == readFile(file("whole2") + ".bin")) << "two equal runs wrote different FMU states";

	// first process: to the middle, saving the state there
	MasterResult r = runMaster(common + "--stop " + std::to_string(mid) + " --save-state " + quoted(file("mid.bin"))
							   + " --results-root " + quoted(root("first")) + " " + fmu);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	const std::string midState = readFile(file("mid.bin"));
	ASSERT_EQ(midState.size(), whole.size());

	// a second process that restores the state and saves it again at once gives it back byte for byte
	r = runMaster(common + "--start " + std::to_string(mid) + " --stop " + std::to_string(mid) + " --restore-state " + quoted(file("mid.bin"))
				  + " --save-state " + quoted(file("again.bin")) + " --results-root " + quoted(root("again")) + " " + fmu);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_TRUE(readFile(file("again.bin")) == midState) << "restoring and saving changed the FMU state";

	// a second process that restores the state and continues to the end
	r = runMaster(common + "--start " + std::to_string(mid) + " --stop " + std::to_string(end) + " --restore-state " + quoted(file("mid.bin"))
				  + " --save-state " + quoted(file("continued.bin")) + " --results-root " + quoted(root("continued")) + " " + fmu);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	const std::string continued = readFile(file("continued.bin"));
	ASSERT_EQ(continued.size(), whole.size());
	EXPECT_EQ(continued.compare(0, 8, whole, 0, 8), 0); // the size header
	std::size_t differing = 0;
	for (std::size_t i = 0; i < whole.size(); ++i)
		differing += (whole[i] != continued[i]) ? 1 : 0;
	std::printf("final FMU state (%zu bytes): %zu bytes differ between the continued and the uninterrupted run\n",
				whole.size(), differing);

	// a third process that restores the same state right after instantiation, without the
	// initialisation calls, continues exactly as the second: both start the model afresh
	r = runMaster(common + "--start " + std::to_string(mid) + " --stop " + std::to_string(end) + " --restore-state " + quoted(file("mid.bin"))
				  + " --restore-at-instantiation --save-state " + quoted(file("instantiated.bin")) + " --results-root "
				  + quoted(root("instantiated")) + " " + fmu);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_TRUE(readFile(file("instantiated.bin")) == continued) << "restoring right after instantiation continued differently";
	EXPECT_TRUE(folderContents(resultsDir(root("instantiated"))) == folderContents(resultsDir(root("continued"))));

	// the continued run's results: every hour after the restore, against the uninterrupted run
	const std::map<long, double> reference = roomAirTemperatureByHour(root("whole"));
	const std::map<long, double> restored = roomAirTemperatureByHour(root("continued"));
	ASSERT_EQ(reference.size(), static_cast<std::size_t>(end / 3600) + 1);
	const long firstHour = mid / 3600 + 1, lastHour = end / 3600;
	ASSERT_FALSE(restored.empty());
	EXPECT_EQ(restored.begin()->first, firstHour);
	EXPECT_EQ(restored.rbegin()->first, lastHour);
	EXPECT_EQ(restored.size(), static_cast<std::size_t>(lastHour - firstHour + 1));
	// The first six hours after midnight are a night with the heating set back and nothing
	// adapting: the continued run is the uninterrupted one bit for bit. From the morning on the
	// heating controller works with its gains adapted afresh; the room then differs by up to
	// 0.03 K (0.028 K over this week). 0.1 K bounds that; a state restored wrongly would show
	// kelvins at once.
	double maxDiff = 0;
	for (const auto& h : restored) {
		const auto ref = reference.find(h.first);
		ASSERT_NE(ref, reference.end()) << "hour " << h.first;
		if (h.first < firstHour + 6) {
			EXPECT_EQ(h.second, ref->second) << "hour " << h.first;
		}
		EXPECT_NEAR(h.second, ref->second, 0.1) << "hour " << h.first;
		maxDiff = std::max(maxDiff, std::fabs(h.second - ref->second));
	}
	std::printf("room air temperature after the restore: largest difference to the uninterrupted run %.4f K\n", maxDiff);

	// The flux integrals of the continued run: the constant infiltration of 0.15 1/h adds 0.15 air
	// changes per hour, from the first hour after the restore on. The integrals before the restore
	// are no part of the FMU state, so the first line holds either the hour since the restore or
	// the whole time since the start; every later line adds one hour.
	const Table integrals = readTable(resultsDir(root("continued")) + "/room_flux_integrals.tsv");
	const int k = integrals.column("Ventilation rate (infiltration) [1/h]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(integrals.rows.size(), static_cast<std::size_t>(lastHour - firstHour + 1));
	EXPECT_NEAR(integrals.rows[0][0] * 24, static_cast<double>(firstHour), 1e-9);
	const double first = integrals.rows[0][k];
	EXPECT_TRUE(std::fabs(first - 0.15) < 1e-9 || std::fabs(first - 0.15 * firstHour) < 1e-9)
		<< "first line after the restore: " << first << ", expected 0.15 (since the restore) or " << 0.15 * firstHour << " (since the start)";
	for (std::size_t i = 1; i < integrals.rows.size(); ++i)
		EXPECT_NEAR(integrals.rows[i][k] - integrals.rows[i - 1][k], 0.15, 1e-9) << "hour " << firstHour + static_cast<long>(i);

	// The same for the heat flow of the infiltration, which follows the outdoor temperature: its
	// integral over each hour is the uninterrupted run's within 2 % (the rooms differ by hundredths
	// of a kelvin, the flow is driven by some ten kelvins), and a first line since the start is the
	// uninterrupted run's integral up to that hour.
	const Table wholeIntegrals = readTable(resultsDir(root("whole")) + "/room_flux_integrals.tsv");
	const int q = integrals.column("Natural ventilation heat loss/gain [W]");
	ASSERT_GT(q, 0);
	ASSERT_EQ(wholeIntegrals.rows.size(), static_cast<std::size_t>(lastHour) + 1);
	auto wholeAt = [&](long hour) { return wholeIntegrals.rows[static_cast<std::size_t>(hour)][q]; };
	const double firstHourOnly = wholeAt(firstHour) - wholeAt(firstHour - 1);
	const double sinceStart = wholeAt(firstHour);
	const double got = integrals.rows[0][q];
	EXPECT_TRUE(std::fabs(got - firstHourOnly) <= 0.02 * std::fabs(firstHourOnly) || std::fabs(got - sinceStart) <= 0.02 * std::fabs(sinceStart))
		<< "first line after the restore: " << got << " J, expected " << firstHourOnly << " J (since the restore) or " << sinceStart
		<< " J (since the start)";
	for (std::size_t i = 1; i < integrals.rows.size(); ++i) {
		const long hour = firstHour + static_cast<long>(i);
		const double expected = wholeAt(hour) - wholeAt(hour - 1);
		EXPECT_NEAR(integrals.rows[i][q] - integrals.rows[i - 1][q], expected, 0.02 * std::fabs(expected)) << "hour " << hour;
	}
}
