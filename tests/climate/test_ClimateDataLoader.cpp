// Climate data record: format dispatch, the binary c6b format and time interpolation.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_Path.h>

#include <ZAM_ClimateDataLoader.h>

#include "support_ClimateTestFiles.h"

using ZAM::ClimateDataLoader;
using ClimateTest::C6BFile;
using ClimateTest::TempDir;
using ClimateTest::thrownBy;
using ClimateTest::contains;
using ClimateTest::chainText;

namespace {

// 8760 hours of 3600 s, the span after which annual data repeats.
const double YEAR = 31536000;

/*! Series s, value k: distinct numbers within the range weather has, so an index mix-up shows
	(series 0 from -20 C up, series 7 from 90000 Pa up, the others on ranges that do not overlap). */
const double SERIES_BASE[9] = { -20, 20, 200, 300, 40, 5, 600, 90000, 50 };
double indexValue(int s, std::size_t k) { return SERIES_BASE[s] + 0.001*static_cast<double>(k); }


// Each test gets its own folder and loader. Within one test, repeated calls of read() fill the
// same loader, so a later read has to replace what an earlier one left.
class C6BTest : public ::testing::Test {
protected:
	/*! Writes the file and reads it into m_loader. */
	void read(const C6BFile& f, bool headerOnly = false, const std::string& name = "test.c6b") {
		m_path = ClimateTest::writeFile(m_dir.file(name), f.bytes());
		m_loader.readClimateData(OLM::Path(m_path), headerOnly);
	}
	/*! An annual file with a city. */
	static C6BFile annualFile() {
		C6BFile f;
		f.entries = { "CITY=Testhausen" };
		f.setAnnual(indexValue);
		return f;
	}
	TempDir				m_dir;
	std::string			m_path;
	ClimateDataLoader	m_loader;
};

} // namespace


// Ties the series index to its unit and to the value that replaces missing data. These tables must
// change together with the series enumeration.
TEST(ClimateDataLoader, SeriesOrderUnitsAndSubstitutes) {
	const char* units[9] = { "C", "%", "W/m2", "W/m2", "Deg", "m/s", "W/m2", "Pa", "l/m2h" };
	const double substitutes[9] = { 20.0, 80.0, 0.0, 0.0, 0.0, 0.0, 0.0, 101325.0, 0.0 };
	EXPECT_EQ(ZAM::AmbientTemperature, 0);
	EXPECT_EQ(ZAM::DiffuseRadiationHorizontal, 3);
	EXPECT_EQ(ZAM::AirPressure, 7);
	EXPECT_EQ(ZAM::RainIntensity, 8);
	for (int i = 0; i < 9; ++i)
		EXPECT_STREQ(ClimateDataLoader::SERIES_UNITS[i], units[i]) << i;

	// a year of missing values yields every series' substitute, in series order
	ClimateDataLoader loader;
	loader.m_city = "x";
	for (int i = 0; i < 9; ++i)
		loader.m_series[i].assign(8760, -9999);
	// 5400 s lies halfway between two hourly values, so the substitute must also win when both
	// neighbours are missing.
	loader.setTime(2000, 5400);
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(loader.m_currentValues[i], substitutes[i]) << i;

	ClimateDataLoader fresh;
	EXPECT_TRUE(fresh.m_city.empty());
	EXPECT_EQ(fresh.m_startYear, 2000);
	// A new loader starts with 5 and 10, not with the substitutes 20 and 80, so values before the
	// first setTime can be told from replaced ones.
	EXPECT_EQ(fresh.m_currentValues[0], 5.0);
	EXPECT_EQ(fresh.m_currentValues[1], 10.0);
}


