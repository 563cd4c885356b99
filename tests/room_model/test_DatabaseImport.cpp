/*
 * Checks how reading a room project merges its embedded database into a Database and keeps the ids
 * used by the Room consistent. Small helpers write XML for constructions, materials and types,
 * readProjectText joins the pieces and reads them, and the tests then compare the database, the
 * ids in the room and the messages posted. Three outcomes recur: an item equal to a stored one is
 * folded into it, a different item with a taken id gets a new id, and a reserved id is never
 * renumbered. A CapturingHandler must exist before the read whose messages a test checks.
 */
#include <QtGlobal>

#include <gtest/gtest.h>

#include <BV_Database.h>
#include <BV_Room.h>

#include "support_room_model.h"

using namespace BV;

namespace {

// Global because a Qt message handler is a plain function without user data. It keeps its content
// between tests, so clear it before each use.
QStringList g_debugLines;

// Ignores the message type, so warnings are collected along with debug output while this handler
// is installed.
void captureDebug(QtMsgType, const QMessageLogContext &, const QString & msg) {
	g_debugLines.append(msg);
}

/*! Reads a project with the given room constructions and embedded database into room and db. */
void readProjectText(Room & room, Database & db, const QString & constructions, const QString & database) {
	// The two-argument form of arg() fills both places in one pass, so percent signs inside the
	// constructions text are not taken for place markers. The room stands before the database, so
	// its ids are read before any item is folded or renumbered.
	const QString xml = QString("<RoomModelProject><Room><Geometry><Constructions>%1</Constructions></Geometry></Room>"
								"<EmbeddedDataBase>%2</EmbeddedDataBase></RoomModelProject>").arg(constructions, database);
	QXmlStreamReader reader(xml);
	room.readXML(reader, db);
	// ASSERT_FALSE needs a void function and returns from this helper only. After a parse error
	// the calling test still runs on.
	ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

// An id of 0 means that the construction has no window or no shading.
QString construction(unsigned int constructionId, unsigned int windowId = 0, unsigned int shadingId = 0) {
	return QString("<RoomConstruction><constructionId>%1</constructionId><windowId>%2</windowId>"
				   "<shadingTypeId>%3</shadingTypeId></RoomConstruction>").arg(constructionId).arg(windowId).arg(shadingId);
}

// A null id leaves the attribute out altogether, which is why the id is passed as text. Density,
// heat capacity and mu are fixed, so two materials differ by name and lambda alone.
QString material(const char * id, const char * name, double lambda) {
	return QString("<Material %1 name=\"%2\" lambda=\"%3\" rho=\"1000\" cT=\"1000\" mu=\"10\"/>")
			.arg(id ? QString("id=\"%1\"").arg(id) : QString(), name).arg(lambda);
}

// A single layer of fixed thickness makes name and material id the only things in which two types
// can differ, apart from their own id.
QString constructionType(unsigned int id, const char * name, unsigned int materialId) {
	return QString("<ConstructionType id=\"%1\" name=\"%2\"><Layers><Layer materialId=\"%3\" d=\"0.1\"/></Layers></ConstructionType>")
			.arg(id).arg(name).arg(materialId);
}

// As for materials, a null id writes a window type without an id attribute.
QString windowType(const char * id, const char * name, double U) {
	return QString("<WindowType %1 name=\"%2\" f=\"0.7\" g=\"0.6\" U=\"%3\"/>")
			.arg(id ? QString("id=\"%1\"").arg(id) : QString(), name).arg(U);
}

} // namespace


// Material 10002 equals 10001 and is folded into it, so the layer that asked for 10002 must end up
// with 10001.
TEST(DatabaseImport, equalMaterialsAreFoldedAndLayersRewritten) {
	CapturingHandler h;
	Room room;
	Database db;
	readProjectText(room, db, construction(10101),
		"<Materials>" + material("10001", "Brick", 0.8) + material("10002", "Brick", 0.8) + "</Materials>"
		"<ConstructionTypes>" + constructionType(10101, "Wall", 10002) + "</ConstructionTypes>");
	ASSERT_EQ(1u, db.m_materials.size());
	EXPECT_EQ(1u, db.m_materials.count(10001));
	// Stops the test here if the type is missing, since the next line dereferences the pointer.
	ASSERT_NE(nullptr, db.constructionType(10101));
	EXPECT_EQ((std::vector<unsigned int>{10001}), db.constructionType(10101)->m_materialIds);

	EXPECT_TRUE(h.has(OLM::MT_Progress, "Importing materials\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Importing material 'Brick' (id #10001) into material database.\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "DB-Material (id #10001) has same parameters, reusing this material.\n"));
	// Comparing the whole list also catches any additional warning.
	EXPECT_EQ((std::vector<std::string>{"Imported material 'Brick'exists already in DB (with ID #10001].\n"}), h.warnings());
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Replacing material (ID #10002 -> #10001) in construction type to be imported (ID #10101).\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Importing construction types\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Importing construction type 'Wall' (id #10101) into database.\n"));
	// item lines are indented by one level below their heading, headings and reference lines are not
	std::vector<std::pair<int, std::string> > lines;
	for (const CapturedMessage & m : h.m_messages)
		if (m.location == "[Room::readXML]") {
			// Checked inside the loop because the list compared below holds only indentation and
			// text.
			EXPECT_EQ(1, m.verbosity);
			lines.push_back(std::make_pair(m.indentation, m.text.substr(0, 20)));
		}
	// This fixes the order as well: layers are rewritten after the materials and before the
	// construction types are imported. The last two texts are the same once cut to 20 characters,
	// so only the indentation tells heading from item.
	EXPECT_EQ((std::vector<std::pair<int, std::string> >{
				   {0, "Importing materials\n"}, {1, "Importing material '"}, {1, "DB-Material (id #100"},
				   {1, "Imported material 'B"}, {0, "Replacing material ("}, {0, "Importing constructi"},
				   {1, "Importing constructi"} }), lines);
}


// Material 10004 has the name of 10001 but another lambda, and the lambda of 10003 but another
// name. Only 10002 matches in both, so a search that stops at the first equal name, or ignores
// names, fails here.
TEST(DatabaseImport, foldingFindsTheFirstEqualItemAmongItemsOfTheSameName) {
	CapturingHandler h;
	Room room;
	Database db;
	// three items named Brick, two of them equal, and an equal one under another name
	readProjectText(room, db, construction(10101) + construction(10102),
		"<Materials>" + material("10001", "Brick", 0.8) + material("10002", "Brick", 0.5) + material("10003", "Stone", 0.5)
		+ material("10004", "Brick", 0.5) + "</Materials>"
		"<ConstructionTypes>" + constructionType(10101, "Wall", 10004) + constructionType(10102, "Wall", 10003)
		+ "</ConstructionTypes>");
	EXPECT_EQ(3u, db.m_materials.size());
	EXPECT_EQ(0u, db.m_materials.count(10004));
	EXPECT_EQ((std::vector<std::string>{"Imported material 'Brick'exists already in DB (with ID #10002].\n"}), h.warnings());
	EXPECT_EQ((std::vector<unsigned int>{10002}), db.constructionType(10101)->m_materialIds);
	// Stone is not folded, so this reference stays as written. The two types named Wall therefore
	// keep different layers and both remain.
	EXPECT_EQ((std::vector<unsigned int>{10003}), db.constructionType(10102)->m_materialIds);
}


TEST(DatabaseImport, idClashGetsNewIdAndReferencesFollow) {
	CapturingHandler h;
	Room room;
	Database db;
	readProjectText(room, db, construction(10101),
		"<Materials>" + material("10001", "A", 0.8) + material("10001", "B", 0.5) + "</Materials>"
		"<ConstructionTypes>" + constructionType(10101, "Wall", 10001) + "</ConstructionTypes>");
	// Must hold before the lookups below, because indexing a map with a missing key would add an
	// empty item.
	ASSERT_EQ(2u, db.m_materials.size());
	EXPECT_EQ(0.8, db.m_materials[10001].lambda);
	EXPECT_EQ(0.5, db.m_materials[10002].lambda);
	// The id stored in the item has to agree with its key in the map.
	EXPECT_EQ(10002u, db.m_materials[10002].m_id);
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Adding material 'B' [origID #10001, newID #10002] to database.\n"));
	// every reference to the clashing id moves to the new item
	EXPECT_EQ((std::vector<unsigned int>{10002}), db.constructionType(10101)->m_materialIds);
}


// As written, the two types differ by their layers, 10001 and 10002. Folding the materials turns
// both layers into 10001, and only then are the types equal. Comparing types before rewriting
// their layers would leave two of them.
TEST(DatabaseImport, typesThatBecomeEqualAfterFoldingAreFolded) {
	CapturingHandler h;
	Room room;
	Database db;
	readProjectText(room, db, construction(10101) + construction(10102),
		"<Materials>" + material("10001", "Brick", 0.8) + material("10002", "Brick", 0.8) + "</Materials>"
		"<ConstructionTypes>" + constructionType(10101, "Wall", 10001) + constructionType(10102, "Wall", 10002) + "</ConstructionTypes>");
	EXPECT_EQ(1u, db.m_constructionTypes.size());
	ASSERT_EQ(2u, room.m_constructions.size());
	EXPECT_EQ(10101u, room.m_constructions[0].constructionId);
	EXPECT_EQ(10101u, room.m_constructions[1].constructionId);
	// Looks for a single message instead of comparing the whole list, since folding the material
	// posts a warning too.
	EXPECT_TRUE(h.has(OLM::MT_Warning, "Imported construction type 'Wall'exists already in DB (with ID #10101].\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Replacing construction type (ID #10102 -> #10101) in room definition.\n"));
}


TEST(DatabaseImport, reservedIds) {
	{
		// the same reserved id twice with equal parameters: the second is dropped silently
		CapturingHandler h;
		Room room;
		Database db;
		readProjectText(room, db, construction(5),
			"<Materials>" + material("5", "M", 0.8) + material("5", "M", 0.8) + "</Materials>"
			"<ConstructionTypes>" + constructionType(5, "C", 5) + "</ConstructionTypes>");
		EXPECT_EQ(1u, db.m_materials.size());
		EXPECT_TRUE(h.warnings().empty());
		// The dropped duplicate shares its id with the stored item, so the layer needs no
		// rewriting.
		EXPECT_EQ((std::vector<unsigned int>{5}), db.constructionType(5)->m_materialIds);
	}
	{
		// with different parameters it is still dropped, but not silently
		CapturingHandler h;
		Room room;
		Database db;
		readProjectText(room, db, construction(1, 5),
			"<Materials>" + material("5", "First", 0.8) + material("5", "Second", 0.3) + "</Materials>"
			"<WindowTypes>" + windowType("5", "W1", 1.1) + windowType("5", "W2", 1.4) + "</WindowTypes>");
		// Unlike a clash at 10001, a clash on a reserved id creates no second item under a new id.
		EXPECT_EQ(1u, db.m_materials.size());
		EXPECT_EQ(0.8, db.m_materials[5].lambda);
		EXPECT_EQ(1.1, db.windowType(5)->U);
		// The reference keeps its id and so refers to the first window type, W1.
		EXPECT_EQ(5u, room.m_constructions[0].windowId);
		EXPECT_EQ((std::vector<std::string>{
					   "Imported material 'Second' (ID #5) differs from database material 'First' with the same reserved ID, "
					   "imported material skipped.\n",
					   "Imported window type 'W2' (ID #5) differs from database window type 'W1' with the same reserved ID, "
					   "imported window type skipped.\n"}), h.warnings());
	}
}


// NoId takes 10001 as its new id. W then finds 10001 taken and moves to 10002, which gives the
// mapping 10001 to 10002. The last item has no id and equals W. Recording a mapping from 0 for it
// would give the construction without a window a window.
TEST(DatabaseImport, itemWithoutIdNeverMapsFromZero) {
	CapturingHandler h;
	Room room;
	Database db;
	// a construction without window (window id 0) and one with window 10001
	readProjectText(room, db, construction(10101, 0) + construction(10101, 10001),
		"<ConstructionTypes>" + constructionType(10101, "Wall", 1) + "</ConstructionTypes>"
		"<WindowTypes>" + windowType(nullptr, "NoId", 1.1) + windowType("10001", "W", 1.3) + windowType(nullptr, "W", 1.3)
		+ "</WindowTypes>");
	ASSERT_EQ(2u, db.m_windowTypes.size());
	EXPECT_EQ("NoId", db.windowType(10001)->name().toStdString());
	EXPECT_EQ("W", db.windowType(10002)->name().toStdString());
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Adding window type 'NoId' [origID #0, newID #10001] to database.\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Adding window type 'W' [origID #10001, newID #10002] to database.\n"));
	// 0 keeps meaning "no window"; the third item was folded into the second without a mapping from 0
	EXPECT_EQ(0u, room.m_constructions[0].windowId);
	EXPECT_EQ(10002u, room.m_constructions[1].windowId);
}


// X keeps 10001, A moves from 10001 to 10002, and B finds 10002 taken and moves to 10003. Applying
// the two mappings one after the other to the same reference would send 10001 on to 10003, so both
// constructions would end up with B.
TEST(DatabaseImport, renumberingChain) {
	Room room;
	Database db;
	readProjectText(room, db, construction(1, 10001) + construction(1, 10002),
		"<WindowTypes>" + windowType("10001", "X", 1.0) + windowType("10001", "A", 1.1) + windowType("10002", "B", 1.2)
		+ "</WindowTypes>");
	EXPECT_EQ("X", db.windowType(10001)->name().toStdString());
	EXPECT_EQ("A", db.windowType(10002)->name().toStdString());
	EXPECT_EQ("B", db.windowType(10003)->name().toStdString());
	// each reference is rewritten once, by the mapping of its original id
	EXPECT_EQ(10002u, room.m_constructions[0].windowId);
	EXPECT_EQ(10003u, room.m_constructions[1].windowId);
}


TEST(DatabaseImport, sectionsAndShadingReferences) {
	CapturingHandler h;
	Room room;
	Database db;
	g_debugLines.clear();
	// Catches debug output during the read only. A failed assertion in readProjectText leaves just
	// that helper, so the previous handler is still restored below.
	QtMessageHandler previous = qInstallMessageHandler(captureDebug);
	// The second section of the same kind adds to the first. B clashes with A on 10301 and gets
	// 10001, so a new id is not counted up from the clashing one.
	readProjectText(room, db, construction(1, 0, 10301),
		"<Glazings><G id=\"1\"/></Glazings>"
		"<ShadingTypes><S id=\"10301\" name=\"A\" z=\"0.5\"/></ShadingTypes>"
		"<ShadingTypes><S id=\"10301\" name=\"B\" z=\"0.2\"/></ShadingTypes>");
	qInstallMessageHandler(previous);
	// the unknown section goes to the debug output only
	ASSERT_EQ(1, g_debugLines.size());
	EXPECT_EQ(0, g_debugLines[0].indexOf("Found unknown element in RoomModelProject tag: "));
	EXPECT_NE(-1, g_debugLines[0].indexOf("Glazings"));
	EXPECT_TRUE(h.warnings().empty());
	EXPECT_EQ(2u, db.m_shadingTypes.size());
	EXPECT_EQ(0.2, db.shadingType(10001)->z);
	EXPECT_EQ(10001u, room.m_constructions[0].shadingTypeId);
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Importing shading types\n"));
	// A heading is posted only for a section that occurs in the project.
	EXPECT_FALSE(h.has(OLM::MT_Progress, "Importing materials\n"));

	// without an embedded database nothing is posted and the database stays empty
	CapturingHandler h2;
	Room r2;
	Database db2;
	// Built by hand because readProjectText always writes an EmbeddedDataBase element, even for an
	// empty database text.
	QXmlStreamReader reader(QString("<RoomModelProject><Room><Geometry><Constructions>%1</Constructions></Geometry>"
									"</Room></RoomModelProject>").arg(construction(3)));
	r2.readXML(reader, db2);
	EXPECT_TRUE(db2.m_materials.empty() && db2.m_constructionTypes.empty() && db2.m_windowTypes.empty() && db2.m_shadingTypes.empty());
	EXPECT_TRUE(h2.m_messages.empty());
}


TEST(DatabaseImport, messagesOfEveryKind) {
	CapturingHandler h;
	Room room;
	Database db;
	// Windows and shadings each hold an equal pair, so the second of each is folded. The ids used
	// by the room belong to the first ones and stay valid.
	readProjectText(room, db, construction(10101, 10201, 10301),
		"<Materials>" + material("10001", "M", 0.8) + "</Materials>"
		"<ConstructionTypes>" + constructionType(10101, "C", 10001) + "</ConstructionTypes>"
		"<WindowTypes>" + windowType("10201", "W", 1.3) + windowType("10202", "W", 1.3) + "</WindowTypes>"
		"<ShadingTypes><S id=\"10301\" name=\"S\" z=\"0.5\"/><S id=\"10302\" name=\"S\" z=\"0.5\"/></ShadingTypes>");
	const char * const progress[] = {
		"Importing materials\n", "Importing material 'M' (id #10001) into material database.\n",
		"Importing construction types\n", "Importing construction type 'C' (id #10101) into database.\n",
		"Importing window types\n", "Importing window type 'W' (id #10201) into database.\n",
		"Importing shading types\n", "Importing shading type 'S' (id #10301) into database.\n",
	};
	for (const char * text : progress)
		EXPECT_TRUE(h.has(OLM::MT_Progress, text)) << text;
	// The list also shows the order, with window types imported before shading types.
	EXPECT_EQ((std::vector<std::string>{
				   "Imported window type 'W'exists already in DB (with ID #10201].\n",
				   "Imported shading type 'S'exists already in DB (with ID #10301].\n" }), h.warnings());
	EXPECT_EQ(1u, db.m_windowTypes.size());
	EXPECT_EQ(1u, db.m_shadingTypes.size());
}
