// Serialized FMU states of the heat-chain test FMU: the first byte chooses the chain's size (and
// whether the state is set right after instantiation), the rest is the state. Deserializing,
// restoring and stepping on either works or reports fmi2Error: never a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHeatChain.h"
#include "FuzzSupport.h"

namespace {

/*! An initialised instance per size with a state of its start, reused across inputs; renewed now
	and then so that its log stays small. */
struct Cached {
	fmi2Component	c = nullptr;
	fmi2FMUstate	start = nullptr;
	unsigned int	uses = 0;
};

Cached& cached(unsigned int which) {
	static Cached instances[3];
	Cached& k = instances[which];
	if (k.c != nullptr && ++k.uses > 20000) {
		fmi2FreeInstance(k.c);
		k = Cached();
	}
	if (k.c == nullptr) {
		k.c = BVFuzz::initializedHeatChain(BVFuzz::HEAT_CHAIN_SIZES[which], "state" + std::to_string(which));
		if (k.c != nullptr && fmi2GetFMUstate(k.c, &k.start) != fmi2OK)
			k.start = nullptr;
	}
	return k;
}

/*! Steps on from where the instance stands, as a master would after a restore. */
void stepOn(fmi2Component c) {
	for (int i = 0; i < 3; ++i) {
		const double t = BVFuzz::instanceTime(c);
		if (fmi2DoStep(c, t, 0.25, fmi2True) != fmi2OK)
			return;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	if (size == 0)
		return 0;
	BVFuzz::silenceMessages();
	const unsigned int which = (data[0] & 0x7f) % 3;
	const bool atInstantiation = (data[0] & 0x80) != 0;
	const fmi2Byte* bytes = reinterpret_cast<const fmi2Byte*>(data + 1);
	const std::size_t n = size - 1;

	if (atInstantiation) {
		// a new process continuing a saved simulation: the state is set right after instantiation
		fmi2Component c = BVFuzz::instantiateHeatChain(fmi2CoSimulation, BVFuzz::HEAT_CHAIN_SIZES[which], "fresh");
		if (c == nullptr)
			return 0;
		fmi2FMUstate s = nullptr;
		if (fmi2DeSerializeFMUstate(c, bytes, n, &s) == fmi2OK && fmi2SetFMUstate(c, s) == fmi2OK)
			stepOn(c);
		fmi2FreeFMUstate(c, &s);
		fmi2Terminate(c);
		fmi2FreeInstance(c);
		return 0;
	}

	Cached& k = cached(which);
	if (k.c == nullptr || k.start == nullptr)
		return 0;
	fmi2FMUstate s = nullptr;
	if (fmi2DeSerializeFMUstate(k.c, bytes, n, &s) == fmi2OK) {
		if (fmi2SetFMUstate(k.c, s) == fmi2OK) {
			stepOn(k.c);
			// a state accepted once must be accepted again after what stepping did
			fmi2FMUstate again = nullptr;
			fmi2GetFMUstate(k.c, &again);
			fmi2FreeFMUstate(k.c, &again);
		}
	}
	fmi2FreeFMUstate(k.c, &s);
	// back to a good state for the next input (this also leaves the error state)
	fmi2SetFMUstate(k.c, k.start);
	return 0;
}