// None of these files exists, so the reader that is picked fails at once and gives itself away by
// its location. Upper and lower case do not matter, and only the last extension counts: "a.epw.gz"
// is unsupported.
TEST(ClimateDataLoader, DispatchByExtension) {
	TempDir dir;
	// the reader chosen shows in the location of its "file not accessible" error
	struct Case { const char* name; const char* location; } cases[] = {
		{ "a.EPW", "[ClimateDataLoader::readClimateDataEPW]" },
		{ "a.Wac", "[ClimateDataLoader::readClimateDataWAC]" },
		{ "a.C6B", "[ClimateDataLoader::readClimateDataOLM]" },
		{ "a.c6b", "[ClimateDataLoader::readClimateDataOLM]" },
		{ "a.txt", "[ClimateDataLoader::readClimateData]" },
		{ "noext", "[ClimateDataLoader::readClimateData]" },
		{ "a.epw.gz", "[ClimateDataLoader::readClimateData]" },
	};
	for (const Case& c : cases) {
		ClimateDataLoader loader;
		OLM::Exception ex = thrownBy([&] { loader.readClimateData(OLM::Path(dir.file(c.name)), false); });
		ASSERT_FALSE(ex.messageStack().empty());
		EXPECT_EQ(ex.messageStack().back().location, c.location) << c.name;
		if (std::string(c.location) == "[ClimateDataLoader::readClimateData]") {
			EXPECT_STREQ(ex.what(), "Unknown/unsupported climate data file format.");
		}
		else {
			EXPECT_TRUE(contains(ex.what(), "does not exist or is not accessible.")) << ex.what();
		}
	}
}


TEST_F(C6BTest, HeaderEntries) {
	struct Case {
		std::vector<std::string> entries;
		const char* error; // expected error text, or null
	};
	// A key without a value is accepted for COMMENT but not for CITY, and the same holds for a
	// second '=' in the value. "COMMENT=" has 8 bytes, so 1992 more make an entry of 2000.
	const Case cases[] = {
		{ { "CITY=Mannheim", "COUNTRY=DEU", "WMO=107290", "SOURCE=DWD", "LATITUDE=49.52", "LONGITUDE=8.55",
			"TIMEZONE=-3.7", "STARTYEAR=2010", "ELEVATION=96.7", "COMMENT=a==b", "UNKNOWN=ignored" }, nullptr },
		{ { " CITY = Mannheim ", "COMMENT" }, nullptr },
		{ { "CITY=x", "COMMENT=a=b" }, nullptr },
		{ { "CITY" }, "Invalid key-value format." },
		{ { "CITY=x", "" }, "Invalid key-value format." },
		{ { "CITY=a=b" }, "Invalid key-value format." },
		{ { "CITY=x", "LATITUDE=north" }, "Invalid value 'north' for LATITUDE (not a finite number)." },
		{ { "CITY=x", "TIMEZONE=1.#QNAN" }, "not a finite number" },
		{ { "CITY=x", "TIMEZONE=1e20" }, "not a finite number" },
		{ { "CITY=x", "LONGITUDE=1.#QNAN" }, "not a finite number" },
		{ { "CITY=x", "COMMENT=" + std::string(1992, 'c') }, nullptr },	// 2000 bytes: the longest entry
		{ { "CITY=x", "COMMENT=" + std::string(1993, 'c') }, "String length exceeds given maximum!" },
	};
	for (const Case& c : cases) {
		C6BFile f;
		f.entries = c.entries;
		ClimateDataLoader loader;
		std::string path = ClimateTest::writeFile(m_dir.file("h.c6b"), f.bytes());
		if (c.error) {
			// Only the header is read, so the nine empty vectors of a default C6BFile do not
			// matter here.
			OLM::Exception ex = thrownBy([&] { loader.readClimateData(OLM::Path(path), true); });
			// The whole chain is searched because the cause sits in an older record than the one
			// that names the header entry.
			EXPECT_TRUE(contains(chainText(ex), c.error)) << chainText(ex);
		}
		else {
			EXPECT_NO_THROW(loader.readClimateData(OLM::Path(path), true));
		}
	}

	// a number is the whole value of its entry; the error names the entry and the file
	for (const char* garbage : ClimateTest::NOT_ONE_NUMBER) {
		for (const char* key : { "LATITUDE", "LONGITUDE", "TIMEZONE", "ELEVATION", "STARTYEAR" }) {
			SCOPED_TRACE(std::string(key) + "=" + garbage);
			C6BFile f;
			// The faulty entry comes second, which is why the error speaks of entry #2: the count
			// starts at 1.
			f.entries = { "CITY=x", std::string(key) + "=" + garbage };
			const std::string path = ClimateTest::writeFile(m_dir.file("n.c6b"), f.bytes());
			OLM::Exception ex = thrownBy([&] { ClimateDataLoader().readClimateData(OLM::Path(path), true); });
			// The stack must hold exactly the cause and the context, in this order, since both are
			// indexed below.
			ASSERT_EQ(ex.messageStack().size(), 2u);
			EXPECT_EQ(ex.messageStack()[0].what, std::string("Invalid value '") + garbage + "' for " + key + " (not a finite number).");
			EXPECT_EQ(ex.messageStack()[1].what, "Error in header entry #2 of climate data file '" + path + "'.");
			EXPECT_EQ(ex.messageStack()[1].location, "[ClimateDataLoader::readClimateDataOLM]");
		}
	}

	// the first case in detail
	C6BFile f;
	f.entries = cases[0].entries;
	read(f, true);
	EXPECT_EQ(m_loader.m_city, "Mannheim");
	EXPECT_EQ(m_loader.m_country, "DEU");
	EXPECT_EQ(m_loader.m_wmoCode, "107290");
	EXPECT_EQ(m_loader.m_source, "DWD");
	EXPECT_DOUBLE_EQ(m_loader.m_latitude, 49.52);
	EXPECT_DOUBLE_EQ(m_loader.m_longitude, 8.55);
	// "-3.7" is cut toward zero; rounding would give -4.
	EXPECT_EQ(m_loader.m_timeZone, -3);
	EXPECT_EQ(m_loader.m_startYear, 2010);
	// The elevation loses its fraction as well: 96.7 becomes 96.
	EXPECT_EQ(m_loader.m_elevation, 96.0);
	// The entry was "COMMENT=a==b", and the doubled '=' comes out as a single one.
	EXPECT_EQ(m_loader.m_comment, "a=b");
	EXPECT_TRUE(m_loader.m_series[0].empty()); // header only

	// Blanks around key and value are trimmed. The last COMMENT has no value and clears the "x"
	// set before it.
	f.entries = { " CITY = Mannheim ", "COMMENT=x", "COMMENT" };
	read(f, true);
	EXPECT_EQ(m_loader.m_city, "Mannheim");
	EXPECT_EQ(m_loader.m_comment, "");
}


