// Zone-temperature series: CCD and TSV readers, cyclic checks and cyclic interpolation.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_LinearSpline.h>
#include <OLM_Path.h>
#include <OLM_Unit.h>

#include <ZAM_ClimateDataLoader.h>

#include "support_ClimateTestFiles.h"

using ZAM::ClimateDataLoader;
using ClimateTest::TempDir;

namespace {

// 365 days of 86,400 s each. The cyclic tests treat this length as one full period.
const double YEAR = 31536000;

// Takes the output arguments of either reader. The comment is filled by readCCD only, because
// readTSV does not pass it on.
struct Series {
	std::vector<double> t, v;
	std::string comment, quantity, errorLine;
	OLM::Unit unit;
};

// Returns the reader's code: 0 for success, 1 for a file that cannot be opened, 2 for a bad
// header, 3 for a time that does not increase, 4 for a bad data line.
int readCCD(const std::string& path, Series& s) {
	return ClimateDataLoader::readCCDFile(OLM::Path(path), s.t, s.v, s.comment, s.quantity, s.unit, s.errorLine);
}

// The path goes through as a plain string because it may end in a column selector such as "?2",
// which is not part of the file name on disk.
int readTSV(const std::string& path, Series& s) {
	return ClimateDataLoader::readTSVFile(path, s.t, s.v, s.quantity, s.unit, s.errorLine);
}

} // namespace


TEST(ZoneTemperatureSeries, ReadsCCDFiles) {
	TempDir dir;
	ClimateTest::RecordingHandler handler; // keeps the progress message off the console
	Series s;
	// The text mixes both line endings, a bare "#", blank lines and a trailing comment. Comments
	// ahead of the header are collected without "#" and outer blanks, and the bare "#" adds no
	// line to them.
	std::string path = ClimateTest::writeFile(dir.file("zone.ccd"),
		"# first comment\n"
		"#\t  second comment\r\n"
		"#\n"
		"\n"
		"Temperature   C\n"
		"# a comment after the header is skipped\n"
		"0 00:00:00 20\n"
		"   \t\n"
		"0 01:00:00 21   # trailing comment\r\n"
		"0 01:30:00 18.5\n"
		"30000 00:00:00 -1.5\n");		// far beyond 32 bits of seconds
	ASSERT_EQ(readCCD(path, s), 0) << s.errorLine;
	EXPECT_EQ(s.comment, "first comment\nsecond comment\n");
	EXPECT_EQ(s.quantity, "Temperature");
	EXPECT_EQ(s.unit.name(), "C");
	// Day, hour, minute and second are summed in seconds: 0 01:30:00 gives 3600 + 1800 = 5400. The
	// last time is 2,592,000,000 s, more than a signed 32-bit integer holds (2,147,483,647), so
	// the sum must not be formed in one.
	EXPECT_EQ(s.t, (std::vector<double>{ 0, 3600, 5400, 30000.0*86400 }));
	EXPECT_EQ(s.v, (std::vector<double>{ 20, 21, 18.5, -1.5 }));
	EXPECT_EQ(handler.count(OLM::MT_Progress), 1);

	// a file that ends before its header has no values
	path = ClimateTest::writeFile(dir.file("empty.ccd"), "# only a comment\n\n");
	// The series still holds the four points of the first read, so the empty vector below also
	// proves that a read discards old values.
	EXPECT_EQ(readCCD(path, s), 0);
	EXPECT_TRUE(s.t.empty());
}


TEST(ZoneTemperatureSeries, CCDErrorsNameTheLine) {
	TempDir dir;
	ClimateTest::RecordingHandler handler;
	struct Case { const char* text; int code; const char* errorLine; } cases[] = {
		{ "Temperature C\n0 00:00:00 20\n0 01:00:00 21 warm\n", 4, "#  3: 0 01:00:00 21 warm" },
		{ "Temperature C\n0 00:00:00 20\n0 00:00:00 21\n", 3, "#  3: 0 00:00:00 21" },
		{ "Temperature C\n0 01:00:00 20\n0 00:30:00 21\n", 3, "#  3: 0 00:30:00 21" },
		{ "Temperature C\n0 00:00 20\n", 4, "#  2: 0 00:00 20" },
		{ "Temperature C\n0 00:00:00.5 20\n", 4, "#  2: 0 00:00:00.5 20" },
		{ "Temperature C\n0 00:00:00 nan\n", 4, "#  2: 0 00:00:00 nan" },
		{ "#c\nTemperature degC\n0 00:00:00 20\n", 2, "#  2: Temperature degC" },
		{ "Temperature\n", 2, "#  1: Temperature" },
	};
	for (const Case& c : cases) {
		// A new series for each case, so that an error line left by the previous case cannot
		// satisfy the comparison.
		Series s;
		std::string path = ClimateTest::writeFile(dir.file("bad.ccd"), c.text);
		EXPECT_EQ(readCCD(path, s), c.code) << c.text;
		EXPECT_EQ(s.errorLine, c.errorLine) << c.text;
	}
	Series s;
	EXPECT_EQ(readCCD(dir.file("none.ccd"), s), 1);
}


