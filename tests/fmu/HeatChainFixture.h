#ifndef HeatChainFixtureH
#define HeatChainFixtureH

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>

#include "InstanceDataCommon.h"
#include "InstanceDataModelT.h"
#include "TestHeatChainAdapter.h"
#include "TestLogger.h"
#include "fmi2Interface.h"

typedef InstanceDataModelT<TestHeatChainAdapter> HeatChainInstance;

/*! True when `part` occurs in `text`. */
inline bool contains(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

/*! Instances of the heat-chain test FMU, made through the C entry points with a resource folder
	(holding the project file) and a results root in a temporary folder. HOME points to a
	temporary folder as well. Instances are freed at the end of each test. */
class HeatChainTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_cb = m_logger.callbacks();
		m_resources = m_tmp.path() + "/resources";
		m_root = m_tmp.path() + "/root";
		m_home = m_tmp.path() + "/home";
		std::filesystem::create_directories(m_resources);
		std::filesystem::create_directories(m_home);
		const char* oldHome = std::getenv("HOME");
		m_oldHome = oldHome != nullptr ? oldHome : "";
		setenv("HOME", m_home.c_str(), 1);
		writeProject("n=10\na=1\n");
	}

	void TearDown() override {
		for (fmi2Component c : m_instances)
			fmi2FreeInstance(c);
		setenv("HOME", m_oldHome.c_str(), 1);
		EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &OLM::MessageRouter::instance().m_defaultHandler);
	}

	void writeProject(const std::string& text) {
		std::ofstream(m_resources + "/bramvelde_project.rmxml") << text;
	}

	std::string resourceUri() const { return "file://" + m_resources; }

	/*! An instance (not initialised); the results root is set through value reference 42 when
		`root` is not empty. */
	fmi2Component make(fmi2Type type, const std::string& root, const std::string& name = "heatchain",
					   const std::string& resourceLocation = std::string(), bool useDefaultLocation = true)
	{
		const std::string location = useDefaultLocation ? resourceUri() : resourceLocation;
		fmi2Component c = fmi2Instantiate(name.c_str(), type, FMI_GUID, location.c_str(), &m_cb, fmi2False, fmi2True);
		EXPECT_NE(c, nullptr);
		if (c == nullptr)
			return nullptr;
		m_instances.push_back(c);
		if (!root.empty()) {
			const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
			const fmi2String text = root.c_str();
			EXPECT_EQ(fmi2SetString(c, &vr, 1, &text), fmi2OK);
		}
		return c;
	}

	/*! A successfully initialised instance with results root `root` (default: m_root), out of
		initialisation mode (Model Exchange: in continuous-time mode). */
	fmi2Component makeInitialized(fmi2Type type, const std::string& root = std::string()) {
		fmi2Component c = make(type, root.empty() ? m_root : root);
		EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2OK) << loggedText();
		EXPECT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
		if (type == fmi2ModelExchange) {
			EXPECT_EQ(fmi2EnterContinuousTimeMode(c), fmi2OK);
		}
		m_logger.m_messages.clear();
		return c;
	}

	static HeatChainInstance& data(fmi2Component c) {
		return *static_cast<HeatChainInstance*>(static_cast<InstanceDataCommon*>(c));
	}
	static TestHeatChainAdapter& model(fmi2Component c) { return data(c).m_model; }

	/*! The logger's displayed texts, one per line. */
	std::string loggedText() const {
		std::string res;
		for (const std::string& s : m_logger.shown())
			res += s + "\n";
		return res;
	}
	bool logged(const std::string& text) const {
		for (const std::string& s : m_logger.shown())
			if (s == text)
				return true;
		return false;
	}

	static std::string fileText(const std::string& path) {
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
	std::string logFileText(const std::string& root = std::string()) const {
		return fileText((root.empty() ? m_root : root) + "/log/screenlog.txt");
	}

	/*! The serialized form of a new FMU state of the instance. */
	static std::vector<char> serializedState(fmi2Component c) {
		fmi2FMUstate s = nullptr;
		EXPECT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
		size_t size = 0;
		EXPECT_EQ(fmi2SerializedFMUstateSize(c, s, &size), fmi2OK);
		std::vector<char> bytes(size);
		EXPECT_EQ(fmi2SerializeFMUstate(c, s, bytes.data(), bytes.size()), fmi2OK);
		EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
		return bytes;
	}

	TestLogger					m_logger;
	fmi2CallbackFunctions		m_cb;
	TempDir						m_tmp;
	std::string					m_resources;
	std::string					m_root;
	std::string					m_home;
	std::string					m_oldHome;
	std::vector<fmi2Component>	m_instances;
};

#endif // HeatChainFixtureH
