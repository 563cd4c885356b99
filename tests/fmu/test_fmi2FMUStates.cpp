// FMU-state blocks: allocation with the size header, tracking, freeing, and the checked byte form.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>

#include "FMI2TestFixture.h"

namespace {
// The 8-byte header holds the size of the whole block, itself included. One double follows, so the
// size is 8 + 8 = 16, the number in the messages below.
const std::size_t STATE_SIZE = 8 + sizeof(double); // the test model's block
}


TEST_F(FMI2Test, StoreAndRestoreFMUState) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	// Initialization is what sets the block size; after a failed one it is 0.
	ASSERT_EQ(data(c).m_fmuStateSize, STATE_SIZE);
	ASSERT_EQ(fmi2DoStep(c, 0, 100, fmi2False), fmi2OK);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	ASSERT_NE(s, nullptr);
	std::uint64_t header = 0;
	// Copied out instead of read through a cast pointer, so neither alignment nor type rules
	// matter for the untyped block.
	std::memcpy(&header, s, 8);
	EXPECT_EQ(header, STATE_SIZE);
	EXPECT_EQ(data(c).m_fmuStates.count(s), 1u);

	ASSERT_EQ(fmi2DoStep(c, 100, 100, fmi2False), fmi2OK);
	EXPECT_EQ(data(c).m_t, 200);
	// Restoring reads the block and leaves it in place, so the same block can be stored into and
	// restored again below.
	EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(data(c).m_t, 100);
	// storing into a known block overwrites it
	ASSERT_EQ(fmi2DoStep(c, 100, 50, fmi2False), fmi2OK);
	// A separate variable, so that a changed pointer would be noticed against s.
	fmi2FMUstate same = s;
	EXPECT_EQ(fmi2GetFMUstate(c, &same), fmi2OK);
	EXPECT_EQ(same, s);
	EXPECT_EQ(data(c).m_fmuStates.size(), 1u);
	// Moves on to 200 so that the restore is visible. Coming back to 150, and not to the 100
	// stored first, shows that the second store replaced the content.
	ASSERT_EQ(fmi2DoStep(c, 150, 50, fmi2False), fmi2OK);
	EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(data(c).m_t, 150);
	// blocks still alive at fmi2FreeInstance are freed with the instance (checked by the leak sanitizer)
	fmi2FMUstate second = nullptr;
	EXPECT_EQ(fmi2GetFMUstate(c, &second), fmi2OK);
	EXPECT_EQ(data(c).m_fmuStates.size(), 2u);
}


TEST_F(FMI2Test, FreeFMUState) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	fmi2FMUstate s = nullptr;
	// freeing nothing is no error
	EXPECT_EQ(fmi2FreeFMUstate(c, nullptr), fmi2OK);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	// Freeing sets the host's variable to null, so the old address has to be kept for the calls
	// further down.
	fmi2FMUstate copy = s;
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
	EXPECT_EQ(s, nullptr);
	EXPECT_TRUE(data(c).m_fmuStates.empty());
	// Also confirms that the two calls which had nothing to free did so silently.
	EXPECT_TRUE(m_logger.m_messages.empty());
	// the same block again is an unknown block
	EXPECT_EQ(fmi2FreeFMUstate(c, &copy), fmi2Error);
	// The address now points to released memory. It may be looked up among the known blocks but
	// must not be read, which is why the refusal cannot depend on the content of the block.
	EXPECT_EQ(fmi2SetFMUstate(c, copy), fmi2Error);
	EXPECT_EQ(m_logger.shown(), (std::vector<std::string>{
		"fmi2FreeFMUstate is called with invalid FMUstate (unknown or already released pointer).",
		"fmi2SetFMUstate is called with invalid FMUstate (unknown or already released pointer)."}));
}


