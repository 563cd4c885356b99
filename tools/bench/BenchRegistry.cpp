#include "BenchRegistry.h"

namespace Bench {

std::vector<Configuration> & configurations() {
	static std::vector<Configuration> configs;
	return configs;
}

Registrar::Registrar(const std::string & name, Factory create, unsigned int maxUnknowns) {
	configurations().push_back(Configuration{name, create, maxUnknowns});
}

} // namespace Bench
