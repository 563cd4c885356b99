// What each FMI call needs of its arguments and of the instance's type and state: refusals with a
// clear logger message instead of touching what does not exist.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FMI2TestFixture.h"

namespace {
// std::function instead of a plain function pointer, because some of the lambdas capture local
// variables.
typedef std::function<fmi2Status(fmi2Component)> Call;

// One row of the refusal table: an instance of `type` is brought to `stage`, `call` is run on it,
// and the last logged message has to equal `text`.
struct RefusalCase {
	const char*	label;
	fmi2Type	type;
	Stage		stage;
	// May make preparing calls before the refused one. The status it returns is that of the last
	// call.
	Call		call;
	// The complete message as the logger shows it, not just a part of it.
	std::string	text;
};

// Input for the setters and output for the getters. Being global, it can be used by lambdas
// without a capture. It has one entry more than the three states of the test model, so the calls
// with size 4 still pass an array that is long enough.
fmi2Real g_buffer[4] = {0, 0, 0, 0};
const fmi2ValueReference g_vr[] = {1, 2};
} // namespace


TEST_F(FMI2Test, EveryFunctionRefusesANullComponent) {
	// Output arguments below point at real variables, so that the null component is what a call
	// has to refuse, before it looks at the rest.
	fmi2FMUstate s = nullptr;
	std::size_t size = 0;
	fmi2EventInfo ev;
	fmi2Boolean b1, b2;
	fmi2Status st;
	fmi2Integer i;
	fmi2Boolean b;
	fmi2String str;
	fmi2Real r = 0;
	const std::vector<Call> calls = {
		[](fmi2Component c) { return fmi2SetDebugLogging(c, fmi2True, 0, nullptr); },
		[](fmi2Component c) { return fmi2SetupExperiment(c, 0, 0, 0, 0, 0); },
		[](fmi2Component c) { return fmi2EnterInitializationMode(c); },
		[](fmi2Component c) { return fmi2ExitInitializationMode(c); },
		[](fmi2Component c) { return fmi2Terminate(c); },
		[](fmi2Component c) { return fmi2Reset(c); },
		[](fmi2Component c) { return fmi2GetReal(c, g_vr, 1, g_buffer); },
		[&](fmi2Component c) { return fmi2GetInteger(c, g_vr, 1, &i); },
		[&](fmi2Component c) { return fmi2GetBoolean(c, g_vr, 1, &b); },
		[&](fmi2Component c) { return fmi2GetString(c, g_vr, 1, &str); },
		[](fmi2Component c) { return fmi2SetReal(c, g_vr, 1, g_buffer); },
		[&](fmi2Component c) { return fmi2SetInteger(c, g_vr, 1, &i); },
		[&](fmi2Component c) { return fmi2SetBoolean(c, g_vr, 1, &b); },
		[&](fmi2Component c) { str = "x"; return fmi2SetString(c, g_vr, 1, &str); },
		[&](fmi2Component c) { return fmi2GetFMUstate(c, &s); },
		[&](fmi2Component c) { return fmi2SetFMUstate(c, s); },
		[&](fmi2Component c) { return fmi2FreeFMUstate(c, &s); },
		[&](fmi2Component c) { return fmi2SerializedFMUstateSize(c, s, &size); },
		[&](fmi2Component c) { char buf[8]; return fmi2SerializeFMUstate(c, s, buf, 8); },
		[&](fmi2Component c) { char buf[8] = {}; return fmi2DeSerializeFMUstate(c, buf, 8, &s); },
		[](fmi2Component c) { return fmi2GetDirectionalDerivative(c, g_vr, 1, g_vr, 1, g_buffer, g_buffer); },
		[](fmi2Component c) { return fmi2EnterEventMode(c); },
		[&](fmi2Component c) { return fmi2NewDiscreteStates(c, &ev); },
		[](fmi2Component c) { return fmi2EnterContinuousTimeMode(c); },
		[&](fmi2Component c) { return fmi2CompletedIntegratorStep(c, fmi2True, &b1, &b2); },
		[](fmi2Component c) { return fmi2SetTime(c, 1); },
		[](fmi2Component c) { return fmi2SetContinuousStates(c, g_buffer, 1); },
		[](fmi2Component c) { return fmi2GetDerivatives(c, g_buffer, 1); },
		[](fmi2Component c) { return fmi2GetEventIndicators(c, g_buffer, 1); },
		[](fmi2Component c) { return fmi2GetContinuousStates(c, g_buffer, 1); },
		[](fmi2Component c) { return fmi2GetNominalsOfContinuousStates(c, g_buffer, 1); },
		[&](fmi2Component c) { return fmi2SetRealInputDerivatives(c, g_vr, 1, &i, g_buffer); },
		[&](fmi2Component c) { return fmi2GetRealOutputDerivatives(c, g_vr, 1, &i, g_buffer); },
		[](fmi2Component c) { return fmi2DoStep(c, 0, 1, fmi2False); },
		[](fmi2Component c) { return fmi2CancelStep(c); },
		[&](fmi2Component c) { return fmi2GetStatus(c, fmi2DoStepStatus, &st); },
		[&](fmi2Component c) { return fmi2GetRealStatus(c, fmi2DoStepStatus, &r); },
		[&](fmi2Component c) { return fmi2GetIntegerStatus(c, fmi2DoStepStatus, &i); },
		[&](fmi2Component c) { return fmi2GetBooleanStatus(c, fmi2DoStepStatus, &b); },
		[&](fmi2Component c) { return fmi2GetStringStatus(c, fmi2DoStepStatus, &str); },
	};
	// The four not in the list are fmi2GetTypesPlatform, fmi2GetVersion, fmi2Instantiate and
	// fmi2FreeInstance. The count makes sure that no call is dropped from the list unnoticed.
	EXPECT_EQ(calls.size(), 40u); // with the identity functions, instantiation and fmi2FreeInstance: 44
	// Without an instance there is no host logger to call, so the text can be seen on the console
	// alone. The capture makes it testable.
	testing::internal::CaptureStderr(); // each refusal is posted to the current (console) handler
	for (std::size_t k = 0; k < calls.size(); ++k)
		EXPECT_EQ(calls[k](nullptr), fmi2Error) << "call " << k;
	// Returns nothing that could be compared; the point is that it comes back from a null
	// instance.
	fmi2FreeInstance(nullptr);
	const std::string console = testing::internal::GetCapturedStderr();
	// One message is looked up as a sample; for the others the returned status is the check.
	EXPECT_NE(console.find("fmi2DoStep: called with a null instance."), std::string::npos) << console;
}


