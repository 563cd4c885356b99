#ifndef FuzzHeatChainH
#define FuzzHeatChainH

#include <cstddef>
#include <string>
#include <vector>

#include "fmi2Interface.h"

/*! Instances of the heat-chain test FMU (CVODE, GMRES, ILU, sparse Jacobian) for the fuzz targets
	and the seed writer: a resource folder with the project file of n nodes and a results root of
	their own below the fuzz work folder, logging off. */
namespace BVFuzz {

/*! The node counts of the FMU states that the targets and seeds use. */
extern const unsigned int HEAT_CHAIN_SIZES[3];

/*! A new instance of the given type on the resource folder (not initialised), its results root
	below the fuzz work folder and named after the instance; null on failure. */
fmi2Component instantiateOn(fmi2Type type, const std::string& resources, const std::string& name);

/*! Takes a new instance through initialisation mode; the instance, or null (the instance freed)
	on failure. */
fmi2Component initialized(fmi2Component c);

/*! A new instance of the given type for a chain of n nodes (not initialised); null on failure. */
fmi2Component instantiateHeatChain(fmi2Type type, unsigned int n, const std::string& name);

/*! A new, initialised Co-Simulation instance out of initialisation mode; null on failure. */
fmi2Component initializedHeatChain(unsigned int n, const std::string& name);

/*! The serialized form of a new FMU state of the instance (empty on failure). */
std::vector<char> serializedState(fmi2Component c);

/*! The size of the integrator's section in the instance's FMU states (it starts at byte 8 and
	ends with the integrator's time and step size). */
std::size_t integratorSectionSize(fmi2Component c);

/*! The time the instance has reached (Co-Simulation). */
double instanceTime(fmi2Component c);

} // namespace BVFuzz

#endif // FuzzHeatChainH
