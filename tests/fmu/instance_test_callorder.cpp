// A master that calls the functions in any order, with any arguments: a fixed-seed sequence of
// calls on the heat-chain FMU (real solver components) must give a defined status every time,
// leave the caller's message handler in place and never crash or leak (sanitizer build).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HeatChainFixture.h"

namespace {

/*! Deterministic pseudo-random numbers (linear congruential). */
struct Dice {
	std::uint32_t seed;
	unsigned int roll(unsigned int n) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % n;
	}
	double time() {
		static const double times[] = {-5, 0, 0, 1, 2.5, 10, 30, 60, 1e-9,
									   std::numeric_limits<double>::quiet_NaN(), HUGE_VAL};
		return times[roll(sizeof(times) / sizeof(times[0]))];
	}
};

} // namespace


TEST_F(HeatChainTest, CallsInAnyOrderGiveADefinedStatus) {
	CapturingHandler host; // the master's handler; the refusals of repeated initialisations land here
	OLM::MessageRouter::instance().installHandler(&host);
	for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
		SCOPED_TRACE(type == fmi2CoSimulation ? "Co-Simulation" : "Model Exchange");
		Dice dice{type == fmi2CoSimulation ? 2024u : 77u};
		fmi2Component c = make(type, m_root);
		unsigned int restarts = 0;
		fmi2Component other = make(type == fmi2CoSimulation ? fmi2ModelExchange : fmi2CoSimulation, m_root + "2");
		std::vector<fmi2FMUstate> states{nullptr}; // every state ever handed out, freed ones included
		std::vector<fmi2Byte> bytes(1 << 20, 0); // larger than any state of the model
		std::vector<double> x(16, 1.0);
		const fmi2ValueReference vrs[] = {0, 1, 42, 1000};

		auto anyState = [&]() { return states[dice.roll(static_cast<unsigned int>(states.size()))]; };
		const std::vector<std::function<fmi2Status()>> calls = {
			[&] { return fmi2EnterInitializationMode(c); },
			[&] { return fmi2ExitInitializationMode(c); },
			[&] { return fmi2SetupExperiment(c, fmi2True, 1e-4, dice.time(), fmi2False, 0); },
			[&] { return fmi2Terminate(c); },
			[&] { return fmi2Reset(c); },
			[&] { return fmi2SetDebugLogging(c, static_cast<fmi2Boolean>(dice.roll(3)), 0, nullptr); },
			[&] { double t = dice.time(); return fmi2DoStep(c, t, dice.time(), static_cast<fmi2Boolean>(dice.roll(2))); },
			[&] { double t = dice.time(); return fmi2DoStep(c, t, 10, fmi2False); },
			[&] { return fmi2CancelStep(c); },
			[&] { return fmi2SetTime(c, dice.time()); },
			[&] { return fmi2SetContinuousStates(c, x.data(), dice.roll(17)); },
			[&] { return fmi2GetContinuousStates(c, x.data(), dice.roll(17)); },
			[&] { return fmi2GetDerivatives(c, x.data(), dice.roll(17)); },
			[&] { return fmi2GetNominalsOfContinuousStates(c, x.data(), dice.roll(17)); },
			[&] { fmi2Boolean a, b; return fmi2CompletedIntegratorStep(c, fmi2True, &a, &b); },
			[&] { fmi2EventInfo info; return fmi2NewDiscreteStates(c, &info); },
			[&] { return fmi2EnterEventMode(c); },
			[&] { return fmi2EnterContinuousTimeMode(c); },
			[&] { double v[4]; return fmi2GetReal(c, vrs, dice.roll(5), v); },
			[&] { const double v[4] = {1, 2, 3, 4}; return fmi2SetReal(c, vrs, dice.roll(5), v); },
			[&] { fmi2String v[4]; return fmi2GetString(c, vrs, dice.roll(5), v); },
			[&] { fmi2FMUstate s = anyState(); fmi2Status st = fmi2GetFMUstate(c, &s); states.push_back(s); return st; },
			[&] { return fmi2SetFMUstate(c, anyState()); },
			[&] { fmi2FMUstate s = anyState(); return fmi2FreeFMUstate(c, &s); },
			[&] { std::size_t n = 0; return fmi2SerializedFMUstateSize(c, anyState(), &n); },
			[&] {
				std::size_t n = 0;
				fmi2FMUstate s = anyState();
				if (fmi2SerializedFMUstateSize(c, s, &n) != fmi2OK || n > bytes.size())
					n = dice.roll(64);
				return fmi2SerializeFMUstate(c, s, bytes.data(), n);
			},
			[&] {
				// the last serialized bytes, sometimes changed, into a known, a foreign or a new block
				fmi2FMUstate s = anyState();
				bytes[8 + dice.roll(256)] ^= static_cast<fmi2Byte>(dice.roll(2));
				std::size_t n = 0;
				if (s == nullptr || fmi2SerializedFMUstateSize(c, s, &n) != fmi2OK)
					n = dice.roll(2) ? 0 : 8 + dice.roll(4096);
				fmi2Status st = fmi2DeSerializeFMUstate(c, bytes.data(), n, &s);
				states.push_back(s);
				return st;
			},
			[&] { fmi2FMUstate s = nullptr; return fmi2GetFMUstate(other, &s); },
			[&] {
				// a master that starts over: a new instance, brought some way into its life; the
				// states of the freed one are unknown to it
				fmi2FreeInstance(c);
				m_instances.erase(std::find(m_instances.begin(), m_instances.end(), c));
				c = make(type, m_root + "/run" + std::to_string(++restarts));
				states.assign(1, nullptr);
				fmi2Status st = fmi2OK;
				if (dice.roll(4) != 0 && (st = fmi2EnterInitializationMode(c)) == fmi2OK && dice.roll(4) != 0) {
					st = fmi2ExitInitializationMode(c);
					if (type == fmi2ModelExchange && st == fmi2OK && dice.roll(2) != 0)
						st = fmi2EnterContinuousTimeMode(c);
				}
				return st;
			},
		};
		std::vector<unsigned int> succeeded(calls.size(), 0);
		for (int k = 0; k < 1500; ++k) {
			const unsigned int which = dice.roll(static_cast<unsigned int>(calls.size()));
			const fmi2Status st = calls[which]();
			EXPECT_TRUE(st == fmi2OK || st == fmi2Warning || st == fmi2Discard || st == fmi2Error)
				<< "call " << k << " (kind " << which << ") returned " << st;
			ASSERT_EQ(OLM::MessageRouter::instance().m_currentHandler, &host) << "call " << k << " (kind " << which << ")";
			if (st == fmi2OK)
				++succeeded[which];
		}
		// the sequence reached the working paths: initialisation, and stepping or refreshing
		EXPECT_GT(succeeded[0] + succeeded.back(), 0u); // the last kind starts over
		EXPECT_GT(type == fmi2CoSimulation ? succeeded[6] + succeeded[7] : succeeded[12], 0u);
		if (type == fmi2CoSimulation) {
			EXPECT_GT(succeeded[22], 0u); // some state was restored
		}
	}
	OLM::MessageRouter::instance().restoreDefaultHandler();
}