TEST_F(FMI2Test, SerializeAndDeserialize) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	ASSERT_EQ(fmi2DoStep(c, 0, 42, fmi2False), fmi2OK);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	std::size_t size = 0;
	// The host asks for the size first, because the buffer has to match it exactly; a buffer one
	// byte shorter is refused in the next test.
	ASSERT_EQ(fmi2SerializedFMUstateSize(c, s, &size), fmi2OK);
	EXPECT_EQ(size, STATE_SIZE);
	std::vector<fmi2Byte> bytes(size);
	ASSERT_EQ(fmi2SerializeFMUstate(c, s, bytes.data(), size), fmi2OK);
	EXPECT_EQ(std::memcmp(bytes.data(), s, size), 0); // the block byte for byte

	// a null state pointer gets a new tracked block
	fmi2FMUstate fresh = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), size, &fresh), fmi2OK);
	ASSERT_NE(fresh, nullptr);
	EXPECT_NE(fresh, s);
	EXPECT_EQ(data(c).m_fmuStates.count(fresh), 1u);
	// Moves the instance on to 50, so that 42 after the restore can only come from the new block.
	ASSERT_EQ(fmi2DoStep(c, 42, 8, fmi2False), fmi2OK);
	EXPECT_EQ(fmi2SetFMUstate(c, fresh), fmi2OK);
	EXPECT_EQ(data(c).m_t, 42);
	// into an existing block
	ASSERT_EQ(fmi2DoStep(c, 42, 8, fmi2False), fmi2OK);
	// Stores the state at time 50 into s first. The restore to 42 below then proves that the bytes
	// replaced this content.
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	ASSERT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), size, &s), fmi2OK);
	EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(data(c).m_t, 42);
	// the block itself as buffer: copying it onto itself leaves the state as it was
	EXPECT_EQ(fmi2SerializeFMUstate(c, s, static_cast<fmi2Byte*>(s), size), fmi2OK);
	EXPECT_EQ(fmi2DeSerializeFMUstate(c, static_cast<const fmi2Byte*>(s), size, &s), fmi2OK);
	EXPECT_EQ(std::memcmp(bytes.data(), s, size), 0);
	EXPECT_EQ(fmi2FreeFMUstate(c, &fresh), fmi2OK);
}


