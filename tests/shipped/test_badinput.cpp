// Bad input through the real room model: a project file that does not parse, a missing climate
// file, an unknown solver keyword, a corrupt serialized FMU state and a communication step that is
// not a number. Each call fails with fmi2Error, the reason stands in the logger's messages or in
// the instance's log/screenlog.txt, and the instance can still be freed.
//
// This test links the shipped instance code (the FMI functions and InstanceData) instead of
// loading the library, so that it can reach the instance behind an fmi2Component.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InstanceData.h"
#include "ShippedFMU.h"

namespace fs = std::filesystem;
using namespace shipped;

namespace {

const double HOUR = 3600;

/*! A Co-Simulation instance of the linked shipped code, instantiated and set up; initialised by
	the test. */
struct LinkedInstance {
	explicit LinkedInstance(const std::string& resources = std::string()) {
		root = dir.path + "/root";
		const fmi2CallbackFunctions callbacks = logger.callbacks();
		const std::string location = resources.empty() ? resourceLocation() : folderUri(resources);
		c = fmi2Instantiate("bad", fmi2CoSimulation, guid().c_str(), location.c_str(), &callbacks, fmi2False, fmi2True);
		if (c == nullptr)
			return;
		const fmi2String r = root.c_str();
		const fmi2ValueReference vr = 42;
		EXPECT_EQ(fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
		EXPECT_EQ(fmi2SetString(c, &vr, 1, &r), fmi2OK);
	}
	~LinkedInstance() {
		free();
	}
	bool initialize() {
		return fmi2EnterInitializationMode(c) == fmi2OK && fmi2ExitInitializationMode(c) == fmi2OK;
	}
	void free() {
		if (c != nullptr)
			fmi2FreeInstance(c);
		c = nullptr;
	}
	std::string log() const {
		std::error_code ec;
		return fs::exists(screenLog(root), ec) ? readFile(screenLog(root)) : std::string();
	}
	/*! The reason stands in the logger's messages or in the instance's log. */
	bool reports(const std::string& reason) const {
		return logger.contains(reason) || log().find(reason) != std::string::npos;
	}
	std::string everything() const {
		return "logger:\n" + logger.all() + "screenlog.txt:\n" + log();
	}

	TempDir			dir;
	std::string		root;
	Logger			logger;
	fmi2Component	c = nullptr;
};

/*! A project the reader cannot use, written into a copy of the package's resources. */
struct BrokenProject {
	const char*	name;
	std::string	(*edit)(const std::string& project);
	/*! Text of the reason that must be reported. */
	const char*	reason;
};

const BrokenProject BROKEN_PROJECTS[] = {
	{"TruncatedXML", [](const std::string& p) { return p.substr(0, p.size() / 2); }, "Error reading project file: Premature end of document."},
	{"NotXMLAtAll", [](const std::string&) { return std::string("this is no project\n"); }, "Error reading project file: Start tag expected. (line 1, column 1)"},
	{"EmptyFile", [](const std::string&) { return std::string(); }, "Error reading project file: Premature end of document. (line 1"},
	{"MissingClimateFile", [](const std::string& p) {
		return std::regex_replace(p, std::regex("<ClimateLocation>[^<]*</ClimateLocation>"),
								  "<ClimateLocation>climate/Nowhere_TRY.epw</ClimateLocation>");
	}, "Missing climate data for location 'climate/Nowhere_TRY.epw'."},
};

class BadProject : public ::testing::TestWithParam<BrokenProject> {};

} // namespace


TEST_P(BadProject, InitializationFailsWithTheReason) {
	const BrokenProject& tc = GetParam();
	TempDir dir;
	const std::string resources = copyResources(dir.path);
	const std::string projectFile = resources + "/bramvelde_project.rmxml";
	const std::string project = readFile(projectFile);
	const std::string broken = tc.edit(project);
	ASSERT_NE(broken, project);
	writeFile(projectFile, broken);

	LinkedInstance inst(resources);
	ASSERT_NE(inst.c, nullptr) << inst.logger.all();
	EXPECT_EQ(fmi2EnterInitializationMode(inst.c), fmi2Error);
	EXPECT_TRUE(inst.logger.containsError("Model initialization failed.")) << inst.everything();
	EXPECT_TRUE(inst.reports(tc.reason)) << tc.reason << "\n" << inst.everything();
	EXPECT_TRUE(inst.reports("Error during model initialization.")) << inst.everything();
	if (std::string(tc.name) != "MissingClimateFile") { // the reader names the file it could not read
		EXPECT_TRUE(inst.reports("Error reading project file: " + projectFile)) << inst.everything();
	}
	// the instance cannot step, and it can be freed
	EXPECT_EQ(fmi2DoStep(inst.c, 0, HOUR, fmi2True), fmi2Error);
	inst.free();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadProject, ::testing::ValuesIn(BROKEN_PROJECTS),
	[](const ::testing::TestParamInfo<BrokenProject>& info) { return std::string(info.param.name); });


TEST(BadInput, UnknownSolverKeywordFailsTheInitialization) {
	const struct { const char* keyword; const char* reason; } cases[] = {
		{"nonsense", "Unknown or unsupported preconditioner selected."},
		{"band(wide)", "Could not convert 'wide' into value."},
	};
	for (const auto& tc : cases) {
		const char* keyword = tc.keyword;
		SCOPED_TRACE(keyword);
		LinkedInstance inst;
		ASSERT_NE(inst.c, nullptr) << inst.logger.all();
		// the component is the instance createInstanceData made
		static_cast<InstanceData*>(inst.c)->m_model.m_preconditionerName = keyword;
		EXPECT_EQ(fmi2EnterInitializationMode(inst.c), fmi2Error);
		EXPECT_TRUE(inst.logger.containsError("Model initialization failed.")) << inst.everything();
		EXPECT_TRUE(inst.reports(tc.reason)) << inst.everything();
		EXPECT_EQ(fmi2DoStep(inst.c, 0, HOUR, fmi2True), fmi2Error);
		inst.free();
	}
}


namespace {

/*! A damage to a serialized FMU state. */
struct StateDamage {
	const char*	name;
	void		(*damage)(std::vector<char>& bytes);
	/*! fmi2DeSerializeFMUstate already refuses it (else fmi2SetFMUstate does). */
	bool		refusedByDeSerialize;
	const char*	reason;
};

const StateDamage STATE_DAMAGES[] = {
	{"OneByteShort", [](std::vector<char>& b) { b.pop_back(); }, true, "bytes, the FMU state size is"},
	{"WrongSizeHeader", [](std::vector<char>& b) { b[0] = static_cast<char>(b[0] + 1); }, true, "serialized state has an invalid header"},
	{"PayloadOfNaNs", [](std::vector<char>& b) { std::memset(b.data() + 8, 0xff, b.size() - 8); }, false, "not a CVODE integrator record"},
	{"PayloadOfZeros", [](std::vector<char>& b) { std::memset(b.data() + 8, 0, b.size() - 8); }, false, "not a CVODE integrator record"},
	{"NaNsBehindTheRecordHeader", [](std::vector<char>& b) { std::memset(b.data() + 64, 0xff, b.size() - 64); }, false, "Invalid integrator data"},
	{"StatesNotANumber", [](std::vector<char>& b) {
		// the room node's energy and the constructions' energies (above 1e7 J) become NaN in every
		// vector of the record; counts and flags stay as they are
		const double nan = std::numeric_limits<double>::quiet_NaN();
		for (std::size_t i = 8; i + sizeof(double) <= b.size(); ++i) {
			double v = 0;
			std::memcpy(&v, b.data() + i, sizeof(double));
			if (std::isfinite(v) && std::fabs(v) > 1e7 && std::fabs(v) < 1e12) {
				std::memcpy(b.data() + i, &nan, sizeof(double));
				i += sizeof(double) - 1;
			}
		}
	}, false, "solution vector holds invalid numbers"},
	{"TimeFarInThePast", [](std::vector<char>& b) {
		// every double of the payload that holds the integrator's time of one hour moves to -1e12
		const double hour = HOUR, past = -1e12;
		for (std::size_t i = 8; i + sizeof(double) <= b.size(); ++i) {
			if (std::memcmp(b.data() + i, &hour, sizeof(double)) == 0)
				std::memcpy(b.data() + i, &past, sizeof(double));
		}
	}, false, "lies before the model's start time"},
};

class CorruptState : public ::testing::TestWithParam<StateDamage> {};

} // namespace


TEST_P(CorruptState, IsRefusedAndAValidStateRestoresTheInstance) {
	const StateDamage& tc = GetParam();
	LinkedInstance inst;
	ASSERT_NE(inst.c, nullptr);
	ASSERT_TRUE(inst.initialize()) << inst.everything();
	ASSERT_EQ(fmi2DoStep(inst.c, 0, HOUR, fmi2True), fmi2OK) << inst.everything();

	fmi2FMUstate good = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(inst.c, &good), fmi2OK) << inst.everything();
	std::size_t size = 0;
	ASSERT_EQ(fmi2SerializedFMUstateSize(inst.c, good, &size), fmi2OK);
	std::vector<char> bytes(size);
	ASSERT_EQ(fmi2SerializeFMUstate(inst.c, good, bytes.data(), size), fmi2OK);
	std::vector<char> damaged = bytes;
	tc.damage(damaged);
	ASSERT_NE(damaged, bytes);

