// Climate coupling: catalogue scan, loading, gliding average temperature and time forwarding.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EpwCalendar.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <OLM_MessageHandler.h>

#include "BV_BramveldeModel.h"
#include "BV_Climate.h"
#include "BV_ClimateLocationData.h"
#include "support_room_model.h"

namespace {

// *** Fixture files ***

/*! An EPW file with 8760 rows whose dry-bulb temperature of row k is temperature(k). */
void writeEpw(const QString & path, const std::string & city, const std::string & country,
			  const std::function<double(unsigned int)> & temperature)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	std::ofstream out(path.toUtf8().toStdString(), std::ios::binary | std::ios::trunc);
	out << "LOCATION," << city << ",-," << country << ",Test,103790,52.38,13.06,1.0,81.0\n";
	out << "DESIGN CONDITIONS,0\nTYPICAL/EXTREME PERIODS,0\nGROUND TEMPERATURES,0\nHOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0\n";
	out << "COMMENTS 1,test\nCOMMENTS 2,\nDATA PERIODS,1,1,Data,Sunday, 1/ 1,12/31\n";
	for (unsigned int k = 0; k < 8760; ++k) {
		char buf[64];
		std::snprintf(buf, sizeof(buf), "%.10g", temperature(k));
		out << "2007," << epwCalendarFields(k) << ",60,A7A7," << buf
			<< ",0,50,101325,0,0,300,0,0,0,0,0,0,0,180,2.0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
	}
}

void appendU32(std::string & out, std::uint32_t v) {
	for (int i = 0; i < 4; ++i)
		out.push_back(static_cast<char>((v >> (8*i)) & 0xFF));
}

void appendDoubles(std::string & out, const std::vector<double> & v) {
	appendU32(out, static_cast<std::uint32_t>(v.size()));
	for (double d : v) {
		std::uint64_t bits;
		std::memcpy(&bits, &d, 8);
		for (int i = 0; i < 8; ++i)
			out.push_back(static_cast<char>((bits >> (8*i)) & 0xFF));
	}
}

/*! A c6b file with the given air temperatures (the other series constant) and time points
	(empty: annual hourly data). A series length that differs from the temperatures' makes the
	file unreadable beyond its header. */
void writeC6b(const QString & path, const std::string & city, const std::vector<double> & temperatures,
			  const std::vector<double> & timePoints, std::size_t otherLength = std::size_t(-1))
{
	if (otherLength == std::size_t(-1))
		otherLength = temperatures.size();
	std::string out = "CLDFRLZ!";
	appendU32(out, 1);
	appendU32(out, 0);
	const std::vector<std::string> entries = { "CITY=" + city, "COUNTRY=Germany", "LATITUDE=51.05",
											   "LONGITUDE=13.73", "TIMEZONE=1", "STARTYEAR=2010" };
	appendU32(out, static_cast<std::uint32_t>(entries.size()));
	for (const std::string & e : entries) {
		appendU32(out, static_cast<std::uint32_t>(e.size()));
		out += e;
	}
	appendDoubles(out, temperatures);
	for (int s = 1; s < 9; ++s)
		appendDoubles(out, std::vector<double>(otherLength, s == 1 ? 60.0 : (s == 7 ? 101325.0 : 0.0)));
	appendDoubles(out, timePoints);
	QDir().mkpath(QFileInfo(path).absolutePath());
	std::ofstream f(path.toUtf8().toStdString(), std::ios::binary | std::ios::trunc);
	f.write(out.data(), static_cast<std::streamsize>(out.size()));
}


class ClimateTest : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(m_tmp.isValid());
		m_base = m_tmp.path() + "/base";
		m_user = m_tmp.path() + "/user";
		QDir().mkpath(m_base);
	}

	/*! Loads a file holding the temperatures as EPW into a fresh climate; returns its average. */
	std::vector<double> averageOf(const std::function<double(unsigned int)> & temperature) {
		writeEpw(m_base + "/t.epw", "Potsdam", "Germany", temperature);
		BV::Climate c;
		c.parseClimateDataDir(m_base, QString());
		EXPECT_TRUE(c.loadClimateData("t.epw"));
		return c.m_glidingAverageTemperature;
	}

	QTemporaryDir	m_tmp;
	QString			m_base;
	QString			m_user;
	CapturingHandler m_log;
};

double constant10(unsigned int) { return 10; }