TEST_F(FMI2Test, SerializedFormIsChecked) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	std::vector<fmi2Byte> good(STATE_SIZE);
	ASSERT_EQ(fmi2SerializeFMUstate(c, s, good.data(), good.size()), fmi2OK);
	std::vector<fmi2Byte> badHeader = good;
	// Flips the lowest bit of the size on a little-endian machine: 16 becomes 17, the number in
	// the messages below, while the length of the data stays correct.
	badHeader[0] ^= 1;
	std::vector<fmi2Byte> longer = good;
	// The opposite case: the header still says 16, but 17 bytes are passed.
	longer.push_back(0);
	// A copy of the block, to show after each refused call that nothing was written into it.
	const std::vector<fmi2Byte> blockBefore(static_cast<fmi2Byte*>(s), static_cast<fmi2Byte*>(s) + STATE_SIZE);

	struct Case { const char* label; std::function<fmi2Status()> call; std::string text; };
	// The bytes behind this address form a valid block, yet the instance did not allocate it. A
	// check of the content would accept it, so the refusal has to come from the list of known
	// addresses.
	fmi2FMUstate unknown = good.data();
	fmi2FMUstate nullState = nullptr;
	// The lambdas capture by reference and run later in the loop, so they work on the current s,
	// unknown and nullState. The buffers are valid wherever the buffer is not what the row tests,
	// so that one thing is wrong at a time.
	const std::vector<Case> cases = {
		{"serialize into a short buffer", [&] { return fmi2SerializeFMUstate(c, s, good.data(), STATE_SIZE - 1); },
			"fmi2SerializeFMUstate: buffer size 15 does not match the FMU state size 16."},
		{"serialize without buffer", [&] { return fmi2SerializeFMUstate(c, s, nullptr, STATE_SIZE); },
			"fmi2SerializeFMUstate: argument 'serializedState' is a null pointer."},
		{"serialize an unknown block", [&] { return fmi2SerializeFMUstate(c, unknown, good.data(), STATE_SIZE); },
			"fmi2SerializeFMUstate is called with invalid FMUstate (unknown or already released pointer)."},
		{"size of an unknown block", [&] { std::size_t n; return fmi2SerializedFMUstateSize(c, unknown, &n); },
			"fmi2SerializedFMUstateSize is called with invalid FMUstate (unknown or already released pointer)."},
		{"size without output", [&] { return fmi2SerializedFMUstateSize(c, s, nullptr); },
			"fmi2SerializedFMUstateSize: argument 'size' is a null pointer."},
		{"deserialize too many bytes", [&] { return fmi2DeSerializeFMUstate(c, longer.data(), longer.size(), &s); },
			"fmi2DeSerializeFMUstate: serialized state has 17 bytes, the FMU state size is 16."},
		{"deserialize a wrong header", [&] { return fmi2DeSerializeFMUstate(c, badHeader.data(), badHeader.size(), &s); },
			"fmi2DeSerializeFMUstate: serialized state has an invalid header (size 17, expected 16)."},
		{"deserialize a wrong header into a new block", [&] { return fmi2DeSerializeFMUstate(c, badHeader.data(), badHeader.size(), &nullState); },
			"fmi2DeSerializeFMUstate: serialized state has an invalid header (size 17, expected 16)."},
		{"deserialize into an unknown block", [&] { return fmi2DeSerializeFMUstate(c, good.data(), good.size(), &unknown); },
			"fmi2DeSerializeFMUstate is called with invalid FMUstate (unknown or already released pointer)."},
		{"deserialize without bytes", [&] { return fmi2DeSerializeFMUstate(c, nullptr, STATE_SIZE, &s); },
			"fmi2DeSerializeFMUstate: argument 'serializedState' is a null pointer."},
		{"deserialize without state pointer", [&] { return fmi2DeSerializeFMUstate(c, good.data(), STATE_SIZE, nullptr); },
			"fmi2DeSerializeFMUstate: argument 'FMUstate' is a null pointer."},
	};
	for (const Case& tc : cases) {
		SCOPED_TRACE(tc.label);
		m_logger.m_messages.clear();
		EXPECT_EQ(tc.call(), fmi2Error);
		EXPECT_EQ(m_logger.shown(), std::vector<std::string>{tc.text});
		// The row that deserializes into a null state must not leave a pointer behind in the
		// host's variable.
		EXPECT_EQ(nullState, nullptr);
		EXPECT_EQ(data(c).m_fmuStates.size(), 1u); // no block was made
		EXPECT_EQ(std::memcmp(blockBefore.data(), s, STATE_SIZE), 0); // nor changed
	}

	// a block whose own header was overwritten is not handed out
	std::memset(s, 0, 8);
	EXPECT_EQ(fmi2SerializeFMUstate(c, s, good.data(), STATE_SIZE), fmi2Error);
	EXPECT_EQ(m_logger.m_messages.back().shown, "fmi2SerializeFMUstate: FMU state block is corrupt (size header 0, expected 16).");

	// before a Co-Simulation initialisation no block can be made from bytes
	fmi2Component me = makeInitialized(fmi2ModelExchange);
	fmi2FMUstate none = nullptr;
	EXPECT_EQ(fmi2DeSerializeFMUstate(me, good.data(), STATE_SIZE, &none), fmi2Error);
	EXPECT_EQ(m_logger.m_messages.back().shown,
			  "fmi2DeSerializeFMUstate is called though FMU was not yet completely set up or serialization is not supported by this FMU.");
	EXPECT_EQ(none, nullptr);
}


