/*
 * Shared helpers for climate file readers that open files, read lines, turn text into checked
 * numbers and report failures as OLM::Exception. The number helpers return a value that passed
 * their check or throw, so callers need no error flag. Their messages name the field or quantity
 * but not the file; rethrowWithFileName() adds that in the reader's catch block.
 */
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
	// The wide path keeps characters that the narrow Windows code page cannot hold.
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
		// Rethrows the exception being handled so that the handlers below can tell its type; with
		// none being handled this would end in std::terminate().
		throw;
	}
	catch (OLM::Exception& ex) {
		throw OLM::Exception(ex, OLM::FormatText("Error reading file '%1'.").addArg(path), location);
	}
	catch (std::exception& ex) {
		// The what() text becomes the inner record, so the original message is kept beside the
		// file name.
		throw OLM::Exception(OLM::Exception(ex.what(), location),
							 OLM::FormatText("Error reading file '%1'.").addArg(path), location);
	}
}


// An empty line and a last line without '\n' both count as read. A '\r' before the '\n' stays in
// the text unless the stream translates line ends.
bool readLine(std::istream& in, std::string& line) {
	if (!std::getline(in, line))
		return false;
	return true;
}


double finiteNumber(const std::string& text, const std::string& what, const char* location) {
	double v = 0;
	if (!OLM::parseFiniteNumber(text, v))
		throw OLM::Exception(OLM::FormatText("Invalid value '%1' for %2 (not a finite number).")
							 .addArg(text).addArg(what), location);
	return v;
}


double fieldNumber(const std::string& field, const char* what, unsigned long long line, unsigned int column,
				   const char* location)
{
	double v = 0;
	if (!OLM::parseFiniteNumber(field, v))
		throw OLM::Exception(OLM::FormatText("Invalid %1 '%2' in line %3, column %4: not one finite number.")
							 .addArg(what).addArg(field).addArg(line).addArg(column), location);
	return v;
}


unsigned int fieldCount(const std::string& field, const char* what, unsigned long long line, unsigned int column,
						const char* location)
{
	double v = 0;
	// the range test is written so that it also refuses fractions
	if (!OLM::parseFiniteNumber(field, v) || !(v >= 0 && v <= 4294967295.0) || v != std::floor(v))
		throw OLM::Exception(OLM::FormatText("Invalid %1 '%2' in line %3, column %4: not a whole number from 0 to 4294967295.")
							 .addArg(what).addArg(field).addArg(line).addArg(column), location);
	// The value is whole and in range here, so the cast loses nothing; 3.5 was refused because its
	// floor is 3.
	return static_cast<unsigned int>(v);
}


void checkLocation(double latitude, double longitude, int timeZone, const OLM::Path& path, const char* location) {
	// The negated range also refuses NaN, which fails every comparison.
	if (!(latitude >= -90 && latitude <= 90))
		throw OLM::Exception(OLM::FormatText("Latitude %1 out of range [-90, 90] in climate data file '%2'.")
							 .addArg(latitude).addArg(path), location);
	if (!(longitude >= -180 && longitude <= 180))
		throw OLM::Exception(OLM::FormatText("Longitude %1 out of range [-180, 180] in climate data file '%2'.")
							 .addArg(longitude).addArg(path), location);
	if (timeZone < -12 || timeZone > 14)
		throw OLM::Exception(OLM::FormatText("Time zone %1 out of range [-12, 14] in climate data file '%2'.")
							 .addArg(timeZone).addArg(path), location);
}


int truncateToInt(double v, const std::string& what, const char* location) {
	// the range test is written so that NaN fails it
	if (!(v > -2147483649.0 && v < 2147483648.0))
		throw OLM::Exception(OLM::FormatText("Invalid value %1 for %2 (not a finite number in the range of an integer).")
							 .addArg(v).addArg(what), location);
	// The open bounds allow for truncation: 2147483647.9 becomes 2147483647 and fits, while
	// 2147483648 is refused.
	return static_cast<int>(v);
}

} // namespace ZAM
