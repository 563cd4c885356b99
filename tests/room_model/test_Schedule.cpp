/*
 * Reads small XML fragments through Schedule::readXML() and then checks the stored members, the
 * logged messages or the numbers that value() returns. readSchedule() does the reading for
 * fragments expected to succeed, while the error cases call readXML() directly to catch its
 * exceptions. markedSchedule() skips XML and fills the profiles with distinct numbers, so one
 * result of value() shows which profile and which hour were picked. Tests that check messages
 * create their CapturingHandler before the read that logs them.
 */
#include <QDate>

#include <gtest/gtest.h>

#include <BV_Schedule.h>

#include "support_room_model.h"

using BV::Schedule;

namespace {

/*! Reads a schedule element into 's'. */
void readSchedule(Schedule & s, const QString & xml) {
	// The reader already stands on the fragment's root element here, so readXML() gets it without
	// a further step.
	FragmentReader f(xml);
	s.readXML(f.reader);
	// ASSERT macros need a void function, so the schedule is filled by reference. A failure leaves
	// only this helper, and the calling test goes on.
	ASSERT_FALSE(f.reader.hasError()) << f.reader.errorString().toStdString();
	// Reading has to end on an end tag, so that a caller looping over sibling elements can
	// continue from there.
	ASSERT_TRUE(f.reader.isEndElement());
}

/*! A schedule with distinct values in every profile: summer 100+h, winter 200+h, week day 300+h,
	week end 400+h.
*/
Schedule markedSchedule(Schedule::ScheduleType type) {
	Schedule s;
	s.type = type;
	// The offsets are wider than the 24 hours, so the ranges can't overlap: 407 can only be the
	// week end profile at hour 7.
	for (unsigned int h = 0; h < 24; ++h) {
		s.SummerSchedule[h] = 100 + h;
		s.WinterSchedule[h] = 200 + h;
		s.WeekDaySchedule[h] = 300 + h;
		s.WeekEndSchedule[h] = 400 + h;
	}
	// Lies outside all four profile ranges, so a fallback to the constant would show up at once.
	s.ConstantValue = -1;
	return s;
}

// Text of the first record, or an empty string when the stack is empty, so a comparison fails
// normally instead of calling front() on an empty container.
std::string firstRecord(const OLM::Exception & ex) {
	return ex.messageStack().empty() ? std::string() : ex.messageStack().front().what;
}

} // namespace


TEST(Schedule, defaults) {
	Schedule s;
	EXPECT_EQ("UndefinedSchedule", s.m_name.toStdString());
	EXPECT_EQ(Schedule::DAILY_WEEK, s.type);
	// Days count from 0 in a year of 365 days: 31 + 28 + 31 = 90 is 1 April, and 273 is 1 October.
	EXPECT_EQ(90u, s.SummerStartDay);
	EXPECT_EQ(273u, s.WinterStartDay);
	// Index 0 is Monday, so the two set flags are Saturday and Sunday.
	EXPECT_EQ((std::array<bool,7>{ {false, false, false, false, false, true, true} }), s.WeekEndDays);
	EXPECT_TRUE(s.AnnualSchedule.empty());
	EXPECT_FALSE(s.DatLinear.m_valid);
	EXPECT_EQ(0u, s.m_datLinearXUnit.id());
}


