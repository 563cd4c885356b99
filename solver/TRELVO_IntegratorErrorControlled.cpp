/*
 * Gives error-controlled integrators their default tolerances and starts them without a stop time.
 */
#include "TRELVO_IntegratorErrorControlled.h"

namespace TRELVO {

IntegratorErrorControlled::IntegratorErrorControlled() :
	m_relTol(1e-5),
	m_absTol(1e-6),
	m_stopTime(0)
{
}

IntegratorErrorControlled::~IntegratorErrorControlled() {
}

} // namespace TRELVO
