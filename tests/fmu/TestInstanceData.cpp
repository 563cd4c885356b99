/*
 * Implements a model whose results and failures are dictated by a TestModelConfig, so the FMI
 * layer can be taken through success and error paths without a real solver. The factory at the end
 * hands the shared configuration to the new instance, which keeps its own copy and reads only
 * that. Value accesses become call strings and pass through one handler that records them and
 * reacts to the special references. Instance operations raise their configured failure through one
 * common function.
 */
#include "TestInstanceData.h"

#include <cstring>
#include <stdexcept>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>

// Returns normally for None, so callers invoke it unconditionally. Only the OLMException case uses
// location.
void throwTestFailure(TestFailure kind, const std::string& what, const char* location) {
	switch (kind) {
		case TestFailure::None: return;
		case TestFailure::OLMException: {
			// The inner exception gives the thrown one a cause, so handlers meet a chain of two
			// messages.
			OLM::Exception inner("inner cause of " + what, "[TestModel::inner]");
			throw OLM::Exception(inner, what, location);
		}
		case TestFailure::StdException: throw std::runtime_error(what);
		// An int does not derive from std::exception, so only catch (...) or a handler for int
		// gets it.
		case TestFailure::OtherException: throw 42;
	}
}


// The function-local static is one object for the whole process, so a change persists for later
// instances until it is overwritten.
TestModelConfig& TestModelConfig::next() {
	static TestModelConfig config;
	return config;
}


// *** TestModelAdapter ***

void TestModelAdapter::handle(const std::string& call, ValueReference vr) {
	// Recorded before any reaction, so a failing access also shows up in the list.
	m_calls.push_back(call);
	if (vr == VR_TEST_MESSAGE)
		OLM::postMessage(std::string("message from the model"), OLM::MT_Warning, "[TestModelAdapter::handle]", 1);
	if (vr == VR_TEST_INDENTED) {
		// The indentation lasts until the end of this block and so covers both messages.
		OLM::MessageIndentGuard indent;
		OLM::postMessage(std::string("indented progress\n"), OLM::MT_Progress, "[TestModelAdapter::handle]", 1);
		OLM::postMessage(std::string("first line\nsecond line"), OLM::MT_Warning, "[TestModelAdapter::handle]", 1);
	}
	if (vr == VR_TEST_FAIL) {
		// Posted before the throw, so the warning goes out even though the access fails. With
		// valueFailure None the access then completes normally.
		OLM::postMessage(std::string("model is about to fail"), OLM::MT_Warning, "[TestModelAdapter::handle]", 1);
		throwTestFailure(m_config.valueFailure, m_config.valueFailureText, "[TestModelAdapter::handle]");
	}
}


void TestModelAdapter::setReal(ValueReference vr, double value) {
	handle("setReal " + OLM::val2string(vr) + " " + OLM::val2string(value), vr);
}


void TestModelAdapter::setInteger(ValueReference vr, int value) {
	handle("setInteger " + OLM::val2string(vr) + " " + OLM::val2string(value), vr);
}


void TestModelAdapter::setString(ValueReference vr, const char* value) {
	handle("setString " + OLM::val2string(vr) + " " + value, vr);
}


void TestModelAdapter::setBoolean(ValueReference vr, bool value) {
	handle("setBoolean " + OLM::val2string(vr) + (value ? " true" : " false"), vr);
}


void TestModelAdapter::getReal(ValueReference vr, double& value) {
	handle("getReal " + OLM::val2string(vr), vr);
	// Any other reference leaves the caller's variable as it was.
	if (vr == VR_TEST_VALUE)
		value = 2.5;
}


void TestModelAdapter::getInteger(ValueReference vr, int& value) {
	handle("getInteger " + OLM::val2string(vr), vr);
	if (vr == VR_TEST_VALUE)
		value = 7;
}


void TestModelAdapter::getString(ValueReference vr, const char*& value) {
	handle("getString " + OLM::val2string(vr), vr);
	// Unlike the other getters this one also writes for unknown references. String literals have
	// static storage, so the pointer stays valid after the return.
	value = (vr == VR_TEST_VALUE) ? "hello" : "";
}


void TestModelAdapter::getBoolean(ValueReference vr, bool& value) {
	handle("getBoolean " + OLM::val2string(vr), vr);
	if (vr == VR_TEST_VALUE)
		value = true;
}


