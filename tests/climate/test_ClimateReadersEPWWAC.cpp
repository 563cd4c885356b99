// EPW and WAC climate file readers.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_Path.h>

#include <ZAM_ClimateDataLoader.h>
#include <ZAM_SolarRadiationModel.h>

#include "support_ClimateTestFiles.h"

using ZAM::ClimateDataLoader;
using ClimateTest::TempDir;
using ClimateTest::thrownBy;
using ClimateTest::contains;

namespace {

/*! The reader's own message below the "Error reading file" record. */
std::string innerMessage(const OLM::Exception& ex) {
	// The last record on the stack is the outer "Error reading file" one, so the reader's own
	// message is second from the end. With a single record the placeholder text is returned, so a
	// comparison fails with a readable message instead of indexing before the start.
	const auto& st = ex.messageStack();
	return st.size() >= 2 ? st[st.size() - 2].what : std::string("(no inner record)");
}

// *** EPW ***

struct EpwFile {
	// Ten comma-separated fields; latitude, longitude, time zone and elevation are the last four,
	// which error messages count from 1 as columns 7 to 10.
	std::string location = "LOCATION,Testcity,ST,TST,SRC,123456,50.0,10.0,1.0,100.0";
	std::string comments1 = "COMMENTS 1,first comment";
	std::string comments2 = "COMMENTS 2,second comment";
	std::string dataPeriods = "DATA PERIODS,1,1,Data,Sunday, 1/ 1,12/31";
	std::size_t rows = 8760;
	/*! Optional replacement of row k. */
	std::function<std::string(std::size_t)> special;

	/*! Year, month, day, hour (1..24) and minute of row k of a 365-day year, as the file has them;
		rows after the year's last start over. */
	static std::string date(std::size_t k) {
		// February is fixed at 28 days, so the generated calendar has no 29 February.
		static const int MONTH_DAYS[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
		// The modulo keeps the day between 0 and 364, below the sum of the month lengths, so the
		// month loop below cannot run past December.
		int dayOfYear = static_cast<int>((k / 24) % 365);
		int month = 0;
		// Takes off whole months until the remainder lies within one. For k = 1416 the day is 59:
		// 59 - 31 = 28, then 28 - 28 = 0 in month index 2, which gives "2005,3,1,1,0". Row 101
		// gives "2005,1,5,6,0".
		while (dayOfYear >= MONTH_DAYS[month])
			dayOfYear -= MONTH_DAYS[month++];
		return "2005," + std::to_string(month + 1) + "," + std::to_string(dayOfYear + 1) + ","
				+ std::to_string(k % 24 + 1) + ",0";
	}

	// Builds one complete row of 35 fields. The parameters are plain text rather than numbers, so
	// a test can put a missing-value code or garbage into exactly one field and leave the rest
	// valid.
	static std::string row(std::size_t k, const std::string& temp = "", const std::string& rh = "70",
						   const std::string& pressure = "100000", const std::string& dni = "100") {
		// An empty temperature selects a generated value from 5 to 11 that depends on the row, so
		// an empty temperature field cannot be requested through this parameter.
		std::string t = temp.empty() ? std::to_string(5 + static_cast<int>(k % 7)) : temp;
		// fields 0-5 date and flags, 6 T, 7 dew point, 8 RH, 9 p, 10-11, 12 IR, 13, 14 DNI, 15 DHI,
		// 16-19, 20 wind direction, 21 wind speed, then further fields up to field 34
		return date(k) + ",?9?9," + t + ",2.0," + rh + "," + pressure + ",0,0,300,0," + dni
				+ ",50,0,0,0,0,180,2.5,10,10,999.0,999,9,999999999,14,0.0850,0,88,0.200,0.0,0.0";
	}

	// Assembles eight header lines followed by the data rows. The line and column numbers expected
	// by the tests depend on this layout, so adding a header line here shifts all of them.
	std::string text() const {
		std::string s = location + "\n"
				"DESIGN CONDITIONS,0\nTYPICAL/EXTREME PERIODS,0\nGROUND TEMPERATURES,0\n"
				"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0\n" + comments1 + "\n" + comments2 + "\n" + dataPeriods + "\n";
		for (std::size_t k = 0; k < rows; ++k) {
			// An empty result from the hook means "keep the generated row". A hook therefore only
			// has to answer for the rows it changes, but it cannot produce a blank line this way.
			std::string r = special ? special(k) : std::string();
			s += (r.empty() ? row(k) : r) + "\n";
		}
		return s;
	}
};

// GoogleTest builds a new fixture object per test, so tests share neither the temporary directory
// nor the loader. Within one test the loader keeps its state between reads, which is why several
// tests create a local loader as well.
class EPWTest : public ::testing::Test {
protected:
	// The file name is the same on each call, so a second write replaces the first file. A test
	// has to finish reading one variant before it writes the next.
	std::string write(const EpwFile& f) {
		return ClimateTest::writeFile(m_dir.file("test.epw"), f.text());
	}
	TempDir				m_dir;
	ClimateDataLoader	m_loader;
};

// *** WAC ***

struct WacFile {
	// First line of the file; the reader refuses anything else here as a wrong format.
	std::string line1 = "WAC";
	// Number of header lines that follow this one, including the caption line: nine values plus
	// captions make 10. It is not derived from the header vector, so a test that adds header lines
	// must raise it as well.
	std::string count = "10";
	std::vector<std::string> header = { " Testcity ", "a comment", "10.0", "50.0", "100", "1", "1", "3", "5" };
	// The captions are tab-separated and tell the reader which quantity a column holds. Their
	// number has to agree with the last header value, here 5.
	std::string captions = "TIME\tTA\tHREL\tISDH\tISD";
	std::vector<std::string> rows = {
		"2010-01-01 01:00\t1.0\t0.5\t0\t0",
		"2010-01-01 02:00\t2.0\t0.6\t0\t0",
		"2010-01-01 03:00\t3.0\t0.7\t0\t0"
	};
	// Writes the members as they are, without checking that counts, captions and rows agree, so a
	// test can create a contradiction by editing one member only.
	std::string text() const {
		std::string s = line1 + "\n" + count + "\n";
		for (const std::string& h : header)
			s += h + "\n";
		return s + captions + "\n" + join(rows);
	}
	static std::string join(const std::vector<std::string>& lines) {
		std::string s;
		for (const std::string& l : lines)
			s += l + "\n";
		return s;
	}
	/*! 8760 rows without TIME column. */
	void makeAnnual() {
		// Time step, number of data lines and number of columns are set together with the captions
		// and rows below. If one were left at its old value, the reader would report a header
		// error instead of reading an annual file.
		header[6] = "1";
		header[7] = "8760";
		header[8] = "4";
		captions = "TA\tHREL\tISDH\tISD";
		rows.assign(8760, "10\t0.5\t0\t0");
	}
};

class WACTest : public ::testing::Test {
protected:
	// Takes raw text, for files too broken to be described by a WacFile, such as an empty file or
	// one that stops within the header.
	std::string write(const std::string& text) {
		return ClimateTest::writeFile(m_dir.file("test.wac"), text);
	}
	std::string write(const WacFile& f) { return write(f.text()); }
	TempDir				m_dir;
	ClimateDataLoader	m_loader;
};

} // namespace


// Reads a real climate file twice with the same loader, first the header only and then completely,
// and compares the result with values obtained independently of the reader.
TEST_F(EPWTest, ReadsTheMannheimYear) {
	// The macro has to expand to a string literal, because it is joined to the path by literal
	// concatenation.
	const std::string path = BV_SOURCE_DIR "/resources/climate/DEU_Mannheim_TRY_average_year.epw";
	m_loader.readClimateData(OLM::Path(path), true);
	EXPECT_EQ(m_loader.m_city, "Mannheim");
	// A header-only read fills in the location but leaves the series empty.
	EXPECT_TRUE(m_loader.m_series[0].empty());

	m_loader.readClimateData(OLM::Path(path), false);
	EXPECT_EQ(m_loader.m_city, "Mannheim");
	EXPECT_EQ(m_loader.m_country, "DEU");
	EXPECT_EQ(m_loader.m_source, "BBSR");
	EXPECT_EQ(m_loader.m_wmoCode, "107290");
	EXPECT_DOUBLE_EQ(m_loader.m_latitude, 49.52);
	EXPECT_DOUBLE_EQ(m_loader.m_longitude, 8.55);
	EXPECT_EQ(m_loader.m_timeZone, 1);
	EXPECT_DOUBLE_EQ(m_loader.m_elevation, 96.0);
	// both comment lines, the first with its Latin-1 byte kept as it is
	EXPECT_EQ(m_loader.m_comment.substr(0, 31), "\"Average Year; Bundesinstitut f");
	// The prefix compared above is 31 characters long, so index 31 is the byte right behind it.
	// Comparing with a char literal works whether char is signed or not, since both sides have the
	// same type.
	EXPECT_EQ(m_loader.m_comment[31], '\xfc');
	// The two comment lines are joined by a line break, and the quotation marks of the file are
	// kept.
	EXPECT_TRUE(contains(m_loader.m_comment, "\n\"Downloaded from Climate.OneBuilding.Org;"));
	// Empty time points stand for an annual series with one value per hour; the dates in the rows
	// are checked but not stored as time points.
	EXPECT_TRUE(m_loader.m_timePoints.empty());
	// This is an ASSERT rather than an EXPECT because the code below indexes up to element 8759;
	// with a shorter series it would read out of bounds.
	for (int s = 0; s < 9; ++s)
		ASSERT_EQ(m_loader.m_series[s].size(), 8760u) << s;

	// rows 0, 4499 and 8759 and the yearly sums, taken from the file with a text tool
	struct Row { std::size_t k; double T, RH, p, IR, DNI, DHI, WD, WS; } rows[] = {
		{ 0, 5.7, 85, 100220, 323, 0, 0, 190, 2.2 },
		{ 4499, 17.4, 67, 100010, 346, 87, 369, 250, 3.0 },
		{ 8759, 4.0, 85, 100230, 278, 0, 0, 20, 1.8 },
	};
	// The first and last rows show that nothing is shifted or dropped at the ends, and the middle
	// one has non-zero direct radiation, so a mix-up of the direct and diffuse columns shows.
	for (const Row& r : rows) {
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::AmbientTemperature][r.k], r.T) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::AmbientRelativeHumidity][r.k], r.RH) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::AirPressure][r.k], r.p) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::LongWaveRadiation][r.k], r.IR) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::DirectRadiationNormal][r.k], r.DNI) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::DiffuseRadiationHorizontal][r.k], r.DHI) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::WindDirection][r.k], r.WD) << r.k;
		EXPECT_DOUBLE_EQ(m_loader.m_series[ZAM::WindVelocity][r.k], r.WS) << r.k;
		// -9999 marks a missing value within the stored series. It is replaced only when current
		// values are computed, as the check after setTime shows.
		EXPECT_EQ(m_loader.m_series[ZAM::RainIntensity][r.k], -9999) << r.k;
	}
	double sumT = 0, sumDNI = 0, sumP = 0;
	for (std::size_t k = 0; k < 8760; ++k) {
		sumT += m_loader.m_series[ZAM::AmbientTemperature][k];
		sumDNI += m_loader.m_series[ZAM::DirectRadiationNormal][k];
		sumP += m_loader.m_series[ZAM::AirPressure][k];
	}
	// The sums cover the rows that are not sampled above. The pressure sum is near 8.8e8, so it
	// gets a wider absolute tolerance for accumulated rounding.
	EXPECT_NEAR(sumT, 108444.3, 1e-6);
	EXPECT_NEAR(sumDNI, 1241976, 1e-6);
	EXPECT_NEAR(sumP, 879323870, 1e-3);

	// the first row is the value at the end of the first hour; rain is missing, so 0
	m_loader.setTime(2000, 3600);
	EXPECT_DOUBLE_EQ(m_loader.m_currentValues[ZAM::AmbientTemperature], 5.7);
	EXPECT_EQ(m_loader.m_currentValues[ZAM::RainIntensity], 0.0);
}


