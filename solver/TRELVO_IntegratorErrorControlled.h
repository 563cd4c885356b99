#ifndef TRELVO_IntegratorErrorControlledH
#define TRELVO_IntegratorErrorControlledH

#include <vector>

#include "TRELVO_IntegratorInterface.h"

namespace TRELVO {

/*! Base of the error-controlled integrators: the tolerances and the stop time. The owner of an
	integrator writes these members directly before init(); m_stopTime is written before each
	communication interval and read in every step.
*/
class IntegratorErrorControlled : public IntegratorInterface {
public:
	IntegratorErrorControlled();
	~IntegratorErrorControlled() override;

	/*! Relative tolerance. */
	double				m_relTol;
	/*! Scalar absolute tolerance, used for every state when m_absTolVec is empty. */
	double				m_absTol;
	/*! Absolute tolerance per state variable; empty means m_absTol applies to all. */
	std::vector<double>	m_absTolVec;
	/*! Time the integrator must not step past; 0 means none (any other value, NaN included,
		counts as a stop time).
	*/
	double				m_stopTime;
};

} // namespace TRELVO

#endif // TRELVO_IntegratorErrorControlledH