TEST(ZoneTemperatureSeries, ValuesMustBeOneFiniteNumber) {
	TempDir dir;
	ClimateTest::RecordingHandler handler;
	// The shared list is copied so that a decimal comma can be added for this test alone.
	std::vector<std::string> fields(std::begin(ClimateTest::NOT_ONE_NUMBER), std::end(ClimateTest::NOT_ONE_NUMBER));
	fields.push_back("5,7");
	for (const std::string& g : fields) {
		SCOPED_TRACE(g);
		// CCD: the line is named in the error line ("1.#QNAN" is the number 1. and a comment there)
		Series s;
		std::string path = ClimateTest::writeFile(dir.file("bad.ccd"), "Temperature C\n0 00:00:00 20\n0 01:00:00 " + g + "\n");
		// Values with "#" are left out for CCD: the rest of the line is cut off as a comment
		// there, and what remains can be a valid number.
		if (g.find('#') == std::string::npos) {
			EXPECT_EQ(readCCD(path, s), 4);
			EXPECT_EQ(s.errorLine, "#  3: 0 01:00:00 " + g);
		}

		// TSV: the table reader's error names the value, the column, the line and the file
		handler.m_messages.clear();
		path = ClimateTest::writeFile(dir.file("bad.tsv"), "Time [h]\tT [C]\n0\t20\n\n2\t" + g + "\n");
		Series r;
		EXPECT_EQ(readTSV(path, r), 4);
		std::vector<std::string> logged;
		// Only errors are kept, so messages of other types cannot disturb the comparison. The
		// expected order runs from the failed conversion outwards to the file.
		for (const auto& m : handler.m_messages)
			if (m.type == OLM::MT_Error)
				logged.push_back(m.text);
		EXPECT_EQ(logged, (std::vector<std::string>{ "Could not convert '" + g + "' into a finite number.",
			"Error reading value in column 1 in line #4.", "Error reading file '" + path + "'." }));
		// The row "0 20" before the bad one was valid, yet a failed read must not hand over a
		// partial series.
		EXPECT_TRUE(r.t.empty());
	}
	// blanks around a number are allowed
	Series s;
	std::string path = ClimateTest::writeFile(dir.file("ok.tsv"), "Time [h]\tT [C]\n 0 \t 20.5\r\n");
	ASSERT_EQ(readTSV(path, s), 0);
	EXPECT_EQ(s.v, (std::vector<double>{ 20.5 }));
	path = ClimateTest::writeFile(dir.file("ok.ccd"), "Temperature C\n0 00:00:00 +20.5 \r\n");
	ASSERT_EQ(readCCD(path, s), 0) << s.errorLine;
	EXPECT_EQ(s.v, (std::vector<double>{ 20.5 }));
}


TEST(ZoneTemperatureSeries, ReadsTSVColumns) {
	TempDir dir;
	ClimateTest::RecordingHandler handler; // errors of the table reader are logged
	std::string path = ClimateTest::writeFile(dir.file("zone.tsv"),
		"Time [h]\tT [C]\tRH [%]\n"
		"0\t20\t50\n"
		"1.5\t21\t55\n");
	Series s;
	ASSERT_EQ(readTSV(path, s), 0);
	EXPECT_EQ(s.quantity, "T");
	EXPECT_EQ(s.unit.name(), "C");
	EXPECT_EQ(s.t, (std::vector<double>{ 0, 5400 }));	// hours in seconds
	EXPECT_EQ(s.v, (std::vector<double>{ 20, 21 }));

	// The selector counts the time column as 0, so "?2" picks RH. Without a selector, column 1 is
	// read. The series is used again, so the new values must replace the old ones.
	ASSERT_EQ(readTSV(path + "?2", s), 0);
	EXPECT_EQ(s.quantity, "RH");
	EXPECT_EQ(s.unit.name(), "%");
	EXPECT_EQ(s.v, (std::vector<double>{ 50, 55 }));

	// Three outcomes for the error line are told apart: a missing column empties it, an unknown
	// unit writes a message, and a failure with code 4 leaves it alone because the details went to
	// the message handler.
	struct Case { std::string text; std::string selector; int code; const char* errorLine; } cases[] = {
		{ "Time [h]\tT [C]\n0\t20\n", "?2", 2, "" },
		{ "Time [h]\n0\n", "", 2, "" },
		{ "Time [h]\tT [degC]\n0\t20\n", "", 2, "Undefined/unknown value unit." },
		{ "Time\tT [C]\n0\t20\n", "", 2, "Undefined/unknown value unit." },
		{ "Time [h]\tT [C]\n0\twarm\n", "", 4, "unchanged" },
		{ "Time [C]\tT [C]\n0\t20\n", "", 4, "unchanged" },		// a time in degrees cannot be converted
		{ "Time [h]\tT [C]\n0\t1.#QNAN\n", "", 4, "unchanged" },
	};
	for (const Case& c : cases) {
		std::string p = ClimateTest::writeFile(dir.file("bad.tsv"), c.text);
		Series r;
		// A marker text shows whether the reader wrote to the error line at all. An empty start
		// value could not tell "cleared" from "untouched".
		r.errorLine = "unchanged";
		EXPECT_EQ(readTSV(p + c.selector, r), c.code) << c.text;
		EXPECT_EQ(r.errorLine, c.errorLine) << c.text;
	}
	// A missing file is reported by its code alone and logs no error. The count must be above
	// zero, or the equal counts would also hold for a handler that records nothing.
	const int before = handler.count(OLM::MT_Error);
	Series r;
	EXPECT_EQ(readTSV(dir.file("none.tsv"), r), 1);
	EXPECT_EQ(handler.count(OLM::MT_Error), before);
	EXPECT_GT(before, 0);
}