TEST_F(EPWTest, MissingValueCodesAndComments) {
	EpwFile f;
	f.comments2 = "COMMENTS 2, ,";	// an empty second comment adds nothing
	f.special = [](std::size_t k) -> std::string {
		switch (k) {
			case 0 : return EpwFile::row(k, "99.9", "999", "999999", "9999");
			case 1 : return EpwFile::row(k, "69.9", "109", "99998", "9998");	// next to codes or bounds: values
			case 2 : return EpwFile::row(k, "99.9000000000001");
			default: return std::string();
		}
	};
	m_loader.readClimateData(OLM::Path(write(f)), false);
	const std::vector<double>* s = m_loader.m_series;
	EXPECT_EQ(s[ZAM::AmbientTemperature][0], -9999);
	EXPECT_EQ(s[ZAM::AmbientRelativeHumidity][0], -9999);
	EXPECT_EQ(s[ZAM::AirPressure][0], -9999);
	EXPECT_EQ(s[ZAM::DirectRadiationNormal][0], -9999);
	EXPECT_DOUBLE_EQ(s[ZAM::AmbientTemperature][1], 69.9);
	EXPECT_EQ(s[ZAM::AmbientRelativeHumidity][1], 109);
	EXPECT_EQ(s[ZAM::AirPressure][1], 99998);
	EXPECT_EQ(s[ZAM::DirectRadiationNormal][1], 9998);
	EXPECT_EQ(s[ZAM::AmbientTemperature][2], -9999);	// within 1e-10 of the code
	EXPECT_EQ(m_loader.m_comment, "first comment");

	// a comma in an unquoted comment gives three fields: the comment stays as it was
	f.comments1 = "COMMENTS 1,one, two";
	f.comments2 = "COMMENTS 2,\"quoted, with comma\"";
	ClimateDataLoader l;
	l.m_comment = "before";
	l.readClimateData(OLM::Path(write(f)), true);
	EXPECT_EQ(l.m_comment, "before\n\"quoted, with comma\"");

	// blank lines after the last row are fine
	std::string path = write(f);
	ClimateTest::writeFile(path, f.text() + "\n  \n");
	EXPECT_NO_THROW(ClimateDataLoader().readClimateData(OLM::Path(path), false));
}


TEST_F(EPWTest, BrokenFilesAreRejected) {
	// One deviation from a valid file. The edit changes a fresh EpwFile, and the error is searched
	// as a part of the message, so it may be shortened to the telling words.
	struct Case {
		const char* name;
		std::function<void(EpwFile&)> edit;
		const char* error;
		bool inHeaderOnly; // the error shows in a header-only read as well
	};
	const Case cases[] = {
		{ "nine location fields", [](EpwFile& f) { f.location = "LOCATION,a,b,c,d,e,1,2,3"; },
		  "Error reading line 1, bad format.", true },
		{ "NaN latitude", [](EpwFile& f) { f.location = "LOCATION,a,b,c,d,e,1.#QNAN,2,3,4"; },
		  "Invalid latitude '1.#QNAN' in line 1, column 7: not one finite number.", true },
		{ "time zone out of range", [](EpwFile& f) { f.location = "LOCATION,a,b,c,d,e,1,2,1e30,4"; }, "not a finite number", true },
		{ "sub-hourly data", [](EpwFile& f) { f.dataPeriods = "DATA PERIODS,1,4,Data,Sunday, 1/ 1,12/31"; },
		  "EPW file holds 4 records per hour", true },
		{ "leap year", [](EpwFile& f) { f.rows = 8784; }, "more than 8760 data rows (line 8769)", false },
		{ "too few rows", [](EpwFile& f) { f.rows = 8759; }, "The file ends after 8759 data rows", false },
		{ "short row", [](EpwFile& f) { f.special = [](std::size_t k) { return k == 5 ? std::string("2005,1,1,6,0,x,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15") : std::string(); }; },
		  "Error reading line 14, bad format (expected 35 fields, got 21).", false },
		{ "NaN value", [](EpwFile& f) { f.special = [](std::size_t k) { return k == 3 ? EpwFile::row(k, "1.#QNAN") : std::string(); }; },
		  "Invalid value '1.#QNAN' in line 12, column 7: not one finite number.", false },
		{ "text value", [](EpwFile& f) { f.special = [](std::size_t k) { return k == 3 ? EpwFile::row(k, "warm") : std::string(); }; },
		  "Invalid value 'warm' in line 12, column 7: not one finite number.", false },
	};
	for (const Case& c : cases) {
		EpwFile f;
		c.edit(f);
		std::string path = write(f);
		// Header faults have to show in both modes. Faults in the data rows must not disturb a
		// header-only read, which is checked separately below.
		for (bool headerOnly : { false, true }) {
			ClimateDataLoader l;
			if (headerOnly && !c.inHeaderOnly) {
				EXPECT_NO_THROW(l.readClimateData(OLM::Path(path), true)) << c.name;
				continue;
			}
			OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), headerOnly); });
			EXPECT_TRUE(contains(innerMessage(ex), c.error)) << c.name << ": " << innerMessage(ex);
			// what() gives the outermost record, which names the file; the specific reason is one
			// record below it.
			EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.") << c.name;
			EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::readClimateDataEPW]");
			// A failed read leaves no partial series behind, even if rows before the faulty one
			// were valid.
			EXPECT_TRUE(l.m_series[0].empty()) << c.name;
		}
	}

	// truncated headers
	const char* texts[] = { "", "LOCATION,a,b,c,d,e,1,2,3,4\nDESIGN\nTYPICAL\n" };
	const char* errors[] = { "Error reading line 1.", "Error reading line 4." };
	for (int i = 0; i < 2; ++i) {
		std::string path = ClimateTest::writeFile(m_dir.file("t.epw"), texts[i]);
		OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), true); });
		EXPECT_EQ(innerMessage(ex), errors[i]);
	}

	// a missing file is not wrapped
	OLM::Exception ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(m_dir.file("none.epw")), false); });
	// A missing file is reported before the reader of the format adds its own record, so the stack
	// holds one entry and innerMessage would only return its placeholder.
	EXPECT_EQ(ex.messageStack().size(), 1u);
	EXPECT_EQ(std::string(ex.what()), "Climate data file '" + m_dir.file("none.epw") + "' does not exist or is not accessible.");
}