/*! The catalogue's keys, in order, joined with ','. */
std::string keys(const BV::Climate & c) {
	return c.climateDataFileKeys().join(",").toStdString();
}

/*! Every hour of day d gets value(d); checks the average vector against expected(d) [K]. */
void expectDaily(const std::vector<double> & avg, const std::function<double(unsigned int)> & expected, double tol) {
	ASSERT_EQ(avg.size(), 8760u);
	for (unsigned int k = 0; k < 8760; ++k)
		ASSERT_NEAR(avg[k], expected(k/24), tol) << "hour " << k;
}

} // namespace


// *** Catalogue ***

TEST_F(ClimateTest, CatalogueKeysAreRelativeAndUserFilesOverrideBaseFiles) {
	writeC6b(m_base + "/a.c6b", "Dresden", std::vector<double>(8760, 5), {});
	writeEpw(m_base + "/sub/b.epw", "Potsdam", "Germany", constant10);
	writeEpw(m_user + "/sub/b.epw", "Berlin", "Germany", constant10);
	writeEpw(m_user + "/own/c.EPW", "Hamburg", "Germany", constant10);
	QFile::remove(m_base + "/ignored.txt");
	ASSERT_TRUE(writeTextFile(m_base + "/ignored.txt", "LOCATION"));

	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	EXPECT_EQ(keys(c), "a.c6b,sub/b.epw");
	const BV::ClimateLocationData & b = c.m_climateDataFiles["sub/b.epw"];
	ASSERT_EQ(b.m_displayNames.size(), 1);
	EXPECT_EQ(b.m_displayNames[0].first, "en");
	EXPECT_EQ(b.m_displayNames[0].second, "[sub/b.epw] Potsdam, Germany");
	EXPECT_EQ(b.m_city, "Potsdam");
	EXPECT_DOUBLE_EQ(b.m_latitude, 52.38);
	EXPECT_DOUBLE_EQ(b.m_longitude, 13.06);
	EXPECT_EQ(b.m_timeZone, 1);
	EXPECT_EQ(c.m_climateDataFiles["a.c6b"].m_displayNames[0].second, "[a.c6b] Dresden, Germany");

	c.parseClimateDataDir(m_base, m_user);
	EXPECT_EQ(keys(c), "a.c6b,own/c.EPW,sub/b.epw");
	EXPECT_EQ(c.m_climateDataFiles["sub/b.epw"].m_displayNames[0].second, "[sub/b.epw] Berlin, Germany");
	EXPECT_EQ(c.m_baseDir, m_base);
	EXPECT_EQ(c.m_userDir, m_user);
	EXPECT_TRUE(m_log.has(OLM::MT_Progress, "Parsing user climate data directory '" + m_user.toStdString() + "'.\n"));

	// the location check of the model compares exactly: another case is another key
	EXPECT_FALSE(c.climateDataFileKeys().contains("SUB/B.EPW"));
	EXPECT_TRUE(c.climateDataFileKeys().contains("sub/b.epw"));
}


TEST_F(ClimateTest, DisplayNamesPerLanguage) {
	writeEpw(m_base + "/m.epw", "de:Muenchen|en:Munich", "de:Deutschland|en:Germany", constant10);
	writeEpw(m_base + "/n.epw", "de:Koeln|en:Cologne", "Germany", constant10);
	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	const BV::ClimateLocationData & m = c.m_climateDataFiles["m.epw"];
	ASSERT_EQ(m.m_displayNames.size(), 2);
	EXPECT_EQ(m.m_displayNames[0], qMakePair(QString("de"), QString("[m.epw] Muenchen, Deutschland")));
	EXPECT_EQ(m.m_displayNames[1], qMakePair(QString("en"), QString("[m.epw] Munich, Germany")));
	EXPECT_EQ(m.m_city, "de:Muenchen|en:Munich");
	// a country without the city's languages gives no country text (no fall-back)
	const BV::ClimateLocationData & n = c.m_climateDataFiles["n.epw"];
	ASSERT_EQ(n.m_displayNames.size(), 2);
	EXPECT_EQ(n.m_displayNames[0].second, "[n.epw] Koeln, ");
	EXPECT_EQ(n.m_displayNames[1].second, "[n.epw] Cologne, ");
}


