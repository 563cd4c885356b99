/*
 * Checks OLM::Time, which holds a year and a number of seconds counted from its start, in years of
 * 365 days. Ordinary times are built through set or the constructor, while makeTime writes the
 * fields directly to reach states those would refuse. The year -1000000 with zero seconds marks an
 * invalid time, the outcome expected from failed construction and from arithmetic without a usable
 * result. The later tests cover the texts and units chosen for durations.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <locale>
#include <string>

#include "OLM_Exception.h"
#include "OLM_Time.h"

namespace {

// 365 * 86400 seconds; leap days do not exist in this calendar.
const double YEAR = 31536000;

// Skips the range checks of set, so that seconds beyond one year or NaN can be put in.
OLM::Time makeTime(int year, double seconds) {
	OLM::Time t;
	t.m_year = year;
	t.m_seconds = seconds;
	return t;
}

// Day of the year (0-based) of a date, counted independently from the month lengths in days.
double secondsOfDate(unsigned int month, unsigned int day, double seconds) {
	const unsigned int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	// Month and day both count from 0. Month 1, day 27 is 28 February: 31 + 27 = 58 full days, and
	// with 43200 seconds the result is 5054400.
	unsigned int d = day;
	for (unsigned int m = 0; m < month; ++m)
		d += days[m];
	return d*86400.0 + seconds;
}

} // namespace


TEST(Time, set) {
	struct Case { unsigned int month, day; double seconds; double expected; };
	const Case cases[] = {
		{0, 0, 0, 0}, {1, 0, 0, 2678400}, {11, 30, 86399, 31535999}, {1, 27, 43200, secondsOfDate(1, 27, 43200)},
		{6, 14, 3600, secondsOfDate(6, 14, 3600)}, {2, 21, 0, secondsOfDate(2, 21, 0)}
	};
	for (const Case& c : cases) {
		OLM::Time t;
		t.set(2000, c.month, c.day, c.seconds);
		EXPECT_EQ(t.m_year, 2000);
		EXPECT_EQ(t.m_seconds, c.expected) << c.month << "/" << c.day;
		// The constructor must give the same seconds as set for the same date.
		const OLM::Time u(2000, c.month, c.day, c.seconds);
		EXPECT_EQ(u.m_seconds, c.expected);
		EXPECT_TRUE(u.isValid());
	}
}


TEST(Time, setRejectsInvalidDates) {
	struct Case { unsigned int month, day; double seconds; const char* error; };
	const Case cases[] = {
		{12, 0, 0, "Invalid month"}, {0, 32, 0, "Invalid day"}, {0, 0, 86400, "Invalid seconds"},
		{12, 40, 1e6, "Invalid month"},		// checked in this order
		{11, 31, 0, "Invalid day"},			// December has 31 days: index 31 is the 32nd
		{1, 28, 0, "Invalid day"},			// no 29 February
		{3, 30, 0, "Invalid day"},			// no 31 April
		{0, 0, std::numeric_limits<double>::quiet_NaN(), "Invalid seconds"},
		{0, 0, std::numeric_limits<double>::infinity(), "Invalid seconds"}
	};
	for (const Case& c : cases) {
		// Recognisable old values, so that a partly executed set would show.
		OLM::Time t = makeTime(1999, 77);
		try {
			t.set(2000, c.month, c.day, c.seconds);
			ADD_FAILURE() << "no exception for " << c.month << "/" << c.day;
		}
		catch (OLM::Exception& ex) {
			EXPECT_EQ(std::string(ex.what()), c.error);
			EXPECT_EQ(ex.messageStack().back().location, "[Time::set]");
		}
		// nothing stored by a failed set
		EXPECT_EQ(t.m_year, 1999);
		EXPECT_EQ(t.m_seconds, 77);

		// With the same bad arguments the constructor does not throw but produces the invalid
		// time, so callers have to ask isValid.
		const OLM::Time u(2000, c.month, c.day, c.seconds);
		EXPECT_FALSE(u.isValid());
		EXPECT_EQ(u.m_year, -1000000);
		EXPECT_EQ(u.m_seconds, 0);
	}
	const OLM::Time d;
	EXPECT_EQ(d.m_year, -1000000);
	EXPECT_EQ(d.m_seconds, 0);
}


// Shifting is not symmetric: negative seconds borrow whole years, but a surplus stays in the
// seconds. From 2000 and 10 s, a shift of -3 years - 20 s leaves -3 years - 10 s, so four years
// are borrowed, giving 1996 and YEAR - 10.
TEST(Time, shift) {
	struct Case { int year; double seconds; double shift; int expYear; double expSeconds; };
	const Case cases[] = {
		{2001, 100, -200, 2000, 31535900},
		{2000, 31535900, 200, 2000, 31536100},		// beyond one year keeps the year
		{2000, 0, -1, 1999, YEAR - 1},
		{2000, 0, -YEAR, 1999, 0},
		{2000, 10, -3*YEAR - 20, 1996, YEAR - 10},
		{2000, 0, -1e6*YEAR, -998000, 0},	// far back: one step, not a million loop turns
		{2000, 5, 0, 2000, 5}
	};
	for (const Case& c : cases) {
		OLM::Time t = makeTime(c.year, c.seconds);
		t += c.shift;
		if (c.expYear == -1000000) {
			EXPECT_FALSE(t.isValid());
			continue;
		}
		EXPECT_EQ(t.m_year, c.expYear) << c.year << " " << c.seconds << " " << c.shift;
		EXPECT_DOUBLE_EQ(t.m_seconds, c.expSeconds) << c.year << " " << c.seconds << " " << c.shift;
	}

	// non-finite shifts and invalid times give the invalid time
	for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
					   std::numeric_limits<double>::infinity(), -1e300}) {
		// -1e300 is finite, but it would borrow about 3e292 years, far more than an int can hold,
		// so it must end as invalid too.
		OLM::Time t = makeTime(2000, 5);
		t += bad;
		EXPECT_FALSE(t.isValid()) << bad;
		EXPECT_EQ(t.m_seconds, 0);
	}
	OLM::Time inv;
	// An ordinary shift must not turn an invalid time into a valid one.
	inv += -10;
	EXPECT_FALSE(inv.isValid());
}


// When the seconds are equal, one year is handed over to them, so 2003 minus 2000 is 2 years and
// YEAR seconds. Seconds above a year are carried into the years: 2000 with 3*YEAR + 7 minus 2001
// with 2 is 2*YEAR + 5 in total, hence 2 and 5. A negative difference gives the invalid time.
TEST(Time, difference) {
	struct Case { int y1; double s1; int y2; double s2; int expYear; double expSeconds; };
	const Case cases[] = {
		{2002, 10, 2000, 5, 2, 5},
		{2001, 0, 2000, 0, 0, YEAR},			// exactly one year: 0 years and a full year of seconds
		{2003, 0, 2000, 0, 2, YEAR},
		{2000, 10, 2000, 5, 0, 5},
		{2002, 5, 2000, 2*YEAR + 1, 0, 4},		// seconds beyond a year on the other side
		{2000, 3*YEAR + 7, 2001, 2, 2, 5},		// this time's seconds exceed one year
		{2000, 5, 2000, 10, -1000000, 0},
		{1999, 0, 2000, 0, -1000000, 0}
	};
	for (const Case& c : cases) {
		OLM::Time t = makeTime(c.y1, c.s1);
		t -= makeTime(c.y2, c.s2);
		EXPECT_EQ(t.m_year, c.expYear) << c.y1 << " " << c.s1 << " - " << c.y2 << " " << c.s2;
		EXPECT_DOUBLE_EQ(t.m_seconds, c.expSeconds) << c.y1 << " " << c.s1 << " - " << c.y2 << " " << c.s2;
		if (c.expYear >= 0) {	// total duration independently
			// However the result is divided between years and seconds, the total must equal the
			// plain difference.
			EXPECT_DOUBLE_EQ(t.m_year*YEAR + t.m_seconds, (c.y1 - c.y2)*YEAR + c.s1 - c.s2);
		}
	}

	// an invalid operand never hangs and gives the invalid time
	OLM::Time a = makeTime(2000, 0);
	a -= OLM::Time();
	EXPECT_FALSE(a.isValid());
	OLM::Time b;
	b -= makeTime(2000, 0);
	EXPECT_FALSE(b.isValid());
	// The year is valid here, so the NaN in the seconds has to be noticed by itself.
	OLM::Time c = makeTime(2000, std::numeric_limits<double>::quiet_NaN());
	c -= makeTime(1990, 0);
	EXPECT_FALSE(c.isValid());
}


// Without a given unit, the largest one that yields at least 1 is used, with seconds as the
// smallest: 86000 s is still 23.889 h, 86400 s is 1 d. Numbers have three decimals and are padded
// to six characters.
TEST(Time, formatDuration) {
	struct Case { double seconds; const char* text; };
	const Case cases[] = {
		{90, " 1.500 min"}, {59.9, "59.900 s"}, {0, " 0.000 s"}, {60, " 1.000 min"}, {3600, " 1.000 h"},
		{86400, " 1.000 d"}, {86000, "23.889 h"}, {31536000, " 1.000 a"}, {1e9, "31.710 a"},
		{1.5e6, "17.361 d"}
	};
	for (const Case& c : cases)
		EXPECT_EQ(OLM::Time::formatDuration(c.seconds), c.text) << c.seconds;

	struct UnitCase { double seconds; const char* unit; const char* text; };
	// With a given unit, its name is also padded on the right to four characters. A number wider
	// than six, such as 5400.000, is not cut.
	const UnitCase units[] = {
		{5400, "h", " 1.500 h   "}, {5400, "min", "90.000 min "}, {5400, "s", "5400.000 s   "},
		{0.25, "ms", "250.000 ms  "}, {43200, "d", " 0.500 d   "}, {15768000, "a", " 0.500 a   "}
	};
	for (const UnitCase& c : units)
		EXPECT_EQ(OLM::Time::formatDuration(c.seconds, c.unit), c.text) << c.unit;

	try {
		OLM::Time::formatDuration(1, "weeks");
		FAIL();
	}
	catch (OLM::Exception& ex) {
		EXPECT_EQ(std::string(ex.what()), "Unit 'weeks' not found.");
	}
	EXPECT_THROW(OLM::Time::formatDuration(1, "m"), OLM::Exception);	// not a time unit
}


TEST(Time, formattingIgnoresGlobalLocale) {
	// a global locale with a decimal comma must not reach the texts
	struct CommaPunct : std::numpunct<char> {
		char do_decimal_point() const override { return ','; }
	};
	// The previous locale is kept for restoring; the new one owns its facet and deletes it.
	const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
	const std::string a = OLM::Time::formatDuration(90);
	const std::string b = OLM::Time::formatDuration(5400, "h");
	// Restored before the checks, so the comma locale is in force just for the two calls.
	std::locale::global(previous);
	EXPECT_EQ(a, " 1.500 min");
	EXPECT_EQ(b, " 1.500 h   ");
}


// Each limit still belongs to the smaller unit: 180 s stays in seconds and 181 s moves to minutes.
// The switch comes later than in formatDuration, which uses minutes from 60 s, so the two can name
// different units for the same duration.
TEST(Time, durationUnit) {
	struct Case { double seconds; const char* unit; };
	const Case cases[] = {
		{1, "ms"}, {0.001, "ms"}, {2, "s"}, {180, "s"}, {181, "min"}, {1800, "min"}, {1801, "h"},
		{43200, "h"}, {43201, "d"}, {15552000, "d"}, {15552001, "a"}
	};
	for (const Case& c : cases)
		EXPECT_EQ(OLM::Time::durationUnit(c.seconds), c.unit) << c.seconds;
}