// A data row has the format's 35 fields, and the rows follow the hours of a 365-day year.
TEST_F(EPWTest, RowsHaveTheirFieldsAndFollowTheCalendar) {
	// Returns a hook that replaces row k only. The inner lambda captures by value because it is
	// called after rowWith has returned and its arguments are gone.
	auto rowWith = [](std::size_t k, const std::string& text) {
		return [k, text](std::size_t r) { return r == k ? text : std::string(); };
	};
	// Serves as the base for rows with a wrong number of fields: cutting at the last comma leaves
	// 34, adding ",1" gives 36 and adding ",," gives 37.
	const std::string good5 = EpwFile::row(5);
	struct Case { std::function<std::string(std::size_t)> special; std::size_t rows; std::string error; };
	// The substr(12) calls drop the date part, which is twelve characters long in these rows, as
	// in "2005,1,1,1,0", and keep everything from the comma before the flags. A row whose day or
	// hour has two digits would need a different offset.
	const Case cases[] = {
		// a decimal comma shifts every later field
		{ rowWith(3, EpwFile::row(3, "5,7")), 8760, "Error reading line 12, bad format (expected 35 fields, got 36)." },
		{ rowWith(5, good5.substr(0, good5.rfind(','))), 8760, "Error reading line 14, bad format (expected 35 fields, got 34)." },
		{ rowWith(5, good5 + ",1"), 8760, "Error reading line 14, bad format (expected 35 fields, got 36)." },
		{ rowWith(5, good5 + ",,"), 8760, "Error reading line 14, bad format (expected 35 fields, got 37)." },
		// the date and hour of every row
		{ rowWith(0, "2005,7,1,1,0" + EpwFile::row(0).substr(12)), 8760,
		  "Error reading line 9: the row is month 7, day 1, hour 1, but the rows must follow the hours of a 365-day year "
		  "from 1 January, hour 1, which gives month 1, day 1, hour 1 here." },
		{ rowWith(0, "2005,1,1,0,0" + EpwFile::row(0).substr(12)), 8760, "which gives month 1, day 1, hour 1 here." },
		{ rowWith(24, "2005,1,1,25,0" + EpwFile::row(24).substr(12)), 8760,
		  "Error reading line 33: the row is month 1, day 1, hour 25, but" },
		{ rowWith(100, EpwFile::row(101)), 8760, "Error reading line 109: the row is month 1, day 5, hour 6, but" },
		{ rowWith(100, "2005,1,5,4.5,0" + EpwFile::row(100).substr(12)), 8760, "Error reading line 109: the row is month 1, day 5, hour 4.5, but" },
		{ rowWith(100, "2005,1,5,5h,0" + EpwFile::row(100).substr(12)), 8760, "Invalid hour '5h' in line 109, column 4: not one finite number." },
		// a leap year: 29 February, hour 1, is line 8 + 59 * 24 + 1
		{ [](std::size_t k) {
			// January and February have 59 days, so row 1416 is the first of March in the
			// generated year. Replacing its date makes it the first row that differs from the
			// expected calendar, and the read stops there, before the count of 8784 rows matters.
			return k < 59*24 ? std::string() : "2005,2,29,1,0" + EpwFile::row(k).substr(12); }, 8784,
		  "Error reading line 1425: the row is month 2, day 29, hour 1, but" },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.error);
		EpwFile f;
		f.special = c.special;
		f.rows = c.rows;
		const std::string path = write(f);
		OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), false); });
		// Some of the expected texts are only the start or the end of a long message, so the test
		// looks for them within it.
		EXPECT_TRUE(contains(innerMessage(ex), c.error)) << innerMessage(ex);
		EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.");
	}

	// one empty field after the 35 is a trailing comma; whole numbers may carry a decimal point
	EpwFile f;
	// Row 7 gets one trailing comma, which is tolerated in contrast to the two commas refused
	// above. Row 8 writes month, day and hour as "1.0", "01" and "9.0", which are compared as
	// numbers and therefore match the expected 1, 1 and 9.
	f.special = [](std::size_t k) {
		if (k == 7)
			return EpwFile::row(k, "8.5") + ",";
		if (k == 8)
			return "2005,1.0,01,9.0,0" + EpwFile::row(k).substr(12);
		return std::string();
	};
	m_loader.readClimateData(OLM::Path(write(f)), false);
	// The generated temperature of row 7 would be 5 + 7 % 7 = 5, so 8.5 shows that the altered row
	// was accepted and read.
	EXPECT_EQ(m_loader.m_series[ZAM::AmbientTemperature][7], 8.5);
	EXPECT_EQ(m_loader.m_series[ZAM::AmbientTemperature].size(), 8760u);
}


TEST_F(EPWTest, NumericFieldsMustBeOneFiniteNumber) {
	// Runs all texts of the shared list through four places of the file. The messages quote the
	// text, so the expected errors are built anew for each of them.
	for (const char* garbage : ClimateTest::NOT_ONE_NUMBER) {
		SCOPED_TRACE(garbage);
		const std::string g = garbage;
		// a data value, a location value, the records per hour
		struct Case { std::function<void(EpwFile&)> edit; std::string error; bool inHeaderOnly; };
		// The lambdas hold g by reference. That is valid because g and the cases live for the
		// whole pass of the outer loop, and the hooks are called from write within it. The two
		// data cases use an early row and the very last one, so checking must not stop before the
		// end.
		const Case cases[] = {
			{ [&](EpwFile& f) { f.special = [&](std::size_t k) { return k == 3 ? EpwFile::row(k, g) : std::string(); }; },
			  "Invalid value '" + g + "' in line 12, column 7: not one finite number.", false },
			{ [&](EpwFile& f) { f.special = [&](std::size_t k) { return k == 8759 ? EpwFile::row(k, "5", "70", "100000", g) : std::string(); }; },
			  "Invalid value '" + g + "' in line 8768, column 15: not one finite number.", false },
			{ [&](EpwFile& f) { f.location = "LOCATION,a,b,c,d,e,50," + g + ",1,100"; },
			  "Invalid longitude '" + g + "' in line 1, column 8: not one finite number.", true },
			{ [&](EpwFile& f) { f.dataPeriods = "DATA PERIODS,1," + g + ",Data,Sunday, 1/ 1,12/31"; },
			  "Invalid number of records per hour '" + g + "' in line 8, column 3: not one finite number.", true },
		};
		for (const Case& c : cases) {
			EpwFile f;
			c.edit(f);
			const std::string path = write(f);
			// The flag selects the mode of the read here: faults in the location and data period
			// lines are already found by reading the header only.
			OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), c.inHeaderOnly); });
			EXPECT_EQ(innerMessage(ex), c.error);
			EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.");
		}
	}
	// blanks around a number are allowed
	EpwFile f;
	f.special = [](std::size_t k) { return k == 0 ? EpwFile::row(k, " 7.5\t") : std::string(); };
	m_loader.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(m_loader.m_series[ZAM::AmbientTemperature][0], 7.5);
}