TEST_F(ClimateTest, CorruptFileIsLoggedAndSkipped) {
	writeEpw(m_base + "/good.epw", "Potsdam", "Germany", constant10);
	ASSERT_TRUE(writeTextFile(m_base + "/bad.c6b", "not a climate file"));
	QDir().mkpath(m_base + "/sub");
	ASSERT_TRUE(writeTextFile(m_base + "/sub/bad.epw", "LOCATION,only,three\n"));
	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	EXPECT_EQ(keys(c), "good.epw");
	for (const char * name : { "/bad.c6b", "/sub/bad.epw" }) {
		const std::string warning = "Error reading climate data file '" + QDir(m_base).absoluteFilePath(QString(name).mid(1)).toStdString() + "'.";
		bool found = false;
		for (const CapturedMessage & msg : m_log.ofType(OLM::MT_Warning)) {
			if (msg.text == warning) {
				found = true;
				EXPECT_EQ(msg.location, "[ClimateLocationData::gatherClimateLocationInfo]");
				EXPECT_EQ(msg.verbosity, OLM::VL_Info);
			}
		}
		EXPECT_TRUE(found) << warning;
	}
	// the reasons were logged as errors before the warnings
	EXPECT_TRUE(m_log.has(OLM::MT_Error, "Wrong first magic number!"));
	EXPECT_TRUE(m_log.has(OLM::MT_Error, "Error reading line 1, bad format."));
}


TEST_F(ClimateTest, UserFolderIsSkippedWhenEmptyAndCreatedWhenMissing) {
	writeEpw(m_base + "/b.epw", "Potsdam", "Germany", constant10);
	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	EXPECT_EQ(keys(c), "b.epw");
	EXPECT_EQ(m_log.ofType(OLM::MT_Progress).size(), 1u);

	const QString missing = m_tmp.path() + "/not/yet/there";
	c.parseClimateDataDir(m_base, missing);
	EXPECT_TRUE(QFileInfo(missing).isDir());
	EXPECT_EQ(keys(c), "b.epw");
}


TEST_F(ClimateTest, LinksToFoldersAreFollowedAndEachFolderScannedOnce) {
	namespace fs = std::filesystem;
	writeEpw(m_base + "/sub/b.epw", "Potsdam", "Germany", constant10);
	writeEpw(m_tmp.path() + "/elsewhere/e.epw", "Elsewhere", "Germany", constant10);
	// a loop back to the base folder, a link to a folder outside it, a second link to that
	// folder and a broken link
	fs::create_directory_symlink(m_base.toStdString(), (m_base + "/sub/loop").toStdString());
	fs::create_directory_symlink((m_tmp.path() + "/elsewhere").toStdString(), (m_base + "/ext").toStdString());
	fs::create_directory_symlink((m_tmp.path() + "/elsewhere").toStdString(), (m_base + "/sub/ext2").toStdString());
	fs::create_directory_symlink((m_tmp.path() + "/gone").toStdString(), (m_base + "/broken").toStdString());
	// a link to a file is still a file
	fs::create_symlink((m_tmp.path() + "/elsewhere/e.epw").toStdString(), (m_base + "/linked.epw").toStdString());

	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	// the linked folder is catalogued once, under the first path that reaches it
	EXPECT_EQ(keys(c), "ext/e.epw,linked.epw,sub/b.epw");
}


TEST_F(ClimateTest, ClimateFolderThatIsALinkIsCatalogued) {
	namespace fs = std::filesystem;
	// a resource folder whose climate folder is a link to the climate data kept elsewhere
	writeEpw(m_tmp.path() + "/shared climate/m.epw", "Mannheim", "Germany", [](unsigned int) { return 1.0; });
	fs::create_directory_symlink((m_tmp.path() + "/shared climate").toStdString(), (m_base + "/climate").toStdString());

	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	EXPECT_EQ(keys(c), "climate/m.epw");
	ASSERT_TRUE(c.loadClimateData("climate/m.epw"));
	EXPECT_EQ(c.m_solarRadiationModel.m_loader.m_city, "Mannheim");

	// the base folder itself may be a link as well
	const QString linkedBase = m_tmp.path() + "/linked base";
	fs::create_directory_symlink(m_base.toStdString(), linkedBase.toStdString());
	BV::Climate l;
	l.parseClimateDataDir(linkedBase, QString());
	EXPECT_EQ(keys(l), "climate/m.epw");
}


// *** Loading ***

