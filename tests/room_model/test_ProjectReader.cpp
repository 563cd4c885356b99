#include <cmath>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <BV_Database.h>
#include <BV_ProjectReader.h>
#include <BV_Room.h>

#include "support_room_model.h"

using namespace BV;

namespace {

/*! A room section with one computed construction, so that a project built from it is complete. */
const char * const ONE_CONSTRUCTION =
		"<Geometry><Constructions><RoomConstruction><constructionId>1</constructionId></RoomConstruction>"
		"</Constructions></Geometry>";

/*! Writes project files into a temporary folder and reads them. */
class ProjectReaderTest : public ::testing::Test {
protected:
	/*! Writes the document and returns its path. */
	QString write(const QString & xml) {
		// One fixed name for the documents of a test, so a later document takes the place of the
		// earlier one and the path in the error records stays the same.
		const QString path = m_dir.path() + "/project.rmxml";
		EXPECT_TRUE(writeTextFile(path, xml));
		return path;
	}

	/*! Reads a document; returns the exception's records, empty when reading succeeded. */
	std::vector<std::string> read(const QString & xml) {
		m_file = write(xml);
		try {
			readProject(m_file, m_room, m_db);
		}
		catch (OLM::Exception & ex) {
			// The last stack entry is the outermost one and carries the location of the reading
			// function itself; the records of the inner readers come before it.
			EXPECT_EQ("[BramveldeModel::readProject]", ex.messageStack().back().location);
			return recordTexts(ex);
		}
		return std::vector<std::string>();
	}

	/*! Reads a project whose room holds one construction and 'roomContent'. */
	std::vector<std::string> readRoom(const QString & roomContent, const QString & extra = QString()) {
		return read(QString("<?xml version=\"1.0\"?>\n<RoomModelProject Version=\"1.0\"><Room>%1%2</Room>%3</RoomModelProject>")
					.arg(ONE_CONSTRUCTION, roomContent, extra));
	}

	// The outermost record of a failed read. It is built from m_file, so read() must have set the
	// path before.
	std::string fileRecord() const {
		return "Error reading project file: " + m_file.toStdString() + "\n";
	}

	// Deletes the folder with the project file when the test ends.
	QTemporaryDir	m_dir;
	QString			m_file;
	Room			m_room;
	Database		m_db;
};

} // namespace


// A default room is not empty: it has four constructions with construction ids, a volume of 15 m2
// times 3 m = 45 m3, and a run of one year with hourly output.
TEST(Room, defaults) {
	Room r;
	EXPECT_EQ(15, r.Area);
	EXPECT_EQ(3, r.Height);
	EXPECT_EQ(45, r.volume());
	EXPECT_EQ(780, r.AdditionalMassHeatCapacity);
	EXPECT_EQ(0, r.AdditionalMass);
	EXPECT_EQ(1.0, r.GammaHC);
	EXPECT_EQ(1.0, r.GammaRad);
	// Kept in C, whereas the zone temperature of the constructions further down is in K: 285.15 K
	// is 12 C.
	EXPECT_EQ(20, r.TInitial);
	EXPECT_EQ(0.5, r.RHInitial);
	EXPECT_EQ(3600, r.OutputTimeSteps);
	EXPECT_FALSE(r.CyclicTwoYearSimulation);
	EXPECT_EQ(31536000, r.SimulationEndTime);
	EXPECT_FALSE(r.MoistureBalanceEnabled);
	EXPECT_EQ(0.2, r.Albedo);
	EXPECT_EQ(0, r.InterfaceDefinition);
	EXPECT_EQ("Europe/Germany/TRY2011/DE-04-TRY-2010__Potsdam__Jahr_00000K0_00081m.c6b", r.ClimateLocation.toStdString());
	EXPECT_EQ(HeatingModel::SIMPLE, r.m_heatingModel.m_modelType);
	EXPECT_EQ(2500, r.m_heatingModel.MaxPower);
	EXPECT_EQ(Schedule::CONSTANT, r.m_heatingModel.m_scheduleSetPoints.type);
	EXPECT_EQ(20, r.m_heatingModel.m_scheduleSetPoints.ConstantValue);
	EXPECT_EQ(0, r.m_userLoads.m_scheduleOccupancy.ConstantValue);
	EXPECT_TRUE(r.m_projectInformation.ProjectName.isEmpty());

	// These columns hold what differs between the four constructions; the loop compares the
	// remaining fields with one value for the four of them.
	struct Expected { unsigned int c, w, s; RoomConstruction::BoundaryType type; double AW, AF; };
	const Expected expected[] = {
		{ 7, 5, 2, RoomConstruction::Outside, 6.5, 2.5 },
		{ 11, 0, 0, RoomConstruction::Inside, 15, 0 },
		{ 9, 0, 0, RoomConstruction::Inside, 30, 0 },
		{ 9, 0, 0, RoomConstruction::Inside, 9, 0 },
	};
	// Ends the test on another count, because the loop indexes four entries.
	ASSERT_EQ(4u, r.m_constructions.size());
	for (unsigned int i = 0; i < 4; ++i) {
		const RoomConstruction & rc = r.m_constructions[i];
		EXPECT_EQ(expected[i].c, rc.constructionId);
		EXPECT_EQ(expected[i].w, rc.windowId);
		EXPECT_EQ(expected[i].s, rc.shadingTypeId);
		EXPECT_EQ(expected[i].type, rc.type);
		EXPECT_EQ(expected[i].AW, rc.AW);
		EXPECT_EQ(expected[i].AF, rc.AF);
		EXPECT_EQ(270, rc.orientation);
		EXPECT_EQ(90, rc.inclination);
		EXPECT_EQ(0.04, rc.R_ue);
		EXPECT_EQ(0.13, rc.R_ui);
		EXPECT_EQ(285.15, rc.zoneT);
		EXPECT_EQ(0.5, rc.zoneRH);
		EXPECT_EQ(0.7, rc.ad);
		EXPECT_EQ(3e-8, rc.beta_i);
		EXPECT_EQ(2e-7, rc.beta_e);
	}
}


