#include "TRELVO_OutputScheduler.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace TRELVO {

double OutputScheduler::nextOutputTime(double t) {
	// number of full hours, truncated towards zero; clamped so that huge or non-finite times
	// cannot make the conversion to a 32-bit integer undefined
	double q = std::trunc(t / 3600.0);
	if (std::isnan(q))
		q = 0;
	else if (q > std::numeric_limits<std::int32_t>::max())
		q = std::numeric_limits<std::int32_t>::max();
	else if (q < std::numeric_limits<std::int32_t>::min())
		q = std::numeric_limits<std::int32_t>::min();
	std::int32_t k = static_cast<std::int32_t>(q);
	double tk = k * 3600.0;
	if (t + 3.6e-5 > tk)
		return tk + 3600;
	return tk;
}

} // namespace TRELVO
