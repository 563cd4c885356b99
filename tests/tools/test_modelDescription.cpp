// Reading the model description: the fields the master uses, and clear refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_ModelDescription.h"

namespace {

// Wraps the given root attributes and child elements in a minimal document. Both strings go in
// unchanged, so a case can break the XML on purpose: an unclosed CoSimulation element makes the
// whole text malformed.
std::string description(const std::string& rootAttributes, const std::string& children) {
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription " + rootAttributes + ">\n"
		+ children + "\n<ModelVariables/><ModelStructure/></fmiModelDescription>\n";
}

const std::string ROOT = "fmiVersion=\"2.0\" modelName=\"M\" guid=\"{g}\"";
const std::string CS = "<CoSimulation modelIdentifier=\"Lib_1\"/>";

} // namespace


// The stop time is padded with blanks and must still read as 31536000. The DefaultExperiment
// nested in the vendor annotation comes later in the text with stopTime 5, so a search by element
// name at any depth would pick up the wrong value.
TEST(ModelDescription, ReadsIdentityInterfacesAndDefaultExperiment) {
	BVM::ModelDescription md;
	md.parse(description(ROOT, "<ModelExchange modelIdentifier=\"MeLib\"><SourceFiles><File name=\"a\"/></SourceFiles></ModelExchange>\n" + CS
		+ "<DefaultExperiment startTime=\"1.5\" stopTime=\" 31536000 \" tolerance=\"1e-4\" stepSize=\"10\"/>"
		+ "<VendorAnnotations><Tool name=\"x\"><DefaultExperiment stopTime=\"5\"/></Tool></VendorAnnotations>"));
	EXPECT_EQ(md.m_fmiVersion, "2.0");
	EXPECT_EQ(md.m_modelName, "M");
	EXPECT_EQ(md.m_guid, "{g}");
	EXPECT_EQ(md.m_coSimulationIdentifier, "Lib_1");
	EXPECT_EQ(md.m_modelExchangeIdentifier, "MeLib");
	EXPECT_TRUE(md.m_hasStartTime && md.m_hasStopTime && md.m_hasTolerance && md.m_hasStepSize);
	EXPECT_EQ(md.m_startTime, 1.5);
	EXPECT_EQ(md.m_stopTime, 31536000); // not the vendor annotation's element of the same name
	EXPECT_EQ(md.m_tolerance, 1e-4);
	EXPECT_EQ(md.m_stepSize, 10);

	// Parses again into the same object: the four flags are true from the first description and
	// must be reset when the second has no DefaultExperiment.
	md.parse(description(ROOT, CS));
	EXPECT_FALSE(md.m_hasStartTime || md.m_hasStopTime || md.m_hasTolerance || md.m_hasStepSize);
}


TEST(ModelDescription, RefusesWhatItCannotRun) {
	// The reason is a part of the expected message, so the rest of the wording may change without
	// breaking the test.
	struct Case { const char* label; std::string xml; std::string reason; };
	// "1,5" must not pass as 1 with a remainder, and "inf" must be refused although common number
	// parsers accept it.
	const std::vector<Case> cases = {
		{"not XML", "no xml at all", "XML error"},
		{"broken XML", description(ROOT, "<CoSimulation modelIdentifier=\"a\">"), "XML error"},
		{"other root", "<model/>", "The root element is 'model'"},
		{"FMI 1.0", description("fmiVersion=\"1.0\" guid=\"{g}\"", CS), "fmiVersion is '1.0'"},
		{"no GUID", description("fmiVersion=\"2.0\"", CS), "no guid"},
		{"Model Exchange only", description(ROOT, "<ModelExchange modelIdentifier=\"a\"/>"), "no Co-Simulation interface"},
		{"identifier with a path", description(ROOT, "<CoSimulation modelIdentifier=\"../../lib/evil\"/>"), "invalid modelIdentifier"},
		{"empty identifier", description(ROOT, "<CoSimulation modelIdentifier=\"\"/>"), "has no modelIdentifier"},
		{"stop time no number", description(ROOT, CS + "<DefaultExperiment stopTime=\"1,5\"/>"), "'stopTime' is not a number"},
		{"step size infinite", description(ROOT, CS + "<DefaultExperiment stepSize=\"inf\"/>"), "'stepSize' is not a number"},
	};
	for (const Case& tc : cases) {
		SCOPED_TRACE(tc.label);
		// A new object for each case, so that no field of an earlier description can influence the
		// result.
		BVM::ModelDescription md;
		try {
			md.parse(tc.xml);
			// Records the failure without leaving the loop, so the remaining cases still run.
			ADD_FAILURE() << "accepted";
		}
		catch (std::runtime_error& ex) {
			EXPECT_NE(std::string(ex.what()).find(tc.reason), std::string::npos) << ex.what();
		}
	}
}


TEST(ModelDescription, PackageDescriptionIsValidForTheMaster) {
	BVM::ModelDescription md;
	// Reads the package's own description from the source tree, so a change of its identifier or
	// default experiment has to be repeated in the values below.
	md.read(std::string(BV_SOURCE_DIR) + "/fmu/modelDescription.xml");
	EXPECT_EQ(md.m_coSimulationIdentifier, "BramveldeFMI2");
	EXPECT_TRUE(md.m_modelExchangeIdentifier.empty());
	EXPECT_EQ(md.m_startTime, 0);
	EXPECT_EQ(md.m_stopTime, 31536000);
	EXPECT_EQ(md.m_tolerance, 0.0001);
	EXPECT_EQ(md.m_stepSize, 10);
}
