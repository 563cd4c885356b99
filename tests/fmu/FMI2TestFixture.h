#ifndef FMI2TestFixtureH
#define FMI2TestFixtureH

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>

#include "InstanceDataCommon.h"
#include "TestInstanceData.h"
#include "TestLogger.h"
#include "fmi2Interface.h"


typedef std::tuple<fmi2Status, std::string, std::string> Expected;

/*! How far an instance is brought before a call: instantiated, in initialisation mode, out of
	it (as makeInitialized), or, for Model Exchange, in event mode. */
enum Stage { Instantiated, InInitializationMode, Initialized, InEventMode };

/*! Instances of the test model made through fmi2Instantiate, freed at the end of each test. */
class FMI2Test : public ::testing::Test {
protected:
	void SetUp() override {
		TestModelConfig::next() = TestModelConfig();
		m_cb = m_logger.callbacks();
	}

	void TearDown() override {
		for (fmi2Component c : m_instances)
			fmi2FreeInstance(c);
		// no test leaves a handler of its own behind
		EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &OLM::MessageRouter::instance().m_defaultHandler);
	}

	fmi2Component make(fmi2Type type, fmi2Boolean loggingOn = fmi2True) {
		fmi2Component c = fmi2Instantiate("inst", type, FMI_GUID, "file:///nowhere/resources", &m_cb, fmi2False, loggingOn);
		EXPECT_NE(c, nullptr);
		if (c != nullptr)
			m_instances.push_back(c);
		return c;
	}

	/*! An instance initialised with a results root in the temporary folder, out of initialisation
		mode (Co-Simulation: step complete; Model Exchange: continuous-time mode); the logger is cleared. */
	fmi2Component makeInitialized(fmi2Type type) {
		fmi2Component c = make(type);
		setResultsRoot(c);
		EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
		EXPECT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
		if (type == fmi2ModelExchange) {
			EXPECT_EQ(fmi2EnterContinuousTimeMode(c), fmi2OK);
		}
		m_logger.m_messages.clear();
		return c;
	}

	fmi2Component makeAt(fmi2Type type, Stage stage) {
		if (stage == Initialized)
			return makeInitialized(type);
		fmi2Component c = make(type);
		if (stage != Instantiated) {
			setResultsRoot(c);
			EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
			if (stage == InEventMode) {
				EXPECT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
			}
		}
		m_logger.m_messages.clear();
		return c;
	}

	void setResultsRoot(fmi2Component c) {
		const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
		const fmi2String root = m_tmp.path().c_str();
		ASSERT_EQ(fmi2SetString(c, &vr, 1, &root), fmi2OK);
	}

	void forget(fmi2Component c) {
		m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), c), m_instances.end());
	}

	static TestInstanceData& data(fmi2Component c) {
		return *static_cast<TestInstanceData*>(static_cast<InstanceDataCommon*>(c));
	}

	std::vector<Expected> logged() const {
		std::vector<Expected> res;
		for (const LoggedMessage& m : m_logger.m_messages)
			res.emplace_back(m.status, m.category, m.shown);
		return res;
	}

	std::string logFileText() const {
		std::ifstream in(m_tmp.path() + "/log/screenlog.txt");
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	TestLogger					m_logger;
	fmi2CallbackFunctions		m_cb;
	TempDir						m_tmp;
	std::vector<fmi2Component>	m_instances;
};

inline const fmi2Status OK = fmi2OK;
inline const std::string P = "progress";
inline const std::string W = "warning";
inline const std::string E = "error";


#endif // FMI2TestFixtureH
