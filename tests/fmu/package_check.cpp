// Checks of the shipped FMU library and package: the exported names, the GUID of the model
// description, and the packaged model description against the FMI 2.0 rules, with its Model
// Exchange states.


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
#include "fmi2Interface.h"

namespace {

// A path that cannot be opened gives an empty string instead of an exception. The callers notice
// it later, as a GUID pattern that does not match or as XML without a root element.
std::string readFile(const std::string& path) {
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Collects what the command writes to standard output. The exit status from pclose is dropped, so
// a command that fails shows up as empty or partial output, and the comparisons in the tests have
// to catch that.
std::string runCommand(const std::string& cmd) {
	std::string out;
	FILE* p = popen(cmd.c_str(), "r");
	if (p == nullptr)
		return out;
	char buf[4096];
	std::size_t n;
	// fread may deliver less than a full buffer and adds no terminating zero, so the append uses
	// the returned length n.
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
	// A name listed twice would collapse in the set without notice. The count catches that, and a
	// forgotten name, before the set serves as the reference below.
	ASSERT_EQ(FMI2_FUNCTIONS.size(), 44u);
	// nm lists the dynamic symbols that the library itself defines, leaving out those it merely
	// imports. The single quotes keep a path with spaces in one argument.
	const std::string out = runCommand(std::string("nm -D --defined-only '") + BV_FMU_LIBRARY + "'");
	std::set<std::string> names;
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		std::istringstream fields(line);
		std::string address, type, name;
		// A usual line such as "0000000000001139 T fmi2DoStep" fills the three fields. With two
		// fields the letter lands in address and the symbol in type, and name stays empty. A blank
		// line leaves them all empty and is skipped.
		fields >> address >> type >> name;
		if (name.empty()) // an absolute symbol without address has only two fields
			name = type;
		if (!name.empty())
			names.insert(name);
	}
	// Equality of the sets works in both directions: a missing FMI function fails, and so does an
	// internal symbol that became visible. The raw nm output is printed to show which one it was.
	EXPECT_EQ(names, FMI2_FUNCTIONS) << out;
	// Compares the part after the last slash. For a path without a slash rfind returns npos, and
	// npos + 1 wraps to 0, so the whole text is compared.
	EXPECT_EQ(std::string(BV_FMU_LIBRARY).substr(std::string(BV_FMU_LIBRARY).rfind('/') + 1), "BramveldeFMI2.so");
}


TEST(ShippedFMU, ModelDescriptionGuidIsTheComponentGuid) {
	// This reads the description in the source tree, whereas the two tests further down read the
	// packaged one.
	const std::string xml = readFile(std::string(BV_SOURCE_DIR) + "/fmu/modelDescription.xml");
	// The match keeps iterators into xml, so xml has to stay alive and unchanged while m is used.
	std::smatch m;
	// The leading whitespace in the pattern keeps it from matching the tail of a longer attribute
	// name, and the capture ends at the next quote.
	ASSERT_TRUE(std::regex_search(xml, m, std::regex("\\sguid=\"([^\"]*)\"")));
	EXPECT_EQ(m[1].str(), FMI_GUID);
	// regex_match has to cover the whole text: braces around hexadecimal groups of 8, 4, 4, 4 and
	// 12 digits, with nothing before or after.
	EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(R"(\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\})")));
}


namespace {

/*! One element of the model description with its attributes and the names of its child elements. */
struct Element {
	std::string							name;
	// Keyed by the local attribute name, without a namespace prefix.
	std::map<std::string, std::string>	attributes;
	// Direct children in document order. Repeated names are kept, so the list can be checked for
	// order as well as for counts.
	std::vector<std::string>			children;
};

/*! The elements of an XML text in document order (every element, at any depth). */
std::vector<Element> readElements(const std::string& xml, std::string& error) {
	std::vector<Element> all;
	// The chain of elements not yet closed, as positions in `all`. Pointers would not do, because
	// push_back may move the elements.
	std::vector<std::size_t> open;
	QXmlStreamReader reader(QByteArray::fromStdString(xml));
	// Malformed XML makes the reader report its end too, so the loop stops there and the elements
	// read so far remain in `all`.
	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isStartElement()) {
			Element e;
			e.name = reader.name().toString().toStdString();
			for (const QXmlStreamAttribute& a : reader.attributes())
				e.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
			// The innermost open element is the parent. For a root at position 0 and its child
			// ModelExchange at 1, the name goes to all[0].children and `open` becomes {0, 1}; the
			// end tag brings it back to {0}.
			if (!open.empty())
				all[open.back()].children.push_back(e.name);
			open.push_back(all.size());
			all.push_back(e);
		}
		else if (reader.isEndElement())
			open.pop_back();
	}
	// The text is written on failure alone, so the caller has to pass an empty string and test it
	// before relying on the returned elements.
	if (reader.hasError())
		error = reader.errorString().toStdString();
	return all;
}