TEST(Schedule, typeKeywordsAndProfiles) {
	CapturingHandler h;
	{
		// keywords are case-sensitive: the owner's type stays
		Schedule s;
		s.type = Schedule::CONSTANT;
		readSchedule(s, "<ScheduleSetPoints type=\"daily_week\"/>");
		EXPECT_EQ(Schedule::CONSTANT, s.type);
		EXPECT_EQ("ScheduleSetPoints", s.m_name.toStdString());
		// A missing type attribute keeps the type as well.
		readSchedule(s, "<S/>");
		EXPECT_EQ(Schedule::CONSTANT, s.type);
		readSchedule(s, "<S type=\"ANNUAL\"/>");
		EXPECT_EQ(Schedule::ANNUAL, s.type);
	}
	{
		Schedule s;
		// The fill value 5 makes entries that the read doesn't touch recognisable.
		s.WeekDaySchedule.fill(5);
		s.WeekEndSchedule.fill(5);
		// Thirty numbers for 24 places: the surplus has to be dropped without writing past the
		// array.
		QString thirty;
		for (int i = 0; i < 30; ++i)
			thirty += QString::number(i) + " ";
		readSchedule(s, QString("<S type=\"DAILY_WEEK\"><WeekDaySchedule>8 8 x 9</WeekDaySchedule>"
								"<WeekEndSchedule>\n%1</WeekEndSchedule></S>").arg(thirty));
		// Reading stops at the first text that is no number: "8 8 x 9" sets hours 0 and 1, and the
		// 9 behind the x is lost too.
		EXPECT_EQ(8, s.WeekDaySchedule[0]);
		EXPECT_EQ(8, s.WeekDaySchedule[1]);
		for (unsigned int i = 2; i < 24; ++i)
			EXPECT_EQ(5, s.WeekDaySchedule[i]);
		for (unsigned int i = 0; i < 24; ++i)
			EXPECT_EQ(i, s.WeekEndSchedule[i]);
	}
	{
		Schedule s;
		readSchedule(s, "<S type=\"CONSTANT\"><ConstantValue> 26.5 </ConstantValue></S>");
		EXPECT_EQ(26.5, s.ConstantValue);
		EXPECT_EQ(26.5, s.value(8759, 0));
		// texts that are no finite number read as 0
		readSchedule(s, "<S type=\"CONSTANT\"><ConstantValue>nan</ConstantValue></S>");
		EXPECT_EQ(0, s.ConstantValue);
	}
	EXPECT_TRUE(h.warnings().empty());
}


TEST(Schedule, wrongAndUnknownChildrenAreWarnings) {
	CapturingHandler h;
	Schedule s;
	// Three children that don't fit: a profile of another schedule type, an unknown tag whose
	// nested WeekDaySchedule must not be picked up, and a spline with a name other than DatLinear.
	readSchedule(s, "<ScheduleSetPoints type=\"DAILY_WEEK\"><SummerSchedule>1 2 3</SummerSchedule>"
					"<Foo><WeekDaySchedule>9</WeekDaySchedule></Foo>"
					"<LinearSpline name=\"Other\"><X unit=\"h\">0 1</X><Y unit=\"C\">1 2</Y></LinearSpline></ScheduleSetPoints>");
	EXPECT_EQ(0, s.SummerSchedule[0]);
	EXPECT_EQ(0, s.WeekDaySchedule[0]);
	EXPECT_TRUE(s.DatLinear.m_x.empty());
	// Only two warnings for three children, because the spline with the other name is passed over
	// silently.
	ASSERT_EQ(2u, h.warnings().size());
	EXPECT_EQ("SummerSchedule is ignored for Schedule with name ScheduleSetPoints of type DAILY_WEEK.", h.warnings()[0]);
	EXPECT_EQ("Found unknown element in 'ScheduleSetPoints' tag Foo.", h.warnings()[1]);
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Leaving element 'SummerSchedule'.\n"));
	for (const CapturedMessage & m : h.m_messages) {
		EXPECT_EQ("Schedule::readXML()", m.location);
		EXPECT_EQ(1, m.verbosity);
	}

	// the warning names the type as written, empty when the attribute is missing
	CapturingHandler h2;
	Schedule s2;
	readSchedule(s2, "<S><AnnualScheduleCCD>x</AnnualScheduleCCD></S>");
	ASSERT_EQ(1u, h2.warnings().size());
	EXPECT_EQ("AnnualScheduleCCD is ignored for Schedule with name S of type .", h2.warnings()[0]);
}


TEST(Schedule, weekEndDays) {
	CapturingHandler h;
	Schedule s;
	readSchedule(s, "<S type=\"DAILY_WEEK\"><WeekEndDays> Fri\tSat\nSun </WeekEndDays></S>");
	EXPECT_EQ((std::array<bool,7>{ {false, false, false, false, true, true, true} }), s.WeekEndDays);
	EXPECT_TRUE(h.warnings().empty());

	// Reads into the same schedule again. The flags from the first read are cleared even though no
	// valid day follows, and day names are case-sensitive.
	readSchedule(s, "<S type=\"DAILY_WEEK\"><WeekEndDays>sat</WeekEndDays></S>");
	EXPECT_EQ((std::array<bool,7>{ {false, false, false, false, false, false, false} }), s.WeekEndDays);
	ASSERT_EQ(1u, h.warnings().size());
	EXPECT_EQ("Found unknown weekEndDay: 'sat' in Schedule with name S.", h.warnings()[0]);
}