TEST_F(C6BTest, MissingCityWarnsAndBecomesDashes) {
	for (bool headerOnly : { true, false }) {
		// Created inside the loop, so each pass counts only its own warnings.
		ClimateTest::RecordingHandler handler;
		C6BFile f = annualFile();
		f.entries = { "COUNTRY=DEU" };
		// A new loader keeps the city name of the first pass from reaching the second.
		m_loader = ClimateDataLoader();
		read(f, headerOnly);
		EXPECT_EQ(m_loader.m_city, "---");
		ASSERT_EQ(handler.count(OLM::MT_Warning), 1);
		EXPECT_EQ(handler.m_messages[0].text, "Missing CITY name.");
		EXPECT_EQ(handler.m_messages[0].location, "[ClimateDataLoader::readClimateDataOLM]");
		// The last series is looked at: a full read must have come to the end of the data, and a
		// header-only read must not have loaded it.
		EXPECT_EQ(m_loader.m_series[8].size(), headerOnly ? 0u : 8760u);
	}
}


TEST_F(C6BTest, CompleteAnnualAndTimePointFiles) {
	read(annualFile());
	for (int s = 0; s < 9; ++s) {
		ASSERT_EQ(m_loader.m_series[s].size(), 8760u);
		EXPECT_EQ(m_loader.m_series[s][17], indexValue(s, 17));
	}
	EXPECT_TRUE(m_loader.m_timePoints.empty());

	C6BFile f;
	f.entries = { "CITY=x" };
	f.vectors.assign(9, std::vector<double>{ 1, 2, 3 });
	f.vectors[ZAM::AirPressure] = { 1e5, 1e5, 1e5 };
	f.timePoints = { 0, 600, 1200 };
	read(f);
	EXPECT_EQ(m_loader.m_timePoints, (std::vector<double>{ 0, 600, 1200 }));
	EXPECT_EQ(m_loader.m_series[4], (std::vector<double>{ 1, 2, 3 }));
	// the version's higher bytes are not looked at
	f.version = 0x0301;
	EXPECT_NO_THROW(read(f));
}