// A file that cannot be opened gives a single record. A document with another root element gives
// two, and it leaves the database and the room's file path untouched, although it contains a
// shading type.
TEST_F(ProjectReaderTest, missingFileAndWrongRoot) {
	try {
		readProject(m_dir.path() + "/none.rmxml", m_room, m_db);
		FAIL();
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ(std::vector<std::string>{"Cannot open project file '" + (m_dir.path() + "/none.rmxml").toStdString() + "'."},
				  recordTexts(ex));
	}

	std::vector<std::string> records = read("<?xml version=\"1.0\"?>\n<Project><Room/><EmbeddedDataBase><ShadingTypes>"
											"<S id=\"10301\" z=\"0.5\"/></ShadingTypes></EmbeddedDataBase></Project>");
	ASSERT_EQ(2u, records.size());
	EXPECT_EQ("Error reading project file: Expected RoomModelProject-XML. (line 2, column 9)\n", records[0]);
	EXPECT_EQ(fileRecord(), records[1]);
	EXPECT_TRUE(m_db.m_shadingTypes.empty());
	EXPECT_TRUE(m_room.m_projectFile.isEmpty());
}


// The closing tag in the fifth line of the document is misspelt, and the test depends on that: the
// document breaks after its database section was read completely. The section must arrive in m_db
// even though the call throws.
TEST_F(ProjectReaderTest, xmlErrorsCarryTheirLineAndStillMerge) {
	CapturingHandler h;
	// the database comes first, then the document breaks
	std::vector<std::string> records = read(
		"<RoomModelProject>\n<EmbeddedDataBase><ShadingTypes><S id=\"10301\" z=\"0.5\"/></ShadingTypes></EmbeddedDataBase>\n"
		"<Room>\n<Geometry>\n<Height>3</Heigth>\n</Geometry></Room></RoomModelProject>");
	ASSERT_EQ(2u, records.size());
	// Compared by prefix and line number, because the text between them comes from the XML parser.
	EXPECT_EQ(0u, records[0].find("Error reading project file: "));
	EXPECT_NE(std::string::npos, records[0].find("(line 5, column"));
	EXPECT_EQ(fileRecord(), records[1]);
	EXPECT_EQ(1u, m_db.m_shadingTypes.count(10301));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Reading project file: " + m_file.toStdString() + "\n"));

	// a text element with a child element
	m_room = Room();
	records = readRoom("<ClimateLocation>a<b/></ClimateLocation>");
	ASSERT_EQ(2u, records.size());
	EXPECT_NE(std::string::npos, records[0].find("(line 2, column")) << records[0];
}


