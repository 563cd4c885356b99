// Serialized FMU states of the heat-chain test FMU and of the shipped FMU's room model on the
// sample project: the first byte chooses the instance (three sizes of the chain, or the room) and
// whether the state is set right after instantiation, the rest is the state. Deserializing,
// restoring and stepping on either works or reports fmi2Error: never a crash, a hang or a leak;
// a room that steps on from a restored state keeps a finite air temperature above absolute zero.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHeatChain.h"
#include "FuzzRoom.h"
#include "FuzzSupport.h"

namespace {

/*! Instances 0 to 2 are heat chains of HEAT_CHAIN_SIZES, instance 3 the room. */
const unsigned int INSTANCE_KINDS = 4;
const unsigned int ROOM = 3;

fmi2Component newInstance(unsigned int which, bool initialized, const std::string& name) {
	if (which == ROOM)
		return initialized ? BVFuzz::initializedRoom(name) : BVFuzz::instantiateRoom(name);
	const unsigned int n = BVFuzz::HEAT_CHAIN_SIZES[which];
	return initialized ? BVFuzz::initializedHeatChain(n, name) : BVFuzz::instantiateHeatChain(fmi2CoSimulation, n, name);
}

/*! An initialised instance per kind with a state of its start, reused across inputs; renewed now
	and then so that its log stays small. */
struct Cached {
	fmi2Component	c = nullptr;
	fmi2FMUstate	start = nullptr;
	unsigned int	uses = 0;
};

Cached& cached(unsigned int which) {
	static Cached instances[INSTANCE_KINDS];
	Cached& k = instances[which];
	if (k.c != nullptr && ++k.uses > 20000) {
		fmi2FreeInstance(k.c);
		k = Cached();
	}
	if (k.c == nullptr) {
		k.c = newInstance(which, true, "state" + std::to_string(which));
		if (k.c != nullptr && fmi2GetFMUstate(k.c, &k.start) != fmi2OK)
			k.start = nullptr;
	}
	return k;
}

/*! Steps on from where the instance stands, as a master would after a restore: three quarter
	seconds of the chain, three hours of the room. */
void stepOn(fmi2Component c, unsigned int which) {
	const double step = (which == ROOM) ? 3600 : 0.25;
	for (int i = 0; i < 3; ++i) {
		const double t = BVFuzz::instanceTime(c);
		if (fmi2DoStep(c, t, step, fmi2True) != fmi2OK)
			return;
		if (which == ROOM) {
			const double T = BVFuzz::roomAirTemperature(c);
			if (!std::isfinite(T) || !(T > -273.15))
				std::abort();
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	if (size == 0)
		return 0;
	BVFuzz::silenceMessages();
	const unsigned int which = (data[0] & 0x7f) % INSTANCE_KINDS;
	const bool atInstantiation = (data[0] & 0x80) != 0;
	const fmi2Byte* bytes = reinterpret_cast<const fmi2Byte*>(data + 1);
	const std::size_t n = size - 1;

	if (atInstantiation) {
		// a new process continuing a saved simulation: the state is set right after instantiation
		fmi2Component c = newInstance(which, false, "fresh");
		if (c == nullptr)
			return 0;
		fmi2FMUstate s = nullptr;
		if (fmi2DeSerializeFMUstate(c, bytes, n, &s) == fmi2OK && fmi2SetFMUstate(c, s) == fmi2OK)
			stepOn(c, which);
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
			stepOn(k.c, which);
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