void TestModelAdapter::completedIntegratorStep(double t, const double* y) {
	// Reads y[0], so the state vector must hold at least one element.
	m_calls.push_back("completedIntegratorStep " + OLM::val2string(t) + " y0=" + OLM::val2string(y[0]));
}


// *** TestInstanceData ***

TestInstanceData::TestInstanceData(const TestModelConfig& config) {
	m_model.m_config = config;
	m_modelAdapter = &m_model;
}


TestInstanceData::~TestInstanceData() {
	// Runs before m_model and the base class are destroyed, so the base destructor never sees a
	// pointer to a dead member.
	m_modelAdapter = nullptr;
}


void TestInstanceData::init() {
	const char* const FUNC_ID = "[TestInstanceData::init]";
	++m_initCalls;
	if (m_resultsRootPath.empty())
		throw OLM::Exception("The test model needs a results root.", FUNC_ID);
	setupMessageHandler(OLM::Path(m_resultsRootPath) / "log" / "screenlog.txt");
	OLM::postMessage(std::string("Model initialization finished.\n"), OLM::MT_Progress, FUNC_ID, 1);
	// Thrown only after the message handler is set up and the progress message is posted, but
	// before times and states are assigned.
	throwTestFailure(m_model.m_config.initFailure, m_model.m_config.failureText, FUNC_ID);
	m_time = 0;
	m_t = 0;
	// For n = 3 this gives y = 1, 2, 3 and derivatives -1, -2, -3.
	if (m_modelExchange) {
		m_y.assign(m_model.m_config.n, 0);
		for (unsigned int i = 0; i < m_model.m_config.n; ++i)
			m_y[i] = i + 1;
		m_ydot.assign(m_model.m_config.n, 0);
		for (unsigned int i = 0; i < m_model.m_config.n; ++i)
			m_ydot[i] = -m_y[i];
	}
}


void TestInstanceData::refreshModel() {
	++m_refreshCalls;
	throwTestFailure(m_model.m_config.refreshFailure, m_model.m_config.failureText, "[TestInstanceData::refreshModel]");
	for (std::size_t i = 0; i < m_y.size() && i < m_ydot.size(); ++i)
		m_ydot[i] = -m_y[i];
}


void TestInstanceData::integrateTo(double tEnd) {
	m_integrateToCalls.push_back(tEnd);
	OLM::postMessage(OLM::FormatText("integrating to %1\n").addArg(tEnd), OLM::MT_Progress, "[TestInstanceData::integrateTo]", 1);
	throwTestFailure(m_model.m_config.integrateFailure, m_model.m_config.failureText, "[TestInstanceData::integrateTo]");
	// Reached only without a failure, so a failed step leaves the time at its old value.
	m_t = tEnd;
}


void TestInstanceData::computeFMUStateSize() {
	// Cleared first, so a failure leaves the size at 0.
	m_fmuStateSize = 0;
	throwTestFailure(m_model.m_config.stateSizeFailure, "LES solver does not support serialization.",
					 "[TestInstanceData::computeFMUStateSize]");
	// 8 leading bytes plus the time, 16 bytes with an 8-byte double.
	m_fmuStateSize = 8 + sizeof(double);
}


void TestInstanceData::storeFMUState(void* block) {
	throwTestFailure(m_model.m_config.storeFailure, m_model.m_config.failureText, "[TestInstanceData::storeFMUState]");
	// Skips the 8 leading bytes, which are not written here; restoreFMUState() reads from the same
	// offset.
	std::memcpy(static_cast<char*>(block) + 8, &m_t, sizeof(double));
}


void TestInstanceData::restoreFMUState(void* block) {
	std::memcpy(&m_t, static_cast<const char*>(block) + 8, sizeof(double));
}


void TestInstanceData::discardHistory() {
	++m_discardHistoryCalls;
}


void TestInstanceData::writeResults() {
	++m_writeResultsCalls;
	// Captured before the throw, so tests can check the handler even when writing fails.
	m_resultsHandler = OLM::MessageRouter::instance().m_currentHandler;
	OLM::postMessage(std::string("writing results\n"), OLM::MT_Progress, "[TestInstanceData::writeResults]", 1);
	throwTestFailure(m_model.m_config.resultsFailure, "Cannot write '/nowhere/results/room_states.tsv'.",
					 "[TestInstanceData::writeResults]");
}


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	return new TestInstanceData(TestModelConfig::next());
}