// Each entity repeats the one before it ten times: e0 has 10 characters, e1 has 100, and e9 would
// have 10 to the power of 10. Reading has to end with the usual two error records and not with the
// expanded text.
TEST_F(ProjectReaderTest, entityExpansionEndsWithAnError) {
	QString doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE RoomModelProject [\n<!ENTITY e0 \"xxxxxxxxxx\">\n";
	// The first arg() fills in the entity's own number, the second one the ten references to its
	// predecessor, so i = 1 defines e1 as ten times e0.
	for (int i = 1; i < 10; ++i)
		doc += QString("<!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;\">\n").arg(i).arg(i - 1);
	doc += "]>\n<RoomModelProject><Room><ClimateLocation>&e9;</ClimateLocation></Room></RoomModelProject>";
	std::vector<std::string> records = read(doc);
	ASSERT_EQ(2u, records.size());
	EXPECT_EQ(0u, records[0].find("Error reading project file: "));
	EXPECT_EQ(fileRecord(), records[1]);
}


// In contrast to xmlErrorsCarryTheirLineAndStillMerge, the error here lies inside the database
// section. The shading types before it were read without an error and are still not taken over.
TEST_F(ProjectReaderTest, errorsInsideTheEmbeddedDatabase) {
	// an error inside the database section: nothing is merged
	std::vector<std::string> records = readRoom("", "<EmbeddedDataBase><ShadingTypes><S id=\"10301\" z=\"0.5\"/></ShadingTypes>"
		"<Materials><M id=\"1\" lambda=\"1\" rho=\"1\" cT=\"1\"/><M id=\"2\" lambda=\"1\" rho=\"1\" cT=\"1\"/>"
		"<M id=\"3\" lambda=\"x\" rho=\"1\" cT=\"1\"/></Materials></EmbeddedDataBase>");
	// From the inside outwards: the attribute with its tag, the section, the file. The first is
	// one record with a line break in it, and its #3 counts the M elements from 1.
	EXPECT_EQ((std::vector<std::string>{ "Invalid value for attribute 'lambda'.\nError reading XML tag #3.",
										 "Error reading 'Materials' database section.", fileRecord() }), records);
	EXPECT_TRUE(m_db.m_shadingTypes.empty());
	EXPECT_TRUE(m_db.m_materials.empty());

	// an exception of an item reader passes the section reader unchanged
	records = readRoom("", "<EmbeddedDataBase><Materials><M name=\"Bad\" lambda=\"1\" rho=\"1\" cT=\"1\" w80=\"4\" w95=\"3\" wsat=\"5\"/>"
					   "</Materials></EmbeddedDataBase>");
	// The value of w95 is smaller than that of w80, so the reversed spline cannot be built. The
	// check stops at the colon and leaves the spline's own message open.
	ASSERT_EQ(3u, records.size());
	EXPECT_EQ(0u, records[0].find("Error initializing reversed Sorption Isotherm spline for material 'Bad': "));
	EXPECT_EQ("Error reading 'Materials' database section.", records[1]);
}


// The Room element is also found below Variant. Unknown elements do not make the read fail; some
// are reported, while Other and Variant at the top and Foo in ProjectInformation pass without a
// warning.
TEST_F(ProjectReaderTest, sectionsAtAnyDepthAndUnknownElements) {
	CapturingHandler h;
	std::vector<std::string> records = read(
		"<RoomModelProject><Other><x/></Other><Variant><Room><Walls><Wall/></Walls>"
		"<ProjectInformation><ProjectName>P</ProjectName><Foo>z</Foo><DisclaimerText>D</DisclaimerText></ProjectInformation>"
		"<Geometry><Volume>3</Volume><Area>12</Area><Constructions><Wall/><RoomConstruction><constructionId>10101</constructionId>"
		"<color>red</color></RoomConstruction></Constructions></Geometry>"
		"<SimulationParameters><Solver>x</Solver></SimulationParameters>"
		"<ClimateLocation>climate/x.epw</ClimateLocation></Room></Variant></RoomModelProject>");
	// The streamed records[0] is evaluated only when the check fails, so the empty vector is not
	// accessed after a successful read.
	EXPECT_TRUE(records.empty()) << records[0];
	EXPECT_EQ(12, m_room.Area);
	EXPECT_EQ("climate/x.epw", m_room.ClimateLocation.toStdString());
	EXPECT_EQ("P", m_room.m_projectInformation.ProjectName.toStdString());
	EXPECT_EQ("D", m_room.m_projectInformation.DisclaimerText.toStdString());
	// One and not five: the four default constructions of Room give way to those of the document.
	ASSERT_EQ(1u, m_room.m_constructions.size());
	EXPECT_EQ(10101u, m_room.m_constructions[0].constructionId);
	EXPECT_EQ(m_file, m_room.m_projectFile);

	const std::vector<CapturedMessage> w = h.ofType(OLM::MT_Warning);
	// The count also shows that the children of a skipped element are not reported: Walls gives a
	// warning, the Wall inside it none. The Wall inside Constructions does give one, under the
	// name of the Geometry tag.
	ASSERT_EQ(5u, w.size());
	EXPECT_EQ("Found unknown element in Room tag: 'Walls'.", w[0].text);
	EXPECT_EQ("[Room::readRoomSection]", w[0].location);
	EXPECT_EQ("Found unknown element in Geometry tag: 'Volume'.", w[1].text);
	EXPECT_EQ("[Room::readGeometrySection]", w[1].location);
	EXPECT_EQ("Found unknown element in Geometry tag: 'Wall'.", w[2].text);
	EXPECT_EQ("Found unknown element in RoomConstruction tag: 'color'.", w[3].text);
	EXPECT_EQ("RoomConstruction::readXML()", w[3].location);
	EXPECT_EQ("Found unknown element in SimulationParameters tag: 'Solver'.", w[4].text);
	EXPECT_EQ("[Room::readSimulationParametersSection]", w[4].location);
	for (const CapturedMessage & m : w)
		EXPECT_EQ(1, m.verbosity);
}


// The numbers are stored as they are written, except RHInitial, where 50 becomes 0.5.
TEST_F(ProjectReaderTest, simulationParameters) {
	EXPECT_TRUE(readRoom("<SimulationParameters><MoistureBalanceEnabled>true</MoistureBalanceEnabled>"
		"<OutputTimeSteps>600</OutputTimeSteps><SimulationEndTime>86400</SimulationEndTime><TInitial>22</TInitial>"
		"<RHInitial>50</RHInitial><Albedo>0.3</Albedo><GammaHC>0.7</GammaHC><GammaRad>0.2</GammaRad>"
		"<AdditionalMassHeatCapacity>1500</AdditionalMassHeatCapacity><AdditionalMass>400</AdditionalMass>"
		"<InterfaceDefinition>5</InterfaceDefinition></SimulationParameters>").empty());
	EXPECT_TRUE(m_room.MoistureBalanceEnabled);
	EXPECT_EQ(600, m_room.OutputTimeSteps);
	EXPECT_EQ(86400, m_room.SimulationEndTime);
	EXPECT_EQ(22, m_room.TInitial);			// kept in C
	EXPECT_EQ(0.5, m_room.RHInitial);		// % to fraction
	EXPECT_EQ(0.3, m_room.Albedo);
	EXPECT_EQ(0.7, m_room.GammaHC);
	EXPECT_EQ(0.2, m_room.GammaRad);
	EXPECT_EQ(1500, m_room.AdditionalMassHeatCapacity);
	EXPECT_EQ(400, m_room.AdditionalMass);
	EXPECT_EQ(5, m_room.InterfaceDefinition);

	// The flag needs the exact text true: a capital letter, a 1 or a leading blank leave it off
	// without an error. The room is set back before each read, because the first document has
	// switched the flag on.
	for (const char * text : { "True", "1", " true" }) {
		Room r;
		m_room = r;
		EXPECT_TRUE(readRoom(QString("<SimulationParameters><MoistureBalanceEnabled>%1</MoistureBalanceEnabled>"
									 "</SimulationParameters>").arg(text)).empty());
		EXPECT_FALSE(m_room.MoistureBalanceEnabled) << text;
	}
}


// Each case pairs parameter elements with the record expected in front of the file record; an
// empty string means that reading succeeds.
TEST_F(ProjectReaderTest, simulationParameterErrors) {
	const std::string outputStep = "Invalid value for 'OutputTimeSteps' parameter. Output time step must be at least 1 second.";
	const std::string endTime = "Invalid value for 'SimulationEndTime' parameter. End time must be > than 0 seconds.";
	const std::string twoYearStep = "Invalid value for 'OutputTimeSteps' parameter. Output time step must exactly 3600 seconds "
									"for two-year-simulation (or not defined in project file).";
	const std::string twoYearEnd = "Invalid value for 'SimulationEndTime' parameter. SimulationEndTime must be exactly "
								   "365*24*3600 = 31536000 seconds for two-year-simulation (or not defined in project file).";
	struct Case { const char * content; std::string error; };
	// Texts that give no finite number, such as abc, nan, inf and the overflowing 1e999, end with
	// the same message as a value below the limit. 0.5 s is refused and 1 s accepted. The two-year
	// mode passes with the defaults of 3600 s and 31536000 s, but not with a step of 600 s or an
	// end time of 63072000 s, which is twice the year. With the mode off, that end time is
	// allowed.
	const Case cases[] = {
		{ "<OutputTimeSteps>0.5</OutputTimeSteps>",			outputStep },
		{ "<OutputTimeSteps>abc</OutputTimeSteps>",			outputStep },
		{ "<OutputTimeSteps>nan</OutputTimeSteps>",			outputStep },
		{ "<OutputTimeSteps>inf</OutputTimeSteps>",			outputStep },
		{ "<OutputTimeSteps>1e999</OutputTimeSteps>",		outputStep },
		{ "<OutputTimeSteps>1</OutputTimeSteps>",			"" },
		{ "<SimulationEndTime>0</SimulationEndTime>",		endTime },
		{ "<SimulationEndTime>-5</SimulationEndTime>",		endTime },
		{ "<SimulationEndTime>NaN</SimulationEndTime>",		endTime },
		{ "<SimulationEndTime>infinity</SimulationEndTime>",	endTime },
		{ "<CyclicTwoYearSimulation>true</CyclicTwoYearSimulation>",	"" },
		{ "<CyclicTwoYearSimulation>true</CyclicTwoYearSimulation><OutputTimeSteps>600</OutputTimeSteps>", twoYearStep },
		{ "<CyclicTwoYearSimulation>true</CyclicTwoYearSimulation><OutputTimeSteps>3600</OutputTimeSteps>"
		  "<SimulationEndTime>63072000</SimulationEndTime>", twoYearEnd },
		{ "<CyclicTwoYearSimulation>false</CyclicTwoYearSimulation><SimulationEndTime>63072000</SimulationEndTime>", "" },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.content);
		// Starts from the defaults again; otherwise the two-year flag or an invalid step of the
		// previous case could decide the result of this one.
		m_room = Room();
		std::vector<std::string> records = readRoom(QString("<SimulationParameters>%1</SimulationParameters>").arg(c.content));
		if (c.error.empty())
			EXPECT_TRUE(records.empty());
		else
			EXPECT_EQ((std::vector<std::string>{c.error, fileRecord()}), records);
	}
}


