// Initialisation of an instance through the C entry points: resource folder, results root,
// folders and log, the model and the integrator, and every way it can fail.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HeatChainFixture.h"

namespace fs = std::filesystem;

namespace {

/*! The texts that a handler received, one per line. */
std::string handlerText(const CapturingHandler& h) {
	std::string res;
	for (const CapturingHandler::Msg& m : h.m_messages)
		res += m.location + " " + m.text + "\n";
	return res;
}

} // namespace


TEST_F(HeatChainTest, InitializationWithResultsRootCreatesFoldersAndTruncatedLog) {
	fs::create_directories(m_root + "/log");
	std::ofstream(m_root + "/log/screenlog.txt") << "left over from an earlier run\n";
	fmi2Component c = make(fmi2CoSimulation, m_root);
	m_logger.m_messages.clear();
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK) << loggedText();

	const std::vector<std::string> expected = {
		"fmi2EnterInitializationMode: Go into initialization mode.",
		"Starting initialization.",
		"Using results root path '" + m_root + "'",
		"Initialization complete."};
	EXPECT_EQ(m_logger.shown(), expected);
	EXPECT_TRUE(fs::is_directory(m_root + "/results"));
	EXPECT_TRUE(fs::is_empty(m_root + "/results"));
	const std::string log = logFileText();
	EXPECT_FALSE(contains(log, "left over")) << log;
	EXPECT_TRUE(contains(log, "Model initialization finished.")) << log;
	EXPECT_TRUE(contains(log, "[InstanceData::init]")) << log;
	// the integrator's own messages land in the instance's log
	EXPECT_TRUE(contains(log, "Initializing CVODE integrator")) << log;
	EXPECT_EQ(data(c).m_resultsRootPath, m_root);
	EXPECT_EQ(data(c).m_time, 0);
	EXPECT_GT(data(c).m_fmuStateSize, 8u);
	// the model was asked for GMRES and got the resource folder
	EXPECT_EQ(model(c).m_lesSolverName, "GMRES");
	EXPECT_EQ(model(c).m_calls.front(), "init " + m_resources);
}


TEST_F(HeatChainTest, ResourceLocationIsPercentDecoded) {
	const std::string folder = m_tmp.path() + "/res dir%";
	fs::create_directories(folder);
	std::ofstream(folder + "/bramvelde_project.rmxml") << "n=4\n";
	fmi2Component c = make(fmi2CoSimulation, m_root, "heatchain", "file://" + m_tmp.path() + "/res%20dir%25", false);
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK) << loggedText();
	EXPECT_EQ(model(c).m_calls.front(), "init " + folder);
	EXPECT_EQ(model(c).n(), 4u);

	// the scheme in any letter case
	fmi2Component upper = make(fmi2CoSimulation, m_root + "/upper", "heatchain", "FILE://" + m_tmp.path() + "/res%20dir%25", false);
	ASSERT_EQ(fmi2EnterInitializationMode(upper), fmi2OK) << loggedText();
	EXPECT_EQ(model(upper).m_calls.front(), "init " + folder);
}


TEST_F(HeatChainTest, DefaultResultsRootBelowHomeFolder) {
	fmi2Component c = make(fmi2CoSimulation, "", "room 1");
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK) << loggedText();
	const std::string root = m_home + "/AppData/Roaming/room 1";
	EXPECT_TRUE(logged("Using results root path '" + root + "'")) << loggedText();
	EXPECT_EQ(data(c).m_resultsRootPath, root);
	EXPECT_TRUE(fs::is_directory(root + "/results"));
	EXPECT_TRUE(contains(logFileText(root), "Model initialization finished."));
}


