/*
 * Collects solver configurations in one shared list, which Registrar objects extend as they are
 * constructed and the benchmark reads later.
 */
#include "BenchRegistry.h"

namespace Bench {

const char * integratorName(Integrator integrator) {
	switch (integrator) {
		case Integrator::CVODE:			return "CVODE";
		case Integrator::ImplicitEuler:	return "Implicit Euler";
	}
	return "?";
}

std::vector<Configuration> & configurations() {
	// Created on the first call, so registrars in other source files can run in any initialisation
	// order.
	static std::vector<Configuration> configs;
	return configs;
}

Registrar::Registrar(const std::string & name, Factory create, unsigned int maxUnknowns) :
	Registrar(name, Integrator::CVODE, create, maxUnknowns)
{
}

Registrar::Registrar(const std::string & name, Integrator integrator, Factory create, unsigned int maxUnknowns) {
	configurations().push_back(Configuration{name, create, maxUnknowns, integrator});
}

} // namespace Bench