// Damages one thing at a time in an otherwise valid annual file, and checks that the error is
// specific and that no data stays in the loader.
TEST_F(C6BTest, BrokenFilesAreRejected) {
	// An edit changes the parts before they are written, so the lengths in the file still match
	// its content. A cut changes the finished bytes and breaks that match.
	typedef void (*Edit)(C6BFile& f);
	typedef void (*Cut)(std::string& bytes);
	struct Case {
		const char* name;
		Edit edit;		// change of the file's parts, or null
		Cut cut;		// change of the written bytes, or null
		const char* error;
		// Says whether the message must contain the path. Wrong marks, versions and vector lengths
		// are reported without it.
		bool namesFile;
	};
	// Vectors are numbered from 0, so the third one is #2. Cutting to 20 + 4 + 5 bytes leaves the
	// header, the length of the first entry and 5 of its 15 characters. Bytes 16 to 19 hold the
	// entry count, which becomes 0x7f7f7f7f, over two billion.
	const Case cases[] = {
		{ "first magic", [](C6BFile& f) { f.magic1 = "CLDX"; }, nullptr, "Wrong first magic number!", false },
		{ "second magic", [](C6BFile& f) { f.magic2 = "RLZ?"; }, nullptr, "Wrong second magic number!", false },
		{ "version", [](C6BFile& f) { f.version = 2; }, nullptr, "Unsupported file version.", false },
		{ "third vector short", [](C6BFile& f) { f.vectors[2].pop_back(); }, nullptr,
		  "Error reading data file, data vector #2 has length 8759, but should have length 8760 as all previous vectors.", false },
		{ "annual with 8759 values", [](C6BFile& f) { for (auto& v : f.vectors) v.pop_back(); }, nullptr,
		  "annual hourly data needs 8760 values", true },
		{ "empty series", [](C6BFile& f) { for (auto& v : f.vectors) v.clear(); }, nullptr,
		  "annual hourly data needs 8760 values", true },
		{ "time points for more values", [](C6BFile& f) { f.timePoints.assign(100, 0); }, nullptr,
		  "holds 100 time points but 8760 values per series", true },
		{ "time points not increasing", [](C6BFile& f) { for (auto& v : f.vectors) v.resize(3); f.timePoints = { 0, 10, 10 }; },
		  nullptr, "time points must be strictly increasing", true },
		{ "NaN value", [](C6BFile& f) { f.vectors[3][5] = std::numeric_limits<double>::quiet_NaN(); }, nullptr,
		  "not a finite number", true },
		{ "truncated tail", nullptr, [](std::string& b) { b.resize(b.size() - 3); }, "truncated", true },
		{ "truncated inside a vector", nullptr, [](std::string& b) { b.resize(b.size()/2); }, "truncated", true },
		{ "ends inside a header entry", nullptr, [](std::string& b) { b.resize(20 + 4 + 5); }, "truncated", true },
		{ "ends before the first magic", nullptr, [](std::string& b) { b.resize(3); }, "truncated", true },
		{ "huge entry count", nullptr, [](std::string& b) { b[16] = b[17] = b[18] = b[19] = '\x7f'; }, "truncated", true },
	};
	for (const Case& c : cases) {
		C6BFile f = annualFile();
		if (c.edit)
			c.edit(f);
		std::string bytes = f.bytes();
		if (c.cut)
			c.cut(bytes);
		// The same file is overwritten for each case, so a case must not rely on the content of
		// the one before.
		std::string path = ClimateTest::writeFile(m_dir.file("bad.c6b"), bytes);
		ClimateDataLoader loader;
		OLM::Exception ex = thrownBy([&] { loader.readClimateData(OLM::Path(path), false); });
		EXPECT_TRUE(contains(ex.what(), c.error)) << c.name << ": " << ex.what();
		EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::readClimateDataOLM]") << c.name;
		if (c.namesFile) {
			EXPECT_TRUE(contains(ex.what(), path)) << c.name << ": " << ex.what();
		}
		// a failed read leaves no partial series behind
		EXPECT_TRUE(loader.m_series[0].empty()) << c.name;
	}
}