// An instance name must not lead the default results root out of the user's folder.
TEST_F(HeatChainTest, InstanceNamesUnfitForTheDefaultRootAreRefused) {
	const std::vector<std::pair<std::string, std::string>> names = {
		{"   ", "it is empty"},
		{"/tmp/elsewhere", "it is an absolute path"},
		{"C:x", "it is an absolute path"},
		{"a/b", "it contains a path separator"},
		{"a\\b", "it contains a path separator"},
		{"..", "it contains '..'"},
		{"x..y", "it contains '..'"},
		{".", "it names no folder of its own"},
		{"tab\there", "it contains control characters"},
		{"line\nbreak", "it contains control characters"}};
	for (const auto& n : names) {
		SCOPED_TRACE(n.first);
		CapturingHandler console;
		OLM::MessageRouter::instance().installHandler(&console);
		fmi2Component c = make(fmi2CoSimulation, "", n.first);
		m_logger.m_messages.clear();
		EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
		OLM::MessageRouter::instance().restoreDefaultHandler();
		EXPECT_TRUE(logged("Model initialization failed.")) << loggedText();
		const std::string text = handlerText(console);
		EXPECT_TRUE(contains(text, "cannot be used as folder name of the default results root (" + n.second + ")")) << text;
		EXPECT_TRUE(contains(text, "[InstanceData::init]")) << text;
		// nothing was created, not even the roaming folder
		EXPECT_FALSE(fs::exists(m_home + "/AppData")) << n.first;
		// a results root of the user's own choice works with the same name
		fmi2Component ok = make(fmi2CoSimulation, m_tmp.path() + "/own root", n.first);
		EXPECT_EQ(fmi2EnterInitializationMode(ok), fmi2OK) << loggedText();
		fmi2FreeInstance(ok);
		fmi2FreeInstance(c);
		m_instances.clear();
	}
}


// Only a file URI names a resource folder; anything else would make the model search elsewhere.
TEST_F(HeatChainTest, ResourceLocationThatIsNoFileUriIsRefused) {
	for (const std::string location : {"", "  ", "http://example.com/resources", "/plain/folder", "resources", "file:relative"}) {
		SCOPED_TRACE(location);
		CapturingHandler console;
		OLM::MessageRouter::instance().installHandler(&console);
		fmi2Component c = make(fmi2CoSimulation, m_root, "heatchain", location, false);
		EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
		OLM::MessageRouter::instance().restoreDefaultHandler();
		const std::string text = handlerText(console);
		EXPECT_TRUE(contains(text, location.find_first_not_of(' ') == std::string::npos
								   ? "The resource location is empty"
								   : "is not a file URI")) << text;
		EXPECT_FALSE(fs::exists(m_root)) << "nothing is created before the resource folder is known";
		EXPECT_TRUE(model(c).m_calls.empty());
	}
}


TEST_F(HeatChainTest, ResultsFolderThatCannotBeCreated) {
	std::ofstream(m_tmp.path() + "/plainfile") << "x";
	const std::string root = m_tmp.path() + "/plainfile";
	CapturingHandler console;
	OLM::MessageRouter::instance().installHandler(&console);
	fmi2Component c = make(fmi2CoSimulation, root);
	m_logger.m_messages.clear();
	EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
	OLM::MessageRouter::instance().restoreDefaultHandler();
	const std::vector<std::string> expected = {
		"fmi2EnterInitializationMode: Go into initialization mode.",
		"Starting initialization.",
		"Using results root path '" + root + "'",
		"Cannot create output directory.",
		"Model initialization failed."};
	EXPECT_EQ(m_logger.shown(), expected);
	EXPECT_TRUE(contains(handlerText(console), "Cannot create output directory '" + root + "/results'.")) << handlerText(console);
	// the instance is not usable
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
}


TEST_F(HeatChainTest, LogFolderThatCannotBeCreated) {
	fs::create_directories(m_root);
	std::ofstream(m_root + "/log") << "a file where the log folder belongs";
	CapturingHandler console;
	OLM::MessageRouter::instance().installHandler(&console);
	fmi2Component c = make(fmi2CoSimulation, m_root);
	EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
	OLM::MessageRouter::instance().restoreDefaultHandler();
	EXPECT_TRUE(logged("Model initialization failed."));
	EXPECT_TRUE(contains(handlerText(console), "Error creating log directory '" + m_root + "/log'.")) << handlerText(console);
}


