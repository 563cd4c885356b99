#ifndef FuzzRoomH
#define FuzzRoomH

#include <string>

#include "fmi2Interface.h"

/*! Instances of the shipped FMU's room model on the sample project (the resources folder of the
	source tree, read only) for the fuzz targets and the seed writer, next to the heat-chain test
	FMU in the same program: the program's instance factory makes a room instance for the
	instantiation these functions do and a heat-chain instance for every other one. A results root
	of their own below the fuzz work folder, logging off. */
namespace BVFuzz {

/*! A new Co-Simulation instance of the sample project (not initialised); null on failure. */
fmi2Component instantiateRoom(const std::string& name);

/*! A new, initialised Co-Simulation instance of the sample project out of initialisation mode;
	null on failure. */
fmi2Component initializedRoom(const std::string& name);

/*! The room air temperature [C] of a room instance. */
double roomAirTemperature(fmi2Component c);

} // namespace BVFuzz

#endif // FuzzRoomH