// A block belongs to the instance that made it: another instance neither reads, writes, restores
// nor frees it, also when both run the same model.
TEST_F(FMI2Test, BlocksOfAnotherInstanceAreRefused) {
	fmi2Component a = makeInitialized(fmi2CoSimulation);
	fmi2Component b = makeInitialized(fmi2CoSimulation);
	// Gives the two instances different times, 0 for a and 30 for b, so that a mixed-up block
	// would be visible.
	ASSERT_EQ(fmi2DoStep(b, 0, 30, fmi2False), fmi2OK);
	fmi2FMUstate sa = nullptr, sb = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(a, &sa), fmi2OK);
	ASSERT_EQ(fmi2GetFMUstate(b, &sb), fmi2OK);
	std::vector<fmi2Byte> bytesA(STATE_SIZE);
	ASSERT_EQ(fmi2SerializeFMUstate(a, sa, bytesA.data(), STATE_SIZE), fmi2OK);
	const std::vector<fmi2Byte> blockB(static_cast<fmi2Byte*>(sb), static_cast<fmi2Byte*>(sb) + STATE_SIZE);
	m_logger.m_messages.clear();

	// The calls that take the address of the state variable get this copy, so sb stays intact for
	// the owner and a changed pointer can be detected.
	fmi2FMUstate foreign = sb;
	std::size_t size = 0;
	EXPECT_EQ(fmi2DeSerializeFMUstate(a, bytesA.data(), STATE_SIZE, &foreign), fmi2Error);
	EXPECT_EQ(fmi2SetFMUstate(a, sb), fmi2Error);
	EXPECT_EQ(fmi2GetFMUstate(a, &foreign), fmi2Error);
	EXPECT_EQ(fmi2SerializedFMUstateSize(a, sb, &size), fmi2Error);
	// bytesA is the output here and must not be written to: it is used again below, where
	// restoring it has to give time 0 and not 30.
	EXPECT_EQ(fmi2SerializeFMUstate(a, sb, bytesA.data(), STATE_SIZE), fmi2Error);
	EXPECT_EQ(fmi2FreeFMUstate(a, &foreign), fmi2Error);
	EXPECT_EQ(m_logger.m_messages.size(), 6u);
	for (const LoggedMessage& m : m_logger.m_messages)
		EXPECT_NE(m.shown.find("is called with invalid FMUstate (unknown or already released pointer)."), std::string::npos) << m.shown;
	EXPECT_EQ(foreign, sb);
	EXPECT_EQ(std::memcmp(blockB.data(), sb, STATE_SIZE), 0);
	EXPECT_EQ(data(a).m_t, 0);
	EXPECT_EQ(data(a).m_fmuStates.size(), 1u);

	// the owner still restores and frees its block; the bytes of one instance fit the other
	EXPECT_EQ(fmi2SetFMUstate(b, sb), fmi2OK);
	// Ownership is tied to the block, not to the bytes. The state of a at time 0 goes into the
	// block of b, and restoring it takes b from 30 back to 0.
	EXPECT_EQ(fmi2DeSerializeFMUstate(b, bytesA.data(), STATE_SIZE, &sb), fmi2OK);
	EXPECT_EQ(fmi2SetFMUstate(b, sb), fmi2OK);
	EXPECT_EQ(data(b).m_t, 0);
	EXPECT_EQ(fmi2FreeFMUstate(b, &sb), fmi2OK);
}


// A failed store into a block made for the call frees that block and leaves the host's variable
// as it was; a failed store into a known block keeps the block.
TEST_F(FMI2Test, FailedStoreLeavesNoNewBlock) {
	// Set before the instance is made, so its model fails when storing while the initialization
	// still succeeds.
	TestModelConfig::next().storeFailure = TestFailure::OLMException;
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	fmi2FMUstate s = nullptr;
	EXPECT_EQ(fmi2GetFMUstate(c, &s), fmi2Error);
	EXPECT_EQ(s, nullptr);
	EXPECT_TRUE(data(c).m_fmuStates.empty());

	// Clears the failure for instances made from here on, because `other` first has to store a
	// block successfully.
	TestModelConfig::next() = TestModelConfig();
	fmi2Component other = makeInitialized(fmi2CoSimulation);
	fmi2FMUstate known = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(other, &known), fmi2OK);
	// Switches the failure on in the existing model, after the first store worked. It is a
	// standard exception this time, so both kinds have to be turned into an error status.
	data(other).m_model.m_config.storeFailure = TestFailure::StdException;
	fmi2FMUstate same = known;
	EXPECT_EQ(fmi2GetFMUstate(other, &same), fmi2Error);
	EXPECT_EQ(same, known);
	// Keeping the block matters because the host still holds its address and may store, restore or
	// free it later.
	EXPECT_EQ(data(other).m_fmuStates.count(known), 1u);
}


