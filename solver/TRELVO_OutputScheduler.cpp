#include "TRELVO_OutputScheduler.h"

#include <cmath>

#include <OLM_Exception.h>

namespace TRELVO {

double OutputScheduler::nextOutputTime(double t) {
	if (!std::isfinite(t))
		throw OLM::Exception("Invalid time (not a finite number).", "[OutputScheduler::nextOutputTime]");
	// number of full hours, truncated towards zero; computed in double precision so that times
	// beyond the range of a 32-bit hour counter still give strictly increasing output times
	double tk = std::trunc(t / 3600.0) * 3600.0;
	if (t + 3.6e-5 > tk)
		return tk + 3600;
	return tk;
}

} // namespace TRELVO
