// Checks of the shipped FMU library and package: the exported names, the GUID of the model
// description, and the clear initialisation failure while the room model is not part of the build.

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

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


namespace {

/*! One element of the model description with its attributes and the names of its child elements. */
struct Element {
	std::string							name;
	std::map<std::string, std::string>	attributes;
	std::vector<std::string>			children;
};

/*! The elements of an XML text in document order (every element, at any depth). */
std::vector<Element> readElements(const std::string& xml, std::string& error) {
	std::vector<Element> all;
	std::vector<std::size_t> open;
	QXmlStreamReader reader(QByteArray::fromStdString(xml));
	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isStartElement()) {
			Element e;
			e.name = reader.name().toString().toStdString();
			for (const QXmlStreamAttribute& a : reader.attributes())
				e.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
			if (!open.empty())
				all[open.back()].children.push_back(e.name);
			open.push_back(all.size());
			all.push_back(e);
		}
		else if (reader.isEndElement())
			open.pop_back();
	}
	if (reader.hasError())
		error = reader.errorString().toStdString();
	return all;
}

/*! True when every name of `names` is in `order` and they follow its order, each at most once. */
bool inSchemaOrder(const std::vector<std::string>& names, const std::vector<std::string>& order) {
	std::size_t pos = 0;
	for (const std::string& n : names) {
		while (pos < order.size() && order[pos] != n)
			++pos;
		if (pos == order.size())
			return false;
		++pos;
	}
	return true;
}

bool allowedAttributes(const Element& e, const std::set<std::string>& allowed) {
	for (const auto& a : e.attributes)
		if (allowed.count(a.first) == 0)
			return false;
	return true;
}

} // namespace


// No schema validator is available here, so the FMI 2.0 rules that the package's model description
// touches are checked directly: element order and attributes, required attributes, and the
// legal combinations of causality, variability and start values.
TEST(ShippedFMU, ModelDescriptionFollowsTheFMI2Rules) {
	std::string error;
	const std::vector<Element> all = readElements(readFile(std::string(BV_SOURCE_DIR) + "/fmu/modelDescription.xml"), error);
	ASSERT_TRUE(error.empty()) << error;
	ASSERT_FALSE(all.empty());
	const Element& root = all.front();
	ASSERT_EQ(root.name, "fmiModelDescription");
	EXPECT_TRUE(allowedAttributes(root, {"fmiVersion", "modelName", "guid", "description", "author", "version", "copyright",
										 "license", "generationTool", "generationDateAndTime", "variableNamingConvention",
										 "numberOfEventIndicators"}));
	EXPECT_EQ(root.attributes.at("fmiVersion"), "2.0");
	EXPECT_FALSE(root.attributes.at("modelName").empty());
	EXPECT_EQ(root.attributes.count("guid"), 1u);
	EXPECT_TRUE(root.attributes.count("numberOfEventIndicators") == 0 || root.attributes.at("numberOfEventIndicators") == "0");
	EXPECT_TRUE(inSchemaOrder(root.children, {"ModelExchange", "CoSimulation", "UnitDefinitions", "TypeDefinitions",
											  "LogCategories", "DefaultExperiment", "VendorAnnotations", "ModelVariables",
											  "ModelStructure"}));
	for (const char* required : {"ModelVariables", "ModelStructure", "CoSimulation"})
		EXPECT_EQ(std::count(root.children.begin(), root.children.end(), required), 1) << required;

	std::set<std::string> names;
	for (const Element& e : all) {
		SCOPED_TRACE(e.name);
		if (e.name == "CoSimulation") {
			EXPECT_TRUE(allowedAttributes(e, {"modelIdentifier", "needsExecutionTool", "canHandleVariableCommunicationStepSize",
											  "canInterpolateInputs", "maxOutputDerivativeOrder", "canRunAsynchronuously",
											  "canBeInstantiatedOnlyOncePerProcess", "canNotUseMemoryManagementFunctions",
											  "canGetAndSetFMUstate", "canSerializeFMUstate", "providesDirectionalDerivative"}));
			EXPECT_EQ(e.attributes.at("modelIdentifier"), "BramveldeFMI2");
			for (const auto& a : e.attributes) {
				if (a.first.compare(0, 3, "can") == 0 || a.first.compare(0, 5, "needs") == 0) {
					EXPECT_TRUE(a.second == "true" || a.second == "false") << a.first;
				}
			}
		}
		else if (e.name == "DefaultExperiment") {
			EXPECT_TRUE(allowedAttributes(e, {"startTime", "stopTime", "tolerance", "stepSize"}));
		}
		else if (e.name == "ModelStructure") {
			EXPECT_TRUE(inSchemaOrder(e.children, {"Outputs", "Derivatives", "InitialUnknowns"}));
		}
		else if (e.name == "ScalarVariable") {
			EXPECT_TRUE(allowedAttributes(e, {"name", "valueReference", "description", "causality", "variability", "initial",
											  "canHandleMultipleSetPerTimeInstant"}));
			ASSERT_EQ(e.attributes.count("name"), 1u);
			ASSERT_EQ(e.attributes.count("valueReference"), 1u);
			EXPECT_TRUE(names.insert(e.attributes.at("name")).second);
			ASSERT_EQ(e.children.size(), 1u);
			const std::string type = e.children.front();
			EXPECT_TRUE(type == "Real" || type == "Integer" || type == "Boolean" || type == "String" || type == "Enumeration");
			const std::string causality = e.attributes.count("causality") ? e.attributes.at("causality") : "local";
			const std::string variability = e.attributes.count("variability") ? e.attributes.at("variability") : "continuous";
			EXPECT_TRUE(std::set<std::string>({"parameter", "calculatedParameter", "input", "output", "local", "independent"}).count(causality));
			EXPECT_TRUE(std::set<std::string>({"constant", "fixed", "tunable", "discrete", "continuous"}).count(variability));
			if (type != "Real") {
				EXPECT_NE(variability, "continuous"); // only Real variables can be continuous
			}
			if (causality == "parameter") {
				EXPECT_TRUE(variability == "fixed" || variability == "tunable");
				EXPECT_TRUE(e.attributes.count("initial") == 0 || e.attributes.at("initial") == "exact");
			}
		}
	}
	// the results root: a String parameter with value reference 42 and its start value
	const auto sv = std::find_if(all.begin(), all.end(), [](const Element& e) {
		return e.name == "ScalarVariable" && e.attributes.at("valueReference") == "42"; });
	ASSERT_NE(sv, all.end());
	EXPECT_EQ(sv->attributes.at("causality"), "parameter");
	EXPECT_EQ(sv->attributes.at("variability"), "fixed");
	EXPECT_EQ(sv->children, std::vector<std::string>{"String"});
	const auto str = std::find_if(sv, all.end(), [](const Element& e) { return e.name == "String"; });
	ASSERT_NE(str, all.end());
	EXPECT_EQ(str->attributes, (std::map<std::string, std::string>{{"start", ""}})); // a parameter needs a start value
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
	EXPECT_EQ(logger.m_messages[0].shown, "fmi2DoStep is not allowed in state 'error' of the instance.");
	freeInstance(c);
	dlclose(lib);
}
