#ifndef OLM_TimeH
#define OLM_TimeH

#include <string>

namespace OLM {

/*! A point in time as a year and the seconds since the start of that year, in a calendar of
	365-day years without leap days (a year is 31,536,000 s). The year INVALID_YEAR marks an
	invalid time; the default time is invalid.
*/
class Time {
public:
	/*! Seconds of one year. */
	static constexpr double SECONDS_PER_YEAR = 31536000.0;
	/*! Year of the invalid time. */
	static constexpr int INVALID_YEAR = -1000000;

	/*! The invalid time. */
	Time() = default;
	/*! The time of the date (see set()); invalid arguments give the invalid time. */
	Time(int year, unsigned int month, unsigned int day, double seconds);

	/*! Sets the time: month 0-11, day 0-based within the month, seconds of the day below 86400.
		Throws OLM::Exception "Invalid month", "Invalid day" or "Invalid seconds"; the time is then
		unchanged. */
	void set(int year, unsigned int month, unsigned int day, double seconds);

	/*! True unless this is the invalid time. */
	bool isValid() const { return m_year != INVALID_YEAR; }

	/*! Shifts the time; negative seconds move into earlier years. A result at or beyond one year
		keeps its year. A non-finite shift, or a shift of the invalid time, gives the invalid time. */
	Time& operator+=(double seconds);

	/*! Turns the time into the duration since other: whole years in m_year and seconds in
		[0, 31,536,000] (a total of year * 31,536,000 + seconds). A negative difference, or an
		invalid operand, gives the invalid time. */
	Time& operator-=(const Time& other);

	/*! The duration in a suitable unit: number fixed with 3 decimals in 6 characters, a blank and
		the unit (s, min, h, d, a). */
	static std::string formatDuration(double seconds);
	/*! The duration in the given unit (a unit of the unit list, convertible from "s"), the unit
		name padded to 4 characters. Throws OLM::Exception for an unknown or unrelated unit. */
	static std::string formatDuration(double seconds, const std::string& unit);
	/*! Name of a suitable unit for a duration: "a", "d", "h", "min", "s" or "ms". */
	static std::string durationUnit(double seconds);

	/*! The year; INVALID_YEAR denotes an invalid time. */
	int		m_year = INVALID_YEAR;
	/*! Seconds since the start of the year. */
	double	m_seconds = 0;
};

} // namespace OLM

#endif // OLM_TimeH
