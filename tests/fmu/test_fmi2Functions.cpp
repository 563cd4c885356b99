// The FMI functions driven through their C entry points, with the test model behind them.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

#include "InstanceDataCommon.h"
#include "TestInstanceData.h"
#include "FMI2TestFixture.h"
#include "TestLogger.h"
#include "fmi2Interface.h"



// Both texts are fixed by the FMI 2.0 standard. The GUID is pinned by its shape alone, a brace at
// index 0 and one at index 37 with 36 characters between, so a model may get a new GUID without a
// change here.
TEST(FMI2Identity, PlatformAndVersion) {
	EXPECT_STREQ(fmi2GetTypesPlatform(), "default");
	EXPECT_STREQ(fmi2GetVersion(), "2.0");
	EXPECT_EQ(std::strlen(FMI_GUID), 38u);
	EXPECT_EQ(FMI_GUID[0], '{');
	EXPECT_EQ(FMI_GUID[37], '}');
}


// *** Instantiation ***

struct InstantiateCase {
	const char*		label;
	// The two flags differ: this one passes a null pointer in place of the structure, while
	// noLogger passes a structure whose logger member is null. Neither case can report anything.
	bool			noCallbacks;
	bool			noLogger;
	// May be null, which is a case of its own beside the empty name.
	const char*		name;
	const char*		guid;		// "GUID" stands for FMI_GUID
	const char*		resources;
	// An integer type in FMI, so a row can also pass 2, which is neither fmi2False nor fmi2True.
	fmi2Boolean		loggingOn;
	bool			created;
	// The complete list of texts in order. An empty list demands silence, not just a missing
	// expectation.
	std::vector<std::string> messages;
};

// Each row breaks one rule of fmi2Instantiate or none. Missing names and resource locations are
// reported only if logging is on, where any non-zero value counts, while a wrong GUID is reported
// even with logging off. The rows come in such pairs to hold that difference.
TEST_F(FMI2Test, InstantiationRules) {
	const std::string lowerGuid = [] { std::string g = FMI_GUID; for (char& ch : g) ch = (char)std::tolower(ch); return g; }();
	const std::string upperGuid = [] { std::string g = FMI_GUID; for (char& ch : g) ch = (char)std::toupper(ch); return g; }();
	// Takes whichever spelling differs from FMI_GUID, so the row shows that the comparison is
	// case-sensitive. This needs at least one letter in the GUID.
	const std::string otherGuid = lowerGuid == FMI_GUID ? upperGuid : lowerGuid;
	// The valid GUID is a prefix of this text, so a comparison that stops at the end of FMI_GUID
	// would accept it.
	const std::string longGuid = std::string(FMI_GUID) + " ";
	// Some rows keep pointers into otherGuid and longGuid, so both strings must stay alive and
	// unchanged until the loop is through.
	const std::vector<InstantiateCase> cases = {
		{"no callback structure", true, false, "a", "GUID", "", 1, false, {}},
		{"no logger", false, true, "a", "GUID", "", 1, false, {}},
		{"empty name, logging off", false, false, "", "GUID", "", 0, false, {}},
		{"empty name, logging 2", false, false, "", "GUID", "", 2, false, {"fmi2Instantiate: Missing instance name."}},
		{"null name", false, false, nullptr, "GUID", "", 1, false, {"fmi2Instantiate: Missing instance name."}},
		{"GUID in other case, logging off", false, false, "a", otherGuid.c_str(), "", 0, false, {"fmi2Instantiate: Invalid/mismatching guid."}},
		{"GUID with a trailing blank", false, false, "a", longGuid.c_str(), "", 0, false, {"fmi2Instantiate: Invalid/mismatching guid."}},
		{"null GUID", false, false, "a", nullptr, "", 0, false, {"fmi2Instantiate: Invalid/mismatching guid."}},
		{"null resource location", false, false, "a", "GUID", nullptr, 1, false, {"fmi2Instantiate: Missing resource location."}},
		{"null resource location, logging off", false, false, "a", "GUID", nullptr, 0, false, {}},
		{"valid, logging on", false, false, "a", "GUID", "", 1, true, {}},
		{"valid, logging 2", false, false, "a", "GUID", "file:///x", 2, true, {}},
	};
	for (const InstantiateCase& tc : cases) {
		SCOPED_TRACE(tc.label);
		m_logger.m_messages.clear();
		fmi2CallbackFunctions cb = m_logger.callbacks();
		if (tc.noLogger)
			cb.logger = nullptr;
		// The null test has to come first, because a std::string must not be built from a null
		// pointer. The marker is replaced by the real GUID, and a null or deviating text goes
		// through as it is.
		const char* guid = (tc.guid != nullptr && std::string(tc.guid) == "GUID") ? FMI_GUID : tc.guid;
		fmi2Component c = fmi2Instantiate(tc.name, fmi2CoSimulation, guid, tc.resources,
										  tc.noCallbacks ? nullptr : &cb, fmi2False, tc.loggingOn);
		EXPECT_EQ(c != nullptr, tc.created);
		EXPECT_EQ(m_logger.shown(), tc.messages);
		// These messages are sent although no instance results, so status, category and name have
		// to be right without one.
		for (const LoggedMessage& m : m_logger.m_messages) {
			EXPECT_EQ(m.status, fmi2Error);
			EXPECT_EQ(m.category, E);
			EXPECT_EQ(m.instanceName, tc.name != nullptr ? tc.name : ""); // never a null name to the host
		}
		// A created instance is released here because it was not entered in m_instances. The
		// switch is stricter than the check during instantiation: 1 gives true, but 2 gives false,
		// although 2 was enough to have a missing name reported.
		if (c != nullptr) {
			EXPECT_EQ(data(c).m_loggingOn, tc.loggingOn == fmi2True);
			EXPECT_EQ(data(c).m_resourceLocation, tc.resources);
			fmi2FreeInstance(c);
		}
	}
}


// The expected name and location are those that the fixture's make() passes on, so a change there
// has to be repeated here. The handler and the model come later: right after instantiation the
// state is NotInitialized for both types.
TEST_F(FMI2Test, InstanceTypeAndStoredArguments) {
	fmi2Component me = make(fmi2ModelExchange);
	fmi2Component cs = make(fmi2CoSimulation);
	EXPECT_TRUE(data(me).m_modelExchange);
	EXPECT_FALSE(data(cs).m_modelExchange);
	EXPECT_EQ(data(cs).m_instanceName, "inst");
	EXPECT_EQ(data(cs).m_resourceLocation, "file:///nowhere/resources");
	EXPECT_EQ(data(cs).m_initState, InstanceDataCommon::NotInitialized);
	EXPECT_TRUE(m_logger.m_messages.empty()); // instantiation logs nothing
}


