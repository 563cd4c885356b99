// Co-Simulation stepping and Model Exchange refresh through the C entry points, checked against
// the closed-form solution of the heat chain and against derivatives computed here.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HeatChainFixture.h"

namespace {

void expectNear(const std::vector<double>& y, const std::vector<double>& ref, double tol, double t) {
	ASSERT_EQ(y.size(), ref.size());
	for (std::size_t i = 0; i < y.size(); ++i)
		EXPECT_NEAR(y[i], ref[i], tol) << "t=" << t << " i=" << i;
}

/*! Derivatives of the heat chain, written out independently of the model. */
std::vector<double> heatChainDerivatives(const std::vector<double>& y, double a, double u, double c, double t) {
	const std::size_t n = y.size();
	std::vector<double> d(n);
	for (std::size_t i = 0; i < n; ++i)
		d[i] = a * ((i > 0 ? y[i - 1] : 0) - 2 * y[i] + (i + 1 < n ? y[i + 1] : 0)) + u;
	d[0] += c * t;
	return d;
}

} // namespace


// Outputs on the model's own schedule, independent of the communication grid, each from
// interpolated states, in order; the initial state's outputs once.
TEST_F(HeatChainTest, SteppingFollowsClosedFormSolutionAndOutputSchedule) {
	// binary fractions, so that output times and communication points meet exactly
	writeProject("n=10\na=1\noutputStep=0.0078125\n");
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	const double h = 0.25;
	for (int k = 0; k < 12; ++k)
		ASSERT_EQ(fmi2DoStep(c, k * h, h, fmi2True), fmi2OK) << loggedText();
	EXPECT_DOUBLE_EQ(m.m_integrator.t(), 3.0);
	expectNear(std::vector<double>(m.m_integrator.y_out(3.0), m.m_integrator.y_out(3.0) + m.n()), m.exact(3.0), 1e-6, 3.0);

	ASSERT_EQ(m.m_outputs.size(), 3u * 128 + 1);
	for (std::size_t k = 0; k < m.m_outputs.size(); ++k) {
		EXPECT_EQ(m.m_outputs[k].t, 0.0078125 * k);
		expectNear(m.m_outputs[k].y, m.exact(m.m_outputs[k].t), 1e-6, m.m_outputs[k].t);
	}
	EXPECT_EQ(m.m_outputs[0].y, m.exact(0)); // the initial state itself

	// the decay is slow, so CVODE's steps grow beyond the output step: some step serves several outputs
	std::size_t most = 0;
	double prev = 0;
	for (double t : m.m_completedSteps) {
		std::size_t inStep = 0;
		for (const TestHeatChainAdapter::Output& o : m.m_outputs)
			inStep += (o.t > prev && o.t <= t) ? 1 : 0;
		most = std::max(most, inStep);
		prev = t;
	}
	EXPECT_GE(most, 3u);
	// every interval ends exactly on its communication point
	for (int k = 1; k <= 12; ++k)
		EXPECT_NE(std::find(m.m_completedSteps.begin(), m.m_completedSteps.end(), k * h), m.m_completedSteps.end())
			<< "no step ends at " << k * h;
}


