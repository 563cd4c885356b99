#ifndef EpwCalendarH
#define EpwCalendarH

#include <cstddef>
#include <string>

/*! Month (1-12), day of month and hour (1-24) of hourly row k of an EPW year of 365 days, as the
	EPW reader expects the rows to follow the calendar; the text "month,day,hour". */
inline std::string epwCalendarFields(std::size_t k) {
	static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	std::size_t day = k / 24;
	int month = 0;
	while (month < 11 && day >= static_cast<std::size_t>(DAYS[month]))
		day -= static_cast<std::size_t>(DAYS[month++]);
	return std::to_string(month + 1) + "," + std::to_string(day + 1) + "," + std::to_string(k % 24 + 1);
}

#endif // EpwCalendarH
