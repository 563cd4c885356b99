#ifndef TestInstanceDataH
#define TestInstanceDataH

#include <string>
#include <vector>

#include <TRELVO_FMUModelInterface.h>

#include "InstanceDataCommon.h"

namespace OLM {
	class MessageHandler;
}

/*! How a test-model operation fails on request. */
enum class TestFailure {
	None,
	OLMException,
	StdException,
	OtherException
};

/*! Throws the requested kind of exception (nothing for None); `what` is the message. */
void throwTestFailure(TestFailure kind, const std::string& what, const char* location);

/*! Value references the test adapter gives a meaning to. */
enum TestValueReference : fmi2ValueReference {
	/*! Supplies 2.5, 7, true and "hello" to the getters. */
	VR_TEST_VALUE		= 100,
	/*! Posts a warning through the current message handler, then behaves like an unknown reference. */
	VR_TEST_MESSAGE		= 200,
	/*! Posts an indented progress line and a warning of two lines. */
	VR_TEST_INDENTED	= 201,
	/*! Raises TestModelConfig::valueFailure. */
	VR_TEST_FAIL		= 7
};

/*! What a newly created test instance does; tests set it before fmi2Instantiate. */
struct TestModelConfig {
	TestFailure		valueFailure = TestFailure::OLMException;
	std::string		valueFailureText = "value access failed";
	TestFailure		initFailure = TestFailure::None;
	TestFailure		stateSizeFailure = TestFailure::None;
	TestFailure		refreshFailure = TestFailure::None;
	TestFailure		integrateFailure = TestFailure::None;
	TestFailure		storeFailure = TestFailure::None;
	TestFailure		resultsFailure = TestFailure::None;
	std::string		failureText = "test failure";
	/*! Size of the Model Exchange state vector. */
	unsigned int	n = 3;

	/*! The configuration used by the next created instance (reset by tests in their set-up). */
	static TestModelConfig& next();
};

/*! FMI-facing test adapter: records the calls it gets and answers the test value references. */
class TestModelAdapter : public TRELVO::FMUModelInterface {
public:
	void setReal(ValueReference vr, double value) override;
	void setInteger(ValueReference vr, int value) override;
	void setString(ValueReference vr, const char* value) override;
	void setBoolean(ValueReference vr, bool value) override;
	void getReal(ValueReference vr, double& value) override;
	void getInteger(ValueReference vr, int& value) override;
	void getString(ValueReference vr, const char*& value) override;
	void getBoolean(ValueReference vr, bool& value) override;
	void completedIntegratorStep(double t, const double* y) override;

	/*! "getReal 100", "setString 7 text", "completedIntegratorStep 1.5 y0=..." in call order. */
	std::vector<std::string>	m_calls;
	TestModelConfig				m_config;

private:
	void handle(const std::string& call, ValueReference vr);
};

/*! Instance class of the test FMU: a Model Exchange model y' = -y of size n and a Co-Simulation
	"integrator" whose time jumps to each interval end; its FMU state holds that time.
	init() needs a results root; it sets up the instance's message handler below it. */
class TestInstanceData : public InstanceDataCommon {
public:
	explicit TestInstanceData(const TestModelConfig& config);
	~TestInstanceData() override;

	void init() override;
	void refreshModel() override;
	void integrateTo(double tEnd) override;
	void computeFMUStateSize() override;
	void storeFMUState(void* block) override;
	void restoreFMUState(void* block) override;
	void discardHistory() override;
	double coSimulationTime() const override { return m_t; }
	/*! Counts the calls and posts "writing results" to the current handler. */
	void writeResults() override;

	TestModelAdapter	m_model;
	/*! Co-Simulation time of the test integrator. */
	double				m_t = 0;
	unsigned int		m_initCalls = 0;
	unsigned int		m_refreshCalls = 0;
	unsigned int		m_discardHistoryCalls = 0;
	unsigned int		m_writeResultsCalls = 0;
	/*! The current message handler seen by the last writeResults(). */
	OLM::MessageHandler*	m_resultsHandler = nullptr;
	std::vector<double>	m_integrateToCalls;
};

#endif // TestInstanceDataH