TEST(Schedule, dailyWeekMatchesCalendar) {
	// independent reference: the calendar weekday of 2007-01-01 + day
	Schedule s = markedSchedule(Schedule::DAILY_WEEK);
	// Two days that aren't adjacent, one in mid-week, reveal a shifted or reversed day index.
	s.WeekEndDays = { {false, false, true, false, false, false, true} }; // Wednesday and Sunday
	const QDate start(2007, 1, 1);
	for (unsigned int h = 0; h < 8760; ++h) {
		const int dow = start.addDays(h / 24).dayOfWeek(); // 1 = Monday
		const bool weekEnd = (dow == 3 || dow == 7);
		// Hour 55, for example, is day 2, a Wednesday, at 55 % 24 = 7, so 407 is expected.
		ASSERT_EQ((weekEnd ? 400 : 300) + h % 24, s.value(h, 0)) << "hour " << h;
	}
	Schedule d = markedSchedule(Schedule::DAILY_WEEK);
	EXPECT_EQ(300, d.value(0, 0));				// Monday, 1 January
	EXPECT_EQ(407, d.value(5 * 24 + 7, 0));		// Saturday 07:00
	EXPECT_EQ(300 + 13, d.value(364 * 24 + 13, 0));	// day 364 is a Monday
}


TEST(Schedule, dailySeasonalPeriods) {
	// Summer runs from its start day up to, but not including, the winter start day. When it
	// starts later than winter, it wraps: with 300/100, days 300 to 364 and 0 to 99 are summer, so
	// hour 99 * 24 + 5 gives 105.
	struct Case { unsigned int summerStart, winterStart, hour; double expected; };
	const Case cases[] = {
		{ 90, 273, 2159, 223 },		// day 89, hour 23: winter
		{ 90, 273, 2160, 100 },		// day 90: summer
		{ 90, 273, 6551, 123 },		// day 272, hour 23: summer
		{ 90, 273, 6552, 200 },		// day 273: winter
		{ 300, 100, 0, 100 },		// summer around the turn of the year
		{ 300, 100, 99 * 24 + 5, 105 },
		{ 300, 100, 100 * 24, 200 },
		{ 300, 100, 299 * 24 + 23, 223 },
		{ 300, 100, 300 * 24, 100 },
		{ 300, 100, 8759, 123 },
		{ 50, 50, 4000, 100 + 4000 % 24 },	// equal days: summer all year
	};
	for (const Case & c : cases) {
		Schedule s = markedSchedule(Schedule::DAILY_SEASONAL);
		s.SummerStartDay = c.summerStart;
		s.WinterStartDay = c.winterStart;
		EXPECT_EQ(c.expected, s.value(c.hour, 0)) << c.summerStart << "/" << c.winterStart << " h=" << c.hour;
	}

	Schedule r;
	readSchedule(r, "<S type=\"DAILY_SEASONAL\"><SummerStartDay>120</SummerStartDay><WinterStartDay>x</WinterStartDay>"
					"<SummerSchedule>1</SummerSchedule><WinterSchedule>2 3</WinterSchedule></S>");
	EXPECT_EQ(120u, r.SummerStartDay);
	// Text that is no number reads as 0 and replaces the default of 273; the default isn't kept.
	EXPECT_EQ(0u, r.WinterStartDay);
	EXPECT_EQ(1, r.SummerSchedule[0]);
	EXPECT_EQ(3, r.WinterSchedule[1]);
}


TEST(Schedule, annual) {
	Schedule s;
	s.type = Schedule::ANNUAL;
	// With no annual values present, value() falls back to the constant.
	s.ConstantValue = 42;
	EXPECT_EQ(42, s.value(100, 0));
	readSchedule(s, "<S type=\"ANNUAL\"><AnnualSchedule>1 2 3 4 5 6 7 8 9 10</AnnualSchedule>"
					"<AnnualScheduleCCD>file.ccd</AnnualScheduleCCD></S>");
	// Ten values are padded with zeros to the 8760 hours of the year. From hour 10 on the result
	// is therefore 0, no longer the constant 42.
	ASSERT_EQ(8760u, s.AnnualSchedule.size());
	EXPECT_EQ(1, s.value(0, 0));
	EXPECT_EQ(10, s.value(9, 0));
	EXPECT_EQ(0, s.value(10, 0));
	EXPECT_EQ(0, s.value(8759, 0));
	EXPECT_EQ("file.ccd", s.AnnualScheduleCCD);
}