TEST(ZoneTemperatureSeries, ErrorCodeMessages) {
	OLM::Path p("/z/zone.ccd");
	// Code 1 uses the path and ignores the error line, while codes 2 to 4 do the opposite. Code 7
	// stands for a number outside the known range and must still give a text.
	struct Case { int code; const char* text; } cases[] = {
		{ 0, "" },
		{ 1, "Cannot open file '/z/zone.ccd'." },
		{ 2, "Bad header format in line #  3: x" },
		{ 3, "Invalid time point (non monotonic increasing or duplicate time point in line #  3: x" },
		{ 4, "Invalid format of line #  3: x" },
		{ 7, "Unknown error in line #  3: x\n(ZAM developers should add error text here!)" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(ClimateDataLoader::errorCodeMessage(c.code, p, "#  3: x"), c.text) << c.code;
}


TEST(ZoneTemperatureSeries, CyclicDataCheck) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// A null error marks data that must pass. Time 0 and 365 d are the same moment of the cycle,
	// so either may occur but not both. A negative time is refused even where the whole span is
	// shorter than a year, as in -3600 to YEAR - 7200.
	struct Case { std::vector<double> tp; const char* error; } cases[] = {
		{ { 86400, 31104000 }, nullptr },
		{ { 0, YEAR - 1 }, nullptr },
		{ { 1, YEAR }, nullptr },
		{ { 0, 10, 10, 20 }, nullptr },		// a repeated point is dropped by the spline
		{ { 5 }, "Missing data, at least two time points are required." },
		{ {}, "Missing data, at least two time points are required." },
		{ { 0, YEAR + 1 }, "Time points must not exceed 365 d for cyclic use." },
		{ { 0, YEAR }, "Must not have time point 0 d and 365 d for cyclic use." },
		{ { -3600, 1000 }, "Time points must not be negative for cyclic use." },
		{ { -3600, YEAR - 7200 }, "Time points must not be negative for cyclic use." },
		{ { 0, 20, 10 }, "Time points must be increasing (time point #3 is earlier than its predecessor)." },
		{ { 0, nan }, "Time points must be finite numbers." },
	};
	for (const Case& c : cases) {
		if (c.error) {
			try {
				ClimateDataLoader::checkForValidCyclicData(c.tp);
				// Reached only if the check did not throw, since a case expecting an error would
				// otherwise pass silently.
				ADD_FAILURE() << "no error for " << c.error;
			}
			catch (OLM::Exception& ex) {
				EXPECT_STREQ(ex.what(), c.error);
				EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::checkForValidCyclicData]");
			}
		}
		else {
			EXPECT_NO_THROW(ClimateDataLoader::checkForValidCyclicData(c.tp));
		}
	}
}


