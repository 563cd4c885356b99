#include "ZAM_ClimateFileUtils.h"

#include <cmath>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>

namespace ZAM {

bool openInputFile(std::ifstream& in, const OLM::Path& path, bool binary) {
	std::ios_base::openmode mode = std::ios_base::in;
	if (binary)
		mode |= std::ios_base::binary;
#if defined(_WIN32)
	in.open(path.wide().c_str(), mode);
#else
	// file names are UTF-8 on this platform
	in.open(path.utf8().c_str(), mode);
#endif
	return in.is_open() && in.good();
}


void openClimateDataFile(std::ifstream& in, const OLM::Path& path, bool binary, const char* location) {
	if (!openInputFile(in, path, binary))
		throw OLM::Exception(OLM::FormatText("Climate data file '%1' does not exist or is not accessible.")
							 .addArg(path), location);
}


void rethrowWithFileName(const OLM::Path& path, const char* location) {
	try {
		throw;
	}
	catch (OLM::Exception& ex) {
		throw OLM::Exception(ex, OLM::FormatText("Error reading file '%1'.").addArg(path), location);
	}
	catch (std::exception& ex) {
		throw OLM::Exception(OLM::Exception(ex.what(), location),
							 OLM::FormatText("Error reading file '%1'.").addArg(path), location);
	}
}


bool readLine(std::istream& in, std::string& line) {
	if (!std::getline(in, line))
		return false;
	return true;
}


double finiteNumber(const std::string& text, const std::string& what, const char* location) {
	double v = OLM::string2val<double>(text);
	if (!std::isfinite(v))
		throw OLM::Exception(OLM::FormatText("Invalid value '%1' for %2 (not a finite number).")
							 .addArg(text).addArg(what), location);
	return v;
}


int truncateToInt(double v, const std::string& what, const char* location) {
	// the range test is written so that NaN fails it
	if (!(v > -2147483649.0 && v < 2147483648.0))
		throw OLM::Exception(OLM::FormatText("Invalid value %1 for %2 (not a finite number in the range of an integer).")
							 .addArg(v).addArg(what), location);
	return static_cast<int>(v);
}

} // namespace ZAM