TEST_F(ClimateTest, LoadReadsTheUserFileFirstAndForwardsTheTime) {
	writeEpw(m_base + "/sub/b.epw", "Potsdam", "Germany", [](unsigned int) { return 1.0; });
	writeEpw(m_user + "/sub/b.epw", "Berlin", "Germany", [](unsigned int k) { return 0.5*(k % 2); });
	BV::Climate c;
	c.parseClimateDataDir(m_base, m_user);
	ASSERT_TRUE(c.loadClimateData("sub/b.epw"));
	EXPECT_EQ(c.m_climateFileKey, "sub/b.epw");
	EXPECT_EQ(c.m_solarRadiationModel.m_loader.m_city, "Berlin");
	expectDaily(c.m_glidingAverageTemperature, [](unsigned int) { return 273.15 + 0.25; }, 1e-9);
	EXPECT_TRUE(m_log.has(OLM::MT_Progress, "Reading climate data [sub/b.epw] from file '"
						  + QDir(m_user).absoluteFilePath("sub/b.epw").toStdString() + "'\n"));

	// value k belongs to the end of hour k: 5400 s lies between values 0 and 1
	c.setTime(5400);
	EXPECT_DOUBLE_EQ(c.m_t, 5400);
	EXPECT_DOUBLE_EQ(c.m_solarRadiationModel.m_loader.m_currentValues[ZAM::AmbientTemperature], 0.25);
	c.setTime(31536000 + 3600);
	EXPECT_DOUBLE_EQ(c.m_solarRadiationModel.m_loader.m_currentValues[ZAM::AmbientTemperature], 0.0);
}


TEST_F(ClimateTest, LoadFailuresAndUncataloguedKeys) {
	// header fine, data vectors of different lengths: the scan accepts it, the load fails
	writeC6b(m_base + "/broken.c6b", "Dresden", std::vector<double>(8760, 5), {}, 100);
	writeEpw(m_base + "/good.epw", "Potsdam", "Germany", constant10);
	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	ASSERT_EQ(keys(c), "broken.c6b,good.epw");
	ASSERT_TRUE(c.loadClimateData("good.epw"));
	EXPECT_FALSE(c.loadClimateData("broken.c6b"));
	EXPECT_TRUE(c.m_climateFileKey.isEmpty());
	EXPECT_TRUE(m_log.has(OLM::MT_Error, "Error reading data file, data vector #1 has length 100, "
						  "but should have length 8760 as all previous vectors."));
	// the data loaded before stays whole
	EXPECT_EQ(c.m_solarRadiationModel.m_loader.m_city, "Potsdam");
	EXPECT_EQ(c.m_solarRadiationModel.m_loader.m_series[0].size(), 8760u);

	// a key outside the catalogue is reported, and loading goes on
	writeEpw(m_base + "/late.epw", "Potsdam", "Germany", constant10);
	EXPECT_TRUE(c.loadClimateData("late.epw"));
	EXPECT_TRUE(m_log.has(OLM::MT_Error, "Expected climate data path 'late.epw' in list of climate data files."));
	EXPECT_FALSE(c.loadClimateData("missing.epw"));
	EXPECT_TRUE(c.m_climateFileKey.isEmpty());
}


// *** Gliding average temperature ***

TEST_F(ClimateTest, GlidingAverageOfConstantTemperature) {
	expectDaily(averageOf([](unsigned int) { return -7.5; }), [](unsigned int) { return 273.15 - 7.5; }, 1e-9);
}


TEST_F(ClimateTest, GlidingAverageAfterATemperatureStep) {
	// 5 C until day 9, 15 C from day 10: the average approaches 15 C by 0.8 per day
	std::vector<double> avg = averageOf([](unsigned int k) { return k/24 < 10 ? 5.0 : 15.0; });
	expectDaily(avg, [](unsigned int d) {
		return d < 10 ? 278.15 : 288.15 - 10*std::pow(0.8, d - 9);
	}, 1e-9);
	EXPECT_NEAR(avg[24*10], 0.8*avg[24*9] + 0.2*288.15, 1e-9);
}


TEST_F(ClimateTest, GlidingAverageWithinADayUsesTheDailyMean) {
	// a daily cycle around 10 C averages to 10 C every day
	const double pi = 3.14159265358979323846;
	expectDaily(averageOf([pi](unsigned int k) { return 10 + 8*std::sin(2*pi*(k % 24)/24.0); }),
				[](unsigned int) { return 283.15; }, 1e-9);
}