TEST_F(FMI2Test, RefusedArgumentsAndCallOrder) {
	fmi2Real x3[3] = {1, 2, 3};
	const std::vector<RefusalCase> cases = {
		// null arrays with a count above 0
		{"GetReal without vr", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2GetReal(c, nullptr, 2, g_buffer); },
			"fmi2GetReal: array argument 'vr' is a null pointer but its size is 2."},
		{"GetReal without values", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2GetReal(c, g_vr, 2, nullptr); },
			"fmi2GetReal: array argument 'value' is a null pointer but its size is 2."},
		{"SetString without values", fmi2CoSimulation, Instantiated, [](fmi2Component c) { return fmi2SetString(c, g_vr, 1, nullptr); },
			"fmi2SetString: array argument 'value' is a null pointer but its size is 1."},
		{"SetContinuousStates without x", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2SetContinuousStates(c, nullptr, 3); },
			"fmi2SetContinuousStates: array argument 'x' is a null pointer but its size is 3."},
		{"GetDerivatives without array", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2GetDerivatives(c, nullptr, 3); },
			"fmi2GetDerivatives: array argument 'derivatives' is a null pointer but its size is 3."},
		{"GetNominals without array", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2GetNominalsOfContinuousStates(c, nullptr, 3); },
			"fmi2GetNominalsOfContinuousStates: array argument 'x_nominal' is a null pointer but its size is 3."},
		{"NewDiscreteStates without event info", fmi2ModelExchange, InEventMode, [](fmi2Component c) { return fmi2NewDiscreteStates(c, nullptr); },
			"fmi2NewDiscreteStates: argument 'eventInfo' is a null pointer."},
		{"CompletedIntegratorStep without flags", fmi2ModelExchange, Initialized,
			[](fmi2Component c) { fmi2Boolean b; return fmi2CompletedIntegratorStep(c, fmi2True, &b, nullptr); },
			"fmi2CompletedIntegratorStep: argument 'terminateSimulation' is a null pointer."},
		{"GetFMUstate without state pointer", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2GetFMUstate(c, nullptr); },
			"fmi2GetFMUstate: argument 'FMUstate' is a null pointer."},
		// host sizes that differ from the model's
		{"SetContinuousStates too short", fmi2ModelExchange, Initialized, [&](fmi2Component c) { return fmi2SetContinuousStates(c, x3, 2); },
			"fmi2SetContinuousStates: size 2 does not match the model size 3."},
		{"GetContinuousStates too long", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2GetContinuousStates(c, g_buffer, 4); },
			"fmi2GetContinuousStates: size 4 does not match the model size 3."},
		{"GetDerivatives too long", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2GetDerivatives(c, g_buffer, 4); },
			"fmi2GetDerivatives: size 4 does not match the model size 3."},
		{"GetNominals too short", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2GetNominalsOfContinuousStates(c, g_buffer, 2); },
			"fmi2GetNominalsOfContinuousStates: size 2 does not match the model size 3."},
		{"GetNominals before initialization", fmi2ModelExchange, Instantiated, [](fmi2Component c) { return fmi2GetNominalsOfContinuousStates(c, g_buffer, 3); },
			"fmi2GetNominalsOfContinuousStates: size 3 does not match the model size 0."},
		// the communication interval starts where the instance stands
		{"DoStep from another communication point", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { return fmi2DoStep(c, 1e5, 1, fmi2False); },
			"fmi2DoStep: communication point 100000 differs from the instance's time 0."},
		{"DoStep from a later point after a step", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { fmi2DoStep(c, 0, 0.5, fmi2False); return fmi2DoStep(c, 7, 0.5, fmi2False); },
			"fmi2DoStep: communication point 7 differs from the instance's time 0.5."},
		// calls that cannot work in the instance's state
		{"DoStep before initialization", fmi2CoSimulation, Instantiated, [](fmi2Component c) { return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep is not allowed in state 'instantiated' of the instance."},
		{"DoStep after failed initialization", fmi2CoSimulation, Instantiated,
			[](fmi2Component c) { fmi2EnterInitializationMode(c); return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep is not allowed in state 'error' of the instance."},
		{"GetDerivatives before initialization", fmi2ModelExchange, Instantiated, [](fmi2Component c) { return fmi2GetDerivatives(c, g_buffer, 0); },
			"fmi2GetDerivatives is not allowed in state 'instantiated' of the instance."},
		// the FMI 2.0 call order
		{"DoStep in initialization mode", fmi2CoSimulation, InInitializationMode, [](fmi2Component c) { return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep is not allowed in state 'initialization mode' of the instance."},
		{"DoStep after Terminate", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { fmi2Terminate(c); return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep is not allowed in state 'terminated' of the instance."},
		{"DoStep after an error", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { fmi2GetReal(c, nullptr, 1, g_buffer); return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep is not allowed in state 'error' of the instance."},
		{"SetContinuousStates in event mode", fmi2ModelExchange, InEventMode, [](fmi2Component c) { return fmi2SetContinuousStates(c, g_buffer, 3); },
			"fmi2SetContinuousStates is not allowed in state 'event mode' of the instance."},
		{"SetupExperiment after initialization", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2SetupExperiment(c, 0, 0, 0, 0, 0); },
			"fmi2SetupExperiment is not allowed in state 'step complete' of the instance."},
		{"ExitInitializationMode twice", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2ExitInitializationMode(c); },
			"fmi2ExitInitializationMode is not allowed in state 'step complete' of the instance."},
		{"DoStep on Model Exchange", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2DoStep(c, 0, 1, fmi2False); },
			"fmi2DoStep: function is only available for Co-Simulation instances."},
		{"GetStatus on Model Exchange", fmi2ModelExchange, Initialized, [](fmi2Component c) { fmi2Status s; return fmi2GetStatus(c, fmi2DoStepStatus, &s); },
			"fmi2GetStatus: function is only available for Co-Simulation instances."},
		{"SetTime on Co-Simulation", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2SetTime(c, 1); },
			"fmi2SetTime: function is only available for Model Exchange instances."},
		{"GetDerivatives on Co-Simulation", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2GetDerivatives(c, g_buffer, 0); },
			"fmi2GetDerivatives: function is only available for Model Exchange instances."},
		{"GetContinuousStates on Co-Simulation", fmi2CoSimulation, Initialized, [](fmi2Component c) { return fmi2GetContinuousStates(c, g_buffer, 0); },
			"fmi2GetContinuousStates: function is only available for Model Exchange instances."},
		// numbers that cannot be a time
		{"DoStep with NaN step", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { return fmi2DoStep(c, 0, std::numeric_limits<double>::quiet_NaN(), fmi2False); },
			"fmi2DoStep: communication point 0 and step size 1.#QNAN must be finite numbers."},
		{"DoStep whose interval end overflows", fmi2CoSimulation, Initialized,
			[](fmi2Component c) { return fmi2DoStep(c, 1e308, 1e308, fmi2False); },
			"fmi2DoStep: communication point 1e+308 and step size 1e+308 must be finite numbers."},
		{"SetTime infinite", fmi2ModelExchange, Initialized, [](fmi2Component c) { return fmi2SetTime(c, HUGE_VAL); },
			"fmi2SetTime: time must be a finite number."},
	};
	for (const RefusalCase& tc : cases) {
		SCOPED_TRACE(tc.label);
		fmi2Component c = makeAt(tc.type, tc.stage);
		const std::vector<double> yBefore = data(c).m_y;
		g_buffer[0] = g_buffer[1] = g_buffer[2] = g_buffer[3] = -7;
		const unsigned int refreshes = data(c).m_refreshCalls;
		m_logger.m_messages.clear();
		EXPECT_EQ(tc.call(c), fmi2Error);
		ASSERT_FALSE(m_logger.m_messages.empty());
		EXPECT_EQ(m_logger.m_messages.back().status, fmi2Error);
		EXPECT_EQ(m_logger.m_messages.back().category, E);
		EXPECT_EQ(m_logger.m_messages.back().shown, tc.text);
		// nothing was copied or computed
		EXPECT_EQ(data(c).m_y, yBefore);
		EXPECT_EQ(std::vector<double>(g_buffer, g_buffer + 4), std::vector<double>(4, -7));
		EXPECT_EQ(data(c).m_refreshCalls, refreshes);
		EXPECT_LE(data(c).m_integrateToCalls.size(), 1u); // at most a preceding valid step
		EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateError);
		// once the instance has its own log, the reason stands there as well
		if (data(c).m_messageHandler) {
			const std::string log = logFileText();
			EXPECT_NE(log.find(tc.text), std::string::npos) << log;
		}
	}
}


TEST_F(FMI2Test, DoStepIntegratesToTheIntervalEnd) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	// The last argument tells whether the host gives up returning to earlier points. With
	// fmi2False the history has to be kept, hence no discard call after this step.
	EXPECT_EQ(fmi2DoStep(c, 0, 3610, fmi2False), fmi2OK);
	EXPECT_EQ(data(c).m_discardHistoryCalls, 0u);
	// The point lies about 1.8e-7 above the time 3610 reached before, a relative difference of
	// 5e-11. The table above shows a larger difference being refused, such as point 7 at time 0.5.
	EXPECT_EQ(fmi2DoStep(c, 3610 * (1 + 5e-11), 0, fmi2True), fmi2OK); // step size 0 is a valid interval; rounding is accepted
	EXPECT_EQ(data(c).m_discardHistoryCalls, 1u);
	// The end of the interval comes from the host's own communication point plus the step size,
	// not from the time of the instance: the second target is slightly above 3610 although the
	// step size is 0.
	EXPECT_EQ(data(c).m_integrateToCalls, (std::vector<double>{3610, 3610 * (1 + 5e-11)}));
	EXPECT_TRUE(m_logger.m_messages.empty()); // no progress message per step
	EXPECT_EQ(fmi2Terminate(c), fmi2OK);
	// Terminating discards once more, in addition to the discard from the second step.
	EXPECT_EQ(data(c).m_discardHistoryCalls, 2u);
}


TEST_F(FMI2Test, EventInfoNominalsAndStatusQueries) {
	fmi2Component me = makeAt(fmi2ModelExchange, InEventMode);
	// Starts with values that are neither fmi2True nor fmi2False, so a flag the call forgets to
	// write is noticed. The 99.0 is not checked afterwards, since a next event time has no meaning
	// while nextEventTimeDefined is false.
	fmi2EventInfo ev{7, 7, 7, 7, 7, 99.0};
	EXPECT_EQ(fmi2NewDiscreteStates(me, &ev), fmi2OK);
	EXPECT_EQ(ev.newDiscreteStatesNeeded, fmi2False);
	EXPECT_EQ(ev.terminateSimulation, fmi2False);
	EXPECT_EQ(ev.nominalsOfContinuousStatesChanged, fmi2False);
	EXPECT_EQ(ev.valuesOfContinuousStatesChanged, fmi2False);
	EXPECT_EQ(ev.nextEventTimeDefined, fmi2False);
	// Zeros, so that the 1.0 expected for each state can only come from the call.
	fmi2Real nominal[3] = {0, 0, 0};
	EXPECT_EQ(fmi2GetNominalsOfContinuousStates(me, nominal, 3), fmi2OK);
	EXPECT_EQ(std::vector<double>(nominal, nominal + 3), std::vector<double>(3, 1.0));

	// the status queries have nothing to report and write nothing
	fmi2Component cs = makeInitialized(fmi2CoSimulation);
	// The variables get values that can be recognized later. fmi2Discard means that no value is
	// available, so the host's variables have to keep what they held.
	fmi2Status st = fmi2Pending;
	fmi2Real r = -1;
	fmi2Integer i = -1;
	// Neither fmi2True nor fmi2False, so writing either of them would show.
	fmi2Boolean b = -1;
	fmi2String s = "untouched";
	EXPECT_EQ(fmi2GetStatus(cs, fmi2DoStepStatus, &st), fmi2Discard);
	EXPECT_EQ(fmi2GetRealStatus(cs, fmi2LastSuccessfulTime, &r), fmi2Discard);
	EXPECT_EQ(fmi2GetIntegerStatus(cs, fmi2DoStepStatus, &i), fmi2Discard);
	EXPECT_EQ(fmi2GetBooleanStatus(cs, fmi2Terminated, &b), fmi2Discard);
	EXPECT_EQ(fmi2GetStringStatus(cs, fmi2PendingStatus, &s), fmi2Discard);
	EXPECT_EQ(st, fmi2Pending);
	EXPECT_EQ(r, -1);
	EXPECT_EQ(i, -1);
	EXPECT_EQ(b, -1);
	EXPECT_STREQ(s, "untouched");
}


TEST_F(FMI2Test, FailedInitializationIsFinal) {
	// Has to be set before make(), as it configures the model of the instance created next.
	TestModelConfig::next().stateSizeFailure = TestFailure::OLMException;
	fmi2Component c = make(fmi2CoSimulation);
	setResultsRoot(c);
	CapturingHandler host;
	// Stands for a handler that the host had installed itself. After the failed initialization it
	// has to be the current one again, just as after a successful one.
	OLM::MessageRouter::instance().installHandler(&host);
	EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2Error);
	EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host);
	// `host` is a local variable, so the router must let go of it before the test ends, or it
	// would keep a pointer to a destroyed object. The checks before this line do not leave the
	// test early, so it is reached.
	OLM::MessageRouter::instance().restoreDefaultHandler();
	EXPECT_EQ(data(c).m_initState, InstanceDataCommon::InitializationFailed);
	// No block size was determined, which is why the request for an FMU state below is refused
	// with the message about an incomplete setup.
	EXPECT_EQ(data(c).m_fmuStateSize, 0u);
	// The reason for the failure has to reach the log file, so it can be found there after the
	// run.
	EXPECT_NE(logFileText().find("LES solver does not support serialization."), std::string::npos) << logFileText();
	m_logger.m_messages.clear();
	fmi2FMUstate s = nullptr;
	EXPECT_EQ(fmi2GetFMUstate(c, &s), fmi2Error);
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	// The whole list is compared, so each of the two calls has to log exactly one message, in this
	// order.
	EXPECT_EQ(m_logger.shown(), (std::vector<std::string>{
		"fmi2GetFMUstate is called though FMU was not yet completely set up or serialization is not supported by this FMU.",
		"fmi2DoStep is not allowed in state 'error' of the instance."}));
}
