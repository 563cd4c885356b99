// FMI call sequences on the heat-chain test FMU: the input is read as a program of calls on a
// Co-Simulation and a Model Exchange instance, in any order, with null arrays, zero and huge
// counts, NaN and infinite times, unknown value references and foreign FMU states (never a freed
// pointer). Every call must return a status and leave the master's message handler in place.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <OLM_MessageHandler.h>

#include "FuzzHeatChain.h"
#include "FuzzSupport.h"
#include "InstanceDataCommon.h"

namespace {

const unsigned int N = 3; // nodes of both chains

/*! The input as a stream of small numbers; zeros once it is used up. */
class Program {
public:
	Program(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
	bool done() const { return m_pos >= m_size; }
	unsigned int next(unsigned int n) { return m_pos < m_size ? m_data[m_pos++] % n : 0; }
private:
	const std::uint8_t*	m_data;
	std::size_t			m_size;
	std::size_t			m_pos = 0;
};

struct Instance {
	fmi2Type					type;
	fmi2Component				c = nullptr;
	std::vector<fmi2FMUstate>	states; // live blocks of this instance
};

void check(bool condition) {
	if (!condition)
		std::abort();
}

void checkStatus(fmi2Status s) {
	check(s == fmi2OK || s == fmi2Warning || s == fmi2Discard || s == fmi2Error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	BVFuzz::enterWorkFolder();
	OLM::MessageHandler* const host = OLM::MessageRouter::instance().m_currentHandler;
	Program p(data, size);
	Instance inst[2] = {{fmi2CoSimulation}, {fmi2ModelExchange}};
	for (Instance& k : inst)
		k.c = BVFuzz::instantiateHeatChain(k.type, N, k.type == fmi2CoSimulation ? "cs" : "me");
	if (inst[0].c == nullptr || inst[1].c == nullptr) {
		fmi2FreeInstance(inst[0].c);
		fmi2FreeInstance(inst[1].c);
		return 0;
	}

	double x[64];
	fmi2ValueReference vr[8];
	fmi2Real reals[8];
	fmi2Integer ints[8];
	fmi2Boolean bools[8];
	fmi2String texts[8];
	std::vector<fmi2Byte> buffer(16384, 0);
	std::size_t serialized = 0; // bytes of the last serialized state in the buffer
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();

	for (int calls = 0; !p.done() && calls < 200; ++calls) {
		Instance& k = inst[p.next(2)];
		Instance& other = (&k == &inst[0]) ? inst[1] : inst[0];
		fmi2Component c = k.c;
		auto time = [&]() {
			const double tNow = BVFuzz::instanceTime(c);
			const double times[] = {0, tNow, tNow, tNow + 0.25, 0.5, -5, 1e-9, 1e5, nan, inf, -inf, 1e308,
									std::numeric_limits<double>::denorm_min()};
			return times[p.next(sizeof(times) / sizeof(times[0]))];
		};
		auto count = [&](std::size_t model) {
			const std::size_t counts[] = {0, 1, model, model, model - 1, model + 1, 64};
			return counts[p.next(sizeof(counts) / sizeof(counts[0]))];
		};
		// value references: served and unserved ones, the results root, states and derivatives
		auto values = [&](std::size_t& nvr, bool& nullArrays) {
			nvr = p.next(9);
			nullArrays = p.next(8) == 0;
			if (nullArrays && p.next(2) == 0)
				nvr = std::numeric_limits<std::size_t>::max() / 16; // refused: the arrays are null
			const fmi2ValueReference refs[] = {0, 1, 42, 1000, VR_CONTINUOUS_STATE_FIRST, VR_CONTINUOUS_STATE_FIRST + N - 1,
											   VR_CONTINUOUS_STATE_FIRST + N, VR_DERIVATIVE_FIRST, VR_DERIVATIVE_FIRST + N,
											   0xffffffffu};
			for (fmi2ValueReference& r : vr)
				r = refs[p.next(sizeof(refs) / sizeof(refs[0]))];
			for (std::size_t i = 0; i < 8; ++i) {
				const double realValues[] = {1, -2.5, nan, inf, 0};
				reals[i] = realValues[p.next(5)];
				ints[i] = static_cast<fmi2Integer>(p.next(256)) - 128;
				bools[i] = static_cast<fmi2Boolean>(p.next(3));
				// texts for the results root (value reference 42) too: relative ones only, which
				// land in the work folder, the current folder of this target
				const char* textValues[] = {"", "x", "100% %s %d", nullptr, "sub/../other root"};
				texts[i] = textValues[p.next(5)];
			}
		};
		// a live state of this instance, of the other one, or none: never a freed one
		auto anyState = [&]() -> fmi2FMUstate {
			const unsigned int choice = p.next(4);
			if (choice == 1 && !k.states.empty())
				return k.states[p.next(static_cast<unsigned int>(k.states.size()))];
			if (choice == 2 && !other.states.empty())
				return other.states[p.next(static_cast<unsigned int>(other.states.size()))];
			return nullptr;
		};
		auto track = [&](fmi2FMUstate s) {
			if (s != nullptr && std::find(k.states.begin(), k.states.end(), s) == k.states.end())
				k.states.push_back(s);
		};

		fmi2Status st = fmi2OK;
		std::size_t nvr = 0;
		bool nullArrays = false;
		switch (p.next(36)) {
			case 0: st = fmi2EnterInitializationMode(c); break;
			case 1: st = fmi2ExitInitializationMode(c); break;
			case 2: st = fmi2SetupExperiment(c, p.next(2), 1e-6, time(), p.next(2), time()); break;
			case 3: st = fmi2Terminate(c); break;
			case 4: st = fmi2Reset(c); break;
			case 5: st = fmi2SetDebugLogging(c, static_cast<fmi2Boolean>(p.next(3)), 0, nullptr); break;
			case 6: {
				// step sizes up to 1e5 s: a longer interval is a request for proportionally more work
				const double t = time();
				const double steps[] = {0, 0.25, 0.5, 1e5, -1, 1e-300, nan, inf, -inf};
				st = fmi2DoStep(c, t, steps[p.next(sizeof(steps) / sizeof(steps[0]))], static_cast<fmi2Boolean>(p.next(2)));
			} break;
			case 7: st = fmi2CancelStep(c); break;
			case 8: st = fmi2SetTime(c, time()); break;
			case 9: { const std::size_t n = count(N); st = fmi2SetContinuousStates(c, p.next(6) == 0 ? nullptr : x, n); } break;
			case 10: { const std::size_t n = count(N); st = fmi2GetContinuousStates(c, p.next(6) == 0 ? nullptr : x, n); } break;
			case 11: { const std::size_t n = count(N); st = fmi2GetDerivatives(c, p.next(6) == 0 ? nullptr : x, n); } break;
			case 12: { const std::size_t n = count(N); st = fmi2GetNominalsOfContinuousStates(c, p.next(6) == 0 ? nullptr : x, n); } break;
			case 13: {
				fmi2Boolean a = 0, b = 0;
				st = fmi2CompletedIntegratorStep(c, fmi2True, p.next(6) == 0 ? nullptr : &a, p.next(6) == 0 ? nullptr : &b);
			} break;
			case 14: { fmi2EventInfo e; st = fmi2NewDiscreteStates(c, p.next(6) == 0 ? nullptr : &e); } break;
			case 15: st = fmi2EnterEventMode(c); break;
			case 16: st = fmi2EnterContinuousTimeMode(c); break;
			case 17: values(nvr, nullArrays); st = fmi2GetReal(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : reals); break;
			case 18: values(nvr, nullArrays); st = fmi2SetReal(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : reals); break;
			case 19: values(nvr, nullArrays); st = fmi2GetInteger(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : ints); break;
			case 20: values(nvr, nullArrays); st = fmi2SetInteger(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : ints); break;
			case 21: values(nvr, nullArrays); st = fmi2GetBoolean(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : bools); break;
			case 22: values(nvr, nullArrays); st = fmi2SetBoolean(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : bools); break;
			case 23: values(nvr, nullArrays); st = fmi2GetString(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : texts); break;
			case 24: values(nvr, nullArrays); st = fmi2SetString(c, nullArrays ? nullptr : vr, nvr, nullArrays ? nullptr : texts); break;
			case 25: {
				fmi2FMUstate s = p.next(2) == 0 ? nullptr : anyState();
				st = fmi2GetFMUstate(c, p.next(8) == 0 ? nullptr : &s);
				track(st == fmi2OK ? s : nullptr);
			} break;
			case 26: st = fmi2SetFMUstate(c, anyState()); break;
			case 27: {
				fmi2FMUstate s = anyState();
				const fmi2FMUstate given = s;
				st = fmi2FreeFMUstate(c, p.next(8) == 0 ? nullptr : &s);
				if (given != nullptr && s == nullptr)
					k.states.erase(std::remove(k.states.begin(), k.states.end(), given), k.states.end());
			} break;
			case 28: { size_t n = 0; st = fmi2SerializedFMUstateSize(c, anyState(), p.next(8) == 0 ? nullptr : &n); } break;
			case 29: {
				fmi2FMUstate s = anyState();
				size_t n = 0;
				if (fmi2SerializedFMUstateSize(c, s, &n) != fmi2OK || n > buffer.size() || p.next(4) == 0)
					n = p.next(2) == 0 ? 0 : p.next(64);
				st = fmi2SerializeFMUstate(c, s, p.next(8) == 0 ? nullptr : buffer.data(), n);
				if (st == fmi2OK)
					serialized = n;
			} break;
			case 30: {
				// the last serialized bytes, maybe changed or cut, into a new or a live block
				if (serialized > 8 && p.next(2) == 0)
					buffer[8 + p.next(static_cast<unsigned int>(serialized - 8))] ^= static_cast<fmi2Byte>(1 + p.next(255));
				std::size_t n = serialized;
				if (p.next(4) == 0)
					n = p.next(2) == 0 ? 0 : p.next(static_cast<unsigned int>(serialized + 1));
				fmi2FMUstate s = p.next(2) == 0 ? nullptr : anyState();
				st = fmi2DeSerializeFMUstate(c, p.next(8) == 0 ? nullptr : buffer.data(), n, p.next(8) == 0 ? nullptr : &s);
				track(st == fmi2OK ? s : nullptr);
			} break;
			case 31: { const std::size_t n = count(N); st = fmi2GetEventIndicators(c, p.next(4) == 0 ? nullptr : x, n); } break;
			case 32: st = fmi2GetDirectionalDerivative(c, vr, 0, vr, 0, x, x); break;
			case 33: { fmi2Status s = fmi2OK; fmi2Real r = 0; st = p.next(2) == 0 ? fmi2GetStatus(c, fmi2DoStepStatus, &s)
																		: fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &r); } break;
			case 34: st = fmi2SetRealInputDerivatives(c, vr, 0, ints, reals); break;
			default: {
				// a master that starts over with this instance: its states go with it
				fmi2FreeInstance(c);
				k.states.clear();
				k.c = BVFuzz::instantiateHeatChain(k.type, N, k.type == fmi2CoSimulation ? "cs" : "me");
				if (k.c == nullptr) {
					fmi2FreeInstance(other.c);
					return 0;
				}
			} break;
		}
		checkStatus(st);
		check(OLM::MessageRouter::instance().m_currentHandler == host);
	}
	for (Instance& k : inst)
		fmi2FreeInstance(k.c);
	return 0;
}
