#ifndef TRELVO_StatisticsFileH
#define TRELVO_StatisticsFileH

#include <iosfwd>
#include <string>

namespace TRELVO {

/*! Opens a statistics table at path, appended to when restart is true, else started anew, with
	the classic "C" locale for its numbers. Returns the new stream (owned by the caller). Throws
	OLM::Exception "Cannot open statistics file '<path>'." at location when it cannot be opened.
*/
std::ofstream * openStatisticsFile(const std::string & path, bool restart, const char * location);

/*! Posts one timing line of a solver's metrics (progress, verbosity 1, at location): text holds
	%1 for the total time formatted in unit (width 13), %2 for its share of the simulated time
	(percent, width 5, 2 decimals) and, when count is not negative, %3 for the count (width 8).
*/
void postTimingLine(const char * text, double total, const std::string & unit, double percent,
					const char * location, long long count = -1);

} // namespace TRELVO

#endif // TRELVO_StatisticsFileH