TEST_F(HeatChainTest, EmptyIntervalsOnlyNotify) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	m.m_calls.clear();
	ASSERT_EQ(fmi2DoStep(c, 0, 0, fmi2False), fmi2OK);
	ASSERT_EQ(fmi2DoStep(c, 0, 0, fmi2False), fmi2OK);
	EXPECT_EQ(m.m_integrator.t(), 0);
	EXPECT_TRUE(m.m_completedSteps.empty());
	// setting the results root flagged the inputs as changed
	const std::vector<std::string> calls = {"startCommunicationInterval 0", "applyInputs 0", "endCommunicationInterval",
											"startCommunicationInterval 0", "endCommunicationInterval"};
	EXPECT_EQ(m.m_calls, calls);
	// the initial state's outputs are written once, not with every interval at t0
	ASSERT_EQ(m.m_outputs.size(), 1u);
	EXPECT_EQ(m.m_outputs[0].t, 0);

	// an end equal to the integrator's time does nothing but notify
	ASSERT_EQ(fmi2DoStep(c, 0, 0.5, fmi2False), fmi2OK);
	const std::size_t steps = m.m_completedSteps.size();
	const std::size_t outputs = m.m_outputs.size();
	ASSERT_EQ(fmi2DoStep(c, 0.5, 0, fmi2False), fmi2OK);
	EXPECT_EQ(m.m_completedSteps.size(), steps);
	EXPECT_EQ(m.m_outputs.size(), outputs);
	EXPECT_EQ(m.m_integrator.t(), 0.5);
}


TEST_F(HeatChainTest, EarlierIntervalEndIsRefusedAsRewind) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	ASSERT_EQ(fmi2DoStep(c, 0, 0.5, fmi2False), fmi2OK);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	m_logger.m_messages.clear();
	model(c).m_calls.clear();
	EXPECT_EQ(fmi2DoStep(c, 0, 0.25, fmi2False), fmi2Error);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{
		"fmi2DoStep: Exception while integrating model: Error performing integration step: reset from integrator "
		"time point 0.5 to the new communication interval end 0.25 is not  supported, yet!"});
	EXPECT_TRUE(model(c).m_calls.empty()); // refused before the interval begins
	EXPECT_EQ(model(c).m_integrator.t(), 0.5);
	// after the error, a restored state steps on
	EXPECT_EQ(fmi2DoStep(c, 0.5, 0.5, fmi2False), fmi2Error);
	EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(fmi2DoStep(c, 0.5, 0.5, fmi2False), fmi2OK);
	EXPECT_EQ(model(c).m_integrator.t(), 1.0);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
}


// A failure inside an interval is an error of that fmi2DoStep; after it the instance steps on only
// from a restored state.
TEST_F(HeatChainTest, IntegratorFailureIsReportedAndARestoredStateStepsOn) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	m.m_failAfter = 0.3;
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	ASSERT_EQ(m_logger.shown().size(), 1u);
	EXPECT_TRUE(contains(m_logger.shown()[0], "fmi2DoStep: Exception while integrating model: Integration of the communication "
											  "interval ending at 1 stopped at integrator time ")) << loggedText();
	const double tStopped = m.m_integrator.t();
	EXPECT_GT(tStopped, 0);
	EXPECT_LE(tStopped, 0.3 + 1e-12);
	const std::string log = logFileText();
	EXPECT_TRUE(contains(log, "Integrator step failed!")) << log;
	EXPECT_TRUE(contains(log, "[InstanceData::integrateTo]")) << log;
	EXPECT_TRUE(contains(log, "Error in CVODE Integrator module")) << log; // CVODE's own report
	EXPECT_EQ(std::count(m.m_calls.begin(), m.m_calls.end(), "endCommunicationInterval"), 0);

	m.m_failAfter = std::nan("");
	m_logger.m_messages.clear();
	EXPECT_EQ(fmi2DoStep(c, tStopped, 1 - tStopped, fmi2False), fmi2Error);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2DoStep is not allowed in state 'error' of the instance."});
	ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	ASSERT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2OK) << loggedText();
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
	EXPECT_EQ(m.m_integrator.t(), 1.0);
	const double* y = m.m_integrator.y_out(1.0);
	expectNear(std::vector<double>(y, y + m.n()), m.exact(1.0), 1e-6, 1.0);
	std::size_t initialOutputs = 0;
	for (const TestHeatChainAdapter::Output& o : m.m_outputs)
		initialOutputs += (o.t == 0) ? 1 : 0;
	EXPECT_EQ(initialOutputs, 1u);
}


