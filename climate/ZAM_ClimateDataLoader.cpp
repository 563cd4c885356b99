#include "ZAM_ClimateDataLoader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>
#include <OLM_Time.h>
#include <OLM_Unit.h>
#include <OLM_UnitList.h>
#include <OLM_CSVReader.h>

#include "ZAM_ClimateFileUtils.h"
#include "ZAM_SolarRadiationModel.h"

namespace ZAM {

// Sentinel stored in a series where the source has no value. It must reach setTime unscaled and
// unmixed, because isMissing recognises it there and a substitute takes its place.
const double ClimateDataLoader::MISSING_VALUE = -9999;
// 365 days of 86400 s. Leap days do not exist in this time scale, so a year difference can be
// turned into seconds by one multiplication.
const double ClimateDataLoader::SECONDS_PER_YEAR = 31536000;

// Indexed by series number, like SERIES_SUBSTITUTES and m_series; a new or moved series has to
// change in all of these tables together.
const char* const ClimateDataLoader::SERIES_UNITS[NUM_CLIMATE_SERIES] = {
	"C", "%", "W/m2", "W/m2", "Deg", "m/s", "W/m2", "Pa", "l/m2h"
};

// Values that setTime reports, in the units above, when an interpolated value is missing. Splines
// bypass this table.
const double ClimateDataLoader::SERIES_SUBSTITUTES[NUM_CLIMATE_SERIES] = {
	20.0, 80.0, 0.0, 0.0, 0.0, 0.0, 0.0, 101325.0, 0.0
};

namespace {

// Shared by readClimateDataOLM and its helpers, so that errors raised in a helper name the reader
// as their origin.
const char* const LOC_OLM = "[ClimateDataLoader::readClimateDataOLM]";
const char* const LOC_SETTIME = "[ClimateDataLoader::setTime]";

/*! Largest length of a header text and of a data vector in a c6b file. */
const unsigned int C6B_MAX_STRING_LENGTH = 2000;
// At 8 bytes per value this limits one vector to 80 MB.
const unsigned int C6B_MAX_VECTOR_LENGTH = 10000000;

/*! Number of hourly values of a 365-day year. */
const std::size_t HOURS_PER_YEAR = 8760;

// Reports the c6b reader as location, so it suits only the helpers of that reader. As it never
// returns, callers need no code path after it.
[[noreturn]] void throwTruncated(const OLM::Path& path) {
	throw OLM::Exception(OLM::FormatText("Climate data file '%1' is truncated or corrupt (unexpected end of file).")
						 .addArg(path), LOC_OLM);
}

/*! Bytes between the read position and the end of the file. */
std::uint64_t bytesLeft(std::istream& in, std::uint64_t fileSize) {
	// tellg gives -1 on a failed stream. That case counts as 0 bytes left, so a size check made
	// with this result refuses a non-zero demand.
	std::streamoff pos = in.tellg();
	if (pos < 0 || static_cast<std::uint64_t>(pos) > fileSize)
		return 0;
	return fileSize - static_cast<std::uint64_t>(pos);
}

/*! Reads four bytes as a little-endian unsigned 32-bit number; the caller checks the stream. */
std::uint32_t readU32(std::istream& in) {
	// Zeroed so that a short read yields defined bytes; the number is still meaningless until the
	// caller has tested the stream.
	unsigned char b[4] = {0, 0, 0, 0};
	in.read(reinterpret_cast<char*>(b), 4);
	// Assembled byte by byte, so the result does not depend on the byte order of the machine: the
	// bytes 01 02 00 00 give 1 + 2*256 = 513. The casts come before the shifts because a byte of
	// 128 or more shifted by 24 would not fit a signed int.
	return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
		 | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

/*! Reads one vector or string record with the base library's record reader, which refuses a
	declared count beyond the end of the file before it reserves storage. A record that ends early
	leaves the stream failed and is reported as a truncated file; a count above the maximum is
	passed on with the reader's own message. */
template <typename Container>
void readRecordChecked(std::istream& in, Container& target, const OLM::Path& path,
					   void (*reader)(std::istream&, Container&, unsigned int), unsigned int maxLength)
{
	try {
		reader(in, target, maxLength);
	}
	catch (OLM::Exception&) {
		// The stream state tells the two failures apart: a failed stream means the bytes ran out,
		// a good one means the record itself was refused.
		if (!in)
			throwTruncated(path);
		// Rethrows the caught object itself, so the message of the record reader is kept.
		throw;
	}
}

void readVectorChecked(std::istream& in, std::vector<double>& values, const OLM::Path& path) {
	readRecordChecked(in, values, path, &OLM::read_vector_binary, C6B_MAX_VECTOR_LENGTH);
}

void readStringChecked(std::istream& in, std::string& text, const OLM::Path& path) {
	readRecordChecked(in, text, path, &OLM::read_string_binary, C6B_MAX_STRING_LENGTH);
}

/*! Reads four bytes and compares them with the magic text. */
bool readMagic(std::istream& in, const char* magic, const OLM::Path& path) {
	// There is no terminating zero, so the buffer must not be used as a C string; the comparison
	// covers exactly four characters and the magic text must have at least that many.
	char buf[4] = {0, 0, 0, 0};
	in.read(buf, 4);
	// Tested before the comparison, so that a file shorter than the magic text is reported as
	// truncated and not as a wrong format.
	if (!in)
		throwTruncated(path);
	return std::equal(buf, buf + 4, magic);
}

/*! The range a weather quantity can have, in the unit of its series (the ranges of the EPW data
	dictionary); the series not listed have no range. */
struct WeatherRange { int series; const char* quantity; double lo; double hi; };
const WeatherRange WEATHER_RANGES[] = {
	{ AmbientTemperature, "Dry-bulb temperature", -70, 70 },
	{ AmbientRelativeHumidity, "Relative humidity", 0, 110 },
	{ DirectRadiationNormal, "Direct radiation", 0, std::numeric_limits<double>::infinity() },
	{ DiffuseRadiationHorizontal, "Diffuse radiation", 0, std::numeric_limits<double>::infinity() },
	{ LongWaveRadiation, "Long-wave radiation", 0, std::numeric_limits<double>::infinity() },
	{ AirPressure, "Station pressure", 31000, 120000 }
};

/*! Refuses a value of series `series` that no weather has; `where` names its place in the file
	(line and column, or vector and index). The value is in the file's unit, `factor` times it in the
	series' unit; the bounds are divided instead, so that a bound written in the file's unit (a
	humidity 1.1 as a fraction) is not lost to rounding. The caller passes no missing value. */
void checkWeatherValue(int series, double value, double factor, const std::string& where, const OLM::Path& path,
					   const char* location)
{
	for (const WeatherRange& r : WEATHER_RANGES) {
		if (r.series != series || (value >= r.lo/factor && value <= r.hi/factor))
			continue;
		const char* unit = ClimateDataLoader::SERIES_UNITS[series];
		OLM::FormatText range = std::isinf(r.hi) ? OLM::FormatText("a value >= %1 %2").addArg(r.lo).addArg(unit)
												 : OLM::FormatText("a value in [%1, %2] %3").addArg(r.lo).addArg(r.hi).addArg(unit);
		throw OLM::Exception(OLM::FormatText("%1 %2 %3 in %4 of climate data file '%5' is out of range, expected %6.")
							 .addArg(r.quantity).addArg(value*factor).addArg(unit).addArg(where).addArg(path)
							 .addArg(range.text()), location);
	}
}

} // namespace


ClimateDataLoader::ClimateDataLoader() :
	m_longitude(0),
	m_latitude(0),
	m_elevation(0),
	m_timeZone(0),
	m_startYear(2000)
{
	// Start values that are visible until the first successful setTime call overwrites them.
	m_currentValues[0] = 5.0;
	m_currentValues[1] = 10.0;
	for (int i = 2; i < NUM_CLIMATE_SERIES; ++i)
		m_currentValues[i] = 0.0;
}


// Dispatches on the lower-cased extension, so "EPW" and "epw" are equal; the file content plays no
// part in the choice. With headerOnly set, the readers return after the header checks and leave
// the series and time points as they were.
void ClimateDataLoader::readClimateData(const OLM::Path& path, bool headerOnly) {
	const char* const FUNC_ID = "[ClimateDataLoader::readClimateData]";
	std::string ext = OLM::lowerCaseCopy(path.extension());
	if (ext == "epw")
		readClimateDataEPW(path, headerOnly);
	else if (ext == "c6b")
		readClimateDataOLM(path, headerOnly);
	else if (ext == "wac")
		readClimateDataWAC(path, headerOnly);
	else
		throw OLM::Exception("Unknown/unsupported climate data file format.", FUNC_ID);
}


void ClimateDataLoader::readClimateDataOLM(const OLM::Path& path, bool headerOnly) {
	std::ifstream in;
	openClimateDataFile(in, path, true, LOC_OLM);

	in.seekg(0, std::ios::end);
	std::streamoff endPos = in.tellg();
	in.seekg(0, std::ios::beg);
	if (endPos < 0 || !in)
		throwTruncated(path);
	const std::uint64_t fileSize = static_cast<std::uint64_t>(endPos);

	if (!readMagic(in, "CLDF", path))
		throw OLM::Exception("Wrong first magic number!", LOC_OLM);
	if (!readMagic(in, "RLZ!", path))
		throw OLM::Exception("Wrong second magic number!", LOC_OLM);
	std::uint32_t version = readU32(in);
	if (!in)
		throwTruncated(path);
	if ((version & 0xFF) != 1)
		throw OLM::Exception("Unsupported file version.", LOC_OLM);
	readU32(in); // reserved
	std::uint32_t entryCount = readU32(in);
	if (!in)
		throwTruncated(path);
	// every entry holds at least its 4-byte length
	if (4 * static_cast<std::uint64_t>(entryCount) > bytesLeft(in, fileSize))
		throwTruncated(path);

	for (std::uint32_t i = 0; i < entryCount; ++i) {
		std::string entry;
		readStringChecked(in, entry, path);

		std::vector<std::string> tokens;
		OLM::splitText(entry, tokens, "=", OLM::SF_Trim | OLM::SF_KeepEmpty);
		std::string key = tokens.empty() ? std::string() : tokens[0];
		std::string value;
		if (tokens.size() <= 1) {
			if (key != "COMMENT")
				throw OLM::Exception("Invalid key-value format.", LOC_OLM);
		}
		else if (tokens.size() == 2) {
			value = tokens[1];
		}
		else {
			if (key != "COMMENT")
				throw OLM::Exception("Invalid key-value format.", LOC_OLM);
			value = tokens[1];
			for (std::size_t j = 2; j < tokens.size(); ++j)
				if (!tokens[j].empty())
					value += "=" + tokens[j];
		}

		// a number is the whole value; the entry and the file are named when it is not
		auto entryError = [&](const OLM::Exception& ex) {
			return OLM::Exception(ex, OLM::FormatText("Error in header entry #%1 of climate data file '%2'.")
								  .addArg(i + 1).addArg(path), LOC_OLM);
		};
		auto number = [&]() -> double {
			try {
				return finiteNumber(value, key, LOC_OLM);
			}
			catch (OLM::Exception& ex) {
				throw entryError(ex);
			}
		};
		auto wholeNumber = [&]() -> int {
			try {
				return truncateToInt(finiteNumber(value, key, LOC_OLM), key, LOC_OLM);
			}
			catch (OLM::Exception& ex) {
				throw entryError(ex);
			}
		};

		if (key == "COUNTRY")
			m_country = value;
		else if (key == "CITY")
			m_city = value;
		else if (key == "WMO")
			m_wmoCode = value;
		else if (key == "SOURCE")
			m_source = value;
		else if (key == "TIMEZONE")
			m_timeZone = wholeNumber();
		else if (key == "LATITUDE")
			m_latitude = number();
		else if (key == "LONGITUDE")
			m_longitude = number();
		else if (key == "STARTYEAR")
			m_startYear = wholeNumber();
		else if (key == "ELEVATION")
			m_elevation = wholeNumber();
		else if (key == "COMMENT")
			m_comment = value;
		// unknown keys are ignored
	}

	checkLocation(m_latitude, m_longitude, m_timeZone, path, LOC_OLM);
	if (m_city.empty()) {
		OLM::postMessage("Missing CITY name.", OLM::MT_Warning, LOC_OLM, OLM::VL_Always);
		m_city = "---";
	}
	if (headerOnly)
		return;

	// read everything into local vectors first: the loader's data is replaced only by a complete
	// and consistent set of series
	std::vector<double> series[NUM_CLIMATE_SERIES];
	for (int i = 0; i < NUM_CLIMATE_SERIES; ++i) {
		readVectorChecked(in, series[i], path);
		if (series[i].size() != series[0].size())
			throw OLM::Exception(OLM::FormatText("Error reading data file, data vector #%1 has length %2, "
												 "but should have length %3 as all previous vectors.")
								 .addArg(i).addArg(static_cast<unsigned long long>(series[i].size()))
								 .addArg(static_cast<unsigned long long>(series[0].size())), LOC_OLM);
	}
	std::vector<double> timePoints;
	readVectorChecked(in, timePoints, path);

	const std::size_t n = series[0].size();
	if (timePoints.empty()) {
		if (n != HOURS_PER_YEAR)
			throw OLM::Exception(OLM::FormatText("Climate data file '%1' holds %2 values per series without time points; "
												 "annual hourly data needs 8760 values per series.")
								 .addArg(path).addArg(static_cast<unsigned long long>(n)), LOC_OLM);
	}
	else {
		if (timePoints.size() != n)
			throw OLM::Exception(OLM::FormatText("Climate data file '%1' holds %2 time points but %3 values per series.")
								 .addArg(path).addArg(static_cast<unsigned long long>(timePoints.size()))
								 .addArg(static_cast<unsigned long long>(n)), LOC_OLM);
		for (std::size_t j = 0; j < timePoints.size(); ++j) {
			if (!std::isfinite(timePoints[j]))
				throw OLM::Exception(OLM::FormatText("Climate data file '%1': time point #%2 is not a finite number.")
									 .addArg(path).addArg(static_cast<unsigned long long>(j)), LOC_OLM);
			if (j > 0 && !(timePoints[j] > timePoints[j-1]))
				throw OLM::Exception(OLM::FormatText("Climate data file '%1': time points must be strictly increasing "
													 "(time point #%2 is not later than its predecessor).")
									 .addArg(path).addArg(static_cast<unsigned long long>(j)), LOC_OLM);
		}
	}
	for (int i = 0; i < NUM_CLIMATE_SERIES; ++i) {
		for (std::size_t j = 0; j < n; ++j) {
			if (!std::isfinite(series[i][j]))
				throw OLM::Exception(OLM::FormatText("Climate data file '%1': data vector #%2 holds a value that is not "
													 "a finite number at index %3.")
									 .addArg(path).addArg(i).addArg(static_cast<unsigned long long>(j)), LOC_OLM);
			if (!isMissing(series[i][j]))
				checkWeatherValue(i, series[i][j], 1, OLM::FormatText("data vector #%1, index %2").addArg(i)
								  .addArg(static_cast<unsigned long long>(j)).text(), path, LOC_OLM);
		}
	}

	for (int i = 0; i < NUM_CLIMATE_SERIES; ++i)
		m_series[i].swap(series[i]);
	m_timePoints.swap(timePoints);
}


namespace {

/*! Number of fields of an EPW data row. */
const unsigned int EPW_DATA_FIELDS = 35;

/*! Splits an EPW data row at commas outside double quotes into all its fields, an empty last
	field after a trailing comma included. */
void splitEpwFields(const std::string& line, std::vector<std::string>& fields) {
	// Starts with one empty field, so fields.back() is valid from the first character and an empty
	// line yields one empty field.
	fields.assign(1, std::string());
	bool quoted = false;
	for (char c : line) {
		// Quotes only toggle the state and stay in the field text: 1,"a,b", gives the three fields
		// 1, "a,b" with its quotes, and an empty one.
		if (c == '"')
			quoted = !quoted;
		if (c == ',' && !quoted)
			fields.push_back(std::string());
		else
			fields.back() += c;
	}
}

} // namespace


void ClimateDataLoader::readClimateDataEPW(const OLM::Path& path, bool headerOnly) {
	const char* const FUNC_ID = "[ClimateDataLoader::readClimateDataEPW]";
	std::ifstream in;
	openClimateDataFile(in, path, false, FUNC_ID);
	try {
		std::string line;
		std::vector<std::string> fields;
		if (!readLine(in, line))
			throw OLM::Exception("Error reading line 1.", FUNC_ID);
		OLM::trimInPlace(line, " \t\r");
		OLM::splitQuotedCommas(line, fields);
		if (fields.size() < 10)
			throw OLM::Exception("Error reading line 1, bad format.", FUNC_ID);
		m_city = fields[1];
		m_country = fields[3];
		m_source = fields[4];
		m_wmoCode = fields[5];
		m_latitude = fieldNumber(fields[6], "latitude", 1, 7, FUNC_ID);
		m_longitude = fieldNumber(fields[7], "longitude", 1, 8, FUNC_ID);
		m_timeZone = truncateToInt(fieldNumber(fields[8], "time zone", 1, 9, FUNC_ID), "time zone", FUNC_ID);
		m_elevation = fieldNumber(fields[9], "elevation", 1, 10, FUNC_ID);
		checkLocation(m_latitude, m_longitude, m_timeZone, path, FUNC_ID);

		for (unsigned int lineNr = 2; lineNr <= 8; ++lineNr) {
			if (!readLine(in, line))
				throw OLM::Exception(OLM::FormatText("Error reading line %1.").addArg(lineNr), FUNC_ID);
			if (lineNr < 6)
				continue;
			OLM::trimInPlace(line, " \t\r");
			OLM::splitQuotedCommas(line, fields);
			if (lineNr == 6) {
				if (fields.size() == 2)
					m_comment = OLM::trimmedCopy(fields[1], " \t\r");
			}
			else if (lineNr == 7) {
				if (fields.size() == 2) {
					std::string c = OLM::trimmedCopy(fields[1], " \t\r");
					if (!c.empty())
						m_comment += "\n" + c;
				}
			}
			else {
				// DATA PERIODS: the third field is the number of records per hour; the series are
				// hourly, so finer data cannot be taken
				if (fields.size() > 2 && OLM::equalsIgnoreCase(OLM::trimmedCopy(fields[0], " \t\r"), "DATA PERIODS")) {
					const double recordsPerHour = fieldNumber(fields[2], "number of records per hour", 8, 3, FUNC_ID);
					if (recordsPerHour != 1)
						throw OLM::Exception(OLM::FormatText("EPW file holds %1 records per hour (DATA PERIODS in line 8), "
															 "only hourly data with one record per hour is supported.")
											 .addArg(OLM::trimmedCopy(fields[2], " \t\r")), FUNC_ID);
				}
			}
		}
		if (headerOnly)
			return;

		// field index in the data row, series, missing-value code of the file
		struct FieldMap { unsigned int field; int series; double missingCode; };
		static const FieldMap FIELDS[] = {
			{ 6, AmbientTemperature, 99.9 },
			{ 8, AmbientRelativeHumidity, 999 },
			{ 14, DirectRadiationNormal, 9999 },
			{ 15, DiffuseRadiationHorizontal, 9999 },
			{ 20, WindDirection, 999 },
			{ 21, WindVelocity, 999 },
			{ 12, LongWaveRadiation, 9999 },
			{ 9, AirPressure, 999999 }
		};

		std::vector<double> series[NUM_CLIMATE_SERIES];
		for (int i = 0; i < NUM_CLIMATE_SERIES; ++i)
			series[i].reserve(HOURS_PER_YEAR);
		static const unsigned int MONTH_DAYS[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
		unsigned int month = 1, day = 1, hour = 1;	// date and hour (1..24) the next row must carry
		for (std::size_t row = 0; row < HOURS_PER_YEAR; ++row) {
			unsigned int lineNr = static_cast<unsigned int>(row) + 9;
			if (!readLine(in, line))
				throw OLM::Exception(OLM::FormatText("The file ends after %1 data rows (line %2), but 8760 hourly data rows are required.")
									 .addArg(static_cast<unsigned long long>(row)).addArg(lineNr - 1), FUNC_ID);
			OLM::trimInPlace(line, " \t\r");
			splitEpwFields(line, fields);
			// a field too many or too few (a decimal comma, a lost separator) would shift the fields
			// that follow; one empty field after the last one is a trailing comma
			if (fields.size() == EPW_DATA_FIELDS + 1 && OLM::trimmedCopy(fields.back(), " \t\r").empty())
				fields.pop_back();
			if (fields.size() != EPW_DATA_FIELDS)
				throw OLM::Exception(OLM::FormatText("Error reading line %1, bad format (expected %2 fields, got %3).")
									 .addArg(lineNr).addArg(EPW_DATA_FIELDS).addArg(static_cast<unsigned long long>(fields.size())), FUNC_ID);
			// the rows follow the hours of a 365-day year from 1 January, hour 1, to 31 December, hour 24
			const double m = fieldNumber(fields[1], "month", lineNr, 2, FUNC_ID);
			const double d = fieldNumber(fields[2], "day", lineNr, 3, FUNC_ID);
			const double h = fieldNumber(fields[3], "hour", lineNr, 4, FUNC_ID);
			if (m != month || d != day || h != hour)
				throw OLM::Exception(OLM::FormatText("Error reading line %1: the row is month %2, day %3, hour %4, but the rows "
													 "must follow the hours of a 365-day year from 1 January, hour 1, which "
													 "gives month %5, day %6, hour %7 here.")
									 .addArg(lineNr).addArg(m).addArg(d).addArg(h).addArg(month).addArg(day).addArg(hour), FUNC_ID);
			if (++hour > 24) {
				hour = 1;
				if (++day > MONTH_DAYS[month - 1]) {
					day = 1;
					month = month % 12 + 1;
				}
			}
			for (const FieldMap& f : FIELDS) {
				double v = fieldNumber(fields[f.field], "value", lineNr, f.field + 1, FUNC_ID);
				// the loader's own sentinel -9999 counts as missing, too, as in the other formats
				if (std::fabs(v - f.missingCode) <= 1e-10)
					v = MISSING_VALUE;
				else if (!isMissing(v))
					checkWeatherValue(f.series, v, 1, OLM::FormatText("line %1, column %2").addArg(lineNr).addArg(f.field + 1).text(),
									  path, FUNC_ID);
				series[f.series].push_back(v);
			}
		}
		// a leap-year file or a file with more rows cannot be spread over a 365-day year
		for (unsigned int lineNr = 8769; readLine(in, line); ++lineNr) {
			if (!OLM::trimmedCopy(line, " \t\r").empty())
				throw OLM::Exception(OLM::FormatText("The file holds more than 8760 data rows (line %1); only hourly data "
													 "of a 365-day year is supported.").addArg(lineNr), FUNC_ID);
		}
		series[RainIntensity].assign(HOURS_PER_YEAR, MISSING_VALUE);

		for (int i = 0; i < NUM_CLIMATE_SERIES; ++i)
			m_series[i].swap(series[i]);
		m_timePoints.clear();
	}
	catch (...) {
		rethrowWithFileName(path, FUNC_ID);
	}
}


namespace {

/*! Reads the first `count` integers of a WAC date/time field such as "2010-01-01 01:00"; '-'
	and ':' count as blanks. Every part of the field must be a whole number (a seconds part may
	follow the minutes). */
bool parseWacDateTime(const std::string& field, int* numbers, int count) {
	// "2010-01-01 01:00" becomes the parts 2010, 01, 01, 01 and 00. As minus signs turn into
	// blanks, no negative number can come out of this function.
	std::string text = OLM::replaceText(field, "-", " ", OLM::RM_All);
	text = OLM::replaceText(text, ":", " ", OLM::RM_All);
	std::vector<std::string> parts;
	OLM::splitText(text, parts, " \t\r", 0);
	if (parts.size() < static_cast<std::size_t>(count))
		return false;
	// Parts beyond count are parsed as well but not stored, so a bad seconds part fails the field.
	// On failure numbers may be partly filled and must not be used.
	for (std::size_t i = 0; i < parts.size(); ++i) {
		const std::string& p = parts[i];
		int v = 0;
		const std::from_chars_result res = std::from_chars(p.data(), p.data() + p.size(), v);
		// res.ptr must reach the end of the part: "1.5" stops at the point and is refused. A
		// number too large for int is reported through res.ec.
		if (res.ec != std::errc() || res.ptr != p.data() + p.size())
			return false;
		if (i < static_cast<std::size_t>(count))
			numbers[i] = v;
	}
	return true;
}

} // namespace


void ClimateDataLoader::readClimateDataWAC(const OLM::Path& path, bool headerOnly) {
	const char* const FUNC_ID = "[ClimateDataLoader::readClimateDataWAC]";
	std::ifstream in;
	openClimateDataFile(in, path, false, FUNC_ID);
	try {
		std::string line;
		if (!readLine(in, line))
			throw OLM::Exception("Error reading line 1.", FUNC_ID);
		if (line.find("WAC") == std::string::npos)
			throw OLM::Exception("Invalid file format, expected WAC in line 1.", FUNC_ID);
		if (!readLine(in, line))
			throw OLM::Exception("Error reading line 2.", FUNC_ID);
		unsigned int headerCount = 0;
		try {
			headerCount = fieldCount(line, "number of header lines", 2, 1, FUNC_ID);
		}
		catch (OLM::Exception&) {
			throw OLM::Exception("Error reading number of header lines from line 2.", FUNC_ID);
		}
		if (headerCount < 10)
			throw OLM::Exception("Missing header lines, expected at least 9 lines.", FUNC_ID);

		std::vector<std::string> header;
		for (unsigned int i = 0; i + 1 < headerCount; ++i) {
			if (!readLine(in, line))
				throw OLM::Exception(OLM::FormatText("Expected header lines (offset) %1, but got an error reading line #%2.")
									 .addArg(headerCount).addArg(i + 3), FUNC_ID);
			if (i < 9)
				header.push_back(line);
		}
		m_city = OLM::trimmedCopy(header[0], " \t\r");
		m_comment = header[1];
		// header value i is line i + 3 of the file
		m_longitude = fieldNumber(header[2], "longitude", 5, 1, FUNC_ID);
		m_latitude = fieldNumber(header[3], "latitude", 6, 1, FUNC_ID);
		m_elevation = fieldNumber(header[4], "elevation", 7, 1, FUNC_ID);
		int timeZone = truncateToInt(fieldNumber(header[5], "time zone", 8, 1, FUNC_ID), "time zone", FUNC_ID);
		if (timeZone > 12)
			timeZone -= 24;
		m_timeZone = timeZone;
		checkLocation(m_latitude, m_longitude, m_timeZone, path, FUNC_ID);
		const double timeStep = fieldNumber(header[6], "time step", 9, 1, FUNC_ID);
		const unsigned int lineCount = fieldCount(header[7], "number of data lines", 10, 1, FUNC_ID);
		const unsigned int columnCount = fieldCount(header[8], "number of columns", 11, 1, FUNC_ID);

		if (!readLine(in, line))
			throw OLM::Exception("Error reading last header line with table captions.", FUNC_ID);
		std::vector<std::string> captions;
		OLM::splitText(line, captions, '\t', true);
		captions.erase(std::remove(captions.begin(), captions.end(), std::string()), captions.end());
		for (std::string& c : captions)
			OLM::trimInPlace(c, " \t\r\n");

		// column index of each caption of interest, -1 when absent; of two equal captions the
		// later one wins
		enum Column { C_TA, C_HREL, C_ISGH, C_ISDH, C_ISD, C_WD, C_WS, C_ILAH, C_PSTA, C_RN, C_TIME, NUM_COLUMNS };
		static const char* const COLUMN_NAMES[NUM_COLUMNS] = {
			"TA", "HREL", "ISGH", "ISDH", "ISD", "WD", "WS", "ILAH", "PSTA", "RN", "TIME"
		};
		int col[NUM_COLUMNS];
		std::fill(col, col + NUM_COLUMNS, -1);
		for (std::size_t i = 0; i < captions.size(); ++i) {
			for (int c = 0; c < NUM_COLUMNS; ++c) {
				if (captions[i] == COLUMN_NAMES[c] || (c == C_WS && captions[i] == "WV"))
					col[c] = static_cast<int>(i);
			}
		}

		if (col[C_TIME] == -1 && (lineCount != 8760 || timeStep != 1.0))
			throw OLM::Exception("WAC files without time column must be annual climate data files with 8760 values "
								 "spaced at 1 h time difference.", FUNC_ID);
		if (col[C_ISGH] != -1) {
			if (col[C_ISD] == -1)
				throw OLM::Exception("Diffuse radiation is required to split global radiation into direct radiation component!", FUNC_ID);
			col[C_ISDH] = -1; // global radiation feeds series 2
		}
		else {
			if (col[C_ISDH] == -1)
				throw OLM::Exception("Missing direct radiation or global radiation, either must be present!", FUNC_ID);
			if (col[C_ISD] == -1)
				throw OLM::Exception("Missing diffuse radiation (column ISD).", FUNC_ID);
		}
		if (col[C_TA] == -1)
			throw OLM::Exception("Missing air temperature (column TA).", FUNC_ID);
		if (col[C_HREL] == -1)
			throw OLM::Exception("Missing relative humidity (column HREL).", FUNC_ID);
		for (int c = 0; c < NUM_COLUMNS; ++c) {
			if (col[c] >= static_cast<int>(columnCount))
				throw OLM::Exception(OLM::FormatText("Column '%1' is column %2 of the caption line, but the header declares "
													 "only %3 columns.").addArg(captions[static_cast<std::size_t>(col[c])])
									 .addArg(col[c] + 1).addArg(columnCount), FUNC_ID);
		}
		if (headerOnly)
			return;
		if (lineCount == 0)
			throw OLM::Exception("The header declares no data lines; a climate file needs at least one.", FUNC_ID);

		const bool annual = (timeStep == 1.0 && lineCount == 8760);
		std::vector<double> series[NUM_CLIMATE_SERIES];
		std::vector<double> timePoints;
		int startYear = m_startYear;
		std::string lastLine = line;
		std::vector<std::string> fields;
		for (unsigned int k = 0; k < lineCount; ++k) {
			// file line number: line 1, line 2, N - 1 header lines, the caption line, then the data
			const unsigned long long fileLine = static_cast<unsigned long long>(k) + headerCount + 3;
			if (!readLine(in, line))
				throw OLM::Exception(OLM::FormatText("Error reading data line #%1 (total line #%2), last successfully read "
													 "line was '%3'.").addArg(k + 1).addArg(fileLine).addArg(lastLine), FUNC_ID);
			OLM::trimInPlace(line, " \t\r");
			OLM::splitText(line, fields, '\t', false);
			if (fields.size() != columnCount)
				throw OLM::Exception(OLM::FormatText("Error reading data line #%1 (total line #%2); not enough columns "
													 "(expected %3 columns, got %4 columns)!")
									 .addArg(k + 1).addArg(fileLine).addArg(columnCount)
									 .addArg(static_cast<unsigned long long>(fields.size())), FUNC_ID);

			OLM::FormatText dateError("Error parsing date/time entry in line #%1 (total line #%2)");
			dateError.addArg(k + 1).addArg(fileLine);
			if (annual) {
				if (k == 0) {
					if (col[C_TIME] != -1) {
						int dt[4];
						if (!parseWacDateTime(fields[static_cast<std::size_t>(col[C_TIME])], dt, 4))
							throw OLM::Exception(dateError, FUNC_ID);
						startYear = dt[0];
					}
					else {
						startYear = 2007;
					}
				}
			}
			else {
				int dt[5];
				if (!parseWacDateTime(fields[static_cast<std::size_t>(col[C_TIME])], dt, 5))
					throw OLM::Exception(dateError, FUNC_ID);
				const int month = dt[1], day = dt[2], hour = dt[3], minute = dt[4];
				// a date outside the calendar stays the invalid time: the time refuses a month or a
				// day of the month it does not have, the hour and minute are checked here
				OLM::Time lineTime;
				if (hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59) {
					lineTime = OLM::Time(dt[0], static_cast<unsigned int>(month - 1), static_cast<unsigned int>(day - 1),
										 ((hour - 1)*60 + minute)*60);
					lineTime += 3600;
				}
				if (!lineTime.isValid())
					throw OLM::Exception(OLM::FormatText("Invalid date/time entry '%1' in line #%2 (total line #%3).")
										 .addArg(fields[static_cast<std::size_t>(col[C_TIME])]).addArg(k + 1).addArg(fileLine), FUNC_ID);
				if (k == 0)
					startYear = dt[0];
				// seconds since the start of the first line's year, in double: whole years times
				// 31,536,000 s overflow 32 bits after 68 years
				const double tp = (static_cast<double>(lineTime.m_year) - startYear)*SECONDS_PER_YEAR + lineTime.m_seconds;
				if (!timePoints.empty() && !(tp > timePoints.back()))
					throw OLM::Exception(OLM::FormatText("Time in data line #%1 (total line #%2) is not later than the time "
														 "of the previous line; times must increase strictly.")
										 .addArg(k + 1).addArg(fileLine), FUNC_ID);
				timePoints.push_back(tp);
			}

			auto value = [&](int c) -> double {
				if (c == -1)
					return MISSING_VALUE;
				const std::string& text = fields[static_cast<std::size_t>(c)];
				double v = 0;
				if (!OLM::parseFiniteNumber(text, v))
					throw OLM::Exception(OLM::FormatText("Invalid value '%1' in data line #%2 (total line #%3), column %4: "
														 "not one finite number.")
										 .addArg(text).addArg(k + 1).addArg(fileLine).addArg(c + 1), FUNC_ID);
				return v;
			};
			// the value of column c times `factor`, the unit of its series, refused when no weather
			// has it; an absent column gives the sentinel, and the sentinel is not scaled
			auto checked = [&](int series, int c, double factor = 1) -> double {
				const double v = value(c);
				if (isMissing(v))
					return MISSING_VALUE;
				checkWeatherValue(series, v, factor, OLM::FormatText("data line #%1 (total line #%2), column %3 '%4'")
								  .addArg(k + 1).addArg(fileLine).addArg(c + 1)
								  .addArg(captions[static_cast<std::size_t>(c)]).text(), path, FUNC_ID);
				return v*factor;
			};

			series[AmbientTemperature].push_back(checked(AmbientTemperature, col[C_TA]));
			series[AmbientRelativeHumidity].push_back(checked(AmbientRelativeHumidity, col[C_HREL], 100.0));
			double direct = checked(DirectRadiationNormal, col[C_ISGH] != -1 ? col[C_ISGH] : col[C_ISDH]);
			const double diffuse = checked(DiffuseRadiationHorizontal, col[C_ISD]);
			if (col[C_ISGH] != -1) {
				if (isMissing(direct) || isMissing(diffuse))
					direct = MISSING_VALUE;
				else {
					direct -= diffuse;
					if (direct < 0)
						throw OLM::Exception(OLM::FormatText("Error in line #%1 (total line #%2): global radiation intensity must "
															 "not be smaller than diffuse radiation intensity!")
											 .addArg(k + 1).addArg(fileLine), FUNC_ID);
				}
			}
			series[DirectRadiationNormal].push_back(direct);
			series[DiffuseRadiationHorizontal].push_back(diffuse);
			series[RainIntensity].push_back(value(col[C_RN]));
			series[WindDirection].push_back(value(col[C_WD]));
			series[WindVelocity].push_back(value(col[C_WS]));
			series[LongWaveRadiation].push_back(checked(LongWaveRadiation, col[C_ILAH]));
			series[AirPressure].push_back(checked(AirPressure, col[C_PSTA], 100.0));
			lastLine = line;
		}

		// direct horizontal to direct normal radiation, capped by the clear-sky radiation
		SolarRadiationModel solar;
		solar.m_latitude = m_latitude*DEG2RAD;
		solar.m_longitude = m_longitude*DEG2RAD;
		solar.m_loader.m_timeZone = m_timeZone;
		std::vector<double>& dir = series[DirectRadiationNormal];
		for (std::size_t i = 0; i < dir.size(); ++i) {
			if (isMissing(dir[i]))
				continue;
			const double t = annual ? static_cast<double>(i + 1)*3600 : timePoints[i];
			double normal = 0;
			solar.convertHorizontalToNormalRadiation(t, dir[i], normal);
			dir[i] = normal;
		}

		for (int i = 0; i < NUM_CLIMATE_SERIES; ++i)
			m_series[i].swap(series[i]);
		m_timePoints.swap(timePoints);
		m_startYear = startYear;
	}
	catch (...) {
		rethrowWithFileName(path, FUNC_ID);
	}
}


// Finds the two neighbouring values and their weight once, then applies them to all series. Here w
// is the weight of the lower neighbour. For cyclic data the year is ignored; otherwise it shifts t
// relative to the first year of the data.
void ClimateDataLoader::setTime(int year, double t) {
	if (m_city.empty())
		throw OLM::Exception("Climata data loader not properly initialized, at least City property is missing.", LOC_SETTIME);
	// NaN would fail no range comparison below and would end up in the conversion to an index, so
	// it has to be stopped here.
	if (!std::isfinite(t))
		throw OLM::Exception(OLM::FormatText("Invalid time %1 (not a finite number).").addArg(t), LOC_SETTIME);

	std::size_t lower = 0;
	std::size_t upper = 0;
	double w = 1;
	double splineTime = t;

	if (m_timePoints.empty()) {
		// The length is required of every series, including those for which a spline supplies the
		// value.
		for (int i = 0; i < NUM_CLIMATE_SERIES; ++i) {
			if (m_series[i].size() != HOURS_PER_YEAR)
				throw OLM::Exception(OLM::FormatText("Annual hourly climate data needs 8760 values per series, "
													 "but series #%1 holds %2 values.")
									 .addArg(i).addArg(static_cast<unsigned long long>(m_series[i].size())), LOC_SETTIME);
		}
		// fold into [0, 1 a), negative times too; fmod is exact
		double tf = std::fmod(t, SECONDS_PER_YEAR);
		if (tf < 0)
			tf += SECONDS_PER_YEAR;
		if (tf >= SECONDS_PER_YEAR) // a tiny negative time rounds up to a full year, which is time 0
			tf = 0;
		splineTime = tf;
		const double h = 3600;
		// Value i lies at the end of hour i + 1, so the first hour of the year runs from the last
		// value to the first. At time 0 the weight is 1 and the last value applies.
		if (tf < h) {
			lower = HOURS_PER_YEAR - 1;
			upper = 0;
			w = 1 - tf/h;
		}
		else {
			// For 9000 s, 2.5 h, lower is 1 and upper is 2; these lie at 7200 s and 10800 s, so w
			// is 1 - 1800/3600 = 0.5.
			lower = static_cast<std::size_t>(std::floor(tf/h)) - 1; // tf < 8760 h, so lower <= 8758
			upper = lower + 1;
			w = 1 - (tf - static_cast<double>(upper)*h)/h;
		}
	}
	else {
		for (int i = 0; i < NUM_CLIMATE_SERIES; ++i) {
			if (m_series[i].size() != m_timePoints.size())
				throw OLM::Exception("Mismatching sizes of time points vector and data vectors (non-cyclic data).", LOC_SETTIME);
		}
		// in double: a year difference times 31,536,000 s overflows 32 bits after 68 years
		const double tp = (static_cast<double>(year) - static_cast<double>(m_startYear))*SECONDS_PER_YEAR + t;
		// There is no extrapolation beyond the data. The test also keeps the search below from
		// returning the end position.
		if (tp < m_timePoints.front() || tp > m_timePoints.back())
			throw OLM::Exception(OLM::FormatText("Time point out of range of time points vector (%1;%2), data available "
												 "for interval %3 - %4, start year of simulation %5, start year of climate data %6.")
								 .addArg(year).addArg(OLM::Time::formatDuration(t))
								 .addArg(OLM::Time::formatDuration(m_timePoints.front()))
								 .addArg(OLM::Time::formatDuration(m_timePoints.back()))
								 .addArg(year).addArg(m_startYear), LOC_SETTIME);
		splineTime = tp;
		// Finds the first point that is not earlier than tp. With points 0 and 3600 and tp = 900
		// the index is 1 and the weight of the lower point is 0.75.
		std::size_t idx = static_cast<std::size_t>(
					std::lower_bound(m_timePoints.begin(), m_timePoints.end(), tp) - m_timePoints.begin());
		// Happens only when tp equals the first point, which has no predecessor.
		if (idx == 0) {
			lower = upper = 0;
			w = 1;
		}
		else {
			upper = idx;
			lower = idx - 1;
			w = 1 - (tp - m_timePoints[lower])/(m_timePoints[upper] - m_timePoints[lower]);
		}
	}

	for (int i = 0; i < NUM_CLIMATE_SERIES; ++i) {
		// A spline with data overrides the file series. It is evaluated at the folded time for
		// cyclic data and at the time since the start year otherwise.
		if (!m_seriesSplines[i].m_x.empty()) {
			m_currentValues[i] = m_seriesSplines[i].value(splineTime);
			continue;
		}
		const double vLower = m_series[i][lower];
		const double vUpper = m_series[i][upper];
		double v = (1 - w)*vUpper + w*vLower;
		// a neighbour that is missing and contributes to the value makes the value missing: mixing
		// the sentinel into the interpolation would give a meaningless number
		if (isMissing(v) || (w != 0 && isMissing(vLower)) || (w != 1 && isMissing(vUpper)))
			v = SERIES_SUBSTITUTES[i];
		m_currentValues[i] = v;
	}
}


// *** Zone-temperature series ***

int ClimateDataLoader::readCCDFile(const OLM::Path& path, std::vector<double>& timePoints,
								   std::vector<double>& values, std::string& comment, std::string& quantity,
								   OLM::Unit& unit, std::string& errorLine)
{
	// Reads a text file with comment lines, one header line holding quantity and unit, and data
	// lines of day, time of day and value. Format errors come back as a code with the offending
	// line in errorLine. Rows read before an error stay in the output vectors, so they count only
	// with RR_Success.
	const char* const FUNC_ID = "[ClimateDataLoader::readCCDFile]";
	std::ifstream in;
	if (!openInputFile(in, path, false))
		return RR_CannotOpen;
	OLM::postMessage(OLM::FormatText("%1\n").addArg(path), OLM::MT_Progress, FUNC_ID, OLM::VL_Info);
	comment.clear();
	timePoints.clear();
	values.clear();

	auto lineRef = [](unsigned int lineNr, const std::string& line) {
		return OLM::FormatText("#%1: %2").addArg(lineNr, 3).addArg(line).text();
	};
	auto isBlank = [](const std::string& line) {
		return line.find_first_not_of(" \t\r") == std::string::npos;
	};

	std::string line;
	unsigned int lineNr = 0;
	bool haveHeader = false;
	while (readLine(in, line)) {
		++lineNr;
		// Only a '#' in the first column starts a comment line here; the comments ahead of the
		// header line are collected, one per line.
		if (!line.empty() && line[0] == '#') {
			std::string::size_type pos = line.find_first_not_of(" \t\r", 1);
			if (pos != std::string::npos) {
				std::string text = line.substr(pos);
				if (!text.empty() && text.back() == '\r') // line end of a CR-LF file
					text.pop_back();
				comment += text + "\n";
			}
			continue;
		}
		if (isBlank(line))
			continue;
		std::istringstream strm(line);
		// The classic locale keeps number parsing independent of the global locale, which could
		// bring group separators.
		strm.imbue(std::locale::classic());
		std::string unitName;
		// The unit name is looked up before an OLM::Unit is built from it, so an unknown name
		// becomes a result code.
		if (!(strm >> quantity >> unitName) || OLM::UnitList::instance().retrieve(unitName) == nullptr) {
			errorLine = lineRef(lineNr, line);
			return RR_BadHeader;
		}
		unit = OLM::Unit(unitName);
		haveHeader = true;
		break;
	}
	// A file with nothing but comments and blank lines is accepted; both vectors are then empty,
	// and quantity and unit keep the values the caller passed in.
	if (!haveHeader)
		return RR_Success;

	while (readLine(in, line)) {
		++lineNr;
		if (!line.empty() && line[0] == '#')
			continue;
		if (isBlank(line))
			continue;
		// Cuts off a trailing comment. Without a '#', find returns npos and the whole line is
		// kept.
		std::string data = line.substr(0, line.find('#'));
		OLM::trimInPlace(data, " \t\r");
		// "1 06:30:00 20.5" becomes five blank-separated parts. The time is then ((1*24 + 6)*60 +
		// 30)*60 + 0 = 109800 s, so day 0 at 00:00:00 is time 0.
		data = OLM::replaceText(data, ":", " ", OLM::RM_All);
		std::istringstream strm(data);
		strm.imbue(std::locale::classic());
		int day, hour, minute, second;
		std::string valueText;
		double value = 0;
		// the value is the whole rest of the line, and one finite number
		if (!(strm >> day >> hour >> minute >> second >> valueText) || !(strm >> std::ws).eof()
			|| !OLM::parseFiniteNumber(valueText, value))
		{
			errorLine = lineRef(lineNr, line);
			return RR_BadDataLine;
		}
		// 64-bit: a large day count would overflow a 32-bit number of seconds
		const std::int64_t t = ((static_cast<std::int64_t>(day)*24 + hour)*60 + minute)*60 + second;
		const double time = static_cast<double>(t);
		// Keeps the series strictly increasing; an equal time is refused like an earlier one.
		if (!timePoints.empty() && !(time > timePoints.back())) {
			errorLine = lineRef(lineNr, line);
			return RR_BadTimePoint;
		}
		timePoints.push_back(time);
		values.push_back(value);
	}
	return RR_Success;
}


// Reads one value column of a table whose column 0 holds the time. The column can be given as part
// of the path and defaults to 1. Time points, values and unit are replaced together after the last
// row has been checked, while quantity is set as soon as the column is known.
int ClimateDataLoader::readTSVFile(const std::string& pathWithColumn, std::vector<double>& timePoints,
								   std::vector<double>& values, std::string& quantity, OLM::Unit& unit,
								   std::string& errorLine)
{
	const char* const FUNC_ID = "[ClimateDataLoader::readTSVFile]";
	try {
		OLM::Path file;
		unsigned int column = 1;
		// The default is set again, so nothing depends on what a failed extraction leaves in the
		// variable.
		if (!OLM::CSVReader::extractColumnIndex(OLM::Path(pathWithColumn), file, column))
			column = 1;
		if (!file.exists())
			return RR_CannotOpen;

		OLM::CSVReader reader;
		reader.m_finiteNumbersOnly = true;	// a field is one number, or the file is refused
		reader.read(file, false, true);
		// Indexes count from 0, so a table of three columns allows 1 and 2 as value columns.
		if (reader.m_nColumns < 2 || column >= reader.m_nColumns) {
			errorLine.clear();
			return RR_BadHeader;
		}
		quantity = reader.m_captions[column];
		// A column without a unit is treated as having the unit "-".
		std::string valueUnitName = reader.m_units[column].empty() ? std::string("-") : reader.m_units[column];
		const std::string& timeUnitName = reader.m_units[0];
		const OLM::UnitList& units = OLM::UnitList::instance();
		const OLM::UnitData* timeUnit = units.retrieve(timeUnitName);
		if (units.retrieve(valueUnitName) == nullptr || timeUnit == nullptr) {
			errorLine = "Undefined/unknown value unit.";
			return RR_BadHeader;
		}
		const OLM::UnitData* seconds = units.retrieve(std::string("s"));
		OLM::Unit valueUnit(valueUnitName);

		std::vector<double> tp;
		std::vector<double> vals;
		tp.reserve(reader.m_values.size());
		vals.reserve(reader.m_values.size());
		for (std::size_t i = 0; i < reader.m_values.size(); ++i) {
			double t = reader.m_values[i][0];
			double v = reader.m_values[i][column];
			if (!std::isfinite(t) || !std::isfinite(v))
				throw OLM::Exception(OLM::FormatText("Data row %1 of file '%2' holds a value that is not a finite number.")
									 .addArg(static_cast<unsigned long long>(i + 1)).addArg(file), FUNC_ID);
			// Brings the time to seconds, so 2 h becomes 7200. A first column whose unit cannot be
			// related to seconds throws here and ends as RR_BadDataLine.
			units.convert(timeUnit, seconds, t);
			tp.push_back(t);
			vals.push_back(v);
		}
		timePoints.swap(tp);
		values.swap(vals);
		unit = valueUnit;
	}
	catch (OLM::Exception& ex) {
		// The details go to the log because the caller receives only the code. Exceptions of other
		// types pass through.
		ex.logMessageStack();
		return RR_BadDataLine;
	}
	return RR_Success;
}


// Turns the result codes of readCCDFile and readTSVFile into text. errorLine is the string these
// functions filled in; success gives an empty text.
std::string ClimateDataLoader::errorCodeMessage(int code, const OLM::Path& path, const std::string& errorLine) {
	switch (code) {
		case RR_Success :
			return std::string();
		case RR_CannotOpen :
			return OLM::FormatText("Cannot open file '%1'.").addArg(path).text();
		case RR_BadHeader :
			return OLM::FormatText("Bad header format in line %1").addArg(errorLine).text();
		case RR_BadTimePoint :
			return OLM::FormatText("Invalid time point (non monotonic increasing or duplicate time point in line %1")
					.addArg(errorLine).text();
		case RR_BadDataLine :
			return OLM::FormatText("Invalid format of line %1").addArg(errorLine).text();
		default :
			return OLM::FormatText("Unknown error in line %1\n(ZAM developers should add error text here!)")
					.addArg(errorLine).text();
	}
}


// Checks the conditions under which cyclicSplineValue can close the gap between the last and the
// first point. It throws on the first violation and changes nothing.
void ClimateDataLoader::checkForValidCyclicData(const std::vector<double>& timePoints) {
	const char* const FUNC_ID = "[ClimateDataLoader::checkForValidCyclicData]";
	if (timePoints.size() < 2)
		throw OLM::Exception("Missing data, at least two time points are required.", FUNC_ID);
	for (std::size_t i = 0; i < timePoints.size(); ++i) {
		if (!std::isfinite(timePoints[i]))
			throw OLM::Exception("Time points must be finite numbers.", FUNC_ID);
		// equal neighbours are removed with a warning when the spline is built; a decreasing
		// table cannot be interpolated
		if (i > 0 && timePoints[i] < timePoints[i-1])
			throw OLM::Exception(OLM::FormatText("Time points must be increasing (time point #%1 is earlier than its predecessor).")
								 .addArg(static_cast<unsigned long long>(i + 1)), FUNC_ID);
	}
	// a series is repeated every year from its first point on: it must lie within one year
	if (timePoints.front() < 0)
		throw OLM::Exception("Time points must not be negative for cyclic use.", FUNC_ID);
	if (timePoints.back() > SECONDS_PER_YEAR)
		throw OLM::Exception("Time points must not exceed 365 d for cyclic use.", FUNC_ID);
	// 0 d and 365 d are the same moment in a repeated year, so both together would give it two
	// values and leave no gap. A table from 1 d to 365 d spans 364 d and passes.
	if (timePoints.back() - timePoints.front() >= SECONDS_PER_YEAR)
		throw OLM::Exception("Must not have time point 0 d and 365 d for cyclic use.", FUNC_ID);
}


// Evaluates a spline that repeats every 365 days. Inside the table the spline answers; outside,
// the value runs linearly from the last point to the first point of the next year.
double ClimateDataLoader::cyclicSplineValue(const OLM::LinearSpline& spline, double t) {
	const char* const FUNC_ID = "[ClimateDataLoader::cyclicSplineValue]";
	if (spline.m_x.empty() || spline.m_x.size() != spline.m_y.size())
		throw OLM::Exception("Spline holds no data.", FUNC_ID);
	if (!std::isfinite(t))
		throw OLM::Exception(OLM::FormatText("Invalid time %1 (not a finite number).").addArg(t), FUNC_ID);
	const double x0 = spline.m_x.front();
	const double y0 = spline.m_y.front();
	const double xn = spline.m_x.back();
	const double yn = spline.m_y.back();
	if (t >= x0 && t <= xn)
		return spline.value(t);
	// The last point is moved back by one year to stand before the first. With points from 10 d to
	// 360 d it lies at -5 d and the gap is 15 d long.
	const double gapStart = xn - SECONDS_PER_YEAR;
	const double gap = x0 - gapStart;
	// A table spanning a full year or more leaves no gap, and the division below needs a positive
	// one.
	if (!(gap > 0))
		throw OLM::Exception("Cyclic data must span less than one year.", FUNC_ID);
	// Times after the last point move into the gap before the first: 362 d becomes -3 d and w is
	// 2/15. The shift is applied once, so t is expected to lie within the year.
	if (t > xn)
		t -= SECONDS_PER_YEAR;
	const double w = (t - gapStart)/gap;
	return w*y0 + (1 - w)*yn;
}

} // namespace ZAM