// Constructions are collected over several Constructions and Geometry elements in document order:
// three, one and one make five.
TEST_F(ProjectReaderTest, roomConstructions) {
	CapturingHandler h;
	EXPECT_TRUE(read("<RoomModelProject><Room><Geometry><Constructions>"
		"<RoomConstruction><constructionId>10101</constructionId><windowId>5</windowId><shadingTypeId>3</shadingTypeId>"
		"<AF>2</AF><type>FixedTemperature</type><orientation>180</orientation><inclination>45</inclination>"
		"<R_ue>0.1</R_ue><R_ui>0.2</R_ui><beta_e>1e-7</beta_e><beta_i>2e-8</beta_i><AW>11</AW><ad>0.6</ad>"
		"<zoneT>20</zoneT><zoneRH>60</zoneRH><zoneTCCD>climate/zone.ccd</zoneTCCD></RoomConstruction>"
		"<RoomConstruction><constructionId>10102</constructionId></RoomConstruction>"
		"<RoomConstruction><constructionId>x</constructionId><type>inside</type></RoomConstruction>"
		"</Constructions><Constructions><RoomConstruction><type>Inside</type></RoomConstruction></Constructions></Geometry>"
		"<Geometry><Constructions><RoomConstruction><constructionId>7</constructionId></RoomConstruction></Constructions></Geometry>"
		"</Room></RoomModelProject>").empty());
	ASSERT_EQ(5u, m_room.m_constructions.size());
	const RoomConstruction & a = m_room.m_constructions[0];
	EXPECT_EQ(10101u, a.constructionId);
	EXPECT_EQ(5u, a.windowId);
	EXPECT_EQ(3u, a.shadingTypeId);
	EXPECT_EQ(2, a.AF);
	EXPECT_EQ(RoomConstruction::FixedTemperature, a.type);
	EXPECT_EQ(180, a.orientation);
	EXPECT_EQ(45, a.inclination);
	EXPECT_EQ(0.1, a.R_ue);
	EXPECT_EQ(0.2, a.R_ui);
	EXPECT_EQ(1e-7, a.beta_e);
	EXPECT_EQ(2e-8, a.beta_i);
	EXPECT_EQ(11, a.AW);
	EXPECT_EQ(0.6, a.ad);
	EXPECT_DOUBLE_EQ(293.15, a.zoneT);		// C to K
	EXPECT_DOUBLE_EQ(0.6, a.zoneRH);		// % to fraction
	EXPECT_EQ("climate/zone.ccd", a.zoneTCCD.utf8());

	// each construction starts from the defaults: nothing is inherited from the previous one
	const RoomConstruction & b = m_room.m_constructions[1];
	EXPECT_EQ(10102u, b.constructionId);
	EXPECT_EQ(0u, b.windowId);
	EXPECT_EQ(0, b.AF);
	EXPECT_EQ(RoomConstruction::Outside, b.type);
	EXPECT_EQ(285.15, b.zoneT);
	// Absent in the second element, so this is the default of RoomConstruction and not the 11 of
	// the construction before it.
	EXPECT_EQ(10, b.AW);

	// An unreadable id becomes 0 and the construction stays in the list. This raises no error,
	// because other constructions of the room have a usable id.
	EXPECT_EQ(0u, m_room.m_constructions[2].constructionId);
	EXPECT_EQ(RoomConstruction::Outside, m_room.m_constructions[2].type);	// case-sensitive
	EXPECT_EQ(RoomConstruction::Inside, m_room.m_constructions[3].type);	// second Constructions element
	EXPECT_EQ(7u, m_room.m_constructions[4].constructionId);				// second Geometry element
	// Warnings are for unknown elements. The id x and the type inside are known elements with
	// unusable values, and they end up as defaults without a message.
	EXPECT_TRUE(h.warnings().empty());
}


