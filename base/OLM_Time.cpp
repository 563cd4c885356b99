/*
 * Does arithmetic on times kept as a year plus seconds and turns durations into text. Date input
 * is checked and summed into seconds of the year; shifts and differences then work on the two
 * fields alone. Failures inside the arithmetic are not thrown but end in the invalid time, which
 * later operations pass on, so a caller has to test the result.
 */
#include "OLM_Time.h"

#include <cmath>
#include <exception>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include "OLM_Exception.h"
#include "OLM_Unit.h"
#include "OLM_UnitList.h"

namespace OLM {

namespace {

// February has 28 days, and the twelve values add up to 31,536,000. They must keep matching
// SECONDS_PER_YEAR, or dates and shifts would disagree.
const double MONTH_SECONDS[12] = {
	2678400, 2419200, 2678400, 2592000, 2678400, 2592000,
	2678400, 2678400, 2592000, 2678400, 2592000, 2678400
};

/*! Years are carried in int; totals beyond this many years are treated as invalid. */
const double MAX_YEARS = 1e9;

/*! The number fixed with 3 decimals, right-aligned in 6 characters. */
std::string formatNumber(double v) {
	std::ostringstream strm;
	strm.imbue(std::locale::classic());
	strm << std::fixed << std::setprecision(3) << std::setw(6) << std::right << v;
	return strm.str();
}

} // namespace


Time::Time(int year, unsigned int month, unsigned int day, double seconds) {
	try {
		set(year, month, day, seconds);
	}
	catch (std::exception&) {
		m_year = INVALID_YEAR;
		m_seconds = 0;
	}
}


void Time::set(int year, unsigned int month, unsigned int day, double seconds) {
	const char* const loc = "[Time::set]";
	if (month >= 12)
		throw OLM::Exception("Invalid month", loc);
	// The day is 0-based: February gives 2419200/86400 = 28, so 27 is its last accepted day.
	if (day >= MONTH_SECONDS[month]/86400)
		throw OLM::Exception("Invalid day", loc);
	if (!std::isfinite(seconds) || seconds >= 86400)
		throw OLM::Exception("Invalid seconds", loc);
	double secondsOfYear = seconds + 86400.0*day;
	for (unsigned int m = 0; m < month; ++m)
		secondsOfYear += MONTH_SECONDS[m];
	m_year = year;
	m_seconds = secondsOfYear;
}


Time& Time::operator+=(double seconds) {
	if (!isValid() || !std::isfinite(seconds) || !std::isfinite(m_seconds)) {
		*this = Time();
		return *this;
	}
	double s = m_seconds + seconds;
	if (s < 0) {
		const double years = std::floor(s/SECONDS_PER_YEAR);
		const double newYear = m_year + years;
		// Tested while still a double, because converting an out-of-range double to int is
		// undefined.
		if (newYear <= INVALID_YEAR || -years > MAX_YEARS) {
			*this = Time();
			return *this;
		}
		// Borrows whole years: -86400 s gives years = -1 and s = 31,449,600, one year earlier.
		s -= years*SECONDS_PER_YEAR;
		if (s < 0) // rounding of a tiny negative remainder
			s = 0;
		m_year = static_cast<int>(newYear);
	}
	m_seconds = s;
	return *this;
}


Time& Time::operator-=(const Time& other) {
	if (!isValid() || !other.isValid() || !std::isfinite(m_seconds) || !std::isfinite(other.m_seconds)) {
		*this = Time();
		return *this;
	}
	// both times brought to other's year
	const double d = (static_cast<double>(m_year) - other.m_year)*SECONDS_PER_YEAR + m_seconds - other.m_seconds;
	if (d < 0) {
		*this = Time();
		return *this;
	}
	// whole years in the year field, the rest in (0, one year]; exactly one year stays 0 years
	double years = 0;
	double s = d;
	if (s > SECONDS_PER_YEAR) {
		// Two full years, d = 63,072,000, give ceil(2) - 1 = 1 year and 31,536,000 s.
		years = std::ceil(s/SECONDS_PER_YEAR) - 1;
		s -= years*SECONDS_PER_YEAR;
		// The quotient may round to the wrong side of a whole number; one year is then moved
		// between the fields.
		if (s > SECONDS_PER_YEAR) {
			years += 1;
			s -= SECONDS_PER_YEAR;
		}
		else if (s <= 0) {
			years -= 1;
			s += SECONDS_PER_YEAR;
		}
	}
	if (years > MAX_YEARS) {
		*this = Time();
		return *this;
	}
	m_year = static_cast<int>(years);
	m_seconds = s;
	return *this;
}


std::string Time::formatDuration(double seconds) {
	// The limits apply before rounding, so 59.9996 still prints as "60.000 s".
	if (seconds < 60)
		return formatNumber(seconds) + " s";
	if (seconds < 3600)
		return formatNumber(seconds/60) + " min";
	if (seconds < 86400)
		return formatNumber(seconds/3600) + " h";
	if (seconds < SECONDS_PER_YEAR)
		return formatNumber(seconds/86400) + " d";
	return formatNumber(seconds/SECONDS_PER_YEAR) + " a";
}


std::string Time::formatDuration(double seconds, const std::string& unit) {
	const Unit target(unit);
	UnitList::instance().convert(Unit(std::string("s")).id(), target.id(), seconds);
	std::string name = unit;
	if (name.size() < 4)
		name.resize(4, ' ');
	return formatNumber(seconds) + " " + name;
}


std::string Time::durationUnit(double seconds) {
	// Switches earlier than formatDuration(): 2000 s gives "h" here but minutes there.
	if (seconds > 15552000)
		return "a";
	if (seconds > 43200)
		return "d";
	if (seconds > 1800)
		return "h";
	if (seconds > 180)
		return "min";
	if (seconds > 1)
		return "s";
	return "ms";
}

} // namespace OLM