	fmi2FMUstate restored = nullptr;
	const fmi2Status deserialized = fmi2DeSerializeFMUstate(inst.c, damaged.data(), damaged.size(), &restored);
	if (tc.refusedByDeSerialize) {
		EXPECT_EQ(deserialized, fmi2Error);
		EXPECT_EQ(restored, nullptr);
	}
	else {
		ASSERT_EQ(deserialized, fmi2OK) << inst.everything();
		EXPECT_EQ(fmi2SetFMUstate(inst.c, restored), fmi2Error);
		EXPECT_EQ(fmi2FreeFMUstate(inst.c, &restored), fmi2OK);
	}
	EXPECT_TRUE(inst.reports(tc.reason)) << tc.reason << "\n" << inst.everything();

	// the state taken before is still good and restores the instance
	EXPECT_EQ(fmi2SetFMUstate(inst.c, good), fmi2OK) << inst.everything();
	EXPECT_EQ(fmi2FreeFMUstate(inst.c, &good), fmi2OK);
	inst.free();
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptState, ::testing::ValuesIn(STATE_DAMAGES),
	[](const ::testing::TestParamInfo<StateDamage>& info) { return std::string(info.param.name); });


TEST(BadInput, CommunicationStepThatIsNoNumberIsRefused) {
	const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
	const struct { double point, step; } cases[] = {{0, nan}, {0, inf}, {0, -inf}, {nan, HOUR}, {1e308, 1e308}};
	for (const auto& tc : cases) {
		SCOPED_TRACE(std::to_string(tc.point) + " " + std::to_string(tc.step));
		LinkedInstance inst;
		ASSERT_NE(inst.c, nullptr);
		ASSERT_TRUE(inst.initialize()) << inst.everything();
		EXPECT_EQ(fmi2DoStep(inst.c, tc.point, tc.step, fmi2True), fmi2Error);
		EXPECT_TRUE(inst.logger.containsError("must be finite numbers")) << inst.everything();
		inst.free();
	}
}
