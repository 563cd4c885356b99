// FMU states of the heat-chain test FMU, whose solver configuration is that of a running instance:
// CVODE, GMRES, the sparse Jacobian and ILU. Continuing from a restored state must reproduce the
// integration bit for bit.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_PrecondInterface.h>

#include "HeatChainFixture.h"

namespace {

void stepTo(fmi2Component c, double from, double to, double h) {
	for (double t = from; t < to; t += h)
		ASSERT_EQ(fmi2DoStep(c, t, h, fmi2True), fmi2OK);
}

} // namespace


TEST_F(HeatChainTest, StateBlockHoldsHeaderAndFourSections) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	const std::size_t sections = m.m_integrator.serializationSize() + m.m_les->serializationSize()
								 + m.m_jacobian->serializationSize() + m.m_precond->serializationSize();
	ASSERT_GT(m.m_les->serializationSize(), 0u);
	ASSERT_GT(m.m_jacobian->serializationSize(), 0u);
	ASSERT_GT(m.m_precond->serializationSize(), 0u);
	EXPECT_EQ(data(c).m_fmuStateSize, 8 + sections);

	stepTo(c, 0, 1, 0.25);
	const std::vector<char> bytes = serializedState(c);
	ASSERT_EQ(bytes.size(), 8 + sections);
	std::uint64_t header = 0;
	std::memcpy(&header, bytes.data(), 8);
	EXPECT_EQ(header, 8 + sections);
	// the integrator section starts with the record's magic number, and its time follows the
	// solution vector (record, i64 n, n doubles, t, dt)
	std::uint32_t magic = 0;
	std::memcpy(&magic, bytes.data() + 8, 4);
	EXPECT_EQ(magic, 0x464D4932u);
	double t = 0;
	std::memcpy(&t, bytes.data() + 8 + m.m_integrator.serializationSize() - 16, 8);
	EXPECT_EQ(t, 1.0);
}


// Store, step on, restore, step again: the same bytes at the same later time.
TEST_F(HeatChainTest, RestoredStateContinuesBitIdentically) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	stepTo(c, 0, 1, 0.25);
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	std::vector<char> atOne(data(c).m_fmuStateSize);
	ASSERT_EQ(fmi2SerializeFMUstate(c, s, atOne.data(), atOne.size()), fmi2OK);

	stepTo(c, 1, 2, 0.25);
	const std::vector<char> reference = serializedState(c);
	EXPECT_NE(reference, atOne);

	ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	EXPECT_EQ(model(c).m_integrator.t(), 1.0);
	EXPECT_EQ(serializedState(c), atOne); // the solver components hold exactly the stored state
	stepTo(c, 1, 2, 0.25);
	EXPECT_EQ(serializedState(c), reference);
	// the solution still is the closed-form one
	const double* y = model(c).m_integrator.y_out(2.0);
	const std::vector<double> ref = model(c).exact(2.0);
	for (unsigned int i = 0; i < model(c).n(); ++i)
		EXPECT_NEAR(y[i], ref[i], 1e-6);

	// storing into the existing block overwrites it
	ASSERT_EQ(fmi2GetFMUstate(c, &s), fmi2OK);
	std::vector<char> overwritten(reference.size());
	ASSERT_EQ(fmi2SerializeFMUstate(c, s, overwritten.data(), overwritten.size()), fmi2OK);
	EXPECT_EQ(overwritten, reference);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
}


// Serialized bytes deserialized into a new block of the same instance, and into a freshly
// initialised instance of the same FMU, continue with the same bytes.
TEST_F(HeatChainTest, SerializedStateContinuesInNewBlockAndFreshInstance) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	stepTo(c, 0, 1, 0.25);
	const std::vector<char> atOne = serializedState(c);
	stepTo(c, 1, 2, 0.5);
	const std::vector<char> reference = serializedState(c);

	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(c, atOne.data(), atOne.size(), &s), fmi2OK);
	ASSERT_EQ(fmi2SetFMUstate(c, s), fmi2OK);
	stepTo(c, 1, 2, 0.5);
	EXPECT_EQ(serializedState(c), reference);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);

	// a second instance that never stepped
	fmi2Component fresh = makeInitialized(fmi2CoSimulation, m_tmp.path() + "/fresh");
	fmi2FMUstate s2 = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(fresh, atOne.data(), atOne.size(), &s2), fmi2OK);
	ASSERT_EQ(fmi2SetFMUstate(fresh, s2), fmi2OK) << loggedText();
	EXPECT_EQ(serializedState(fresh), atOne);
	stepTo(fresh, 1, 2, 0.5);
	EXPECT_EQ(serializedState(fresh), reference);
	// the initial state's outputs belong to the start of a run, not to a continued one
	for (const TestHeatChainAdapter::Output& o : model(fresh).m_outputs)
		EXPECT_GT(o.t, 1.0);
	EXPECT_EQ(fmi2FreeFMUstate(fresh, &s2), fmi2OK);
}


