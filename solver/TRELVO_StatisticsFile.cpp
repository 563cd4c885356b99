#include "TRELVO_StatisticsFile.h"

#include <fstream>
#include <locale>
#include <memory>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"

namespace TRELVO {

std::ofstream * openStatisticsFile(const std::string & path, bool restart, const char * location) {
	std::unique_ptr<std::ofstream> out(new std::ofstream(path.c_str(), restart ? std::ios_base::app : std::ios_base::trunc));
	if (!*out)
		throw OLM::Exception(OLM::FormatText("Cannot open statistics file '%1'.").addArg(path), location);
	out->imbue(std::locale::classic());
	return out.release();
}

} // namespace TRELVO