TEST(ZoneTemperatureSeries, CyclicInterpolationAcrossTheYearsEnd) {
	OLM::LinearSpline spline;
	// The points lie at days 1, 180 and 360, which leaves a gap over the year's end from day 360
	// to day 366, or 518,400 s.
	spline.setValues({ 86400, 15552000, 31104000 }, { 10, 30, 20 });
	// between the last point and the first point of the next year, linear over the 6 days
	// from 31,104,000 s to 31,536,000 + 86,400 s
	struct Case { double t; double expected; } cases[] = {
		{ 0, 20 + (10 - 20)*432000.0/518400 },		// about 11.67
		{ 86400, 10 },
		{ 15552000, 30 },
		{ 31104000, 20 },
		{ 31104000 + 259200, 15 },					// half way: mean of 20 and 10
		{ YEAR, 20 + (10 - 20)*432000.0/518400 },	// the year's end meets the year's start
		{ -259200 + 86400, 15 },					// half way, seen from before the first point
	};
	// Time 0 counts as day 365, 432,000 s into the gap: 20 - 10 * 432000 / 518400 = 11.67. The
	// last case, -172,800 s, is day 363 and so half way, which shows that negative times are
	// wrapped too.
	for (const Case& c : cases)
		EXPECT_NEAR(ClimateDataLoader::cyclicSplineValue(spline, c.t), c.expected, 1e-9) << c.t;
	// A plain number beside the formula above, so that a mistake shared by the formula and the
	// code would show.
	EXPECT_NEAR(ClimateDataLoader::cyclicSplineValue(spline, 0), 11.6667, 1e-4);

	// Neither a spline without points nor a time that is NaN has a value to return, so both must
	// throw.
	EXPECT_THROW(ClimateDataLoader::cyclicSplineValue(OLM::LinearSpline(), 0), OLM::Exception);
	EXPECT_THROW(ClimateDataLoader::cyclicSplineValue(spline, std::numeric_limits<double>::quiet_NaN()), OLM::Exception);
}


TEST(ZoneTemperatureSeries, TruncatedAndGarbledFilesGiveACodeNotACrash) {
	TempDir dir;
	ClimateTest::RecordingHandler handler;
	const std::string ccd =
		"# zone\n"
		"Temperature C\n"
		"0 00:00:00 20\n"
		"0 01:00:00 21 # warm\n"
		"1 12:30:15 -3.25\n";
	const std::string tsv =
		"Time [h]\tT [C]\tRH [%]\n"
		"0\t20\t50\n"
		"1.5\t21\t55\n"
		"3\t22\t60\n";
	// a successful read gives matching, finite series, with strictly increasing times from a CCD
	// file (the order of a table's times is left to the cyclic check)
	auto check = [](int code, const Series& s, const std::string& what, bool increasing = true) {
		// The assertion on the sizes leaves only this lambda, not the test, and keeps the loop
		// from indexing past the shorter vector.
		EXPECT_GE(code, 0) << what;
		EXPECT_LE(code, 4) << what;
		if (code != 0)
			return;
		ASSERT_EQ(s.t.size(), s.v.size()) << what;
		for (std::size_t i = 0; i < s.t.size(); ++i) {
			EXPECT_TRUE(std::isfinite(s.t[i]) && std::isfinite(s.v[i])) << what;
			if (increasing && i > 0) {
				EXPECT_GT(s.t[i], s.t[i-1]) << what;
			}
		}
	};
	const std::string ccdPath = dir.file("z.ccd");
	const std::string tsvPath = dir.file("z.tsv");
	// The upper bound is included, so the cuts run from an empty file to the complete text.
	for (std::size_t n = 0; n <= ccd.size(); ++n) {
		Series s;
		ClimateTest::writeFile(ccdPath, ccd.substr(0, n));
		// The series is passed by reference, so the check sees what the read in the first argument
		// stored. Passed by value, it could be copied before the read.
		check(readCCD(ccdPath, s), s, "ccd cut " + std::to_string(n));
	}
	for (std::size_t n = 0; n <= tsv.size(); ++n) {
		Series s;
		ClimateTest::writeFile(tsvPath, tsv.substr(0, n));
		// Selecting the last column makes cuts inside the header or a row also meet a missing
		// column.
		check(readTSV(tsvPath + "?2", s), s, "tsv cut " + std::to_string(n), false);
	}
	// The seed is constant so that a variant number in a failure message can be found again. Both
	// files draw from this one generator, so changing the order of the calls changes the later
	// variants.
	ClimateTest::Random rnd(99);
	for (int i = 0; i < 800; ++i) {
		Series s, r;
		const bool garble = i % 2 == 0;
		ClimateTest::writeFile(ccdPath, garble ? ClimateTest::garbleLine(ccd, rnd) : ClimateTest::flipBytes(ccd, rnd, 2));
		check(readCCD(ccdPath, s), s, "ccd variant " + std::to_string(i));
		ClimateTest::writeFile(tsvPath, garble ? ClimateTest::garbleLine(tsv, rnd) : ClimateTest::flipBytes(tsv, rnd, 2));
		check(readTSV(tsvPath, r), r, "tsv variant " + std::to_string(i), false);
	}
}
