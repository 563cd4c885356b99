/*
 * Feeds project texts to readProject and checks that each one is either refused with
 * OLM::Exception or leaves a room and database with usable values. The texts are complete
 * documents, documents cut short, randomly altered ones and a table of malformed ones. The
 * fixture's read() writes the text to one temporary file, resets the shared members and reports
 * the outcome. The tests then look at m_room, m_db and m_records, which describe the latest read
 * only.
 */
#include <cmath>
#include <cstdint>
#include <random>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <BV_Database.h>
#include <BV_ProjectReader.h>
#include <BV_Room.h>

#include "support_room_model.h"

using namespace BV;

namespace {

const char * const SAMPLE_PROJECT = BV_SOURCE_DIR "/resources/bramvelde_project.rmxml";

/*! A complete project that uses every kind of section and item, kept small so that it can be cut
	at every byte.
*/
const char * const SMALL_PROJECT =
	"<?xml version=\"1.0\"?>\n"
	"<RoomModelProject Version=\"1.0\"><Room>"
	"<ProjectInformation><ProjectName>P</ProjectName></ProjectInformation>"
	"<Geometry><Height>2.5</Height><Area>12</Area><Constructions>"
	"<RoomConstruction><constructionId>10101</constructionId><windowId>10201</windowId>"
	"<shadingTypeId>10301</shadingTypeId><AW>8</AW><AF>2</AF><zoneT>18</zoneT></RoomConstruction>"
	"</Constructions></Geometry>"
	"<ClimateLocation>c.epw</ClimateLocation>"
	"<HeatingModel modelType=\"SIMPLE\"><MaxPower>900</MaxPower>"
	"<ScheduleSetPoints type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"h\">0 24</X>"
	"<Y unit=\"C\">20 21</Y></LinearSpline></ScheduleSetPoints></HeatingModel>"
	"<UserLoads><ScheduleOccupancy type=\"DAILY_WEEK\"><WeekDaySchedule>1 2 3</WeekDaySchedule>"
	"<WeekEndDays>Sat Sun</WeekEndDays></ScheduleOccupancy></UserLoads>"
	"<SimulationParameters><OutputTimeSteps>600</OutputTimeSteps><RHInitial>40</RHInitial></SimulationParameters>"
	"</Room><EmbeddedDataBase>"
	"<Materials><M id=\"10001\" name=\"en:A|de:B\" lambda=\"1\" rho=\"1000\" cT=\"900\" w80=\"3\" wsat=\"30\"/></Materials>"
	"<ConstructionTypes><C id=\"10101\" name=\"W\"><Layers><L materialId=\"10001\" d=\"0.2\"/></Layers></C></ConstructionTypes>"
	"<WindowTypes><W id=\"10201\" f=\"0.7\" g=\"0.6\" U=\"1.3\"><LinearSpline name=\"RelativeSHGC\">"
	"<X unit=\"Deg\">0 90</X><Y unit=\"%\">100 0</Y></LinearSpline></W></WindowTypes>"
	"<ShadingTypes><S id=\"10301\" z=\"0.3\"/></ShadingTypes>"
	"</EmbeddedDataBase>"
	"<DIN4108_2Assessment_section><D><ClimateRegion>2</ClimateRegion></D></DIN4108_2Assessment_section>"
	"</RoomModelProject>\n";

void dropQtMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

/*! Reads project texts from a temporary file; the outcome is either success or OLM::Exception. */
class ProjectRobustnessTest : public ::testing::Test {
protected:
	// Qt's message handler is process-wide, so the one in place is kept here and put back in
	// TearDown; otherwise later tests in the same process would lose their Qt messages.
	void SetUp() override {
		m_previousQtHandler = qInstallMessageHandler(dropQtMessages);
		m_file = m_dir.path() + "/project.rmxml";
	}
	void TearDown() override {
		qInstallMessageHandler(m_previousQtHandler);
	}

	// OtherFailure stands for anything thrown that is not an OLM::Exception, so a stray standard
	// exception cannot pass as a proper refusal.
	enum Outcome { Read, Refused, OtherFailure };