namespace {

/*! A value of a climate file on one side of a range, the series it feeds and what the reader makes
	of it: the stored value, or (error non-empty) the refusal, which names the quantity, the value
	in the series' unit, the place in the file and the range. */
struct RangeCase {
	int series;
	const char* text;	// as written in the file
	double stored;		// value stored when accepted
	const char* error;	// the start of the message up to the place, or nullptr when accepted
	const char* range;	// expected range in the message
};

const char* const T_RANGE = "expected a value in [-70, 70] C.";
const char* const RH_RANGE = "expected a value in [0, 110] %.";
const char* const RAD_RANGE = "expected a value >= 0 W/m2.";
const char* const P_RANGE = "expected a value in [31000, 120000] Pa.";

/*! The row with field i replaced by the text. */
std::string withField(const std::string& row, std::size_t i, const std::string& text) {
	std::vector<std::string> fields;
	std::string f;
	for (char c : row + ",") {
		if (c == ',') { fields.push_back(f); f.clear(); }
		else f += c;
	}
	fields[i] = text;
	std::string out;
	for (std::size_t k = 0; k < fields.size(); ++k)
		out += (k ? "," : "") + fields[k];
	return out;
}

} // namespace


// Values no weather has are refused with the file, line, column, value and range; the bounds
// themselves, values close inside them and the missing-value codes are read.
TEST_F(EPWTest, ValuesOutsideThePhysicalRangeAreRefused) {
	using namespace ZAM;
	// EPW fields: 6 dry-bulb temperature, 8 relative humidity, 9 station pressure, 12 long-wave,
	// 14 direct normal and 15 diffuse horizontal radiation
	const unsigned int FIELD[9] = { 6, 8, 14, 15, 20, 21, 12, 9, 0 };
	const RangeCase cases[] = {
		{ AmbientTemperature, "-10000", 0, "Dry-bulb temperature -10000 C", T_RANGE },
		{ AmbientTemperature, "-300", 0, "Dry-bulb temperature -300 C", T_RANGE },
		{ AmbientTemperature, "-9999", -9999, nullptr, nullptr },	// the loader's sentinel
		{ AmbientTemperature, "-70.01", 0, "Dry-bulb temperature -70.01 C", T_RANGE },
		{ AmbientTemperature, "-70", -70, nullptr, nullptr },
		{ AmbientTemperature, "70", 70, nullptr, nullptr },
		{ AmbientTemperature, "70.01", 0, "Dry-bulb temperature 70.01 C", T_RANGE },
		{ AmbientTemperature, "99.91", 0, "Dry-bulb temperature 99.91 C", T_RANGE },	// next to the code
		{ AmbientTemperature, "99.9", -9999, nullptr, nullptr },
		{ AmbientRelativeHumidity, "-50", 0, "Relative humidity -50 %", RH_RANGE },
		{ AmbientRelativeHumidity, "150", 0, "Relative humidity 150 %", RH_RANGE },
		{ AmbientRelativeHumidity, "-0.01", 0, "Relative humidity -0.01 %", RH_RANGE },
		{ AmbientRelativeHumidity, "0", 0, nullptr, nullptr },
		{ AmbientRelativeHumidity, "110", 110, nullptr, nullptr },
		{ AmbientRelativeHumidity, "110.01", 0, "Relative humidity 110.01 %", RH_RANGE },
		{ AmbientRelativeHumidity, "999", -9999, nullptr, nullptr },
		{ DirectRadiationNormal, "-1", 0, "Direct radiation -1 W/m2", RAD_RANGE },
		{ DirectRadiationNormal, "0", 0, nullptr, nullptr },
		{ DirectRadiationNormal, "9999", -9999, nullptr, nullptr },
		{ DiffuseRadiationHorizontal, "-0.01", 0, "Diffuse radiation -0.01 W/m2", RAD_RANGE },
		{ DiffuseRadiationHorizontal, "0", 0, nullptr, nullptr },
		{ LongWaveRadiation, "-5", 0, "Long-wave radiation -5 W/m2", RAD_RANGE },
		{ LongWaveRadiation, "0", 0, nullptr, nullptr },
		{ AirPressure, "30999", 0, "Station pressure 30999 Pa", P_RANGE },
		{ AirPressure, "31000", 31000, nullptr, nullptr },
		{ AirPressure, "120000", 120000, nullptr, nullptr },
		{ AirPressure, "120001", 0, "Station pressure 120001 Pa", P_RANGE },
		{ AirPressure, "0", 0, "Station pressure 0 Pa", P_RANGE },
		{ AirPressure, "999999", -9999, nullptr, nullptr },
	};
	for (const RangeCase& c : cases) {
		SCOPED_TRACE(c.text);
		const unsigned int field = FIELD[c.series];
		EpwFile f;
		f.special = [&](std::size_t k) { return k == 7 ? withField(EpwFile::row(k), field, c.text) : std::string(); };
		const std::string path = write(f);
		ClimateDataLoader l;
		if (c.error) {
			OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), false); });
			EXPECT_EQ(innerMessage(ex), std::string(c.error) + " in line 16, column " + std::to_string(field + 1)
					  + " of climate data file '" + path + "' is out of range, " + c.range);
			EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.");
			EXPECT_TRUE(l.m_series[0].empty());
		}
		else {
			ASSERT_NO_THROW(l.readClimateData(OLM::Path(path), false));
			EXPECT_EQ(l.m_series[c.series][7], c.stored);
			l.setTime(2005, 8*3600);
			for (int s = 0; s < NUM_CLIMATE_SERIES; ++s)
				EXPECT_TRUE(std::isfinite(l.m_currentValues[s]));
		}
	}
}


