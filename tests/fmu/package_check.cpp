// Checks of the shipped FMU library and package: the exported names, the GUID of the model
// description, and the clear initialisation failure while the room model is not part of the build.

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "InstanceDataCommon.h"
#include "TestLogger.h"
#include "fmi2Interface.h"

namespace {

std::string readFile(const std::string& path) {
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::string runCommand(const std::string& cmd) {
	std::string out;
	FILE* p = popen(cmd.c_str(), "r");
	if (p == nullptr)
		return out;
	char buf[4096];
	std::size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		out.append(buf, n);
	pclose(p);
	return out;
}

const std::set<std::string> FMI2_FUNCTIONS = {
	"fmi2GetTypesPlatform", "fmi2GetVersion", "fmi2SetDebugLogging", "fmi2Instantiate", "fmi2FreeInstance",
	"fmi2SetupExperiment", "fmi2EnterInitializationMode", "fmi2ExitInitializationMode", "fmi2Terminate",
	"fmi2Reset", "fmi2GetReal", "fmi2GetInteger", "fmi2GetBoolean", "fmi2GetString", "fmi2SetReal",
	"fmi2SetInteger", "fmi2SetBoolean", "fmi2SetString", "fmi2GetFMUstate", "fmi2SetFMUstate",
	"fmi2FreeFMUstate", "fmi2SerializedFMUstateSize", "fmi2SerializeFMUstate", "fmi2DeSerializeFMUstate",
	"fmi2GetDirectionalDerivative", "fmi2EnterEventMode", "fmi2NewDiscreteStates",
	"fmi2EnterContinuousTimeMode", "fmi2CompletedIntegratorStep", "fmi2SetTime", "fmi2SetContinuousStates",
	"fmi2GetDerivatives", "fmi2GetEventIndicators", "fmi2GetContinuousStates",
	"fmi2GetNominalsOfContinuousStates", "fmi2SetRealInputDerivatives", "fmi2GetRealOutputDerivatives",
	"fmi2DoStep", "fmi2CancelStep", "fmi2GetStatus", "fmi2GetRealStatus", "fmi2GetIntegerStatus",
	"fmi2GetBooleanStatus", "fmi2GetStringStatus"
};

} // namespace


TEST(ShippedFMU, LibraryExportsExactlyTheFMIFunctions) {
	ASSERT_EQ(FMI2_FUNCTIONS.size(), 44u);
	const std::string out = runCommand(std::string("nm -D --defined-only '") + BV_FMU_LIBRARY + "'");
	std::set<std::string> names;
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		std::istringstream fields(line);
		std::string address, type, name;
		fields >> address >> type >> name;
		if (name.empty()) // an absolute symbol without address has only two fields
			name = type;
		if (!name.empty())
			names.insert(name);
	}
	EXPECT_EQ(names, FMI2_FUNCTIONS) << out;
	EXPECT_EQ(std::string(BV_FMU_LIBRARY).substr(std::string(BV_FMU_LIBRARY).rfind('/') + 1), "BramveldeFMI2.so");
}


TEST(ShippedFMU, ModelDescriptionGuidIsTheComponentGuid) {
	const std::string xml = readFile(std::string(BV_SOURCE_DIR) + "/fmu/modelDescription.xml");
	std::smatch m;
	ASSERT_TRUE(std::regex_search(xml, m, std::regex("\\sguid=\"([^\"]*)\"")));
	EXPECT_EQ(m[1].str(), FMI_GUID);
	EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(R"(\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\})")));
}


TEST(ShippedFMU, PackageHoldsDescriptionBinaryAndResources) {
	const std::string out = runCommand(std::string("cmake -E tar tf '") + BV_FMU_PACKAGE + "'");
	std::set<std::string> entries;
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);)
		entries.insert(line);
	EXPECT_EQ(entries.count("modelDescription.xml"), 1u) << out;
	EXPECT_EQ(entries.count("binaries/linux64/BramveldeFMI2.so"), 1u) << out;
	EXPECT_TRUE(entries.count("resources/") == 1 || entries.count("resources") == 1) << out;
}


TEST(ShippedFMU, ShippedLibraryRefusesToInitializeClearly) {
	void* lib = dlopen(BV_FMU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	auto instantiate = reinterpret_cast<decltype(&fmi2Instantiate)>(dlsym(lib, "fmi2Instantiate"));
	auto setString = reinterpret_cast<decltype(&fmi2SetString)>(dlsym(lib, "fmi2SetString"));
	auto enterInit = reinterpret_cast<decltype(&fmi2EnterInitializationMode)>(dlsym(lib, "fmi2EnterInitializationMode"));
	auto doStep = reinterpret_cast<decltype(&fmi2DoStep)>(dlsym(lib, "fmi2DoStep"));
	auto freeInstance = reinterpret_cast<decltype(&fmi2FreeInstance)>(dlsym(lib, "fmi2FreeInstance"));
	ASSERT_TRUE(instantiate && setString && enterInit && doStep && freeInstance);

	TestLogger logger;
	fmi2CallbackFunctions cb = logger.callbacks();
	fmi2Component c = instantiate("room", fmi2CoSimulation, FMI_GUID, "file:///tmp/resources", &cb, fmi2False, fmi2True);
	ASSERT_NE(c, nullptr);
	TempDir root;
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const fmi2String text = root.path().c_str();
	EXPECT_EQ(setString(c, &vr, 1, &text), fmi2OK);
	testing::internal::CaptureStderr();
	EXPECT_EQ(enterInit(c), fmi2Error);
	const std::string console = testing::internal::GetCapturedStderr();
	EXPECT_NE(console.find("not yet available"), std::string::npos) << console;
	EXPECT_EQ(logger.shown(), (std::vector<std::string>{"fmi2EnterInitializationMode: Go into initialization mode.",
														 "Model initialization failed."}));
	logger.m_messages.clear();
	EXPECT_EQ(doStep(c, 0, 10, fmi2False), fmi2Error);
	ASSERT_EQ(logger.m_messages.size(), 1u);
	EXPECT_NE(logger.m_messages[0].shown.find("initialization failed"), std::string::npos);
	freeInstance(c);
	dlclose(lib);
}