TEST(Schedule, datLinearCurve) {
	Schedule s;
	readSchedule(s, "<S type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"h\">0 24</X>"
					"<Y unit=\"C\">10 20</Y></LinearSpline></S>");
	// The x values are converted to seconds, 24 h * 3600 = 86400, while the unit as written is
	// kept separately.
	EXPECT_EQ((std::vector<double>{0, 86400}), s.DatLinear.m_x);
	EXPECT_EQ((std::vector<double>{10, 20}), s.DatLinear.m_y);
	EXPECT_EQ(OLM::Unit("h"), s.m_datLinearXUnit);
	// A curve is evaluated at the second argument, in seconds: 43200 is half of 86400, so 10 + 0.5
	// * 10 = 15. Beyond the last point the last value, 20, holds.
	EXPECT_DOUBLE_EQ(15, s.value(12, 43200));
	EXPECT_DOUBLE_EQ(20, s.value(27, 100000));
	// the time is taken as given, not folded into the year
	EXPECT_DOUBLE_EQ(20, s.value(0, 31536000 + 100));
}


TEST(Schedule, datLinearErrors) {
	// The records are listed with the cause first, followed by the context that the schedule adds
	// when it passes the error on.
	struct Case { const char * xml; std::vector<std::string> records; };
	const Case cases[] = {
		{ "<S type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"m\">0 1</X><Y unit=\"C\">1 2</Y></LinearSpline></S>",
		  { "Invalid x unit in linear spline 'DatLinear', expected time point in [s] or convertible unit.",
			"Error reading LinearSpline data in schedule." } },
		{ "<S type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"s\">0 5 3</X><Y unit=\"C\">1 2 3</Y></LinearSpline></S>",
		  { "Invalid data in linear spline 'DatLinear', cannot create monotonically increasing spline.",
			"Error reading LinearSpline data in schedule." } },
		{ "<S type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"parsec\">0 1</X><Y unit=\"C\">1 2</Y></LinearSpline></S>",
		  { "Unit 'parsec' not found.", "Error reading LinearSpline data in schedule." } },
		// errors of the spline element itself come without the schedule's record
		{ "<S type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"s\">0 1</X><Y unit=\"C\">1</Y></LinearSpline></S>",
		  { "X and Y vector size mismatch." } },
		// a curve schedule without its curve cannot be evaluated
		{ "<S type=\"DATLINEAR\"><ConstantValue>3</ConstantValue></S>",
		  { "Schedule 'S' of type DATLINEAR requires a valid 'DatLinear' linear spline." } },
		{ "<S type=\"DATLINEAR\"><LinearSpline name=\"Other\"><X unit=\"s\">0 1</X><Y unit=\"C\">1 2</Y></LinearSpline></S>",
		  { "Schedule 'S' of type DATLINEAR requires a valid 'DatLinear' linear spline." } },
	};
	CapturingHandler h;
	for (const Case & c : cases) {
		SCOPED_TRACE(c.xml);
		Schedule s;
		FragmentReader f(c.xml);
		try {
			s.readXML(f.reader);
			// Reached only when nothing was thrown. FAIL() returns from the test, so the remaining
			// cases don't run.
			FAIL() << "expected an exception";
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(c.records, recordTexts(ex));
		}
	}
}


TEST(Schedule, valueOutsideTheYearIsAnError) {
	Schedule s;
	// Hours run from 0 to 8759, so 8760 is the first invalid one, here for the default type
	// DAILY_WEEK.
	EXPECT_THROW(s.value(8760, 0), OLM::Exception);
	Schedule d;
	// Setting the type directly bypasses the check in readXML(), so value() has to detect the
	// missing curve itself.
	d.type = Schedule::DATLINEAR;
	try {
		d.value(0, 0);
		FAIL();
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ("Schedule 'UndefinedSchedule' of type DATLINEAR has no curve.", firstRecord(ex));
	}
}