// The standard allows restoring right after instantiation, as a master continuing a saved
// simulation in a new process does: instantiate, set the state, apply the start values, step. The
// bytes are kept, and the first call that needs the model initialises the instance with the start
// values set by then and restores them.
TEST_F(FMI2Test, StateRestoredRightAfterInstantiationWaitsForTheFirstCallThatNeedsTheModel) {
	fmi2Component saver = makeInitialized(fmi2CoSimulation);
	ASSERT_EQ(fmi2DoStep(saver, 0, 250, fmi2False), fmi2OK);
	fmi2FMUstate saved = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(saver, &saved), fmi2OK);
	std::vector<fmi2Byte> bytes(STATE_SIZE);
	ASSERT_EQ(fmi2SerializeFMUstate(saver, saved, bytes.data(), bytes.size()), fmi2OK);

	const std::vector<std::string> initialization{"fmi2EnterInitializationMode: Go into initialization mode.",
												  "fmi2ExitInitializationMode: Go out from initialization mode."};
	const fmi2ValueReference vr = VR_TEST_VALUE;
	fmi2Real real = 0;
	std::size_t size = 0;
	std::vector<fmi2Byte> buffer(STATE_SIZE);
	struct Case { const char* label; double t; std::function<fmi2Status(fmi2Component, fmi2FMUstate&)> call; };
	const std::vector<Case> cases = {
		{"fmi2DoStep", 300, [](fmi2Component c, fmi2FMUstate&) { return fmi2DoStep(c, 250, 50, fmi2False); }},
		{"fmi2GetReal", 250, [&](fmi2Component c, fmi2FMUstate&) { return fmi2GetReal(c, &vr, 1, &real); }},
		{"fmi2GetFMUstate", 250, [](fmi2Component c, fmi2FMUstate& s) { return fmi2GetFMUstate(c, &s); }},
		{"fmi2SerializedFMUstateSize", 250, [&](fmi2Component c, fmi2FMUstate& s) { return fmi2SerializedFMUstateSize(c, s, &size); }},
		{"fmi2SerializeFMUstate", 250, [&](fmi2Component c, fmi2FMUstate& s) { return fmi2SerializeFMUstate(c, s, buffer.data(), buffer.size()); }},
		{"fmi2Terminate", 250, [](fmi2Component c, fmi2FMUstate&) { return fmi2Terminate(c); }},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.label);
		fmi2Component c = make(fmi2CoSimulation);
		fmi2FMUstate s = nullptr;
		ASSERT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &s), fmi2OK) << m_logger.shown().back();
		m_logger.m_messages.clear();
		ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
		// nothing is initialised yet
		EXPECT_TRUE(m_logger.shown().empty());
		EXPECT_EQ(data(c).m_initCalls, 0u);
		EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateStepComplete);
		// the start values after the restore take effect: the log goes below this root
		setResultsRoot(c);
		m_logger.m_messages.clear();
		EXPECT_EQ(k.call(c, s), fmi2OK) << (m_logger.shown().empty() ? "" : m_logger.shown().back());
		EXPECT_EQ(data(c).m_initCalls, 1u);
		EXPECT_EQ(data(c).m_t, k.t);
		const std::vector<std::string> shown = m_logger.shown();
		ASSERT_GE(shown.size(), 2u);
		EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), initialization);
		EXPECT_EQ(OLM::MessageRouter::instance().m_currentHandler, &OLM::MessageRouter::instance().m_defaultHandler);
		EXPECT_NE(logFileText().find("Model initialization finished."), std::string::npos) << logFileText();
		// once initialised, the results root is fixed
		const fmi2ValueReference root = VR_RESULTS_ROOT_PATH;
		const fmi2String other = "/elsewhere";
		EXPECT_EQ(fmi2SetString(c, &root, 1, &other), fmi2Error);
		EXPECT_EQ(data(c).m_resultsRootPath, m_tmp.path());
		fmi2FreeInstance(c);
		forget(c);
	}
	// the host may free its block at once: the instance kept the bytes
	fmi2Component freed = make(fmi2CoSimulation);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(freed, bytes.data(), bytes.size(), &s), fmi2OK);
	ASSERT_EQ(fmi2SetFMUstate(freed, s), fmi2OK);
	ASSERT_EQ(fmi2FreeFMUstate(freed, &s), fmi2OK);
	setResultsRoot(freed);
	EXPECT_EQ(fmi2DoStep(freed, 250, 50, fmi2False), fmi2OK);
	EXPECT_EQ(data(freed).m_t, 300);
	fmi2FreeInstance(freed);
	forget(freed);

	// the state got through a pending restore is the saved one
	fmi2Component c = make(fmi2CoSimulation);
	s = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &s), fmi2OK);
	ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	setResultsRoot(c);
	std::vector<fmi2Byte> again(STATE_SIZE);
	ASSERT_EQ(fmi2SerializeFMUstate(c, s, again.data(), again.size()), fmi2OK);
	EXPECT_EQ(again, bytes);
}


