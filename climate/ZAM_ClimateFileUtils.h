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

/*! The text as one finite number (OLM::parseFiniteNumber: blanks around it allowed, nothing
	else); `what` names the quantity in the error text "Invalid value '<text>' for <what> (not a
	finite number).". Throws OLM::Exception at `location`. */
double finiteNumber(const std::string& text, const std::string& what, const char* location);

/*! A field of a climate file line as one finite number (OLM::parseFiniteNumber); otherwise throws
	OLM::Exception "Invalid <what> '<field>' in line <line>, column <column>: not one finite
	number." at `location`. Lines and columns count from 1; the reader's own wrapper names the
	file. */
double fieldNumber(const std::string& field, const char* what, unsigned long long line, unsigned int column,
				   const char* location);

/*! As fieldNumber(), for a count: a whole number from 0 to the largest unsigned int; otherwise
	"Invalid <what> '<field>' in line <line>, column <column>: not a whole number from 0 to
	4294967295.". */
unsigned int fieldCount(const std::string& field, const char* what, unsigned long long line, unsigned int column,
						const char* location);

/*! Checks the site of a climate file: latitude in [-90, 90], longitude in [-180, 180] and time
	zone in [-12, 14]; otherwise throws OLM::Exception naming the value and the file at `location`. */
void checkLocation(double latitude, double longitude, int timeZone, const OLM::Path& path, const char* location);

/*! Truncates toward zero to int; a value that is not finite or does not fit an int throws
	OLM::Exception at `location`, since such a cast is undefined. */
int truncateToInt(double v, const std::string& what, const char* location);

} // namespace ZAM

#endif // ZAM_ClimateFileUtilsH