TEST_F(WACTest, ValuesOutsideThePhysicalRangeAreRefused) {
	using namespace ZAM;
	// one row per case; the humidity is a fraction and the pressure in hPa in a WAC file
	const int COLUMN[9] = { 2, 3, 4, 5, 0, 0, 7, 6, 0 };
	const RangeCase cases[] = {
		{ AmbientTemperature, "-10000", 0, "Dry-bulb temperature -10000 C", T_RANGE },
		{ AmbientTemperature, "-300", 0, "Dry-bulb temperature -300 C", T_RANGE },
		{ AmbientTemperature, "-70.01", 0, "Dry-bulb temperature -70.01 C", T_RANGE },
		{ AmbientTemperature, "-70", -70, nullptr, nullptr },
		{ AmbientTemperature, "70", 70, nullptr, nullptr },
		{ AmbientTemperature, "70.01", 0, "Dry-bulb temperature 70.01 C", T_RANGE },
		{ AmbientTemperature, "-9999", -9999, nullptr, nullptr },	// the missing value of the format
		{ AmbientRelativeHumidity, "-0.5", 0, "Relative humidity -50 %", RH_RANGE },
		{ AmbientRelativeHumidity, "1.5", 0, "Relative humidity 150 %", RH_RANGE },
		{ AmbientRelativeHumidity, "0", 0, nullptr, nullptr },
		{ AmbientRelativeHumidity, "1.1", 1.1*100, nullptr, nullptr },
		{ AmbientRelativeHumidity, "1.1001", 0, "Relative humidity 110.01 %", RH_RANGE },
		{ AmbientRelativeHumidity, "-9999", -9999, nullptr, nullptr },
		{ DirectRadiationNormal, "-0.5", 0, "Direct radiation -0.5 W/m2", RAD_RANGE },
		{ DiffuseRadiationHorizontal, "-1", 0, "Diffuse radiation -1 W/m2", RAD_RANGE },
		{ DiffuseRadiationHorizontal, "0", 0, nullptr, nullptr },
		{ LongWaveRadiation, "-1", 0, "Long-wave radiation -1 W/m2", RAD_RANGE },
		{ LongWaveRadiation, "0", 0, nullptr, nullptr },
		{ AirPressure, "309", 0, "Station pressure 30900 Pa", P_RANGE },
		{ AirPressure, "310", 31000, nullptr, nullptr },
		{ AirPressure, "1200", 120000, nullptr, nullptr },
		{ AirPressure, "1200.5", 0, "Station pressure 120050 Pa", P_RANGE },
		{ AirPressure, "-9999", -9999, nullptr, nullptr },
	};
	const char* const CAPTIONS[] = { "TIME", "TA", "HREL", "ISDH", "ISD", "PSTA", "ILAH" };
	for (const RangeCase& c : cases) {
		SCOPED_TRACE(c.text);
		WacFile f;
		f.header[8] = "7";
		f.captions = "TIME\tTA\tHREL\tISDH\tISD\tPSTA\tILAH";
		std::vector<std::string> cells = { "2010-01-01 02:00", "2.0", "0.6", "0", "0", "1000", "300" };
		const int column = COLUMN[c.series];
		cells[static_cast<std::size_t>(column - 1)] = c.text;
		f.rows = { "2010-01-01 01:00\t1.0\t0.5\t0\t0\t1000\t300", "", "2010-01-01 03:00\t3.0\t0.7\t0\t0\t1000\t300" };
		for (std::size_t i = 0; i < cells.size(); ++i)
			f.rows[1] += (i ? "\t" : "") + cells[i];
		const std::string path = write(f);
		ClimateDataLoader l;
		if (c.error) {
			OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), false); });
			EXPECT_EQ(innerMessage(ex), std::string(c.error) + " in data line #2 (total line #14), column "
					  + std::to_string(column) + " '" + CAPTIONS[column - 1] + "' of climate data file '" + path
					  + "' is out of range, " + c.range);
			EXPECT_TRUE(l.m_series[0].empty());
		}
		else {
			ASSERT_NO_THROW(l.readClimateData(OLM::Path(path), false));
			EXPECT_EQ(l.m_series[c.series][1], c.stored);
			l.setTime(2010, 7200);
			for (int s = 0; s < NUM_CLIMATE_SERIES; ++s)
				EXPECT_TRUE(std::isfinite(l.m_currentValues[s]));
		}
	}
}


TEST_F(WACTest, NumericFieldsMustBeOneFiniteNumber) {
	// Copied into a vector so that a text with a comma can be added. In an EPW row that comma
	// would split the field and lead to a field count error instead.
	std::vector<std::string> fields(std::begin(ClimateTest::NOT_ONE_NUMBER), std::end(ClimateTest::NOT_ONE_NUMBER));
	fields.push_back("5,7");	// one field of a tab-separated line
	for (const std::string& g : fields) {
		SCOPED_TRACE(g);
		struct Case { std::function<void(WacFile&)> edit; std::string error; bool inHeaderOnly; };
		const Case cases[] = {
			{ [&](WacFile& f) { f.rows[1] = "2010-01-01 02:00\t" + g + "\t0.6\t0\t0"; },
			  "Invalid value '" + g + "' in data line #2 (total line #14), column 2: not one finite number.", false },
			{ [&](WacFile& f) { f.rows[2] = "2010-01-01 03:00\t3\t0.6\t0\t" + g; },
			  "Invalid value '" + g + "' in data line #3 (total line #15), column 5: not one finite number.", false },
			{ [&](WacFile& f) { f.header[3] = g; }, "Invalid latitude '" + g + "' in line 6, column 1: not one finite number.", true },
			{ [&](WacFile& f) { f.header[6] = g; }, "Invalid time step '" + g + "' in line 9, column 1: not one finite number.", true },
			{ [&](WacFile& f) { f.header[7] = g; }, "Invalid number of data lines '" + g
			  + "' in line 10, column 1: not a whole number from 0 to 4294967295.", true },
		};
		for (const Case& c : cases) {
			WacFile f;
			c.edit(f);
			const std::string path = write(f);
			OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), c.inHeaderOnly); });
			EXPECT_EQ(innerMessage(ex), c.error);
			EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.");
		}
	}
	// counts are whole numbers; the date and time are whole numbers too
	struct Case { std::function<void(WacFile&)> edit; std::string error; } cases[] = {
		{ [](WacFile& f) { f.header[8] = "5.5"; }, "Invalid number of columns '5.5' in line 11, column 1: not a whole number from 0 to 4294967295." },
		{ [](WacFile& f) { f.count = "10x"; }, "Error reading number of header lines from line 2." },
		{ [](WacFile& f) { f.rows[1] = "2010-01-01 02:00x\t2\t0.6\t0\t0"; }, "Error parsing date/time entry in line #2 (total line #14)" },
		{ [](WacFile& f) { f.rows[1] = "2010-01-01 02.5:00\t2\t0.6\t0\t0"; }, "Error parsing date/time entry in line #2 (total line #14)" },
	};
	// These faults lie in whole-number entries. Trailing characters as in "10x" and fractions as
	// in "5.5" or hour "02.5" are refused rather than cut off.
	for (const Case& c : cases) {
		WacFile f;
		c.edit(f);
		OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(write(f)), false); });
		EXPECT_EQ(innerMessage(ex), c.error);
	}
	// blanks around a number are allowed, and a seconds part of the time
	WacFile f;
	f.header[3] = " 50.5 ";
	// The time may carry seconds, and the blanks around the temperature are ignored. The entry
	// still yields 3600 s, as the last check shows.
	f.rows[0] = "2010-01-01 01:00:00\t 1.5 \t0.5\t0\t0";
	m_loader.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(m_loader.m_latitude, 50.5);
	EXPECT_EQ(m_loader.m_series[ZAM::AmbientTemperature][0], 1.5);
	EXPECT_EQ(m_loader.m_timePoints[0], 3600);
}