// Covers documents that can be parsed but describe nothing to compute. Such a failure has two
// records, the reason and the file.
TEST_F(ProjectReaderTest, roomThatCannotBeSimulated) {
	const std::string geometry = "Invalid room geometry: 'Height' (%1 m) and 'Area' (%2 m2) must be > 0.";
	struct Case { const char * geometry; std::string error; };
	// A dimension missing in the document is reported with its default, 15 m2 or 3 m. The text nan
	// is reported as 0 and so fails the same limit. The last case is valid, and 2.5 m times 4 m2
	// give the 10 m3 checked in the loop.
	const Case cases[] = {
		{ "<Height>-3</Height><Area>-5</Area>",	"Invalid room geometry: 'Height' (-3 m) and 'Area' (-5 m2) must be > 0." },
		{ "<Height>0</Height>",					"Invalid room geometry: 'Height' (0 m) and 'Area' (15 m2) must be > 0." },
		{ "<Area>nan</Area>",					"Invalid room geometry: 'Height' (3 m) and 'Area' (0 m2) must be > 0." },
		{ "<Height>2.5</Height><Area>4</Area>",	"" },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.geometry);
		m_room = Room();
		std::vector<std::string> records = readRoom(QString("<Geometry>%1</Geometry>").arg(c.geometry));
		if (c.error.empty()) {
			EXPECT_TRUE(records.empty());
			EXPECT_EQ(10, m_room.volume());
		}
		else
			EXPECT_EQ((std::vector<std::string>{c.error, fileRecord()}), records);
	}

	// a room without any construction that references a construction type has nothing to compute
	const std::string noConstruction = "The room has no construction that references a construction type, nothing to simulate.";
	// The construction has an AW but no id, so its id stays 0, which does not count as a
	// reference. m_room still holds construction 1 from the last case above, so the error also
	// shows that reading replaces the list. Whether fileRecord() or read() is evaluated first
	// makes no difference here, since the path is the same for each document.
	EXPECT_EQ((std::vector<std::string>{noConstruction, fileRecord()}),
			  read("<RoomModelProject><Room><Geometry><Constructions><RoomConstruction><AW>3</AW></RoomConstruction>"
				   "</Constructions></Geometry></Room></RoomModelProject>"));
	// A root element without content is valid XML, but it brings no construction either and ends
	// with the same error.
	EXPECT_EQ((std::vector<std::string>{noConstruction, fileRecord()}), read("<RoomModelProject/>"));
}