	/*! Reads 'data' as project file into a fresh room and database. */
	Outcome read(const QByteArray & data) {
		QFile f(m_file);
		// EXPECT rather than ASSERT, because ASSERT macros return without a value and do not
		// compile in a function with a result.
		EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
		f.write(data);
		// Closing flushes the buffered bytes; readProject opens the file by name and must find the
		// whole text.
		f.close();
		// With new objects, a value absent from the text shows its default and not what the
		// previous read left behind.
		m_room = Room();
		m_db = Database();
		m_records.clear();
		m_handler.m_messages.clear();
		try {
			readProject(m_file, m_room, m_db);
		}
		catch (OLM::Exception & ex) {
			// Filled on refusal only, so the list is empty after Read. The tests expect the most
			// specific error first and the record naming the project file last.
			m_records = recordTexts(ex);
			return Refused;
		}
		catch (...) {
			return OtherFailure;
		}
		return Read;
	}

	/*! What every successfully read project guarantees to the model. */
	void expectUsableRoom(const std::string & trace) {
		SCOPED_TRACE(trace);
		// Comparisons with NaN are false, so NaN fails here too. The volume needs its own check: a
		// height and an area of 1e200 are both finite, but their product is not.
		EXPECT_TRUE(m_room.Height > 0 && m_room.Area > 0 && std::isfinite(m_room.volume()));
		EXPECT_TRUE(m_room.OutputTimeSteps >= 1 && std::isfinite(m_room.OutputTimeSteps));
		EXPECT_TRUE(m_room.SimulationEndTime > 0 && std::isfinite(m_room.SimulationEndTime));
		bool computed = false;
		// One construction with a non-zero id is enough; others may keep id 0.
		for (const RoomConstruction & rc : m_room.m_constructions)
			computed = computed || rc.constructionId != 0;
		EXPECT_TRUE(computed);
		// An empty database passes both loops, since a project need not bring its own materials or
		// construction types.
		for (const auto & m : m_db.m_materials) {
			EXPECT_TRUE(m.second.lambda > 0 && m.second.rho > 0 && m.second.cT > 0) << m.first;
			EXPECT_TRUE(std::isfinite(m.second.lambda) && std::isfinite(m.second.rho) && std::isfinite(m.second.cT));
		}
		for (const auto & c : m_db.m_constructionTypes) {
			EXPECT_FALSE(c.second.m_d.empty()) << c.first;
			for (double d : c.second.m_d)
				EXPECT_TRUE(d > 0 && std::isfinite(d)) << c.first;
		}
	}

	QTemporaryDir				m_dir;
	QString						m_file;
	Room						m_room;
	Database					m_db;
	std::vector<std::string>	m_records;
	CapturingHandler			m_handler;
	QtMessageHandler			m_previousQtHandler = nullptr;
};

// If the file cannot be opened, the failure is recorded and an empty array is returned.
QByteArray sampleProject() {
	QFile f(SAMPLE_PROJECT);
	EXPECT_TRUE(f.open(QIODevice::ReadOnly));
	return f.readAll();
}

} // namespace


TEST_F(ProjectRobustnessTest, completeDocumentsAreRead) {
	ASSERT_EQ(Read, read(SMALL_PROJECT)) << (m_records.empty() ? "" : m_records[0]);
	expectUsableRoom("small project");
	// The set point runs from 20 at 0 h to 21 at 24 h. 43200 s is 12 h, half way, hence 20.5; this
	// also shows that hours were converted to seconds.
	EXPECT_DOUBLE_EQ(20.5, m_room.m_heatingModel.m_scheduleSetPoints.value(0, 43200));
	ASSERT_EQ(Read, read(sampleProject()));
	expectUsableRoom("sample project");
}


// A project cut off anywhere before the end of its root element is an XML error with the file name,
// never a project that reads as complete.
TEST_F(ProjectRobustnessTest, truncatedDocumentsAreRefused) {
	const QByteArray small(SMALL_PROJECT);
	// Leaves the newline after the root element out of the cuts: a text that lacks only that
	// newline is complete and would be read. The longest cut, left(smallEnd), lacks just the final
	// '>'.
	const int smallEnd = small.lastIndexOf('>');
	// left(n) keeps n bytes, so small[n] is the first byte dropped and small[n - 1] the last one
	// kept. At n = 0 the file is empty, which must be refused as well.
	for (int n = 0; n <= smallEnd; ++n) {
		// cut before and after every markup character: element, attribute and text boundaries
		if (!QByteArray("<>\"= ").contains(small[n]) && (n == 0 || !QByteArray("<>\"= ").contains(small[n - 1])))
			continue;
		ASSERT_EQ(Refused, read(small.left(n))) << "cut after " << n << " bytes";
		ASSERT_FALSE(m_records.empty());
		EXPECT_EQ("Error reading project file: " + m_file.toStdString() + "\n", m_records.back()) << n;
	}

	// the sample project, cut at every element boundary
	const QByteArray sample = sampleProject();
	const int sampleEnd = sample.lastIndexOf('>');
	for (int n = 0; n <= sampleEnd; ++n) {
		if (sample[n] != '<')
			continue;
		ASSERT_EQ(Refused, read(sample.left(n))) << "cut after " << n << " bytes";
		EXPECT_EQ("Error reading project file: " + m_file.toStdString() + "\n", m_records.back()) << n;
	}
}


