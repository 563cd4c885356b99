#ifndef ZAM_ClimateFileUtilsH
#define ZAM_ClimateFileUtilsH

#include <fstream>
#include <string>

namespace OLM {
	class Path;
}

namespace ZAM {

/*! Opens a file of the climate library for reading (binary or text); true on success. */
bool openInputFile(std::ifstream& in, const OLM::Path& path, bool binary);

/*! Opens a climate data file for reading; a file that cannot be opened throws OLM::Exception
	"Climate data file '<path>' does not exist or is not accessible." at `location`. */
void openClimateDataFile(std::ifstream& in, const OLM::Path& path, bool binary, const char* location);

/*! Called inside a catch block of a climate file reader: rethrows the exception being handled
	(OLM::Exception or std::exception) as OLM::Exception with the record "Error reading file
	'<path>'." at `location` appended. Other exceptions pass unchanged. */
[[noreturn]] void rethrowWithFileName(const OLM::Path& path, const char* location);

/*! Reads one line up to '\n' (the '\n' removed); false when nothing could be read. */
bool readLine(std::istream& in, std::string& line);

/*! Converts a text to a double with OLM::string2val and requires a finite number; `what` names
	the quantity in the error text. Throws OLM::Exception at `location`. */
double finiteNumber(const std::string& text, const std::string& what, const char* location);

/*! Truncates toward zero to int; a value that is not finite or does not fit an int throws
	OLM::Exception at `location`, since such a cast is undefined. */
int truncateToInt(double v, const std::string& what, const char* location);

} // namespace ZAM

#endif // ZAM_ClimateFileUtilsH
