// A rollback inside one instance of the shipped library: the master steps on, sets an earlier FMU
// state of the same instance and steps again. The results files then hold each output time once,
// the rows of the run as it was finally continued, and flux integrals that go on from their value
// at the restored time: the files of the uninterrupted run, byte for byte. The hours after
// midnight are a night with the heating set back and nothing adapting, so the controllers' gains,
// which are no part of a state, play no part here.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_FMULibrary.h"
#include "ShippedFMU.h"

using namespace shipped;

namespace {

const double HOUR = 3600;

struct RollbackCase {
	const char*	label;
	/*! Communication step. */
	double		step;
	/*! Time of the state the run goes back to. */
	double		saved;
	/*! The state goes through its serialized bytes (a new block, deserialized) instead of the block got at that time. */
	bool		fromBytes;
};

/*! Runs 0 to 5 h, goes back to the state of `saved` and continues to 4 h; without a case, the
	uninterrupted run from 0 to 4 h. Returns the results files. */
std::vector<std::pair<std::string, std::string>> run(const std::string& name, double step, const RollbackCase* rollback) {
	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, name, root.path);
	if (c == nullptr)
		return {};
	if (rollback != nullptr) {
		EXPECT_TRUE(stepTo(lib, c, 0, rollback->saved, step)) << logger.all();
		fmi2FMUstate s = nullptr;
		EXPECT_EQ(lib.getFMUstate(c, &s), fmi2OK) << logger.all();
		std::vector<char> bytes;
		if (rollback->fromBytes) {
			bytes = serializedState(lib, c);
			EXPECT_EQ(lib.freeFMUstate(c, &s), fmi2OK);
		}
		EXPECT_TRUE(stepTo(lib, c, rollback->saved, 5 * HOUR, step)) << logger.all();
		if (rollback->fromBytes) {
			EXPECT_EQ(lib.deSerializeFMUstate(c, bytes.data(), bytes.size(), &s), fmi2OK) << logger.all();
		}
		EXPECT_EQ(lib.setFMUstate(c, s), fmi2OK) << logger.all();
		EXPECT_EQ(lib.freeFMUstate(c, &s), fmi2OK);
		EXPECT_TRUE(stepTo(lib, c, rollback->saved, 4 * HOUR, step)) << logger.all();
	}
	else {
		EXPECT_TRUE(stepTo(lib, c, 0, 4 * HOUR, step)) << logger.all();
	}
	EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
	lib.freeInstance(c);
	return folderContents(resultsDir(root.path));
}

class Rollback : public ::testing::TestWithParam<RollbackCase> {};

} // namespace


TEST_P(Rollback, FilesEqualThoseOfTheUninterruptedRun) {
	const RollbackCase tc = GetParam();
	const auto reference = run("straight", tc.step, nullptr);
	const auto rolledBack = run("rollback", tc.step, &tc);
	ASSERT_EQ(reference.size(), 9u);
	ASSERT_EQ(rolledBack.size(), reference.size());
	for (std::size_t i = 0; i < reference.size(); ++i) {
		EXPECT_EQ(rolledBack[i].first, reference[i].first);
		EXPECT_TRUE(rolledBack[i].second == reference[i].second) << rolledBack[i].first << ":\n" << rolledBack[i].second
																 << "\nuninterrupted:\n" << reference[i].second;
	}
}

INSTANTIATE_TEST_SUITE_P(States, Rollback, ::testing::Values(
	RollbackCase{"AtAnOutputTime", HOUR, 2 * HOUR, false},
	RollbackCase{"BetweenOutputTimes", 600, 2 * HOUR + 600, false},
	RollbackCase{"AtAnOutputTimeFromBytes", HOUR, 2 * HOUR, true}),
	[](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.label); });


TEST(RollbackBytes, BetweenOutputTimesRowsAreOnceAndIntegralsGoOnFromTheLastRow) {
	// Bytes carry no flux integrals: restored between two output times, the integrals go on from
	// the last row kept, the first step after the restore covering the time since that row. The
	// rows are those of the uninterrupted run; the constant infiltration's integral is exact.
	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, "bytes", root.path);
	ASSERT_NE(c, nullptr);
	ASSERT_TRUE(stepTo(lib, c, 0, 2 * HOUR + 600, 600)) << logger.all();
	std::vector<char> bytes = serializedState(lib, c);
	ASSERT_FALSE(bytes.empty());
	ASSERT_TRUE(stepTo(lib, c, 2 * HOUR + 600, 5 * HOUR, 600)) << logger.all();
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(lib.deSerializeFMUstate(c, bytes.data(), bytes.size(), &s), fmi2OK) << logger.all();
	ASSERT_EQ(lib.setFMUstate(c, s), fmi2OK) << logger.all();
	ASSERT_TRUE(stepTo(lib, c, 2 * HOUR + 600, 4 * HOUR, 600)) << logger.all();
	EXPECT_EQ(lib.freeFMUstate(c, &s), fmi2OK);
	EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
	lib.freeInstance(c);

	const Table integrals = readTable(resultsDir(root.path) + "/room_flux_integrals.tsv");
	const int k = integrals.column("Integral of Ventilation rate (infiltration) [-]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(integrals.rows.size(), 5u);
	for (std::size_t i = 0; i < integrals.rows.size(); ++i) {
		EXPECT_NEAR(integrals.rows[i][0] * 24, static_cast<double>(i), 1e-9);
		EXPECT_NEAR(integrals.rows[i][k], 0.15 * static_cast<double>(i), 1e-9) << "hour " << i;
	}
}