// A state of another configuration (size) is refused before anything is touched.
TEST_F(HeatChainTest, StateOfAnotherModelSizeIsRefused) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	const std::vector<char> ten = serializedState(c);
	writeProject("n=12\na=1\n");
	fmi2Component other = makeInitialized(fmi2CoSimulation, m_tmp.path() + "/other");
	fmi2FMUstate own = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(other, &own), fmi2OK);
	fmi2FMUstate s = nullptr;
	EXPECT_EQ(fmi2DeSerializeFMUstate(other, ten.data(), ten.size(), &s), fmi2Error);
	EXPECT_EQ(s, nullptr);
	// the error state remains until a state of the instance's own is restored
	EXPECT_EQ(fmi2DoStep(other, 0, 1, fmi2False), fmi2Error);
	EXPECT_EQ(fmi2SetFMUstate(other, own), fmi2OK);
	EXPECT_EQ(fmi2DoStep(other, 0, 1, fmi2False), fmi2OK);
	EXPECT_EQ(fmi2FreeFMUstate(other, &own), fmi2OK);
}


// A restore that fails in some section leaves the solver components in a mix of states: the
// instance refuses to step or store until a good state is restored.
TEST_F(HeatChainTest, FailedRestoreBlocksSteppingUntilGoodStateIsRestored) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	TestHeatChainAdapter& m = model(c);
	stepTo(c, 0, 1, 0.25);
	fmi2FMUstate good = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &good), fmi2OK);
	const std::vector<char> atOne = serializedState(c);
	stepTo(c, 1, 2, 0.25);
	const std::vector<char> reference = serializedState(c);

	const std::size_t jacobianOffset = 8 + m.m_integrator.serializationSize() + m.m_les->serializationSize();
	struct Corruption {
		const char*	what;
		std::size_t	offset;
		char		value;
		const char*	logText;
	};
	const std::vector<Corruption> corruptions = {
		{"integrator record magic", 8, 0x00, "wrong magic number"},
		// the sign bit of the integrator's time (last byte of the time double): -1 lies before the start
		{"integrator time", 8 + m.m_integrator.serializationSize() - 16 + 7, static_cast<char>(atOne[8 + m.m_integrator.serializationSize() - 16 + 7] | 0x80),
		 "Invalid integrator data: time -1 lies before the model's start time 0."},
		{"sparse matrix type of the Jacobian section", jacobianOffset, 0x07, "Invalid matrix type in binary data storage."}};
	for (const Corruption& k : corruptions) {
		SCOPED_TRACE(k.what);
		std::vector<char> bad = atOne;
		bad[k.offset] = k.value;
		fmi2FMUstate s = nullptr;
		ASSERT_EQ(fmi2DeSerializeFMUstate(c, bad.data(), bad.size(), &s), fmi2OK); // the header is fine
		m_logger.m_messages.clear();
		EXPECT_EQ(fmi2SetFMUstate(c, s), fmi2Error);
		EXPECT_TRUE(contains(loggedText(), "Restoring the FMU state failed")) << loggedText();
		EXPECT_TRUE(contains(logFileText(), k.logText)) << logFileText();

		m_logger.m_messages.clear();
		EXPECT_EQ(fmi2DoStep(c, 2, 0.25, fmi2False), fmi2Error);
		EXPECT_TRUE(contains(loggedText(), "fmi2DoStep is not allowed in state 'error' of the instance.")) << loggedText();
		fmi2FMUstate more = nullptr;
		EXPECT_EQ(fmi2GetFMUstate(c, &more), fmi2Error);
		EXPECT_EQ(fmi2FreeFMUstate(c, &more), fmi2OK);
		EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);

		ASSERT_EQ(fmi2SetFMUstate(c, good), fmi2OK);
		stepTo(c, 1, 2, 0.25);
		EXPECT_EQ(serializedState(c), reference);
	}
	EXPECT_EQ(fmi2FreeFMUstate(c, &good), fmi2OK);
}