// Failures behind the log: the host sees the summary, the instance's log the whole chain.
TEST_F(HeatChainTest, ModelAndIntegratorFailuresOfTheTable) {
	struct Case {
		std::string project;		// empty: no project file
		fmi2Type	type;
		std::string hostText;		// extra host logger line before "Model initialization failed."
		bool		initCompletes;		// init() itself succeeds, the FMU-state size fails
		std::vector<std::string> logTexts;
	};
	const std::vector<Case> cases = {
		{"", fmi2CoSimulation, "Model initialization error.", false,
		 {"Cannot open project file", "[TestHeatChainAdapter::init]", "Model initialization error.", "[InstanceData::init]"}},
		{"n=5\nwhat=1\n", fmi2ModelExchange, "Model initialization error.", false, {"Unknown key 'what'", "Model initialization error."}},
		{"n=5\nfailingComponents=1\n", fmi2CoSimulation, "", false, {"Cannot create the solver components."}},
		{"n=5\ninvalidInitialState=1\n", fmi2CoSimulation, "Integrator initialization error.", false,
		 {"Invalid initial state", "Initialization of Integrator failed.", "[InstanceData::init]"}},
		{"n=5\nles=Dense\n", fmi2CoSimulation, "Initialization complete.", true, {"LES solver does not support serialization.", "[InstanceData::computeFMUStateSize]"}}};
	int k = 0;
	for (const Case& cs : cases) {
		SCOPED_TRACE(cs.project);
		if (cs.project.empty())
			fs::remove(m_resources + "/bramvelde_project.rmxml");
		else
			writeProject(cs.project);
		const std::string root = m_tmp.path() + "/case" + std::to_string(++k);
		fmi2Component c = make(cs.type, root);
		m_logger.m_messages.clear();
		EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
		std::vector<std::string> expected = {
			"fmi2EnterInitializationMode: Go into initialization mode.",
			"Starting initialization.",
			"Using results root path '" + root + "'"};
		if (!cs.hostText.empty())
			expected.push_back(cs.hostText);
		expected.push_back("Model initialization failed.");
		EXPECT_EQ(m_logger.shown(), expected);
		const std::string log = logFileText(root);
		for (const std::string& t : cs.logTexts)
			EXPECT_TRUE(contains(log, t)) << t << "\n" << log;
		EXPECT_EQ(contains(log, "Model initialization finished."), cs.initCompletes);
		EXPECT_EQ(data(c).m_fmuStateSize, 0u);
	}
}


// Without serialization FMU states are refused in Co-Simulation only; Model Exchange makes no
// solver component and needs none.
TEST_F(HeatChainTest, ModelExchangeInitializesWithoutSolverComponents) {
	writeProject("n=5\nles=Dense\n");
	fmi2Component c = make(fmi2ModelExchange, m_root);
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK) << loggedText();
	EXPECT_EQ(data(c).m_fmuStateSize, 0u);
	EXPECT_FALSE(model(c).m_les);
	EXPECT_EQ(data(c).m_y.size(), 5u);
	fmi2FMUstate s = nullptr;
	EXPECT_EQ(fmi2GetFMUstate(c, &s), fmi2Error);
}


// A second initialisation is refused by the call order before the model is touched; the instance
// is then in the error state, from which an earlier FMU state brings it back.
TEST_F(HeatChainTest, SecondInitializationIsRefusedByTheCallOrder) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	m_logger.m_messages.clear();
	CapturingHandler console;
	OLM::MessageRouter::instance().installHandler(&console);
	EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
	OLM::MessageRouter::instance().restoreDefaultHandler();
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2EnterInitializationMode is not allowed in state 'step complete' of the instance."});
	EXPECT_TRUE(console.m_messages.empty()) << handlerText(console);
	EXPECT_EQ(std::count(model(c).m_calls.begin(), model(c).m_calls.end(), "init " + m_resources), 1);
	EXPECT_EQ(fmi2DoStep(c, 0, 0.5, fmi2False), fmi2Error);
	EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(fmi2DoStep(c, 0, 0.5, fmi2False), fmi2OK) << loggedText();
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
}