// The series hold the same quantities as an EPW file, with the same ranges; the sentinel -9999
// stays a missing value.
TEST_F(C6BTest, ValuesOutsideThePhysicalRangeAreRefused) {
	struct Case { int series; double value; const char* error; } cases[] = {
		{ ZAM::AmbientTemperature, -10000, "Dry-bulb temperature -10000 C in data vector #0, index 5 of climate data file '%1' "
										   "is out of range, expected a value in [-70, 70] C." },
		{ ZAM::AmbientTemperature, -70.01, "Dry-bulb temperature -70.01 C" },
		{ ZAM::AmbientTemperature, -70, nullptr },
		{ ZAM::AmbientTemperature, 70, nullptr },
		{ ZAM::AmbientTemperature, 70.01, "Dry-bulb temperature 70.01 C" },
		{ ZAM::AmbientTemperature, -9999, nullptr },
		{ ZAM::AmbientRelativeHumidity, -50, "Relative humidity -50 % in data vector #1, index 5 of climate data file '%1' "
											 "is out of range, expected a value in [0, 110] %." },
		{ ZAM::AmbientRelativeHumidity, 150, "Relative humidity 150 %" },
		{ ZAM::AmbientRelativeHumidity, 0, nullptr },
		{ ZAM::AmbientRelativeHumidity, 110, nullptr },
		{ ZAM::DirectRadiationNormal, -0.01, "Direct radiation -0.01 W/m2 in data vector #2, index 5 of climate data file '%1' "
											 "is out of range, expected a value >= 0 W/m2." },
		{ ZAM::DiffuseRadiationHorizontal, -1, "Diffuse radiation -1 W/m2" },
		{ ZAM::LongWaveRadiation, -1, "Long-wave radiation -1 W/m2" },
		{ ZAM::LongWaveRadiation, 0, nullptr },
		{ ZAM::AirPressure, 30999, "Station pressure 30999 Pa in data vector #7, index 5 of climate data file '%1' "
								   "is out of range, expected a value in [31000, 120000] Pa." },
		{ ZAM::AirPressure, 31000, nullptr },
		{ ZAM::AirPressure, 120000, nullptr },
		{ ZAM::AirPressure, 120001, "Station pressure 120001 Pa" },
		{ ZAM::WindDirection, -1, nullptr },	// quantities without a range pass
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		C6BFile f = annualFile();
		f.vectors[static_cast<std::size_t>(c.series)][5] = c.value;
		std::string path = ClimateTest::writeFile(m_dir.file("range.c6b"), f.bytes());
		ClimateDataLoader loader;
		if (c.error) {
			OLM::Exception ex = thrownBy([&] { loader.readClimateData(OLM::Path(path), false); });
			const std::string expected = OLM::FormatText(c.error).addArg(path).text();
			EXPECT_TRUE(contains(ex.what(), expected)) << ex.what();
			EXPECT_TRUE(loader.m_series[0].empty());
		}
		else {
			ASSERT_NO_THROW(loader.readClimateData(OLM::Path(path), false));
			EXPECT_EQ(loader.m_series[c.series][5], c.value);
		}
	}
}


TEST_F(C6BTest, DeclaredCountsAreCheckedBeforeAllocating) {
	// a count within the reader's limit but far beyond the file's end
	std::string bytes = annualFile().bytes();
	// Counted from the end: nine vectors with a 4-byte length and 8760 doubles take 9*70084 bytes,
	// and the empty time point list takes 4. What lies before is the header, so this is the offset
	// of the first vector's length.
	std::size_t firstVector = bytes.size() - 9*(4 + 8760*8) - 4;
	std::string big;
	// 9999999 doubles would need about 80 MB, while the file has about 0.63 MB. The count passes
	// the limit and must be refused by comparing it with the bytes left.
	ClimateTest::appendU32(big, 9999999);
	bytes.replace(firstVector, 4, big);
	std::string path = ClimateTest::writeFile(m_dir.file("big.c6b"), bytes);
	OLM::Exception ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(path), false); });
	EXPECT_TRUE(contains(ex.what(), "truncated")) << ex.what();

	// a count above the limit is the vector reader's own error
	std::string tooBig;
	// Together with the 9999999 above this pins the limit to 9999999 or 10000000 values.
	ClimateTest::appendU32(tooBig, 10000001);
	bytes.replace(firstVector, 4, tooBig);
	ClimateTest::writeFile(path, bytes);
	ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(path), false); });
	EXPECT_STREQ(ex.what(), "Vector length exceeds given maximum!");

	// the missing file is named
	ex = thrownBy([&] { m_loader.readClimateData(OLM::Path(m_dir.file("none.c6b")), false); });
	EXPECT_EQ(std::string(ex.what()), "Climate data file '" + m_dir.file("none.c6b") + "' does not exist or is not accessible.");
}


