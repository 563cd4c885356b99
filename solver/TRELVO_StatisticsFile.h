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

} // namespace TRELVO

#endif // TRELVO_StatisticsFileH
