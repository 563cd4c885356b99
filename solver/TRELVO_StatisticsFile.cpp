/*
 * Opens statistics tables and posts formatted timing lines for the solvers.
 */
#include "TRELVO_StatisticsFile.h"

#include <fstream>
#include <locale>
#include <memory>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_Time.h"

namespace TRELVO {

std::ofstream * openStatisticsFile(const std::string & path, bool restart, const char * location) {
	// The unique_ptr frees the stream when the throw below leaves early; release() hands it over
	// only once it is ready.
	std::unique_ptr<std::ofstream> out(new std::ofstream(path.c_str(), restart ? std::ios_base::app : std::ios_base::trunc));
	if (!*out)
		throw OLM::Exception(OLM::FormatText("Cannot open statistics file '%1'.").addArg(path), location);
	out->imbue(std::locale::classic());
	return out.release();
}

void postTimingLine(const char * text, double total, const std::string & unit, double percent,
					const char * location, long long count)
{
	OLM::FormatText ft(text);
	ft.addArg(OLM::Time::formatDuration(total, unit), 13);
	ft.addArg(percent, 5, 'f', 2);
	// A negative count adds no argument, so text must then hold no %3, which would stay in the
	// message as it is.
	if (count >= 0)
		ft.addArg(count, 8);
	OLM::postMessage(ft, OLM::MT_Progress, location, 1);
}

} // namespace TRELVO