TEST_F(ProjectReaderTest, controlAndLoadModels) {
	CapturingHandler h;
	std::vector<std::string> records = readRoom(
		"<HeatingModel name=\"R\" modelType=\"NONE\"><MaxPower>1500</MaxPower><Gain>1</Gain>"
		"<ScheduleSetPoints type=\"CONSTANT\"><ConstantValue>21</ConstantValue></ScheduleSetPoints></HeatingModel>"
		"<CoolingModel name=\"C\" modelType=\"SIMPLE\"><MaxPower>2000</MaxPower><Extra/>"
		"<LinearSpline name=\"MaxPowerCurve\"><X unit=\"C\">20 30</X><Y unit=\"kW\">1 2</Y></LinearSpline>"
		"<LinearSpline name=\"Other\"><X unit=\"C\">20 30</X><Y unit=\"kW\">1 2</Y></LinearSpline>"
		"<ScheduleHumiditySetPoints type=\"CONSTANT\"><ConstantValue>60</ConstantValue></ScheduleHumiditySetPoints></CoolingModel>"
		"<MechanicalVentilationModel name=\"M\" modelType=\"MECHANICAL_VENTILATION_COOLING\"><SupplyTemperature>-300</SupplyTemperature>"
		"<MaxSupplyFlowRate>-1</MaxSupplyFlowRate><HeatRecoveryEfficiency>1.5</HeatRecoveryEfficiency>"
		"<HeatRecoverySetpoint>21</HeatRecoverySetpoint><X/></MechanicalVentilationModel>"
		"<NaturalVentilationModel modelType=\"DIN\"><OccupancyStartTime>07:30</OccupancyStartTime>"
		"<OccupancyEndTime>25:00</OccupancyEndTime><MinTRoom>24</MinTRoom><Y/></NaturalVentilationModel>"
		"<UserLoads name=\"U\"><PersonLoad>100</PersonLoad><Z/></UserLoads>"
		"<MoistureLoads><ScheduleMoistureLoad type=\"ANNUAL\"/><Z/></MoistureLoads>"
		"<ShadingControlModel modelType=\"SCHEDULED\"><MaxRadiationIntensityEast>300</MaxRadiationIntensityEast><W/></ShadingControlModel>",
		"<DIN4108_2Assessment_section><DIN4108_2Assessment><Active>true</Active><Residential>false</Residential>"
		"<ClimateRegion>2</ClimateRegion><MaximumHeatingPower>0</MaximumHeatingPower><Q/></DIN4108_2Assessment>"
		"</DIN4108_2Assessment_section>");
	EXPECT_TRUE(records.empty()) << records[0];
	EXPECT_EQ("R", m_room.m_heatingModel.m_name.toStdString());
	EXPECT_EQ(HeatingModel::NONE, m_room.m_heatingModel.m_modelType);
	EXPECT_EQ(1500, m_room.m_heatingModel.MaxPower);
	EXPECT_EQ(21, m_room.m_heatingModel.m_scheduleSetPoints.value(0, 0));

	const CoolingModel & c = m_room.m_coolingModel;
	EXPECT_EQ(CoolingModel::SIMPLE, c.m_modelType);
	EXPECT_EQ(2000, c.MaxPower);
	ASSERT_TRUE(c.MaxPowerCurve.m_valid);
	EXPECT_DOUBLE_EQ(293.15, c.MaxPowerCurve.m_x[0]);	// C to K
	EXPECT_DOUBLE_EQ(2000, c.MaxPowerCurve.m_y[1]);		// kW to W
	EXPECT_EQ(60, c.m_scheduleHumiditySetPoints.value(0, 0));

	const MechanicalVentilationModel & m = m_room.m_mechanicalVentilationModel;
	EXPECT_EQ(MechanicalVentilationModel::MECHANICAL_VENTILATION_COOLING, m.m_modelType);
	EXPECT_EQ(-100, m.SupplyTemperature);
	EXPECT_EQ(0.1, m.MaxSupplyFlowRate);
	EXPECT_EQ(1, m.HeatRecoveryEfficiency);
	EXPECT_EQ(21, m.HeatRecoverySetpoint);

	const NaturalVentilationModel & n = m_room.m_naturalVentilationModel;
	EXPECT_EQ(NaturalVentilationModel::DIN, n.m_modelType);
	EXPECT_EQ(QTime(7, 30), n.OccupancyStartTime);
	EXPECT_FALSE(n.OccupancyEndTime.isValid());
	EXPECT_EQ(-1, n.OccupancyEndTime.hour());
	EXPECT_EQ(24, n.MinTRoom);

	EXPECT_EQ("U", m_room.m_userLoads.m_name.toStdString());
	EXPECT_EQ(100, m_room.m_userLoads.PersonLoad);
	EXPECT_EQ(Schedule::ANNUAL, m_room.m_moistureLoads.m_scheduleMoistureLoad.type);
	EXPECT_EQ(20, m_room.m_moistureLoads.m_scheduleMoistureLoad.value(5, 0));
	EXPECT_EQ(ShadingControlModel::SCHEDULED, m_room.m_shadingControlModel.m_modelType);
	EXPECT_EQ(300, m_room.m_shadingControlModel.MaxRadiationIntensityEast);

	EXPECT_TRUE(m_room.m_din4108_2Assessment.Active);
	EXPECT_FALSE(m_room.m_din4108_2Assessment.Residential);
	EXPECT_EQ(2u, m_room.m_din4108_2Assessment.ClimateRegion);
	EXPECT_EQ(0, m_room.m_din4108_2Assessment.MaximumHeatingPower);

	struct W { const char * text; const char * location; };
	const W expected[] = {
		{ "Found unknown element in HeatingModel tag: 'Gain'.", "HeatingModel::readXML()" },
		{ "Found unknown element in CoolingModel tag: 'Extra'.", "[CoolingModel::readXML]" },
		{ "Found unknown linear spline data 'Other' in CoolingModel tag.", "[CoolingModel::readXML]" },
		{ "Found unknown element in MechanicalVentilationModel tag: 'X'.", "MechanicalVentilationModel::readXML()" },
		{ "Found unknown element in NaturalVentilationModel tag: 'Y'.", "[NaturalVentilationModel::readXML]" },
		{ "Found unknown element in ShadingControlModel tag: 'W'.", "ShadingControlModel::readXML()" },
		{ "Found unknown element in DIN4108_2Assessment tag: 'Q'.", "[DIN4108_2Assessment::readXML]" },
	};
	const std::vector<CapturedMessage> w = h.ofType(OLM::MT_Warning);
	ASSERT_EQ(7u, w.size());
	for (unsigned int i = 0; i < 7; ++i) {
		EXPECT_EQ(expected[i].text, w[i].text);
		EXPECT_EQ(expected[i].location, w[i].location);
	}
}