// C code may pass any integer as the interface type: 0 is Model Exchange, everything else
// Co-Simulation, read without loading an enum of no valid value (the sanitizer build checks that).
TEST_F(FMI2Test, InterfaceTypeIsReadAsAnInteger) {
	// Same signature as fmi2Instantiate except for int in place of the enum, so the test can pass
	// 5 or -1 without forming an fmi2Type of no valid value itself.
	typedef fmi2Component (*InstantiateFromC)(fmi2String, int, fmi2String, fmi2String, const fmi2CallbackFunctions*,
											  fmi2Boolean, fmi2Boolean);
	const InstantiateFromC instantiate = reinterpret_cast<InstantiateFromC>(&fmi2Instantiate);
	// 0 and 1 are the two values of the enum. The others lie above it, below zero and far outside,
	// and have to end up as Co-Simulation like 1 does.
	for (int type : {0, 1, 2, 5, -1, 1 << 30}) {
		SCOPED_TRACE(type);
		fmi2Component c = instantiate("inst", type, FMI_GUID, "", &m_cb, fmi2False, fmi2True);
		ASSERT_NE(c, nullptr);
		// Entered right after the null check, so that the fixture knows the instance even if a
		// later check fails.
		m_instances.push_back(c);
		EXPECT_EQ(data(c).m_modelExchange, type == 0);
	}
}