// Inputs set between intervals reach the model once, at the start of the next interval.
TEST_F(HeatChainTest, ChangedInputsArePassedOnceBeforeStepping) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	const fmi2ValueReference vr = VR_HEAT_SOURCE;
	const fmi2Real u = 2;
	ASSERT_EQ(fmi2SetReal(c, &vr, 1, &u), fmi2OK);
	m.m_calls.clear();
	ASSERT_EQ(fmi2DoStep(c, 0, 0.5, fmi2False), fmi2OK);
	ASSERT_EQ(fmi2DoStep(c, 0.5, 0.5, fmi2False), fmi2OK);
	const std::vector<std::string> calls = {"startCommunicationInterval 0", "applyInputs 2", "endCommunicationInterval",
											"startCommunicationInterval 0.5", "endCommunicationInterval"};
	EXPECT_EQ(m.m_calls, calls);
	// the source heats every node: the state lies above the source-free solution
	const double* y = m.m_integrator.y_out(1.0);
	for (unsigned int i = 0; i < m.n(); ++i)
		EXPECT_GT(y[i], m.exact(1.0)[i] + 0.1);
}


// Model Exchange: derivatives follow the time, states and inputs the master set; nothing is
// recomputed when nothing changed.
TEST_F(HeatChainTest, ModelExchangeRefreshFollowsTimeStatesAndInputs) {
	writeProject("n=6\na=2\nc=0.5\n");
	fmi2Component c = makeInitialized(fmi2ModelExchange);
	TestHeatChainAdapter& m = model(c);
	std::vector<double> y(6), d(6);
	ASSERT_EQ(fmi2GetContinuousStates(c, y.data(), y.size()), fmi2OK);
	EXPECT_EQ(y, m.exact(0));
	ASSERT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2OK);
	expectNear(d, heatChainDerivatives(y, 2, 0, 0.5, 0), 1e-12, 0);

	// unchanged: no recomputation
	const unsigned int loads = m.m_loadUpdates, states = m.m_stateUpdates;
	ASSERT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2OK);
	EXPECT_EQ(m.m_loadUpdates, loads);
	EXPECT_EQ(m.m_stateUpdates, states);

	// a new time: loads and derivatives, not the states
	ASSERT_EQ(fmi2SetTime(c, 3), fmi2OK);
	ASSERT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2OK);
	expectNear(d, heatChainDerivatives(y, 2, 0, 0.5, 3), 1e-12, 3);
	EXPECT_EQ(m.m_stateUpdates, states);
	EXPECT_EQ(m.m_loadUpdates, loads + 1);

	// new states
	for (std::size_t i = 0; i < y.size(); ++i)
		y[i] = 0.1 * static_cast<double>(i * i);
	ASSERT_EQ(fmi2SetContinuousStates(c, y.data(), y.size()), fmi2OK);
	ASSERT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2OK);
	expectNear(d, heatChainDerivatives(y, 2, 0, 0.5, 3), 1e-12, 3);
	EXPECT_EQ(m.m_stateUpdates, states + 1);

	// an input
	const fmi2ValueReference vr = VR_HEAT_SOURCE;
	const fmi2Real u = -1.5;
	ASSERT_EQ(fmi2SetReal(c, &vr, 1, &u), fmi2OK);
	ASSERT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2OK);
	expectNear(d, heatChainDerivatives(y, 2, -1.5, 0.5, 3), 1e-12, 3);
	EXPECT_FALSE(data(c).m_inputsChanged);

	// states that are not numbers are refused, the derivatives stay as they were
	const std::vector<double> before = d;
	y[2] = std::nan("");
	ASSERT_EQ(fmi2SetContinuousStates(c, y.data(), y.size()), fmi2OK);
	m_logger.m_messages.clear();
	EXPECT_EQ(fmi2GetDerivatives(c, d.data(), d.size()), fmi2Error);
	EXPECT_EQ(d, before);
	EXPECT_TRUE(contains(loggedText(), "Invalid value")) << loggedText();
}
