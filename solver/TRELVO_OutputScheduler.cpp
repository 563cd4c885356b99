#include "TRELVO_OutputScheduler.h"

#include <cmath>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>

namespace TRELVO {

double OutputScheduler::nextOutputTime(double t) {
	if (!std::isfinite(t))
		throw OLM::Exception("Invalid time (not a finite number).", "[OutputScheduler::nextOutputTime]");
	// number of full hours, truncated towards zero; computed in double precision so that times
	// beyond the range of a 32-bit hour counter still give strictly increasing output times
	double tk = std::trunc(t / 3600.0) * 3600.0;
	double tNext = (t + 3.6e-5 > tk) ? tk + 3600 : tk;
	// so far from 0 that an hour is below the resolution of a double: an output time that does
	// not advance would stall the stepping loop
	if (!(tNext > t))
		throw OLM::Exception(OLM::FormatText("Time %1 is too large for hourly output times.").addArg(t),
							 "[OutputScheduler::nextOutputTime]");
	return tNext;
}

} // namespace TRELVO