TEST_F(FMI2Test, CallbackStructureIsCopied) {
	// the host may reuse or drop its structure after fmi2Instantiate
	fmi2Component c = nullptr;
	{
		fmi2CallbackFunctions cb = m_logger.callbacks();
		c = fmi2Instantiate("inst", fmi2CoSimulation, FMI_GUID, "", &cb, fmi2False, fmi2True);
		ASSERT_NE(c, nullptr);
		m_instances.push_back(c);
		// Both members are overwritten before the structure goes out of scope. An instance that
		// had kept only the pointer would then find a null logger, instead of perhaps still
		// reading the old values from the stack.
		cb.logger = nullptr;
		cb.componentEnvironment = nullptr;
	}
	EXPECT_EQ(fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
	// The text arrives only if the instance uses its own copy of the logger and of the
	// environment.
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2SetupExperiment: Call of setup experiment."});
}


TEST(FMI2InstanceData, LoggingStartsOff) {
	// The braces matter: with parentheses the line would declare a function that returns a
	// TestInstanceData. No FMI call is involved, so the values below are those of the constructor
	// alone.
	TestInstanceData d{TestModelConfig()};
	EXPECT_FALSE(d.m_loggingOn);
	EXPECT_TRUE(d.m_modelExchange);
	EXPECT_EQ(d.m_fmuStateSize, 0u);
	EXPECT_EQ(d.m_callbacks.logger, nullptr);
	d.logMessage(fmi2OK, "progress", "nothing to call"); // no logger, logging off: no call
}


// *** Logger texts ***

struct LogCase {
	const char*	label;
	// Type and stage tell makeAt() which instance to build and how far to take it through the call
	// order before the call under test.
	fmi2Type	type;
	Stage		stage;
	// Changes the settings of the test model. It runs before the instance is made, since instances
	// take up the settings of TestModelConfig::next() when they are created.
	std::function<void(TestModelConfig&)> configure;
	// The call under test. It returns the status, which is compared apart from the status inside
	// the messages, because the two can differ.
	std::function<fmi2Status(fmi2Component)> call;
	fmi2Status	status;
	std::vector<Expected> messages;
};

// Every row makes an instance of its own, so an error in one row cannot block the calls of the
// next. Only the messages of the call itself are compared, in full and in order.
TEST_F(FMI2Test, LoggerTexts) {
	// These arrays are static so that the lambdas below can use them without a capture. Some calls
	// write into real2 and x3, which is harmless because the rows check statuses and texts but no
	// values. The address of x3 also serves as a state block the instance has never handed out.
	static const fmi2ValueReference vr2[] = {1, 2};
	static const fmi2Integer order2[] = {1, 1};
	static fmi2Real real2[] = {0, 0};
	static fmi2Real x3[] = {1, 2, 3};
	static const fmi2ValueReference vrFail = VR_TEST_FAIL;
	auto none = [](TestModelConfig&) {};
	// Takes a pointer to one of the failure members and returns a configure function that sets
	// just that member, so one helper serves integrateFailure as well as refreshFailure.
	auto failWith = [](TestFailure TestModelConfig::* which) {
		return [which](TestModelConfig& cfg) { cfg.*which = TestFailure::OLMException; };
	};
	// Returned and logged status differ in some rows: fmi2Reset logs a warning but returns an
	// error, and the status queries log OK but return fmi2Discard. A failing fmi2GetReal reports
	// the caller's 0.5, while a failing fmi2GetString reports an empty value, not "CALLER". The
	// two rows for fmi2EnterInitializationMode differ only in the results root, and without it the
	// call fails.
	const std::vector<LogCase> cases = {
		{"SetDebugLogging", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { return fmi2SetDebugLogging(c, fmi2False, 0, nullptr); },
			OK, {{OK, P, "fmi2SetDebugLogging: logging switched false."}}},
		{"SetupExperiment", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { return fmi2SetupExperiment(c, fmi2True, 1e-4, 0, fmi2True, 10); },
			OK, {{OK, P, "fmi2SetupExperiment: Call of setup experiment."}}},
		{"ExitInitializationMode", fmi2CoSimulation, InInitializationMode, none, [](fmi2Component c) { return fmi2ExitInitializationMode(c); },
			OK, {{OK, P, "fmi2ExitInitializationMode: Go out from initialization mode."}}},
		{"Terminate", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { return fmi2Terminate(c); },
			OK, {{OK, P, "fmi2Terminate: Terminate model."}}},
		{"Reset resets nothing", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { return fmi2Reset(c); },
			fmi2Error, {{fmi2Warning, W, "fmi2Reset: Reset the whole model to default. Not implemented yet."}}},
		// no step is ever in progress, so there is nothing to cancel
		{"CancelStep", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { return fmi2CancelStep(c); },
			fmi2Error, {{fmi2Error, E, "fmi2CancelStep is not allowed in state 'step complete' of the instance."}}},
		{"GetStatus", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Status s = fmi2Pending; return fmi2GetStatus(c, fmi2DoStepStatus, &s); },
			fmi2Discard, {{OK, P, "fmi2GetStatus: get current status."}}},
		{"GetRealStatus", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Real v = 0; return fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &v); },
			fmi2Discard, {{OK, P, "fmi2GetRealStatus: get real status."}}},
		{"GetIntegerStatus", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Integer v = 0; return fmi2GetIntegerStatus(c, fmi2DoStepStatus, &v); },
			fmi2Discard, {{OK, P, "fmi2GetIntegerStatus: get integer status."}}},
		{"GetBooleanStatus", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Boolean v = 0; return fmi2GetBooleanStatus(c, fmi2Terminated, &v); },
			fmi2Discard, {{OK, P, "fmi2GetBooleanStatus: get boolean status."}}},
		{"GetStringStatus", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2String v = nullptr; return fmi2GetStringStatus(c, fmi2PendingStatus, &v); },
			fmi2Discard, {{OK, P, "fmi2GetStringStatus: get string status."}}},
		{"SetRealInputDerivatives", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { return fmi2SetRealInputDerivatives(c, vr2, 2, order2, real2); },
			OK, {{OK, P, "fmi2SetRealInputDerivatives: size: 2"}}},
		{"GetRealOutputDerivatives", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { return fmi2GetRealOutputDerivatives(c, vr2, 2, order2, real2); },
			OK, {{OK, P, "fmi2GetRealOutputDerivatives: size: 2"}}},
		{"GetDirectionalDerivative", fmi2CoSimulation, Initialized, none,
			[](fmi2Component c) { return fmi2GetDirectionalDerivative(c, vr2, 2, vr2, 2, real2, real2); },
			fmi2Warning, {{fmi2Warning, W, "fmi2GetDirectionalDerivative is called but not implemented"}}},
		{"EnterEventMode", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2EnterEventMode(c); },
			OK, {{OK, P, "fmi2EnterEventMode: Enter into event mode."}}},
		{"NewDiscreteStates", fmi2ModelExchange, InEventMode, none,
			[](fmi2Component c) { fmi2SetTime(c, 1800); fmi2EventInfo e; return fmi2NewDiscreteStates(c, &e); },
			OK, {{OK, P, "fmi2SetTime: Set time point: 1800"}, {OK, P, "fmi2NewDiscreteStates: at current time: 1800"}}},
		{"EnterContinuousTimeMode", fmi2ModelExchange, InEventMode, none, [](fmi2Component c) { return fmi2EnterContinuousTimeMode(c); },
			OK, {{OK, P, "fmi2EnterContinuousTimeMode: Enter into continuous mode."}}},
		{"SetTime in format g", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2SetTime(c, 1.5e-7); },
			OK, {{OK, P, "fmi2SetTime: Set time point: 1.5e-07"}}},
		{"SetContinuousStates", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2SetContinuousStates(c, x3, 3); },
			OK, {{OK, P, "fmi2SetContinuousStates: Set continuous states with size 3 with model size 3"}}},
		{"GetContinuousStates", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2GetContinuousStates(c, x3, 3); },
			OK, {{OK, P, "fmi2GetContinuousStates: Getting continuous states with size 3 with model size 3"}}},
		{"GetDerivatives", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2GetDerivatives(c, x3, 3); },
			OK, {{OK, P, "fmi2GetDerivatives: Getting derivatives with size 3 with model size 3"}}},
		{"GetEventIndicators", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2GetEventIndicators(c, nullptr, 0); },
			OK, {{OK, P, "fmi2GetEventIndicators: size 0"}}},
		{"GetNominalsOfContinuousStates", fmi2ModelExchange, Initialized, none, [](fmi2Component c) { return fmi2GetNominalsOfContinuousStates(c, x3, 3); },
			OK, {{OK, P, "fmi2GetNominalsOfContinuousStates: size: 3"}}},
		{"CompletedIntegratorStep", fmi2ModelExchange, Initialized, none,
			[](fmi2Component c) { fmi2Boolean a, b; return fmi2CompletedIntegratorStep(c, fmi2True, &a, &b); },
			OK, {{OK, P, "Integrator step completed."}}},
		{"EnterInitializationMode", fmi2CoSimulation, Instantiated, none,
			[this](fmi2Component c) { setResultsRoot(c); return fmi2EnterInitializationMode(c); },
			OK, {{OK, P, "fmi2EnterInitializationMode: Go into initialization mode."}}},
		{"EnterInitializationMode fails", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { return fmi2EnterInitializationMode(c); },
			fmi2Error, {{OK, P, "fmi2EnterInitializationMode: Go into initialization mode."}, {fmi2Error, E, "Model initialization failed."}}},
		{"DoStep fails", fmi2CoSimulation, Initialized, failWith(&TestModelConfig::integrateFailure),
			[](fmi2Component c) { return fmi2DoStep(c, 0, 10, fmi2False); },
			fmi2Error, {{fmi2Error, E, "fmi2DoStep: Exception while integrating model: test failure"}}},
		{"GetDerivatives fails", fmi2ModelExchange, Initialized, failWith(&TestModelConfig::refreshFailure),
			[](fmi2Component c) { return fmi2GetDerivatives(c, x3, 3); },
			fmi2Error, {{OK, P, "fmi2GetDerivatives: Getting derivatives with size 3 with model size 3"},
						{fmi2Error, E, "fmi2GetDerivatives: Exception while updating model: test failure"}}},
		{"CompletedIntegratorStep fails", fmi2ModelExchange, Initialized, failWith(&TestModelConfig::refreshFailure),
			[](fmi2Component c) { fmi2Boolean a, b; return fmi2CompletedIntegratorStep(c, fmi2True, &a, &b); },
			fmi2Error, {{OK, P, "Integrator step completed."}, {fmi2Error, E, "Error in fmi2CompletedIntegratorStep()."}}},
		{"GetReal fails", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Real v = 0.5; return fmi2GetReal(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2GetReal() for vr=7 and value=0.5."}}},
		{"GetInteger fails", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Integer v = -4; return fmi2GetInteger(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2GetInteger() for vr=7 and value=-4."}}},
		{"GetBoolean fails", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2Boolean v = 1; return fmi2GetBoolean(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2GetBoolean() for vr=7 and value=1."}}},
		{"GetString fails", fmi2CoSimulation, Initialized, none, [](fmi2Component c) { fmi2String v = "CALLER"; return fmi2GetString(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2GetString() for vr=7 and value=."}}},
		{"SetReal fails", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { fmi2Real v = 1.25; return fmi2SetReal(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2SetReal() for vr=7 and value=1.25."}}},
		{"SetInteger fails", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { fmi2Integer v = -3; return fmi2SetInteger(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2SetInteger() for vr=7 and value=-3."}}},
		{"SetBoolean fails", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { fmi2Boolean v = 1; return fmi2SetBoolean(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2SetBoolean() for vr=7 and value=1."}}},
		{"SetString fails", fmi2CoSimulation, Instantiated, none, [](fmi2Component c) { fmi2String v = "abc"; return fmi2SetString(c, &vrFail, 1, &v); },
			fmi2Error, {{fmi2Error, E, "Error in fmi2SetString() for vr=7 and value=abc."}}},
		{"GetFMUstate before initialization", fmi2CoSimulation, Instantiated, none,
			[](fmi2Component c) { fmi2FMUstate s = nullptr; return fmi2GetFMUstate(c, &s); },
			fmi2Error, {{fmi2Error, E, "fmi2GetFMUstate is called though FMU was not yet completely set up or serialization is not supported by this FMU."}}},
		{"GetFMUstate in Model Exchange", fmi2ModelExchange, Initialized, none,
			[](fmi2Component c) { fmi2FMUstate s = nullptr; return fmi2GetFMUstate(c, &s); },
			fmi2Error, {{fmi2Error, E, "fmi2GetFMUstate is called though FMU was not yet completely set up or serialization is not supported by this FMU."}}},
		{"GetFMUstate of an unknown block", fmi2CoSimulation, Initialized, none,
			[](fmi2Component c) { fmi2FMUstate s = x3; return fmi2GetFMUstate(c, &s); },
			fmi2Error, {{fmi2Error, E, "fmi2GetFMUstate is called with invalid FMUstate (unknown or already released pointer)."}}},
		{"SetFMUstate of an unknown block", fmi2CoSimulation, Initialized, none,
			[](fmi2Component c) { return fmi2SetFMUstate(c, x3); },
			fmi2Error, {{fmi2Error, E, "fmi2SetFMUstate is called with invalid FMUstate (unknown or already released pointer)."}}},
		{"FreeFMUstate of an unknown block", fmi2CoSimulation, Initialized, none,
			[](fmi2Component c) { fmi2FMUstate s = x3; return fmi2FreeFMUstate(c, &s); },
			fmi2Error, {{fmi2Error, E, "fmi2FreeFMUstate is called with invalid FMUstate (unknown or already released pointer)."}}},
	};
	for (const LogCase& tc : cases) {
		SCOPED_TRACE(tc.label);
		// next() is shared and keeps its settings until they are changed, so a failure set by one
		// row would reach all later ones. The order is fixed: reset, configure, then create.
		TestModelConfig::next() = TestModelConfig();
		tc.configure(TestModelConfig::next());
		fmi2Component c = makeAt(tc.type, tc.stage);
		// Drops what the calls up to the wanted stage have logged, so that only the texts of
		// tc.call remain.
		m_logger.m_messages.clear();
		EXPECT_EQ(tc.call(c), tc.status);
		EXPECT_EQ(logged(), tc.messages);
		for (const LoggedMessage& m : m_logger.m_messages)
			EXPECT_EQ(m.instanceName, "inst");
	}
}


TEST_F(FMI2Test, FreeInstanceLogsAndDeletes) {
	fmi2Component c = make(fmi2CoSimulation);
	// Takes the instance off the fixture's list before it is freed, otherwise the fixture would
	// free it a second time.
	forget(c);
	fmi2FreeInstance(c);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2FreeInstance: Model instance deleted."});
	// a freed or null component is refused, not dereferenced
	m_logger.m_messages.clear();
	// The old pointer is now just a value that no longer belongs to an instance. The functions
	// with a status answer fmi2Error, and nothing is logged, as there is no instance left whose
	// logger could be called.
	fmi2FreeInstance(c);
	fmi2FreeInstance(nullptr);
	EXPECT_EQ(fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2Error);
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	EXPECT_TRUE(m_logger.m_messages.empty());
}


TEST_F(FMI2Test, SetDebugLoggingSwitch) {
	// Logging starts off here, so the first switch-over can show which state of the switch decides
	// about its own message.
	fmi2Component c = make(fmi2CoSimulation, fmi2False);
	// switching on from off: the message is sent while the old switch still holds
	EXPECT_EQ(fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
	EXPECT_TRUE(m_logger.m_messages.empty());
	EXPECT_TRUE(data(c).m_loggingOn);
	// The mirror case: the switch is still on when this message is sent, so switching off is
	// logged while switching on was not.
	EXPECT_EQ(fmi2SetDebugLogging(c, fmi2False, 0, nullptr), fmi2OK);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2SetDebugLogging: logging switched false."});
	EXPECT_FALSE(data(c).m_loggingOn);
	// only exactly fmi2True switches on; the text says "true" for any non-zero value
	EXPECT_EQ(fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
	m_logger.m_messages.clear();
	// Text and switch part ways for 2: it is sent because logging was on, it says "true" because 2
	// is not zero, and afterwards logging is off because 2 is not fmi2True.
	EXPECT_EQ(fmi2SetDebugLogging(c, 2, 0, nullptr), fmi2OK);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2SetDebugLogging: logging switched true."});
	EXPECT_FALSE(data(c).m_loggingOn);
}


TEST_F(FMI2Test, PercentSignsReachTheLoggerUnchanged) {
	// This text belongs to the exception of the failing value access. It does not show up in the
	// message below, which names only the reference and the value.
	TestModelConfig::next().valueFailureText = "rate 5%d of %s";
	TestModelConfig::next().failureText = "100% done";
	TestModelConfig::next().integrateFailure = TestFailure::StdException;
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	// Two instances are needed because an error blocks most further calls: after the failing
	// fmi2SetString on one, fmi2DoStep has to run on the other. Both are made with the same
	// settings from next().
	fmi2Component other = makeInitialized(fmi2CoSimulation);
	const fmi2ValueReference vr = VR_TEST_FAIL;
	// Holds a placeholder and a doubled percent sign, so both kinds of text that a format function
	// would alter are covered.
	const fmi2String text = "50%d and %%";
	EXPECT_EQ(fmi2SetString(other, &vr, 1, &text), fmi2Error);
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	ASSERT_EQ(m_logger.m_messages.size(), 2u);
	EXPECT_EQ(m_logger.m_messages[0].shown, "Error in fmi2SetString() for vr=7 and value=50%d and %%.");
	// The logger takes a printf format, so each '%' of the text is doubled before the call: "50%d"
	// goes out as "50%%d" and "%%" as "%%%%". Formatting turns this back into the text in shown.
	// Without the doubling, "%d" would read an argument that was never passed.
	EXPECT_EQ(m_logger.m_messages[0].raw, "Error in fmi2SetString() for vr=7 and value=50%%d and %%%%.");
	EXPECT_EQ(m_logger.m_messages[1].shown, "fmi2DoStep: Exception while integrating model: 100% done");

	// the plain-text overload parses its text: a doubled '%' shows as one, a placeholder stays
	m_logger.m_messages.clear();
	data(c).logMessage(fmi2OK, "progress", "100%% sure, %1 stays");
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"100% sure, %1 stays"});
}


// *** Values ***

TEST_F(FMI2Test, GettersAndSetters) {
	fmi2Component c = makeAt(fmi2CoSimulation, InInitializationMode);
	data(c).m_inputsChanged = false; // set by the results root
	// A reference nobody serves, one the test model serves, and the results root, which can be set
	// but not read back as text.
	const fmi2ValueReference vr[] = {5, VR_TEST_VALUE, VR_RESULTS_ROOT_PATH};
	// The start values differ from all served ones and 7 is no FMI boolean, so an element that was
	// left alone can be told from one that was written.
	fmi2Real r[] = {-1, -1, -1};
	fmi2Integer i[] = {-1, -1, -1};
	fmi2Boolean b[] = {7, 7, 7};
	fmi2String s[] = {"x", "x", "x"};
	EXPECT_EQ(fmi2GetReal(c, vr, 3, r), fmi2OK);
	EXPECT_EQ(fmi2GetInteger(c, vr, 3, i), fmi2OK);
	EXPECT_EQ(fmi2GetBoolean(c, vr, 3, b), fmi2OK);
	EXPECT_EQ(fmi2GetString(c, vr, 3, s), fmi2OK);
	// unserved references leave reals and integers as they are, booleans read 0, texts are empty
	EXPECT_EQ(r[0], -1); EXPECT_EQ(r[1], 2.5); EXPECT_EQ(r[2], -1);
	EXPECT_EQ(i[0], -1); EXPECT_EQ(i[1], 7); EXPECT_EQ(i[2], -1);
	EXPECT_EQ(b[0], 0); EXPECT_EQ(b[1], 1); EXPECT_EQ(b[2], 0);
	EXPECT_STREQ(s[0], ""); EXPECT_STREQ(s[1], "hello"); EXPECT_STREQ(s[2], "");
	// Reading must not mark the inputs as changed, and in Co-Simulation it must not refresh the
	// model either.
	EXPECT_FALSE(data(c).m_inputsChanged);
	EXPECT_EQ(data(c).m_refreshCalls, 0u);

	// nvr 0 calls nothing; null arrays are then accepted
	const std::size_t callsBefore = data(c).m_model.m_calls.size();
	EXPECT_EQ(fmi2GetReal(c, nullptr, 0, nullptr), fmi2OK);
	EXPECT_EQ(fmi2SetString(c, nullptr, 0, nullptr), fmi2OK);
	EXPECT_EQ(data(c).m_model.m_calls.size(), callsBefore);
	EXPECT_FALSE(data(c).m_inputsChanged);

	// every setter flags the inputs, also for references nobody serves
	typedef std::function<fmi2Status(const fmi2ValueReference*)> Setter;
	// One setter for each value type, behind a common signature. The order counts: the checks
	// after the loop expect the String call last and the Boolean call just before it.
	const std::vector<Setter> setters = {
		[&](const fmi2ValueReference* v) { const fmi2Real x = 1; return fmi2SetReal(c, v, 1, &x); },
		[&](const fmi2ValueReference* v) { const fmi2Integer x = 1; return fmi2SetInteger(c, v, 1, &x); },
		[&](const fmi2ValueReference* v) { const fmi2Boolean x = 2; return fmi2SetBoolean(c, v, 1, &x); },
		[&](const fmi2ValueReference* v) { const fmi2String x = "t"; return fmi2SetString(c, v, 1, &x); },
	};
	const fmi2ValueReference unknown = 999;
	for (const Setter& set : setters) {
		// Cleared before each setter, otherwise the flag left by the previous one would satisfy
		// the check.
		data(c).m_inputsChanged = false;
		EXPECT_EQ(set(&unknown), fmi2OK);
		EXPECT_TRUE(data(c).m_inputsChanged);
	}
	EXPECT_EQ(data(c).m_model.m_calls.back(), "setString 999 t");
	// The setter passed 2, which C would take as true. It reaches the adapter as false, in line
	// with fmi2SetDebugLogging.
	EXPECT_EQ(data(c).m_model.m_calls[data(c).m_model.m_calls.size() - 2], "setBoolean 999 false"); // only 1 is true
}


TEST_F(FMI2Test, ResultsRootThroughValueReference42) {
	fmi2Component c = make(fmi2CoSimulation);
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const fmi2String root = "/some/root %1 folder";
	EXPECT_EQ(fmi2SetString(c, &vr, 1, &root), fmi2OK);
	EXPECT_EQ(data(c).m_resultsRootPath, root);
	EXPECT_TRUE(data(c).m_inputsChanged);
	EXPECT_TRUE(data(c).m_model.m_calls.empty()); // the adapter does not see reference 42
	// the initialisation read the root: from then on it is fixed, also in a list of references,
	// and the refusal stands in the FMI logger and the instance's log
	fmi2Component initialized = makeInitialized(fmi2CoSimulation);
	const fmi2ValueReference several[] = {VR_TEST_VALUE, VR_RESULTS_ROOT_PATH};
	const fmi2String texts[] = {"a", root};
	EXPECT_EQ(fmi2SetString(initialized, several, 2, texts), fmi2Error);
	EXPECT_EQ(data(initialized).m_resultsRootPath, m_tmp.path());
	EXPECT_TRUE(data(initialized).m_model.m_calls.empty()); // nothing of the call was handled
	const std::string refusal = "fmi2SetString: The variable ResultsRootPath (value reference 42) is fixed after initialization; "
								"the instance keeps the results root '" + m_tmp.path() + "'.";
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{refusal});
	EXPECT_NE(logFileText().find("[fmi2SetString]"), std::string::npos) << logFileText();
	EXPECT_NE(logFileText().find(refusal), std::string::npos) << logFileText();
	fmi2String back = "x";
	EXPECT_EQ(fmi2GetString(initialized, &vr, 1, &back), fmi2OK);
	EXPECT_STREQ(back, "");
	// a null text is refused, the root stays
	const fmi2String nullText = nullptr;
	EXPECT_EQ(fmi2SetString(c, &vr, 1, &nullText), fmi2Error);
	EXPECT_EQ(data(c).m_resultsRootPath, root);
}


// The loop over the references ends at the first failure. Index 0 is set, index 1 with reference 7
// is tried and recorded before it fails, and index 2 is never reached, so the adapter sees two
// calls for three references.
TEST_F(FMI2Test, ValueLoopStopsAtTheFailingIndex) {
	fmi2Component c = make(fmi2CoSimulation);
	const fmi2ValueReference vr[] = {1, VR_TEST_FAIL, 2};
	const fmi2Real v[] = {1, 2, 3};
	EXPECT_EQ(fmi2SetReal(c, vr, 3, v), fmi2Error);
	EXPECT_EQ(data(c).m_model.m_calls, (std::vector<std::string>{"setReal 1 1", "setReal 7 2"}));
	// after an error only the calls of the error state remain
	EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateError);
	m_logger.m_messages.clear();
	// Reference 2 with value 3 would be fine by itself. It is refused because of the instance's
	// state alone, so the message names the state and not the reference.
	EXPECT_EQ(fmi2SetReal(c, vr + 2, 1, v + 2), fmi2Error);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2SetReal is not allowed in state 'error' of the instance."});
}


TEST_F(FMI2Test, ModelExchangeGettersRefreshPerValueReference) {
	fmi2Component me = makeInitialized(fmi2ModelExchange);
	fmi2Component cs = makeInitialized(fmi2CoSimulation);
	const fmi2ValueReference vr[] = {1, 2, 3};
	fmi2Real r[3];
	fmi2String s[3];
	// Taken as a baseline, so the test does not depend on how often the initialization has
	// refreshed the model.
	const unsigned int meBefore = data(me).m_refreshCalls;
	EXPECT_EQ(fmi2GetReal(me, vr, 3, r), fmi2OK);
	EXPECT_EQ(fmi2GetString(me, vr, 2, s), fmi2OK);
	// Three references in the first call and two in the second make five refreshes: one for each
	// reference, not one for each call.
	EXPECT_EQ(data(me).m_refreshCalls, meBefore + 5);
	EXPECT_EQ(fmi2GetReal(cs, vr, 3, r), fmi2OK);
	EXPECT_EQ(data(cs).m_refreshCalls, 0u);

	// after a failed initialisation there is no model to refresh, but the getters remain
	TestModelConfig::next().initFailure = TestFailure::OLMException;
	fmi2Component failed = make(fmi2ModelExchange);
	setResultsRoot(failed);
	EXPECT_EQ(fmi2EnterInitializationMode(failed), fmi2Error);
	// The instance is in the error state, yet getters are still allowed there. They must skip the
	// refresh, since the initialization that would have set up the model has failed.
	EXPECT_EQ(fmi2GetReal(failed, vr, 3, r), fmi2OK);
	EXPECT_EQ(data(failed).m_refreshCalls, 0u);
}


// In Model Exchange the continuous states and their derivatives are Real variables of their own
// value references, read after the refresh; every other reference, and Co-Simulation, keeps the
// caller's value.
TEST_F(FMI2Test, ModelExchangeStatesAndDerivativesAsRealVariables) {
	fmi2Component me = makeInitialized(fmi2ModelExchange);
	const fmi2Real x[] = {4, 5, 6};
	ASSERT_EQ(fmi2SetContinuousStates(me, x, 3), fmi2OK);
	// With three states the valid offsets are 0 to 2. The last three references lie just outside:
	// offset 3 behind the states, offset 3 behind the derivatives, and the one before the first
	// state.
	const fmi2ValueReference vr[] = {VR_CONTINUOUS_STATE_FIRST, VR_CONTINUOUS_STATE_FIRST + 2, VR_DERIVATIVE_FIRST,
									 VR_DERIVATIVE_FIRST + 1, VR_CONTINUOUS_STATE_FIRST + 3, VR_DERIVATIVE_FIRST + 3,
									 VR_CONTINUOUS_STATE_FIRST - 1};
	fmi2Real v[7] = {-1, -1, -1, -1, -1, -1, -1};
	const unsigned int refreshes = data(me).m_refreshCalls;
	EXPECT_EQ(fmi2GetReal(me, vr, 7, v), fmi2OK);
	// All seven references cause a refresh, including the three that turn out to be served by
	// nobody.
	EXPECT_EQ(data(me).m_refreshCalls, refreshes + 7);
	// The states were set to 4, 5 and 6, so offsets 0 and 2 give 4 and 6, and derivative offsets 0
	// and 1 give -4 and -5. The three outside references keep the caller's -1.
	EXPECT_EQ(std::vector<double>(v, v + 7), (std::vector<double>{4, 6, -4, -5, -1, -1, -1})); // y' = -y

	fmi2Component cs = makeInitialized(fmi2CoSimulation);
	fmi2Real w[2] = {-1, -1};
	// Reads the first two references, which are states in Model Exchange. Here they are unknown:
	// the call succeeds and the values stay at -1.
	EXPECT_EQ(fmi2GetReal(cs, vr, 2, w), fmi2OK);
	EXPECT_EQ(std::vector<double>(w, w + 2), (std::vector<double>{-1, -1}));
}


TEST_F(FMI2Test, ModelExchangeStatesAndDerivatives) {
	fmi2Component c = makeInitialized(fmi2ModelExchange);
	const fmi2Real x[] = {4, 5, 6};
	// Cleared first, because setting the results root on the way to this stage has flagged the
	// inputs.
	data(c).m_inputsChanged = false;
	EXPECT_EQ(fmi2SetContinuousStates(c, x, 3), fmi2OK);
	EXPECT_FALSE(data(c).m_inputsChanged); // states are no inputs
	const unsigned int refreshes = data(c).m_refreshCalls;
	fmi2Real back[3] = {0, 0, 0};
	EXPECT_EQ(fmi2GetContinuousStates(c, back, 3), fmi2OK);
	EXPECT_EQ(data(c).m_refreshCalls, refreshes); // no refresh
	EXPECT_EQ(std::vector<double>(back, back + 3), std::vector<double>(x, x + 3));
	fmi2Real dx[3] = {0, 0, 0};
	EXPECT_EQ(fmi2GetDerivatives(c, dx, 3), fmi2OK);
	EXPECT_EQ(std::vector<double>(dx, dx + 3), (std::vector<double>{-4, -5, -6})); // y' = -y
	// Starting at 7 shows that the call writes both flags itself and does not rely on the caller
	// to clear them.
	fmi2Boolean enter = 7, terminate = 7;
	EXPECT_EQ(fmi2SetTime(c, 12.5), fmi2OK);
	EXPECT_EQ(fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
	EXPECT_EQ(enter, fmi2False);
	EXPECT_EQ(terminate, fmi2False);
	// The adapter gets the time set just before and the state vector set at the start: 12.5 and
	// x[0] = 4.
	EXPECT_EQ(data(c).m_model.m_calls.back(), "completedIntegratorStep 12.5 y0=4");
}


// *** Exceptions and the message handler ***

TEST_F(FMI2Test, EveryKindOfExceptionBecomesAnErrorStatus) {
	// The first two kinds carry a text that has to reach the host. The third is not derived from
	// std::exception and so has no text to ask for, which is why a fixed one takes its place.
	const std::vector<std::pair<TestFailure, std::string>> kinds = {
		{TestFailure::OLMException, "test failure"},
		{TestFailure::StdException, "test failure"},
		{TestFailure::OtherException, "Unknown exception caught."},
	};
	for (const auto& kind : kinds) {
		SCOPED_TRACE(static_cast<int>(kind.first));
		TestModelConfig::next() = TestModelConfig();
		TestModelConfig::next().valueFailure = kind.first;
		TestModelConfig::next().valueFailureText = "test failure";
		TestModelConfig::next().integrateFailure = kind.first;
		TestModelConfig::next().refreshFailure = kind.first;
		TestModelConfig::next().storeFailure = kind.first;
		// each call on an instance of its own: after an error only the error state's calls remain
		const fmi2ValueReference vr = VR_TEST_FAIL;
		fmi2Real r = 0;
		EXPECT_EQ(fmi2GetReal(makeInitialized(fmi2CoSimulation), &vr, 1, &r), fmi2Error);
		EXPECT_EQ(fmi2DoStep(makeInitialized(fmi2CoSimulation), 0, 1, fmi2False), fmi2Error);
		EXPECT_EQ(m_logger.m_messages.back().shown, "fmi2DoStep: Exception while integrating model: " + kind.second);
		// This instance is used for two calls: fmi2FreeFMUstate is still accepted after the failed
		// store. It adds no message either, since the check behind it still finds the text of the
		// store as the last one.
		fmi2Component cs = makeInitialized(fmi2CoSimulation);
		fmi2FMUstate state = nullptr;
		EXPECT_EQ(fmi2GetFMUstate(cs, &state), fmi2Error);
		EXPECT_EQ(fmi2FreeFMUstate(cs, &state), fmi2OK);
		EXPECT_EQ(m_logger.m_messages.back().shown, "fmi2GetFMUstate: Exception while storing FMU state: " + kind.second);
		// The failing calls had installed the handler of their instance. The default one must be
		// back even though they were left by an exception.
		EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &OLM::MessageRouter::instance().m_defaultHandler);
		m_logger.m_messages.clear();
	}
	// the log file holds the whole chain of the last OLM exception, each record with its location
	TestModelConfig::next() = TestModelConfig();
	TestModelConfig::next().integrateFailure = TestFailure::OLMException;
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	const std::string log = logFileText();
	const std::size_t inner = log.find("[TestModel::inner]");
	const std::string outerLocation = "[TestInstanceData::integrateTo]";
	// The location fills a column of 48 characters: it has 31, so 17 blanks follow before the tab.
	// Searching for location and text together is needed because "test failure" also ends the text
	// of the inner record.
	const std::size_t outer = log.find(outerLocation + std::string(48 - outerLocation.size(), ' ') + "\ttest failure");
	// Both finds must succeed before the positions are compared: npos is the largest value, so a
	// missing outer record would otherwise pass as "later".
	ASSERT_NE(inner, std::string::npos);
	ASSERT_NE(outer, std::string::npos);
	EXPECT_LT(inner, outer); // oldest record first
	EXPECT_NE(log.find("inner cause of test failure"), std::string::npos);
}


TEST_F(FMI2Test, HandlerSwapDuringCalls) {
	// Stands for a handler of the host program. It records what it gets, so any message of the
	// model that misses the log file shows up here.
	CapturingHandler host;
	OLM::MessageRouter::instance().installHandler(&host);
	fmi2Component c = make(fmi2CoSimulation);
	setResultsRoot(c);
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host); // remembered handler is back
	// The instance keeps its handler between calls, although the router points back to the host's.
	ASSERT_NE(data(c).m_messageHandler, nullptr);

	const fmi2ValueReference talk = VR_TEST_MESSAGE, fail = VR_TEST_FAIL;
	const fmi2Real v = 1;
	// The adapter posts a message during this call. It has to land in the log file while the
	// router is back at the host's handler by the time the call returns.
	EXPECT_EQ(fmi2SetReal(c, &talk, 1, &v), fmi2OK);
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host);
	ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
	EXPECT_EQ(fmi2DoStep(c, 0, 5, fmi2False), fmi2OK);
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host);
	EXPECT_EQ(fmi2SetReal(c, &fail, 1, &v), fmi2Error);
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host); // also after an exception
	// Nothing from the calls above has reached the host. The text after << is evaluated only if
	// the check fails, so front() is not called on an empty list.
	EXPECT_TRUE(host.m_messages.empty()) << host.m_messages.front().text;

	const std::string log = logFileText();
	EXPECT_NE(log.find("message from the model"), std::string::npos);
	EXPECT_NE(log.find("model is about to fail"), std::string::npos);
	EXPECT_NE(log.find("value access failed"), std::string::npos);
	EXPECT_NE(log.find("integrating to 5"), std::string::npos);

	// before the instance has its handler, messages go to the current one
	fmi2Component other = make(fmi2CoSimulation);
	EXPECT_EQ(fmi2SetReal(other, &talk, 1, &v), fmi2OK);
	ASSERT_EQ(host.m_messages.size(), 1u);
	EXPECT_EQ(host.m_messages[0].text, "message from the model");

	// The instances are freed while host is still alive, and the list is cleared so that the
	// fixture does not free them again. Then the router is reset, because it holds a pointer to
	// host, which ends with this test.
	for (fmi2Component x : m_instances)
		fmi2FreeInstance(x);
	m_instances.clear();
	OLM::MessageRouter::instance().restoreDefaultHandler();
}


TEST_F(FMI2Test, EachInstanceLogsIntoItsOwnFile) {
	TempDir otherRoot;
	// This one writes below the fixture's own folder. The other gets its root by hand before
	// initialization, the point at which the log file is opened.
	fmi2Component a = makeInitialized(fmi2CoSimulation);
	fmi2Component b = make(fmi2CoSimulation);
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const fmi2String root = otherRoot.path().c_str();
	ASSERT_EQ(fmi2SetString(b, &vr, 1, &root), fmi2OK);
	ASSERT_EQ(fmi2EnterInitializationMode(b), fmi2OK);
	ASSERT_EQ(fmi2ExitInitializationMode(b), fmi2OK);
	EXPECT_EQ(fmi2DoStep(a, 0, 11, fmi2False), fmi2OK);
	EXPECT_EQ(fmi2DoStep(b, 0, 22, fmi2False), fmi2OK);
	fmi2FreeInstance(b);
	forget(b);
	// The third argument is the step size, so this step ends at 11 + 22 = 33. The file of the
	// first instance must therefore contain 33 and not 22, which stands only in the file of the
	// second.
	EXPECT_EQ(fmi2DoStep(a, 11, 22, fmi2False), fmi2OK); // a's handler is unaffected by b's end
	const std::string logA = logFileText();
	std::ifstream in(otherRoot.path() + "/log/screenlog.txt");
	const std::string logB((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_NE(logA.find("integrating to 11\n"), std::string::npos);
	EXPECT_NE(logA.find("integrating to 33\n"), std::string::npos);
	EXPECT_EQ(logA.find("integrating to 22\n"), std::string::npos);
	EXPECT_NE(logB.find("integrating to 22\n"), std::string::npos);
	EXPECT_EQ(logB.find("integrating to 11\n"), std::string::npos);
}


// The results are written at fmi2Terminate, with the instance's handler installed; a failure is
// an error of fmi2Terminate with its reason. An instance freed without fmi2Terminate writes them
// then (a failure is only logged); one that was never initialised has nothing to write.
TEST_F(FMI2Test, ResultsAreWrittenAtTerminateOrFree) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	EXPECT_EQ(fmi2Terminate(c), fmi2OK);
	EXPECT_EQ(data(c).m_writeResultsCalls, 1u);
	// The handler that was current while the results were written is the one of the instance,
	// which is why their messages are found in its log file.
	EXPECT_EQ(data(c).m_resultsHandler, data(c).m_messageHandler.get());
	EXPECT_NE(logFileText().find("writing results"), std::string::npos);
	EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateTerminated);
	forget(c);
	fmi2FreeInstance(c); // terminated: written once

	TestModelConfig::next().resultsFailure = TestFailure::OLMException;
	fmi2Component failing = makeInitialized(fmi2CoSimulation);
	// The model has run without trouble up to here, so the error comes from writing alone. The
	// reason goes both to the host's logger and to the log file.
	EXPECT_EQ(fmi2Terminate(failing), fmi2Error);
	EXPECT_EQ(m_logger.shown().back(), "fmi2Terminate: Writing the results failed: Cannot write '/nowhere/results/room_states.tsv'.");
	EXPECT_NE(logFileText().find("Cannot write '/nowhere/results/room_states.tsv'."), std::string::npos);
	EXPECT_EQ(data(failing).m_writeResultsCalls, 1u);
	forget(failing);
	fmi2FreeInstance(failing); // its fmi2Terminate was called: not written again

	TestModelConfig::next().resultsFailure = TestFailure::StdException;
	fmi2Component freed = makeInitialized(fmi2CoSimulation);
	m_logger.m_messages.clear();
	forget(freed);
	fmi2FreeInstance(freed);
	// fmi2FreeInstance returns no status, so the logger is the only way to report the failure. The
	// second text shows that the instance is deleted all the same.
	EXPECT_EQ(m_logger.shown(), (std::vector<std::string>{
		"fmi2FreeInstance: Writing the results failed: Cannot write '/nowhere/results/room_states.tsv'.",
		"fmi2FreeInstance: Model instance deleted."}));
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &OLM::MessageRouter::instance().m_defaultHandler);

	// The failure is set so that an attempt to write would give itself away by a message. Just the
	// deletion is logged, so none was made.
	TestModelConfig::next().resultsFailure = TestFailure::OLMException;
	fmi2Component never = make(fmi2CoSimulation);
	m_logger.m_messages.clear();
	forget(never);
	fmi2FreeInstance(never);
	EXPECT_EQ(m_logger.shown(), std::vector<std::string>{"fmi2FreeInstance: Model instance deleted."});
}


TEST_F(FMI2Test, LogFileLineFormat) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	// The first reference posts a single warning. The second posts an indented progress message
	// and a warning of two lines.
	const fmi2ValueReference vr[] = {VR_TEST_MESSAGE, VR_TEST_INDENTED};
	const fmi2Real v[] = {1, 1};
	EXPECT_EQ(fmi2SetReal(c, vr, 2, v), fmi2OK);
	// Freed before reading, so that everything is in the file, including the line written while
	// the results are stored.
	fmi2FreeInstance(c); // closes the log
	forget(c);

	std::ifstream in(m_tmp.path() + "/log/screenlog.txt");
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\t)";
	// location padded to 48 characters, brackets escaped for the expression
	auto loc = [](const std::string& l) { return "\\[" + l + "\\]" + std::string(48 - l.size() - 2, ' ') + "\t"; };
	// A message of two lines becomes two full records: each repeats time, type and location and
	// keeps the indentation. The type is padded inside its brackets, so "[Warning ]" is as wide as
	// "[Progress]".
	const std::vector<std::string> expected = {
		stamp + R"(\[Progress\]\t)" + loc("TestInstanceData::init") + "Model initialization finished.",
		stamp + R"(\[Warning \]\t)" + loc("TestModelAdapter::handle") + "message from the model",
		stamp + R"(\[Progress\]\t)" + loc("TestModelAdapter::handle") + "  indented progress",
		stamp + R"(\[Warning \]\t)" + loc("TestModelAdapter::handle") + "  first line",
		stamp + R"(\[Warning \]\t)" + loc("TestModelAdapter::handle") + "  second line",
		// freed without fmi2Terminate: the results are written then
		stamp + R"(\[Progress\]\t)" + loc("TestInstanceData::writeResults") + "writing results",
	};
	// Stops the test if the counts differ, since the loop uses one index for both lists.
	ASSERT_EQ(lines.size(), expected.size()) << logFileText();
	for (std::size_t i = 0; i < lines.size(); ++i) {
		// regex_match compares the whole line, so additional text before or after the expected
		// parts fails too.
		EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
	}
}


TEST_F(FMI2Test, SecondInitializationFails) {
	CapturingHandler host;
	OLM::MessageRouter::instance().installHandler(&host);
	fmi2Component c = make(fmi2CoSimulation);
	setResultsRoot(c);
	ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
	m_logger.m_messages.clear();
	// a second initialisation is refused by the call order before anything is done
	EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
	EXPECT_EQ(m_logger.shown(), (std::vector<std::string>{
		"fmi2EnterInitializationMode is not allowed in state 'initialization mode' of the instance."}));
	EXPECT_TRUE(host.m_messages.empty());
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host);
	// Two separate records: the instance still counts as initialized, while the refused call has
	// moved the state of the call order to error. The model itself was initialized just once.
	EXPECT_EQ(data(c).m_initState, InstanceDataCommon::Initialized);
	EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateError);
	EXPECT_EQ(data(c).m_initCalls, 1u);
	for (fmi2Component x : m_instances)
		fmi2FreeInstance(x);
	m_instances.clear();
	OLM::MessageRouter::instance().restoreDefaultHandler();
}


TEST_F(FMI2Test, SetupMessageHandlerFailures) {
	// a file where the log folder should be, and a folder where the log file should be
	{ std::ofstream(m_tmp.path() + "/file"); }
	std::filesystem::create_directories(m_tmp.path() + "/dir/screenlog.txt");
	struct Case { std::string logFile; std::string text; };
	// The first row fails while the log folder is created, the second while the file is opened. In
	// the second, the text of the inner error is appended to that of the outer one.
	const std::vector<Case> cases = {
		{m_tmp.path() + "/file/log/screenlog.txt", "Error creating log directory '" + m_tmp.path() + "/file/log'."},
		{m_tmp.path() + "/dir/screenlog.txt", "Error opening logfile '" + m_tmp.path() + "/dir/screenlog.txt': "
			"Cannot open/create logfile '" + m_tmp.path() + "/dir/screenlog.txt'."},
	};
	CapturingHandler host; // the failing folder creation posts its own error
	OLM::MessageRouter::instance().installHandler(&host);
	for (const Case& tc : cases) {
		// A new instance for each row, because a second setup on the same one would be refused
		// before it gets to the folder or the file.
		TestInstanceData d{TestModelConfig()};
		try {
			d.setupMessageHandler(OLM::Path(tc.logFile));
			ADD_FAILURE() << "no exception for " << tc.logFile;
		}
		catch (OLM::Exception& ex) {
			EXPECT_EQ(std::string(ex.what()), tc.text);
			// The last record of the stack is the one added on the way out, so it names
			// setupMessageHandler even if the cause arose further down.
			EXPECT_EQ(ex.messageStack().back().location, "[InstanceDataCommon::setupMessageHandler]");
		}
		EXPECT_NE(d.m_messageHandler, nullptr); // created before the failure, owned by the instance
		EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host); // not installed
	}
	OLM::MessageRouter::instance().restoreDefaultHandler();

	// the handler's levels and column: console 0, log file 1, 48 characters
	TestInstanceData d{TestModelConfig()};
	// Neither "new" nor "new/log" exists yet, so this also shows that missing folders are created
	// along the whole path.
	d.setupMessageHandler(OLM::Path(m_tmp.path() + "/new/log/screenlog.txt"));
	// After success the instance's handler stays installed in the router, unlike in the failing
	// cases, where the host's remained.
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, d.m_messageHandler.get());
	EXPECT_EQ(d.m_messageHandler->m_consoleLevel, 0);
	EXPECT_EQ(d.m_messageHandler->m_logLevel, 1);
	EXPECT_EQ(d.m_messageHandler->m_locationColumnWidth, 48);
	try {
		// Uses the same path, which worked a moment ago. The refusal therefore comes from the
		// handler the instance already has, not from the folder or the file.
		d.setupMessageHandler(OLM::Path(m_tmp.path() + "/new/log/screenlog.txt"));
		ADD_FAILURE() << "second setup accepted";
	}
	catch (OLM::Exception& ex) {
		EXPECT_STREQ(ex.what(), "Message handler must not be created/initialized twice.");
	}
}