// Latitude in [-90, 90], longitude in [-180, 180] and time zone in [-12, 14], in every format;
// the error names the file, in a header-only read too.
TEST(ClimateLocation, ValuesOutOfRangeAreRefused) {
	TempDir dir;
	// The value also appears as a number in the trace text: 0 latitude, 1 longitude, 2 time zone.
	enum Quantity { Latitude, Longitude, TimeZone };
	struct Case { Quantity q; const char* value; const char* error; };	// error null: accepted
	// Both limits belong to the range, so the limits are accepted and values just outside are
	// refused. For the time zone, 12 is the largest value that all three formats can state; values
	// above it are tested separately below.
	const Case cases[] = {
		{ Latitude, "1000", "Latitude 1000 out of range [-90, 90]" },
		{ Latitude, "-90.5", "Latitude -90.5 out of range [-90, 90]" },
		{ Latitude, "90", nullptr },
		{ Latitude, "-90", nullptr },
		{ Longitude, "180.01", "Longitude 180.01 out of range [-180, 180]" },
		{ Longitude, "-181", "Longitude -181 out of range [-180, 180]" },
		{ Longitude, "-180", nullptr },
		{ Longitude, "180", nullptr },
		{ TimeZone, "-13", "Time zone -13 out of range [-12, 14]" },
		{ TimeZone, "-12", nullptr },
		{ TimeZone, "12", nullptr },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.value) + " for quantity " + std::to_string(c.q));
		// the same site in the three climate formats
		EpwFile epw;
		// Starts from a valid site. The conditional expression below yields one of these strings
		// as an assignable object, so exactly one quantity takes the tested value and an error can
		// only come from that one.
		std::string lat = "50", lon = "10", tz = "1";
		(c.q == Latitude ? lat : c.q == Longitude ? lon : tz) = c.value;
		epw.location = "LOCATION,Testcity,ST,TST,SRC,123456," + lat + "," + lon + "," + tz + ",100.0";
		WacFile wac;
		// The WAC header has longitude in entry 2 and latitude in entry 3, the reverse of the
		// order used in the EPW line above.
		wac.header[3] = lat;
		wac.header[2] = lon;
		wac.header[5] = tz;
		ClimateTest::C6BFile c6b;
		c6b.entries = { "CITY=x", "LATITUDE=" + lat, "LONGITUDE=" + lon, "TIMEZONE=" + tz };
		const std::string paths[] = {
			ClimateTest::writeFile(dir.file("site.epw"), epw.text()),
			ClimateTest::writeFile(dir.file("site.wac"), wac.text()),
			ClimateTest::writeFile(dir.file("site.c6b"), c6b.bytes())
		};
		for (const std::string& path : paths) {
			SCOPED_TRACE(path);
			ClimateDataLoader l;
			if (c.error == nullptr) {
				EXPECT_NO_THROW(l.readClimateData(OLM::Path(path), true));
				continue;
			}
			// The range message sits at different depths: below the file record for EPW and WAC,
			// but as the outermost record for C6B. The test therefore searches the text of the
			// whole chain.
			OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), true); });
			EXPECT_TRUE(contains(ClimateTest::chainText(ex), std::string(c.error) + " in climate data file '" + path + "'."))
				<< ClimateTest::chainText(ex);
		}
	}
	// a time zone of 14 h east is within the range (a WAC file cannot state it: values above 12
	// count back from 24)
	for (const char* tz : { "14", "14.9" }) {
		EpwFile epw;
		epw.location = std::string("LOCATION,Testcity,ST,TST,SRC,123456,50,10,") + tz + ",100.0";
		ClimateDataLoader l;
		l.readClimateData(OLM::Path(ClimateTest::writeFile(dir.file("east.epw"), epw.text())), true);
		EXPECT_EQ(l.m_timeZone, 14);
	}
	for (const char* tz : { "15", "99" }) {
		EpwFile epw;
		epw.location = std::string("LOCATION,Testcity,ST,TST,SRC,123456,50,10,") + tz + ",100.0";
		const std::string path = ClimateTest::writeFile(dir.file("east.epw"), epw.text());
		OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), true); });
		EXPECT_EQ(innerMessage(ex), std::string("Time zone ") + tz + " out of range [-12, 14] in climate data file '" + path + "'.");
	}
	WacFile wac;
	// A WAC time zone above 12 has 24 taken off before the range check, so the message names 75
	// and not the 99 written in the file.
	wac.header[5] = "99";		// 99 - 24
	const std::string path = ClimateTest::writeFile(dir.file("tz.wac"), wac.text());
	OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), true); });
	EXPECT_EQ(innerMessage(ex), "Time zone 75 out of range [-12, 14] in climate data file '" + path + "'.");
	ClimateTest::C6BFile c6b;
	c6b.entries = { "CITY=x", "TIMEZONE=99" };
	const std::string c6bPath = ClimateTest::writeFile(dir.file("tz.c6b"), c6b.bytes());
	ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(c6bPath), false); });
	// For C6B the range error is not wrapped in an "Error reading file" record, so it is compared
	// with what() directly.
	EXPECT_EQ(std::string(ex.what()), "Time zone 99 out of range [-12, 14] in climate data file '" + c6bPath + "'.");
	EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::readClimateDataOLM]");
}


TEST_F(WACTest, HeaderValuesAndTimeZones) {
	// Values above 12 have 24 subtracted, so 13 becomes -11, while 12 itself stays. Fractions are
	// cut towards zero: 5.9 gives 5 and -3.5 gives -3, not -4.
	struct Case { const char* tz; int expected; } cases[] = {
		{ "13", -11 }, { "12", 12 }, { "5.9", 5 }, { "-3.5", -3 }, { "0", 0 }
	};
	for (const Case& c : cases) {
		WacFile f;
		f.header[5] = c.tz;
		ClimateDataLoader l;
		l.readClimateData(OLM::Path(write(f)), true);
		EXPECT_EQ(l.m_timeZone, c.expected) << c.tz;
		// The blanks around the city name in the header line are removed.
		EXPECT_EQ(l.m_city, "Testcity");
		EXPECT_EQ(l.m_comment, "a comment");
		EXPECT_EQ(l.m_longitude, 10.0);
		EXPECT_EQ(l.m_latitude, 50.0);
		EXPECT_EQ(l.m_elevation, 100.0);
		EXPECT_TRUE(l.m_series[0].empty());
	}
	// a longer header: lines after the ninth value are skipped
	WacFile f;
	// Eleven header values plus the caption line make 12. Without this change the reader would
	// take one of the extra lines for the captions.
	f.count = "12";
	f.header.push_back("extra 1");
	f.header.push_back("extra 2");
	m_loader.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(m_loader.m_series[0].size(), 3u);
}


TEST_F(WACTest, SeriesTimePointsAndConversions) {
	WacFile f;
	f.header[7] = "5";
	f.header[8] = "8";
	f.captions = "TIME\tTA\tHREL\tISDH\tISD\tPSTA\tWV\tRN";
	f.rows = {
		"2010-01-01 01:00\t1.5\t0.5\t0\t10\t1013.25\t3\t0.1",
		"2010-01-01 02:00\t-9999\t-9999\t-9999\t11\t-9999\t4\t0.2",
		"2010-01-01 12:00\t3\t0.7\t100\t12\t1000\t5\t0.3",	// noon: sun up
		"2010-01-01 13:00\t4\t0.8\t0\t13\t1000\t6\t0.4",
		"2010-01-01 24:00\t5\t0.9\t0\t14\t1000\t7\t0.5",	// hour 24 is 0:00 of the next day
	};
	m_loader.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(m_loader.m_startYear, 2010);
	EXPECT_EQ(m_loader.m_timePoints, (std::vector<double>{ 3600, 7200, 12*3600, 13*3600, 86400 }));
	const std::vector<double>* s = m_loader.m_series;
	EXPECT_EQ(s[ZAM::AmbientTemperature], (std::vector<double>{ 1.5, -9999, 3, 4, 5 }));
	EXPECT_EQ(s[ZAM::AmbientRelativeHumidity], (std::vector<double>{ 50, -9999, 70, 80, 90 }));
	EXPECT_EQ(s[ZAM::AirPressure][0], 101325);
	EXPECT_EQ(s[ZAM::AirPressure][1], -9999);	// the sentinel is not scaled
	EXPECT_EQ(s[ZAM::DiffuseRadiationHorizontal], (std::vector<double>{ 10, 11, 12, 13, 14 }));
	EXPECT_EQ(s[ZAM::WindVelocity], (std::vector<double>{ 3, 4, 5, 6, 7 }));
	EXPECT_EQ(s[ZAM::RainIntensity], (std::vector<double>{ 0.1, 0.2, 0.3, 0.4, 0.5 }));
	EXPECT_EQ(s[ZAM::WindDirection], std::vector<double>(5, -9999));
	EXPECT_EQ(s[ZAM::LongWaveRadiation], std::vector<double>(5, -9999));

	// direct horizontal to direct normal: nothing at night or without direct radiation, the sentinel kept
	const std::vector<double>& dn = s[ZAM::DirectRadiationNormal];
	EXPECT_EQ(dn[0], 0.0);
	EXPECT_EQ(dn[1], -9999);
	EXPECT_EQ(dn[3], 0.0);
	// at noon: Idn * sin(h) gives back the horizontal value (no cap at this level)
	ZAM::SolarRadiationModel sun;
	sun.m_latitude = 50.0*ZAM::DEG2RAD;
	sun.m_longitude = 10.0*ZAM::DEG2RAD;
	sun.m_loader.m_timeZone = 1;
	sun.SunPositionModel::setTime(sun.apparentSolarTime(sun.localMeanTime(12*3600)));
	ASSERT_GT(sun.m_elevation, 0.2);
	EXPECT_NEAR(dn[2]*std::sin(sun.m_elevation), 100, 1e-9);

	// with global radiation, direct horizontal = global - diffuse
	f.captions = "TIME\tTA\tHREL\tISGH\tISD\tISDH\tWS\tRN";
	f.header[7] = "2";
	f.rows = {
		"2010-01-01 11:00\t3\t0.7\t-9999\t200\t77\t5\t0.3",	// global missing
		"2010-01-01 12:00\t3\t0.7\t300\t200\t77\t5\t0.3",
	};
	ClimateDataLoader l;
	l.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(l.m_series[ZAM::DirectRadiationNormal][0], -9999);
	EXPECT_NEAR(l.m_series[ZAM::DirectRadiationNormal][1]*std::sin(sun.m_elevation), 100, 1e-9);

	// a large value is capped by the clear-sky radiation I0 * exp(-tau/sin h), tau of January
	f.rows[1] = "2010-01-01 12:00\t3\t0.7\t1200\t200\t77\t5\t0.3";
	l.readClimateData(OLM::Path(write(f)), false);
	const double ast = sun.apparentSolarTime(sun.localMeanTime(12*3600));
	const double I0 = 1366.1*(1 + 0.033*std::cos(ast/86400*2*M_PI/365));
	EXPECT_NEAR(l.m_series[ZAM::DirectRadiationNormal][1], I0*std::exp(-0.142/std::sin(sun.m_elevation)), 1e-6);
}