TEST_F(C6BTest, AnnualInterpolation) {
	read(annualFile());
	// the expected values count in indices k of indexValue()
	struct Case { double t; double expected; } cases[] = {
		{ 0, 8759 },							// value 8759 also serves t = 0
		{ 1800, (8759 + 0)/2.0 },
		{ 3600, 0 },
		{ 5400, 0.5 },
		{ 8760*3600.0 - 1, 8758 + 3599/3600.0 },	// just below a year
		{ YEAR, 8759 },
		{ 2*YEAR + 5400, 0.5 },
		{ 1000*YEAR + 5400, 0.5 },
		{ -1800, 8758.5 },						// negative times fold into the year, too
		{ -YEAR - 1800, 8758.5 },
		{ -3600, 8758 },
		{ -1e-12, 8759 },
	};
	for (const Case& c : cases) {
		m_loader.setTime(2000, c.t);
		EXPECT_NEAR(m_loader.m_currentValues[0], SERIES_BASE[0] + 0.001*c.expected, 1e-9) << "t = " << c.t;
		EXPECT_NEAR(m_loader.m_currentValues[7], SERIES_BASE[7] + 0.001*c.expected, 1e-9) << "t = " << c.t;
	}
	// the year does not matter for annual data
	m_loader.setTime(1990, 5400);
	EXPECT_NEAR(m_loader.m_currentValues[0], SERIES_BASE[0] + 0.0005, 1e-12);
}


// A missing value must not enter the interpolation: halfway between 12 and -9999 the mix would be
// -4993.5, a number that no longer looks missing.
TEST_F(C6BTest, MissingNeighboursGiveTheSubstitute) {
	ClimateDataLoader& l = m_loader;
	l.m_city = "x";
	for (int i = 0; i < 9; ++i)
		l.m_series[i].assign(8760, 12.0);
	// value 0 (t = 3600) valid, value 1 (t = 7200) missing, values 3 and 4 both missing
	for (int i = 0; i < 9; ++i) {
		l.m_series[i][1] = -9999;
		l.m_series[i][3] = -9999;
		l.m_series[i][4] = -9999.4; // truncates to -9999 as well
	}
	const double substitutes[9] = { 20.0, 80.0, 0.0, 0.0, 0.0, 0.0, 0.0, 101325.0, 0.0 };
	// Value k sits at (k+1)*3600 s. So 9000 s lies between the missing value 1 and the valid value
	// 2, 16200 s between the missing values 3 and 4, and 21600 s is exactly value 5.
	struct Case { double t; bool missing; } cases[] = {
		{ 3600, false },	// exactly on the valid point
		{ 5400, true },		// between valid and missing: no mix with the sentinel
		{ 7200, true },
		{ 9000, true },
		{ 16200, true },	// between two missing values
		{ 21600, false },	// value 5, after the missing ones
	};
	for (const Case& c : cases) {
		l.setTime(2000, c.t);
		for (int i = 0; i < 9; ++i)
			EXPECT_EQ(l.m_currentValues[i], c.missing ? substitutes[i] : 12.0) << "t = " << c.t << " series " << i;
	}
	// The check cuts off the fraction: -9999.9 counts as -9999, whereas -9998.9 becomes -9998 and
	// -10000 stays itself. NaN is not taken for a missing value.
	EXPECT_TRUE(ClimateDataLoader::isMissing(-9999.9));
	EXPECT_FALSE(ClimateDataLoader::isMissing(-10000));
	EXPECT_FALSE(ClimateDataLoader::isMissing(-9998.9));
	EXPECT_FALSE(ClimateDataLoader::isMissing(std::numeric_limits<double>::quiet_NaN()));
}