/*! True when every name of `names` is in `order` and they follow its order, each at most once. */
bool inSchemaOrder(const std::vector<std::string>& names, const std::vector<std::string>& order) {
	std::size_t pos = 0;
	for (const std::string& n : names) {
		// Skips the optional names that are absent. With the order Outputs, Derivatives,
		// InitialUnknowns and the names Outputs, InitialUnknowns, pos goes from 0 to 1, skips 1,
		// matches at 2 and ends at 3.
		while (pos < order.size() && order[pos] != n)
			++pos;
		if (pos == order.size())
			return false;
		// Stepping past the match is what refuses repetition: a second Outputs is searched from
		// position 1 onwards, is not found, and the result is false.
		++pos;
	}
	return true;
}

// Refuses unknown attributes but does not ask for any, so an element without attributes passes.
// Required attributes are checked separately by the caller.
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
	const std::vector<Element> all = readElements(readFile(BV_PACKAGED_MODEL_DESCRIPTION), error);
	ASSERT_TRUE(error.empty()) << error;
	// front() below needs at least one element, so an empty list has to end the test here.
	ASSERT_FALSE(all.empty());
	const Element& root = all.front();
	ASSERT_EQ(root.name, "fmiModelDescription");
	EXPECT_TRUE(allowedAttributes(root, {"fmiVersion", "modelName", "guid", "description", "author", "version", "copyright",
										 "license", "generationTool", "generationDateAndTime", "variableNamingConvention",
										 "numberOfEventIndicators"}));
	// at() throws when the attribute is absent, which also ends the test as a failure.
	EXPECT_EQ(root.attributes.at("fmiVersion"), "2.0");
	EXPECT_FALSE(root.attributes.at("modelName").empty());
	EXPECT_EQ(root.attributes.count("guid"), 1u);
	EXPECT_TRUE(root.attributes.count("numberOfEventIndicators") == 0 || root.attributes.at("numberOfEventIndicators") == "0");
	EXPECT_TRUE(inSchemaOrder(root.children, {"ModelExchange", "CoSimulation", "UnitDefinitions", "TypeDefinitions",
											  "LogCategories", "DefaultExperiment", "VendorAnnotations", "ModelVariables",
											  "ModelStructure"}));
	// The order check above accepts absent elements, so presence is asked for here. Both interface
	// elements must be there, since one package serves both kinds of instance.
	for (const char* required : {"ModelVariables", "ModelStructure", "CoSimulation", "ModelExchange"})
		EXPECT_EQ(std::count(root.children.begin(), root.children.end(), required), 1) << required;

	std::set<std::string> names;
	// The list is flat, so nested elements such as ScalarVariable are reached without recursion.
	// Elements without a branch below pass unchecked.
	for (const Element& e : all) {
		SCOPED_TRACE(e.name);
		if (e.name == "ModelExchange") {
			EXPECT_TRUE(allowedAttributes(e, {"modelIdentifier", "needsExecutionTool", "completedIntegratorStepNotNeeded",
											  "canBeInstantiatedOnlyOncePerProcess", "canNotUseMemoryManagementFunctions",
											  "canGetAndSetFMUstate", "canSerializeFMUstate", "providesDirectionalDerivative"}));
			// FMI derives the name of the shared library from this identifier, so it has to agree
			// with the file name checked for the library and inside the package.
			EXPECT_EQ(e.attributes.at("modelIdentifier"), "BramveldeFMI2");
			EXPECT_EQ(e.attributes.at("canGetAndSetFMUstate"), "false"); // FMU states are Co-Simulation only
			for (const auto& a : e.attributes) {
				if (a.first != "modelIdentifier") {
					EXPECT_TRUE(a.second == "true" || a.second == "false") << a.first;
				}
			}
		}
		else if (e.name == "CoSimulation") {
			EXPECT_TRUE(allowedAttributes(e, {"modelIdentifier", "needsExecutionTool", "canHandleVariableCommunicationStepSize",
											  "canInterpolateInputs", "maxOutputDerivativeOrder", "canRunAsynchronuously",
											  "canBeInstantiatedOnlyOncePerProcess", "canNotUseMemoryManagementFunctions",
											  "canGetAndSetFMUstate", "canSerializeFMUstate", "providesDirectionalDerivative"}));
			EXPECT_EQ(e.attributes.at("modelIdentifier"), "BramveldeFMI2");
			for (const auto& a : e.attributes) {
				// Unlike in ModelExchange, not everything besides the identifier is a flag:
				// maxOutputDerivativeOrder is a number. The prefixes pick out the flags, for
				// instance canInterpolateInputs and needsExecutionTool.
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
			// insert reports false for a name that is already in the set, so two variables of the
			// same name fail here.
			EXPECT_TRUE(names.insert(e.attributes.at("name")).second);
			ASSERT_EQ(e.children.size(), 1u);
			const std::string type = e.children.front();
			EXPECT_TRUE(type == "Real" || type == "Integer" || type == "Boolean" || type == "String" || type == "Enumeration");
			// Omitted attributes take the defaults of the FMI standard. An Integer without
			// variability therefore counts as continuous and fails the check for non-Real types
			// below.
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
	// The type element follows its ScalarVariable in document order. As the only child was just
	// compared with String, the first String from sv onwards is expected to be its own.
	const auto str = std::find_if(sv, all.end(), [](const Element& e) { return e.name == "String"; });
	ASSERT_NE(str, all.end());
	EXPECT_EQ(str->attributes, (std::map<std::string, std::string>{{"start", ""}})); // a parameter needs a start value
}


// The Model Exchange part of the packaged description: n continuous states, each with one
// derivative, listed in the model structure as the standard requires.
TEST(ShippedFMU, ModelExchangeStatesAndTheirStructure) {
	std::string error;
	const std::vector<Element> all = readElements(readFile(BV_PACKAGED_MODEL_DESCRIPTION), error);
	ASSERT_TRUE(error.empty()) << error;

	// ScalarVariables in order (index 1 is the first), each with its Real element's attributes
	struct Variable {
		std::map<std::string, std::string> attributes;
		// Stays empty for variables of another type, so the lookups of "derivative" and "start"
		// find nothing there.
		std::map<std::string, std::string> real;
	};
	std::vector<Variable> vars;
	std::vector<unsigned int> derivativeUnknowns, initialUnknowns;
	// Where the next Unknown is recorded. It is null under Outputs, so an Unknown listed there
	// fails the assertion below: the description is expected to declare no outputs.
	std::vector<unsigned int>* list = nullptr;
	for (std::size_t k = 0; k < all.size(); ++k) {
		const Element& e = all[k];
		if (e.name == "ScalarVariable") {
			vars.push_back(Variable{e.attributes, {}});
			// In the flat list the first child comes directly after its parent, so the type
			// element of the variable at k is at k + 1.
			if (k + 1 < all.size() && all[k + 1].name == "Real")
				vars.back().real = all[k + 1].attributes;
		}
		else if (e.name == "Derivatives")
			list = &derivativeUnknowns;
		else if (e.name == "InitialUnknowns")
			list = &initialUnknowns;
		else if (e.name == "Outputs")
			list = nullptr;
		else if (e.name == "Unknown") {
			ASSERT_NE(list, nullptr);
			list->push_back(static_cast<unsigned int>(std::stoul(e.attributes.at("index"))));
		}
	}

	std::set<unsigned int> states;		// indices of the continuous states
	std::vector<unsigned int> derivatives;	// indices of their derivatives, in variable order
	std::set<std::string> references;
	for (std::size_t i = 0; i < vars.size(); ++i) {
		const Variable& v = vars[i];
		EXPECT_TRUE(references.insert(v.attributes.at("valueReference")).second) << "value reference used twice";
		if (v.real.count("derivative")) {
			// The attribute holds the index of the state, counted from 1. The two assertions keep
			// the access to vars[of - 1] within the vector; an index of 0 would wrap around.
			const unsigned int of = static_cast<unsigned int>(std::stoul(v.real.at("derivative")));
			ASSERT_GE(of, 1u);
			ASSERT_LE(of, vars.size());
			const Variable& state = vars[of - 1];
			EXPECT_EQ(state.attributes.at("variability"), "continuous");
			EXPECT_EQ(state.real.count("start"), 0u); // calculated: no start value
			EXPECT_TRUE(states.insert(of).second) << "state with two derivatives";
			derivatives.push_back(static_cast<unsigned int>(i + 1));
		}
	}
	EXPECT_EQ(states.size(), 373u); // the sample project's unknowns
	// value references of states and derivatives, as fmi2GetReal serves them
	for (unsigned int k = 0; k < derivatives.size(); ++k) {
		EXPECT_EQ(vars[derivatives[k] - 1].attributes.at("valueReference"), std::to_string(200000 + k));
		// Each state is expected exactly n positions before its derivative, with n the number of
		// derivatives. With n = 373, the derivative at index 500 is vars[499] and its state
		// vars[126], that is index 127.
		EXPECT_EQ(vars[derivatives[k] - 1 - derivatives.size()].attributes.at("valueReference"), std::to_string(100000 + k));
	}
	// Vectors are compared, so the model structure has to list the derivatives in the order of the
	// variables, not just the same ones.
	EXPECT_EQ(derivativeUnknowns, derivatives);
	// states and derivatives are calculated during initialisation: all of them are initial unknowns
	std::vector<unsigned int> expected(states.begin(), states.end());
	expected.insert(expected.end(), derivatives.begin(), derivatives.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(initialUnknowns, expected);
}


TEST(ShippedFMU, PackageHoldsDescriptionBinaryAndResources) {
	// An FMU is a zip archive, which CMake's tar command can list without unpacking it. If the
	// command fails, the output is empty and the expectations below fail.
	const std::string out = runCommand(std::string("cmake -E tar tf '") + BV_FMU_PACKAGE + "'");
	std::set<std::string> entries;
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);)
		entries.insert(line);
	EXPECT_EQ(entries.count("modelDescription.xml"), 1u) << out;
	EXPECT_EQ(entries.count("binaries/linux64/BramveldeFMI2.so"), 1u) << out;
	// The directory entry may be listed with or without its trailing slash, so both forms count.
	EXPECT_TRUE(entries.count("resources/") == 1 || entries.count("resources") == 1) << out;
}