TEST_F(WACTest, AnnualFiles) {
	WacFile f;
	f.makeAnnual();
	m_loader.readClimateData(OLM::Path(write(f)), false);
	// Without a TIME column the file holds no year, and the reader uses 2007.
	EXPECT_EQ(m_loader.m_startYear, 2007);
	EXPECT_TRUE(m_loader.m_timePoints.empty());
	EXPECT_EQ(m_loader.m_series[ZAM::AmbientRelativeHumidity], std::vector<double>(8760, 50));
	EXPECT_EQ(m_loader.m_series[ZAM::AirPressure], std::vector<double>(8760, -9999));
	m_loader.setTime(2007, 100000);
	// The file has no pressure column, so the series holds the missing-value mark, but the current
	// value falls back to 101325 Pa.
	EXPECT_EQ(m_loader.m_currentValues[ZAM::AirPressure], 101325.0);

	// with a TIME column the first line gives the start year; no time points
	f.captions = "TA\tHREL\tISDH\tISD\tTIME";
	f.header[8] = "5";
	// Only the first line gets a real date. The others hold "0-0-0 0:0", which is no valid date,
	// so the read succeeds only because later TIME entries of an annual file are not evaluated.
	for (std::size_t k = 0; k < f.rows.size(); ++k)
		f.rows[k] = "10\t0.5\t0\t0\t" + std::string(k == 0 ? "2015-01-01 01:00" : "0-0-0 0:0");
	ClimateDataLoader l;
	l.readClimateData(OLM::Path(write(f)), false);
	EXPECT_EQ(l.m_startYear, 2015);
	EXPECT_TRUE(l.m_timePoints.empty());
}


// Each case breaks one rule of the header and keeps the rest consistent, so that the expected
// error is the one found first. Header faults must be reported even when no data is requested.
TEST_F(WACTest, HeaderErrors) {
	WacFile ok;
	WacFile noTime;
	noTime.makeAnnual();
	// One row is removed and the declared count is lowered to match, so that the rule for files
	// without a TIME column is what fails, not the row count.
	noTime.rows.pop_back();
	noTime.header[7] = "8759";
	WacFile globalOnly;
	globalOnly.captions = "TIME\tTA\tHREL\tISGH";
	WacFile noDirect;
	noDirect.captions = "TIME\tTA\tHREL\tISD";
	WacFile noTA;
	noTA.captions = "TIME\tT\tHREL\tISDH\tISD";
	WacFile beyond;
	// The inserted column pushes ISD to position 6 while the header still declares 5 columns.
	beyond.captions = "TIME\tTA\tHREL\tISDH\tX\tISD";
	WacFile nanZone, hugeZone;
	nanZone.header[5] = "1.#QNAN";
	// 1e30 is a finite number and passes the number check, but it does not fit into an int, so it
	// is refused by a later check with another message.
	hugeZone.header[5] = "1e30";
	struct Case { std::string text; const char* error; } cases[] = {
		{ "", "Error reading line 1." },
		{ "CLIMATE\n10\n", "Invalid file format, expected WAC in line 1." },
		{ "WAC", "Error reading line 2." },
		{ "WAC\nabc\n", "Error reading number of header lines from line 2." },
		{ "WAC\n-12\n", "Error reading number of header lines from line 2." },
		{ "WAC\n9\n", "Missing header lines, expected at least 9 lines." },	// checked before the lines are read
		{ "WAC\n0\n", "Missing header lines, expected at least 9 lines." },
		{ "WAC\n10\na\nb\nc\n", "Expected header lines (offset) 10, but got an error reading line #6." },
		{ "WAC\n10\nc\nx\n1\n2\n3\n4\n1\n3\n4\n", "Error reading last header line with table captions." },
		{ noTime.text(), "WAC files without time column must be annual climate data files with 8760 values spaced at 1 h time difference." },
		{ globalOnly.text(), "Diffuse radiation is required to split global radiation into direct radiation component!" },
		{ noDirect.text(), "Missing direct radiation or global radiation, either must be present!" },
		{ noTA.text(), "Missing air temperature (column TA)." },
		{ beyond.text(), "Column 'ISD' is column 6 of the caption line, but the header declares only 5 columns." },
		{ nanZone.text(), "Invalid time zone '1.#QNAN' in line 8, column 1: not one finite number." },
		{ hugeZone.text(), "Invalid value 1e+30 for time zone (not a finite number in the range of an integer)." },
	};
	for (const Case& c : cases) {
		std::string path = write(c.text);
		for (bool headerOnly : { true, false }) {
			ClimateDataLoader l;
			OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), headerOnly); });
			EXPECT_EQ(innerMessage(ex), c.error);
			EXPECT_EQ(std::string(ex.what()), "Error reading file '" + path + "'.");
			EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::readClimateDataWAC]");
		}
	}
}


TEST_F(WACTest, DataLineErrorsNameTheirLines) {
	// with N = 10 header lines the first data line is line 13 of the file
	struct Case { int row; std::string line; const char* error; } cases[] = {
		{ 1, "2010-01-01 02:00\t2.0\t0.6\t0\t0\t7",
		  "Error reading data line #2 (total line #14); not enough columns (expected 5 columns, got 6 columns)!" },
		{ 0, "2010-01-01 01:00\t1.0\t0.5\t100\t150", "Error in line #1 (total line #13): global radiation intensity must "
												   "not be smaller than diffuse radiation intensity!" },
		{ 1, "2010-13-01 02:00\t2.0\t0.6\t0\t0", "Invalid date/time entry '2010-13-01 02:00' in line #2 (total line #14)." },
		{ 2, "2010-02-30 02:00\t2.0\t0.6\t0\t0", "Invalid date/time entry '2010-02-30 02:00' in line #3 (total line #15)." },
		{ 1, "2010-00-01 02:00\t2.0\t0.6\t0\t0", "Invalid date/time entry '2010-00-01 02:00' in line #2 (total line #14)." },
		{ 2, "2010-01-00 02:00\t2.0\t0.6\t0\t0", "Invalid date/time entry '2010-01-00 02:00' in line #3 (total line #15)." },
		{ 2, "2010-01-01 25:00\t2.0\t0.6\t0\t0", "Invalid date/time entry '2010-01-01 25:00' in line #3 (total line #15)." },
		{ 0, "yesterday\t2.0\t0.6\t0\t0", "Error parsing date/time entry in line #1 (total line #13)" },
		{ 2, "2009-12-31 23:00\t2.0\t0.6\t0\t0", "Time in data line #3 (total line #15) is not later than the time of the "
											   "previous line; times must increase strictly." },
		{ 1, "2010-01-01 01:00\t2.0\t0.6\t0\t0", "Time in data line #2 (total line #14) is not later than the time of the "
											   "previous line; times must increase strictly." },
		{ 2, "2010-01-01 03:00\t1.#QNAN\t0.6\t0\t0", "Invalid value '1.#QNAN' in data line #3 (total line #15), column 2: "
												   "not one finite number." },
	};
	for (const Case& c : cases) {
		WacFile f;
		// The check of global against diffuse radiation needs an ISGH column, so the case is
		// recognised by its expected message and gets other captions. Its values are 100 global
		// and 150 diffuse.
		if (contains(c.error, "global")) {
			f.captions = "TIME\tTA\tHREL\tISGH\tISD";
		}
		// The row index counts from zero and the messages count from one, so row 1 is reported as
		// data line #2 and, with the twelve lines before the data, as total line #14.
		f.rows[static_cast<std::size_t>(c.row)] = c.line;
		OLM::Exception ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(write(f)), false); });
		EXPECT_EQ(innerMessage(ex), c.error);
	}

	WacFile empty;
	empty.header[7] = "0";
	empty.rows.clear();
	OLM::Exception ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(write(empty)), false); });
	EXPECT_EQ(innerMessage(ex), "The header declares no data lines; a climate file needs at least one.");

	// a file that ends before its third data line names the second as the last line read
	WacFile f;
	// The header still declares three data lines, so the reader tries to read one more than the
	// file has.
	f.rows.pop_back();
	ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(write(f)), false); });
	EXPECT_EQ(innerMessage(ex), "Error reading data line #3 (total line #15), last successfully read line was '"
			  + f.rows[1] + "'.");
	EXPECT_TRUE(m_loader.m_series[0].empty());	// nothing of the failed read is kept

	ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(m_dir.file("none.wac")), false); });
	EXPECT_EQ(ex.messageStack().size(), 1u);
	EXPECT_TRUE(contains(ex.what(), "does not exist or is not accessible.")) << ex.what();
}