TEST_F(ClimateTest, GlidingAverageSkipsMissingHours) {
	struct Case {
		const char *	name;
		std::function<double(unsigned int)>	temperature;
		std::function<double(unsigned int)>	expected;
	};
	const Case cases[] = {
		{ "one missing hour", [](unsigned int k) { return k == 24*5 + 7 ? -9999.0 : 10.0; },
		  [](unsigned int) { return 283.15; } },
		{ "missing hours at the start of the year", [](unsigned int k) { return k < 30 ? -9999.0 : 10.0; },
		  [](unsigned int) { return 283.15; } },
		// day 20 holds no value: it keeps day 19's value, and the approach to 15 C goes on from there
		{ "a day without values", [](unsigned int k) {
			return k/24 == 20 ? -9999.0 : (k/24 < 20 ? 5.0 : 15.0); },
		  [](unsigned int d) { return d <= 20 ? 278.15 : 288.15 - 10*std::pow(0.8, d - 20); } },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.name);
		expectDaily(averageOf(c.temperature), c.expected, 1e-9);
	}
}


TEST_F(ClimateTest, GlidingAverageOfDataWithTimePoints) {
	// a step from 5 C to 15 C after day 9, given at time points every 2 h: the full hours
	// between two points are interpolated
	auto stepAt = [](double t) { return t <= 10*86400.0 ? 5.0 : 15.0; };
	std::vector<double> tp, temp;
	for (double t = 0; t <= 31536000; t += 7200) {
		tp.push_back(t);
		temp.push_back(stepAt(t));
	}
	writeC6b(m_base + "/tp.c6b", "Dresden", temp, tp);

	// the same data for a part of the year only, with one missing point
	std::vector<double> tpPart, tempPart;
	for (double t = 100*86400.0; t <= 200*86400.0; t += 7200) {
		tpPart.push_back(t);
		tempPart.push_back(tpPart.size() == 50 ? -9999 : 12.0);
	}
	writeC6b(m_base + "/part.c6b", "Dresden", tempPart, tpPart);

	BV::Climate c;
	c.parseClimateDataDir(m_base, QString());
	ASSERT_TRUE(c.loadClimateData("tp.c6b"));
	// hour 239 (end of day 9) lies at 864000 s, the last point with 5 C; hour 240 lies halfway
	// to the next point (10 C), all later hours at 15 C
	const double day10 = 0.8*278.15 + 0.2*(273.15 + (10.0 + 23*15.0)/24);
	expectDaily(c.m_glidingAverageTemperature, [day10](unsigned int d) {
		return d < 10 ? 278.15 : 288.15 + (day10 - 288.15)*std::pow(0.8, d - 10);
	}, 1e-9);
	c.setTime(864000 + 3600);
	EXPECT_DOUBLE_EQ(c.m_solarRadiationModel.m_loader.m_currentValues[ZAM::AmbientTemperature], 10.0);

	ASSERT_TRUE(c.loadClimateData("part.c6b"));
	expectDaily(c.m_glidingAverageTemperature, [](unsigned int) { return 285.15; }, 1e-9);
}


// *** Initialisation of the model's climate ***

TEST_F(ClimateTest, ModelInitClimateChecksTheLocationExactly) {
	writeEpw(m_base + "/sub/b.epw", "Potsdam", "Germany", constant10);
	{
		BV::BramveldeModel model;
		model.m_room.ClimateLocation = "SUB/b.epw";
		try {
			model.initClimate(m_base, QString());
			FAIL() << "no exception";
		}
		catch (OLM::Exception & ex) {
			EXPECT_STREQ(ex.what(), "Missing climate data for location 'SUB/b.epw'.");
			EXPECT_EQ(ex.messageStack().back().location, "[BramveldeModel::initClimate]");
		}
	}
	BV::BramveldeModel model;
	model.m_room.ClimateLocation = "sub/b.epw";
	model.m_room.MoistureBalanceEnabled = true;
	model.initClimate(m_base, QString());
	EXPECT_TRUE(model.m_climate.m_moistureBalanceEnabled);
	EXPECT_EQ(model.m_climate.m_climateFileKey, "sub/b.epw");
	EXPECT_DOUBLE_EQ(model.m_climate.m_solarRadiationModel.m_latitude, 52.38*0.01745329252);
	EXPECT_DOUBLE_EQ(model.m_climate.m_solarRadiationModel.m_longitude, 13.06*0.01745329252);
}