// Changed bytes anywhere in a serialized state (fixed seed): restoring and stepping either works
// or reports an error, never crashes; a good state afterwards continues as before.
TEST_F(HeatChainTest, CorruptSerializedStatesNeverBreakTheInstance) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	stepTo(c, 0, 1, 0.25);
	const std::vector<char> atOne = serializedState(c);
	fmi2FMUstate good = nullptr;
	ASSERT_EQ(fmi2GetFMUstate(c, &good), fmi2OK);
	stepTo(c, 1, 1.5, 0.25);
	const std::vector<char> reference = serializedState(c);

	std::uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	fmi2FMUstate s = nullptr;
	unsigned int refused = 0;
	for (int k = 0; k < 300; ++k) {
		std::vector<char> bad = atOne;
		const std::size_t pos = 8 + next() % (bad.size() - 8);
		bad[pos] = static_cast<char>(bad[pos] ^ static_cast<char>(1 + next() % 255));
		ASSERT_EQ(fmi2DeSerializeFMUstate(c, bad.data(), bad.size(), &s), fmi2OK);
		if (fmi2SetFMUstate(c, s) != fmi2OK) {
			++refused;
			EXPECT_EQ(fmi2DoStep(c, 1, 0.5, fmi2False), fmi2Error);
		}
		else {
			// a state that is accepted must step or fail cleanly
			const fmi2Status st = fmi2DoStep(c, 1, 0.5, fmi2False);
			EXPECT_TRUE(st == fmi2OK || st == fmi2Error) << "byte " << pos;
		}
		ASSERT_EQ(fmi2SetFMUstate(c, good), fmi2OK) << "byte " << pos;
	}
	EXPECT_GT(refused, 0u);
	stepTo(c, 1, 1.5, 0.25);
	EXPECT_EQ(serializedState(c), reference);
	EXPECT_EQ(fmi2FreeFMUstate(c, &s), fmi2OK);
	EXPECT_EQ(fmi2FreeFMUstate(c, &good), fmi2OK);
}


// A serialized state continues in a new instance that restores it right after instantiation, as a
// master continuing a saved simulation in a new process does, bit for bit as the uninterrupted run.
TEST_F(HeatChainTest, StateRestoredRightAfterInstantiationContinuesBitIdentically) {
	fmi2Component c = makeInitialized(fmi2CoSimulation);
	stepTo(c, 0, 1, 0.25);
	const std::vector<char> atOne = serializedState(c);
	stepTo(c, 1, 2, 0.25);
	const std::vector<char> atTwo = serializedState(c);

	// the standard master's order: the state first, then the start values (the results root)
	fmi2Component fresh = make(fmi2CoSimulation, "");
	fmi2FMUstate s = nullptr;
	ASSERT_EQ(fmi2DeSerializeFMUstate(fresh, atOne.data(), atOne.size(), &s), fmi2OK) << loggedText();
	ASSERT_EQ(fmi2SetFMUstate(fresh, s), fmi2OK) << loggedText();
	EXPECT_EQ(data(fresh).m_initState, InstanceDataCommon::NotInitialized);
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const std::string root = m_tmp.path() + "/fresh";
	const fmi2String rootText = root.c_str();
	ASSERT_EQ(fmi2SetString(fresh, &vr, 1, &rootText), fmi2OK);
	// the first step initialises and restores: the instance then stands at the saved time
	EXPECT_EQ(fmi2DoStep(fresh, 0, 0.25, fmi2False), fmi2Error);
	EXPECT_EQ(model(fresh).m_integrator.t(), 1.0);
	ASSERT_EQ(fmi2SetFMUstate(fresh, s), fmi2OK);
	stepTo(fresh, 1, 2, 0.25);
	EXPECT_TRUE(serializedState(fresh) == atTwo);
	EXPECT_EQ(fmi2FreeFMUstate(fresh, &s), fmi2OK);
	EXPECT_TRUE(contains(logFileText(m_tmp.path() + "/fresh"), "Model initialization finished."));
}


// The Model Exchange refresh hands the model exactly as many states as it has.
TEST_F(HeatChainTest, RefreshRefusesAStateVectorOfAnotherLength) {
	fmi2Component c = makeInitialized(fmi2ModelExchange);
	std::vector<double> dx(10);
	ASSERT_EQ(fmi2GetDerivatives(c, dx.data(), dx.size()), fmi2OK);
	data(c).m_y.resize(4);
	const fmi2ValueReference vr = VR_CONTINUOUS_STATE_FIRST;
	fmi2Real v = -1;
	EXPECT_EQ(fmi2GetReal(c, &vr, 1, &v), fmi2Error);
	EXPECT_EQ(v, -1);
	EXPECT_TRUE(contains(logFileText(), "The instance holds 4 states and 10 derivatives, the model has 10 states.")) << logFileText();
}