// Changed bytes give either a project that is fit for the model or a clear error.
TEST_F(ProjectRobustnessTest, changedBytesGiveAnErrorOrAUsableProject) {
	const QByteArray original(SMALL_PROJECT);
	const char replacements[] = "<>/\"=-.e0 9xw%&;";
	// The fixed seed gives the same number sequence on every run, so a failing variant comes back
	// with the same build.
	std::mt19937 gen(20070101u);
	unsigned int refused = 0;
	for (int variant = 0; variant < 400; ++variant) {
		QByteArray data = original;
		// One to three replacements. Positions may coincide and a replacement may equal the byte
		// it overwrites, so a variant can differ in fewer places or not at all. The length stays
		// the same.
		const unsigned int flips = 1 + gen() % 3;
		for (unsigned int i = 0; i < flips; ++i)
			data[int(gen() % std::uint32_t(data.size()))] = replacements[gen() % (sizeof(replacements) - 1)];
		const Outcome o = read(data);
		// The altered text is printed because it is the only record of which variant failed.
		ASSERT_NE(OtherFailure, o) << data.toStdString();
		if (o == Read)
			expectUsableRoom(data.toStdString());
		else
			++refused;
	}
	// the changes must have hit something
	EXPECT_GT(refused, 0u);
}


TEST_F(ProjectRobustnessTest, malformedContent) {
	// The construction id makes the room pass the check in expectUsableRoom. Several cases are
	// read although the database has no type 10101, so reading alone does not require the id to be
	// resolved.
	const QString room = "<Room><Geometry><Constructions><RoomConstruction><constructionId>10101</constructionId>"
						 "</RoomConstruction></Constructions>%1</Geometry>%2</Room>";
	const QString layer = "<ConstructionTypes><C id=\"10101\"><Layers><L materialId=\"1\" %1/></Layers></C></ConstructionTypes>";
	struct Case {
		QString		room;		// contents of the room's geometry, then of the room
		QString		database;	// contents of EmbeddedDataBase
		const char *firstRecord;	// null: the project is read; "" any XML error of the reader
	};
	// In the unit cases the written numbers still fit a double, whose limit is about 1.8e308:
	// 1e306 h times 3600 is 3.6e309 s and 1e306 kW times 1000 is 1e309 W, both infinite.
	const Case cases[] = {
		// empty attributes: mandatory numbers are errors, ids read as 0
		{ room.arg("", ""), "<Materials><M id=\"1\" lambda=\"\" rho=\"1\" cT=\"1\"/></Materials>",
		  "Invalid value for attribute 'lambda'.\nError reading XML tag #1." },
		{ room.arg("", ""), layer.arg("d=\"\""), "Invalid value for attribute 'd'.\nError reading XML tag #1." },
		{ room.arg("", ""), "<ShadingTypes><S id=\"\" z=\"\"/></ShadingTypes>",
		  "Invalid value for attribute 'z'.\nError reading XML tag #1." },
		{ room.arg("", ""), "<WindowTypes><W f=\"0.7\" g=\"\" U=\"1\"/></WindowTypes>",
		  "Invalid value for attribute 'g'.\nError reading XML tag #1." },
		{ room.arg("", ""), "<ShadingTypes><S id=\"\" z=\"0.5\"/></ShadingTypes>" + layer.arg("d=\"0.1\""), nullptr },
		// huge numbers
		{ room.arg("", ""), "<Materials><M id=\"1\" lambda=\"1e999\" rho=\"1\" cT=\"1\"/></Materials>",
		  "Invalid value for attribute 'lambda'.\nError reading XML tag #1." },
		{ room.arg("", ""), layer.arg("d=\"-1e999\""), "Invalid value for attribute 'd'.\nError reading XML tag #1." },
		{ room.arg("<Height>1e200</Height><Area>1e200</Area>", ""), "",
		  "Invalid room geometry: 'Height' (1e+200 m) and 'Area' (1e+200 m2) give no finite room volume." },
		{ room.arg("", "<SimulationParameters><OutputTimeSteps>1e999</OutputTimeSteps></SimulationParameters>"), "",
		  "Invalid value for 'OutputTimeSteps' parameter. Output time step must be at least 1 second." },
		{ room.arg("", "<HeatingModel><ScheduleSetPoints type=\"DAILY_WEEK\"><WeekDaySchedule>1e999 5</WeekDaySchedule>"
				   "<SummerStartDay>99999999999</SummerStartDay></ScheduleSetPoints></HeatingModel>"), "", nullptr },
		// numbers that overflow only when converted to the base unit
		{ room.arg("", "<HeatingModel><ScheduleSetPoints type=\"DATLINEAR\"><LinearSpline name=\"DatLinear\"><X unit=\"h\">0 1e306</X>"
				   "<Y unit=\"C\">20 21</Y></LinearSpline></ScheduleSetPoints></HeatingModel>"), "",
		  "Invalid data in linear spline 'DatLinear', cannot create monotonically increasing spline." },
		{ room.arg("", "<CoolingModel><LinearSpline name=\"MaxPowerCurve\"><X unit=\"C\">20 30</X>"
				   "<Y unit=\"kW\">1 1e306</Y></LinearSpline></CoolingModel>"), "",
		  "Invalid data in linear spline 'MaxPowerCurve', cannot create monotonically increasing spline." },
		// duplicate and unknown elements: read again, or passed over
		{ room.arg("<Height>2</Height><Height>4</Height>", "<Foo><Bar/></Foo><ClimateLocation>a</ClimateLocation>"
				   "<ClimateLocation>b</ClimateLocation>"), "<Glazings><G/></Glazings>", nullptr },
		// malformed XML inside the database and inside the room
		{ room.arg("", ""), "<Materials><M id=\"1\" id=\"2\" lambda=\"1\" rho=\"1\" cT=\"1\"/></Materials>", "" },
		{ room.arg("<Height>2<x/></Height>", ""), "", "" },
		{ room.arg("", "<HeatingModel><MaxPower>1</Power></HeatingModel>"), "", "" },
	};
	for (const Case & c : cases) {
		const QString doc = "<RoomModelProject>" + c.room + "<EmbeddedDataBase>" + c.database
							+ "</EmbeddedDataBase></RoomModelProject>";
		SCOPED_TRACE(doc.toStdString());
		const Outcome o = read(doc.toUtf8());
		// Has to come before the dereference of firstRecord below, as null marks the cases that
		// must be read.
		if (c.firstRecord == nullptr) {
			ASSERT_EQ(Read, o) << m_records[0];
			expectUsableRoom(doc.toStdString());
			continue;
		}
		ASSERT_EQ(Refused, o);
		EXPECT_EQ("Error reading project file: " + m_file.toStdString() + "\n", m_records.back());
		// For malformed XML only the start of the first record is compared, which leaves the
		// parser's own wording and position open.
		if (*c.firstRecord == '\0')
			EXPECT_EQ(0u, m_records[0].find("Error reading project file: ")) << m_records[0];
		else
			EXPECT_EQ(c.firstRecord, m_records[0]);
	}
	// a folder is no project file
	try {
		// A return without exception reaches ADD_FAILURE. Whatever this call leaves in m_room and
		// m_db is replaced by the next read().
		readProject(m_dir.path(), m_room, m_db);
		ADD_FAILURE() << "a folder was read as project";
	}
	catch (OLM::Exception &) {}

	// the values of the cases that were read
	read((("<RoomModelProject>" + room.arg("<Height>2</Height><Height>4</Height>",
										   "<ClimateLocation>a</ClimateLocation><ClimateLocation>b</ClimateLocation>"))
		  + "</RoomModelProject>").toUtf8());
	// For a repeated element the last one wins: 4 replaces 2 and "b" replaces "a".
	EXPECT_EQ(4, m_room.Height);
	EXPECT_EQ("b", m_room.ClimateLocation.toStdString());
}