TEST_F(FMI2Test, StatesTakenOverBeforeInitializationAreChecked) {
	std::vector<fmi2Byte> bytes(STATE_SIZE + 8, 0);
	auto setHeader = [&](std::uint64_t v) { std::memcpy(bytes.data(), &v, 8); };
	struct Case { const char* label; std::size_t size; std::uint64_t header; const char* text; };
	const std::vector<Case> cases = {
		{"shorter than its header", 7, 7, "fmi2DeSerializeFMUstate: serialized state has 7 bytes, the FMU state size is 7."},
		{"header of another size", STATE_SIZE, STATE_SIZE + 1,
			"fmi2DeSerializeFMUstate: serialized state has an invalid header (size 17, expected 16)."},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.label);
		fmi2Component c = make(fmi2CoSimulation);
		setHeader(k.header);
		fmi2FMUstate s = nullptr;
		m_logger.m_messages.clear();
		EXPECT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), k.size, &s), fmi2Error);
		EXPECT_EQ(s, nullptr);
		EXPECT_EQ(m_logger.shown().back(), k.text);
	}
	// A block that does not fit the instance is kept while nothing is initialised; the deferred
	// initialisation refuses it, as the failure of the call that ran it, and the instance is in
	// the error state.
	fmi2Component c = make(fmi2CoSimulation);
	setResultsRoot(c);
	setHeader(STATE_SIZE + 8);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &s), fmi2OK);
	ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	m_logger.m_messages.clear();
	EXPECT_EQ(fmi2DoStep(c, 0, 1, fmi2False), fmi2Error);
	ASSERT_FALSE(m_logger.shown().empty());
	EXPECT_EQ(m_logger.shown().back(), "fmi2DoStep: The initialization and restore of the FMU state set after instantiation failed: "
									   "The FMU state set after instantiation has 24 bytes, an FMU state of this instance has 16 bytes.");
	EXPECT_EQ(data(c).m_initCalls, 1u);
	EXPECT_EQ(data(c).m_state, InstanceDataCommon::StateError);
	EXPECT_TRUE(logFileText().find("The FMU state set after instantiation has 24 bytes") != std::string::npos) << logFileText();
	// storing into it would overrun it
	fmi2FMUstate same = s;
	EXPECT_EQ(fmi2GetFMUstate(c, &same), fmi2Error);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);

	// Model Exchange has no FMU states
	fmi2Component me = make(fmi2ModelExchange);
	setHeader(STATE_SIZE);
	fmi2FMUstate none = nullptr;
	EXPECT_EQ(fmi2DeSerializeFMUstate(me, bytes.data(), STATE_SIZE, &none), fmi2Error);
	EXPECT_EQ(none, nullptr);
}