// Each case lists its records from the innermost cause outwards, without the file record, which
// the loop appends.
TEST_F(ProjectReaderTest, modelReaderErrors) {
	const std::string din = "Error reading DIN 4108-3 section section.";
	const std::string cooling = "Error reading cooling model data.";
	struct Case { const char * room; const char * extra; std::vector<std::string> records; };
	// ClimateRegion is tried on both sides of its range, with -1 and 3. The child of the
	// assessment section is read under the name D as well, so its name does not matter. For the
	// cooling curve, an x unit that is no temperature, a y unit that is no power, and falling x
	// values are refused. The heating case has no record naming the heating model: the file record
	// follows directly after that of the schedule.
	const Case cases[] = {
		{ "", "<DIN4108_2Assessment_section><DIN4108_2Assessment><ClimateRegion>-1</ClimateRegion></DIN4108_2Assessment></DIN4108_2Assessment_section>",
		  { "Invalid value for 'ClimateRegion'. Value must be 0, 1 or 2.", din } },
		{ "", "<DIN4108_2Assessment_section><D><ClimateRegion>3</ClimateRegion></D></DIN4108_2Assessment_section>",
		  { "Invalid value for 'ClimateRegion'. Value must be 0, 1 or 2.", din } },
		{ "", "<DIN4108_2Assessment_section><D><ShadingControlType>4</ShadingControlType></D></DIN4108_2Assessment_section>",
		  { "Invalid value for 'ShadingControlType'. Value must be 0, 1, 2 or 3.", din } },
		{ "", "<DIN4108_2Assessment_section><D><VentilationType>3</VentilationType></D></DIN4108_2Assessment_section>",
		  { "Invalid value for 'VentilationType'. Value must be 0, 1, 2 or 3.", din } },
		{ "", "<DIN4108_2Assessment_section><D><MaximumHeatingPower>-1</MaximumHeatingPower></D></DIN4108_2Assessment_section>",
		  { "Invalid value for 'MaximumHeatingPower'. Value must be > than 0.", din } },
		{ "", "<DIN4108_2Assessment_section><D><EnhancedNightVentilationValue>-0.5</EnhancedNightVentilationValue></D></DIN4108_2Assessment_section>",
		  { "Invalid value for 'EnhancedNightVentilationValue'. Value must be > than 0.", din } },
		{ "<CoolingModel><LinearSpline name=\"MaxPowerCurve\"><X unit=\"s\">1 2</X><Y unit=\"W\">1 2</Y></LinearSpline></CoolingModel>", "",
		  { "Invalid x unit in linear spline 'MaxPowerCurve', expected temperature in [K] or convertible unit.", cooling } },
		{ "<CoolingModel><LinearSpline name=\"MaxPowerCurve\"><X unit=\"C\">1 2</X><Y unit=\"m\">1 2</Y></LinearSpline></CoolingModel>", "",
		  { "Invalid y unit in linear spline 'MaxPowerCurve', expected power in [W] or convertible unit.", cooling } },
		{ "<CoolingModel><LinearSpline name=\"MaxPowerCurve\"><X unit=\"K\">2 1</X><Y unit=\"W\">1 2</Y></LinearSpline></CoolingModel>", "",
		  { "Invalid data in linear spline 'MaxPowerCurve', cannot create monotonically increasing spline.", cooling } },
		{ "<CoolingModel><ScheduleSetPoints type=\"DATLINEAR\"/></CoolingModel>", "",
		  { "Schedule 'ScheduleSetPoints' of type DATLINEAR requires a valid 'DatLinear' linear spline.", cooling } },
		{ "<HeatingModel><ScheduleSetPoints type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"m\">1</X>"
		  "<Y unit=\"C\">1</Y></LinearSpline></ScheduleSetPoints></HeatingModel>", "",
		  { "Invalid x unit in linear spline 'DatLinear', expected time point in [s] or convertible unit.",
			"Error reading LinearSpline data in schedule." } },
	};
	CapturingHandler h;
	for (const Case & c : cases) {
		SCOPED_TRACE(c.extra);
		// In each case one of the two texts is empty, so the two traces together identify the
		// case.
		SCOPED_TRACE(c.room);
		m_room = Room();
		std::vector<std::string> expected = c.records;
		std::vector<std::string> records = readRoom(c.room, c.extra);
		// Has to come after readRoom(), which sets the path that fileRecord() puts into the text.
		expected.push_back(fileRecord());
		EXPECT_EQ(expected, records);
	}
}
