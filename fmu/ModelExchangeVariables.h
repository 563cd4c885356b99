#ifndef ModelExchangeVariablesH
#define ModelExchangeVariablesH

#include <cstdint>

/*! Value references of the Model Exchange variables: continuous state i (0-based) has
	STATE_VR_BASE + i and its derivative DERIVATIVE_VR_BASE + i. The ranges hold up to
	MAX_STATES states each and stay clear of the results root (42). */
namespace ModelExchangeVariables {
	const std::uint32_t STATE_VR_BASE = 100000;
	const std::uint32_t DERIVATIVE_VR_BASE = 200000;
	const std::uint32_t MAX_STATES = 100000;
}

#endif // ModelExchangeVariablesH