TEST_F(C6BTest, TimePointInterpolation) {
	C6BFile f;
	f.entries = { "CITY=x", "STARTYEAR=2010" };
	f.vectors.assign(9, std::vector<double>{ 10, 20, 40 });
	f.vectors[ZAM::AirPressure] = { 1e5, 1e5, 1e5 };
	f.timePoints = { 1000, 2000, 4000 };
	read(f);
	struct Case { int year; double t; double expected; } cases[] = {
		{ 2010, 1000, 10 },		// first point
		{ 2010, 2000, 20 },		// exactly on a point
		{ 2010, 4000, 40 },		// last point
		{ 2010, 1500, 15 },
		{ 2010, 3000, 30 },
		{ 2011, 2000 - YEAR, 20 },	// the year shifts the lookup time
	};
	for (const Case& c : cases) {
		m_loader.setTime(c.year, c.t);
		EXPECT_DOUBLE_EQ(m_loader.m_currentValues[0], c.expected) << c.t;
	}
	OLM::Exception ex = thrownBy([&] { m_loader.setTime(2010, 4001); });
	EXPECT_EQ(std::string(ex.what()), "Time point out of range of time points vector (2010; 1.111 h), data available "
									  "for interval 16.667 min -  1.111 h, start year of simulation 2010, start year of climate data 2010.");
	ex = thrownBy([&] { m_loader.setTime(2010, 999); });
	EXPECT_TRUE(contains(ex.what(), "Time point out of range")) << ex.what();
	// a century later: out of range, without integer overflow
	ex = thrownBy([&] { m_loader.setTime(2200, 1000); });
	EXPECT_TRUE(contains(ex.what(), "Time point out of range")) << ex.what();

	m_loader.m_timePoints.push_back(5000);
	ex = thrownBy([&] { m_loader.setTime(2010, 1000); });
	EXPECT_STREQ(ex.what(), "Mismatching sizes of time points vector and data vectors (non-cyclic data).");
}


// Covers loaders that were filled by hand or not at all, where no reader has checked the data.
TEST(ClimateDataLoader, SetTimeRejectsBadTimesAndInconsistentData) {
	ClimateDataLoader l;
	// An empty city name is taken as the sign that nothing was loaded. The readers put "---" in
	// its place when a file has none.
	OLM::Exception ex = thrownBy([&] { l.setTime(2000, 0); });
	EXPECT_STREQ(ex.what(), "Climata data loader not properly initialized, at least City property is missing.");
	EXPECT_EQ(ex.messageStack().back().location, "[ClimateDataLoader::setTime]");

	l.m_city = "x";
	for (int i = 0; i < 9; ++i)
		l.m_series[i].assign(8760, 1.0);
	for (double t : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
					  -std::numeric_limits<double>::infinity() })
	{
		ex = thrownBy([&] { l.setTime(2000, t); });
		EXPECT_TRUE(contains(ex.what(), "not a finite number")) << ex.what();
	}
	// hourly data of another length than a year is refused instead of read out of bounds
	l.m_series[6].resize(100);
	ex = thrownBy([&] { l.setTime(2000, 5000000); });
	EXPECT_TRUE(contains(ex.what(), "8760 values per series")) << ex.what();
}


namespace {

/*! After a read that succeeded: the loader is consistent and yields finite values, or a clear
	error, at the given times. */
void expectUsableData(ClimateDataLoader& l, const std::vector<double>& times, const std::string& what) {
	// Without time points the data must be a full year, and otherwise there must be one time point
	// per value. The ASSERTs leave this helper only, not the calling loop.
	if (l.m_timePoints.empty())
		ASSERT_EQ(l.m_series[0].size(), 8760u) << what;
	else
		ASSERT_EQ(l.m_timePoints.size(), l.m_series[0].size()) << what;
	for (int s = 0; s < 9; ++s)
		ASSERT_EQ(l.m_series[s].size(), l.m_series[0].size()) << what;
	for (double t : times) {
		try {
			// Using the loader's own start year keeps the times unshifted, even if damage has
			// changed that year.
			l.setTime(l.m_startYear, t);
		}
		catch (OLM::Exception&) {
			// Refusing a time is a valid outcome, for instance 1e9 s with time points. Only an
			// accepted time must yield finite values.
			continue;
		}
		for (int s = 0; s < 9; ++s)
			EXPECT_TRUE(std::isfinite(l.m_currentValues[s])) << what << " t = " << t;
	}
}

} // namespace