namespace {

/*! Reads the file into a fresh loader: the read either throws OLM::Exception or leaves a
	consistent record whose values are finite (or a clear error) at every time tried. */
void expectCleanOutcome(const std::string& path, bool headerOnly, const std::string& what) {
	// A new loader is used per call, so values left over from an earlier read cannot make a broken
	// file look complete.
	ClimateDataLoader l;
	try {
		l.readClimateData(OLM::Path(path), headerOnly);
	}
	catch (OLM::Exception&) {
		// Being refused is an accepted outcome. An exception of another type is not caught here
		// and makes the calling test fail.
		return;
	}
	if (headerOnly)
		return;
	const std::size_t n = l.m_series[0].size();
	// A fatal assertion leaves only this helper, and the caller carries on with its next variant.
	// It also protects the later call of front() on the time points.
	ASSERT_GT(n, 0u) << what;
	for (int s = 0; s < 9; ++s)
		ASSERT_EQ(l.m_series[s].size(), n) << what;
	// Without time points the position in the series is the hour of the year, so exactly 8760
	// values are required.
	if (l.m_timePoints.empty()) {
		ASSERT_EQ(n, 8760u) << what;
	}
	else {
		ASSERT_EQ(l.m_timePoints.size(), n) << what;
		// Starts at the second point because each one is compared with its predecessor; equal
		// times are refused as well.
		for (std::size_t i = 1; i < n; ++i)
			ASSERT_GT(l.m_timePoints[i], l.m_timePoints[i-1]) << what;
	}
	// The missing-value mark is finite and passes; this finds NaN or infinite numbers that got
	// through parsing or the radiation conversion.
	for (std::size_t i = 0; i < n; ++i)
		for (int s = 0; s < 9; ++s)
			ASSERT_TRUE(std::isfinite(l.m_series[s][i])) << what;
	const double t0 = l.m_timePoints.empty() ? 0.0 : l.m_timePoints.front();
	// Tries times on the hour and halfway between, starting at the first time point, so both exact
	// hits and values between two points are covered. In a short file some of these times may lie
	// past the end.
	for (double dt : { 0.0, 1800.0, 3600.0, 5400.0 }) {
		try {
			l.setTime(l.m_startYear, t0 + dt);
		}
		catch (OLM::Exception&) {
			// A clear error at one time is accepted, and the remaining times are still tried.
			continue;
		}
		for (int s = 0; s < 9; ++s)
			EXPECT_TRUE(std::isfinite(l.m_currentValues[s])) << what;
	}
}

} // namespace


TEST_F(EPWTest, GarbageAndTruncationGiveAClearError) {
	EpwFile f;
	const std::string good = f.text();
	// Everything before the line break in front of the first data row, so the header text ends
	// without a line break.
	const std::string header = good.substr(0, good.find("\n2005"));
	// The constant argument keeps the sequence of variants the same from run to run, so the number
	// in a failure message leads back to the same text.
	ClimateTest::Random rnd(4711);
	const std::string path = m_dir.file("garbage.epw");

	// every cut inside the header lines, read as header and completely
	for (std::size_t n = 0; n <= header.size(); ++n) {
		ClimateTest::writeFile(path, header.substr(0, n));
		expectCleanOutcome(path, true, "cut " + std::to_string(n));
		EXPECT_THROW(ClimateDataLoader().readClimateData(OLM::Path(path), false), OLM::Exception) << n;
	}
	// garbage lines in the header (read as header only) and anywhere in the file
	for (int i = 0; i < 300; ++i)
		expectCleanOutcome(ClimateTest::writeFile(path, ClimateTest::garbleLine(header, rnd)), true, "header " + std::to_string(i));
	// Far fewer variants than for the header, since each of these reads goes through up to 8760
	// rows.
	for (int i = 0; i < 6; ++i)
		expectCleanOutcome(ClimateTest::writeFile(path, ClimateTest::garbleLine(good, rnd)), false, "line " + std::to_string(i));
	// cut inside the data rows
	for (int i = 0; i < 2; ++i) {
		// The cut starts just behind the header and stays below the full length, so the header is
		// intact and the data rows are cut short.
		const std::size_t n = header.size() + 1 + rnd.below(good.size() - header.size() - 2);
		ClimateTest::writeFile(path, good.substr(0, n));
		EXPECT_THROW(ClimateDataLoader().readClimateData(OLM::Path(path), false), OLM::Exception) << n;
	}
}


TEST_F(WACTest, GarbageTruncationAndRandomBytesGiveAClearError) {
	WacFile f;
	f.header[7] = "4";
	f.header[8] = "8";
	f.captions = "TIME\tTA\tHREL\tISGH\tISD\tPSTA\tWV\tRN";
	// The values are chosen to reach the conversions: a row with missing marks, one with global
	// radiation of 400 above diffuse of 120, and an hour 24.
	f.rows = {
		"2010-01-01 01:00\t1.5\t0.5\t0\t0\t1013.25\t3\t0.1",
		"2010-01-01 02:00\t-9999\t-9999\t-9999\t11\t-9999\t4\t0.2",
		"2010-01-01 12:00\t3\t0.7\t400\t120\t1000\t5\t0.3",
		"2010-01-01 24:00\t5\t0.9\t0\t0\t1000\t7\t0.5",
	};
	const std::string good = f.text();
	const std::string path = m_dir.file("garbage.wac");
	expectCleanOutcome(ClimateTest::writeFile(path, good), false, "good");
	// A cut does not have to be an error here: shortening the last value from "0.5" to "0" still
	// leaves a valid file. The test therefore asks for a consistent outcome and not for an
	// exception.
	for (std::size_t n = 0; n < good.size(); ++n) {
		ClimateTest::writeFile(path, good.substr(0, n));
		expectCleanOutcome(path, false, "cut " + std::to_string(n));
		expectCleanOutcome(path, true, "cut " + std::to_string(n));
	}
	ClimateTest::Random rnd(815);
	for (int i = 0; i < 1500; ++i) {
		// Alternates between a garbled line and altered bytes, with the last argument running from
		// 1 to 3.
		const std::string text = (i % 2 == 0) ? ClimateTest::garbleLine(good, rnd) : ClimateTest::flipBytes(good, rnd, 1 + i % 3);
		ClimateTest::writeFile(path, text);
		// Each seventh variant is read as header only, the others completely. The variant number
		// in the message identifies the failing text, given the fixed random sequence.
		expectCleanOutcome(path, i % 7 == 0, "variant " + std::to_string(i));
	}

	// an annual file with garbage lines
	WacFile annual;
	annual.makeAnnual();
	// The text of 8760 rows is built once and garbled anew from the intact version, so faults do
	// not pile up from one variant to the next.
	const std::string annualText = annual.text();
	for (int i = 0; i < 6; ++i)
		expectCleanOutcome(ClimateTest::writeFile(path, ClimateTest::garbleLine(annualText, rnd)), false, "annual " + std::to_string(i));
}