TEST_F(C6BTest, EveryTruncationAndRandomBytesGiveAClearError) {
	ClimateTest::RecordingHandler handler; // warnings of files that lost their CITY entry
	C6BFile f;
	f.entries = { "CITY=x", "LATITUDE=49.5", "TIMEZONE=1", "STARTYEAR=2001", "COMMENT=a=b" };
	// Three values keep the file small enough to test each cut length, and the missing marker
	// takes the substitution path along.
	f.vectors.assign(9, std::vector<double>{ 10, 20, -9999 });
	f.timePoints = { 0, 3600, 7200 };
	const std::string good = f.bytes();
	const std::string path = m_dir.file("cut.c6b");
	const std::vector<double> times = { -1, 0, 1800, 3600, 7200, 1e9 };

	// The loop stops one byte short of the complete file. The last bytes belong to the last time
	// point, so each shorter length must fail.
	for (std::size_t n = 0; n < good.size(); ++n) {
		ClimateTest::writeFile(path, good.substr(0, n));
		ClimateDataLoader l;
		OLM::Exception ex = thrownBy([&] { l.readClimateData(OLM::Path(path), false); });
		EXPECT_TRUE(contains(ex.what(), path)) << n << ": " << ex.what();
		EXPECT_TRUE(l.m_series[0].empty()) << n;
		// a header-only read succeeds once the entries are complete, and fails clearly before
		try {
			// Either outcome is accepted here, since it depends on whether the cut lies behind the
			// entries. An exception of another type would still end the test.
			ClimateDataLoader().readClimateData(OLM::Path(path), true);
		}
		catch (OLM::Exception&) {
		}
	}

	// The fixed seed makes variant i the same on each run, so the number in a failure message is
	// enough to find it again. Changing an earlier draw changes the variants after it.
	ClimateTest::Random rnd(20261227);
	for (int i = 0; i < 3000; ++i) {
		// One to four bytes are hit in turn, so single faults and combinations both occur.
		const std::string bytes = ClimateTest::flipBytes(good, rnd, 1 + i % 4);
		ClimateTest::writeFile(path, bytes);
		ClimateDataLoader l;
		try {
			// Each fifth variant reads only the header. It has no series to check, which is why
			// the same condition guards the call below.
			l.readClimateData(OLM::Path(path), i % 5 == 0);
		}
		catch (OLM::Exception&) {
			continue;
		}
		if (i % 5 != 0)
			expectUsableData(l, times, "variant " + std::to_string(i));
	}

	// an annual file cut at a spread of lengths, and with flipped bytes in its header and counts
	const std::string annual = annualFile().bytes();
	// Steps of 7 sample the header and the start of the data closely, then wide steps keep the
	// number of large files low. 40009 is not a multiple of 8, so the cuts fall at different
	// places within a double.
	for (std::size_t n = 0; n < annual.size(); n += (n < 200 ? 7 : 40009)) {
		ClimateTest::writeFile(path, annual.substr(0, n));
		EXPECT_THROW(ClimateDataLoader().readClimateData(OLM::Path(path), false), OLM::Exception) << n;
	}
	for (int i = 0; i < 40; ++i) {
		std::string bytes = annual;
		for (int k = 0; k < 2; ++k)
			bytes[rnd.below(48)] = static_cast<char>(rnd.below(256));
		ClimateTest::writeFile(path, bytes);
		ClimateDataLoader l;
		try {
			l.readClimateData(OLM::Path(path), false);
		}
		catch (OLM::Exception&) {
			continue;
		}
		// A variant that was read must still be a full year or have matching time points, whatever
		// the two changed bytes did.
		expectUsableData(l, times, "annual variant " + std::to_string(i));
	}
}
