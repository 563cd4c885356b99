#include "BV_Room.h"

#include <cmath>
#include <map>
#include <set>

#include <QDebug>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_Database.h"
#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "[Room::readXML]";

/*! Message texts of one kind of database item during the import. */
struct ImportTexts {
	const char * heading;
	// Arguments in order: name of the imported item, id of the equal database item.
	const char * existsAlready;
	// Arguments in order: item name, id in the file, id given by the database.
	const char * addedWithNewId;
	// Arguments in order: item name, id, which is the same in file and database.
	const char * importedWithId;
	// Arguments in order: name of the imported item, the shared id, name of the database item that
	// is kept.
	const char * reservedIdClash;
};

const ImportTexts MATERIAL_TEXTS = {
	"Importing materials\n",
	"Imported material '%1'exists already in DB (with ID #%2].\n",
	"Adding material '%1' [origID #%2, newID #%3] to database.\n",
	"Importing material '%1' (id #%2) into material database.\n",
	"Imported material '%1' (ID #%2) differs from database material '%3' with the same reserved ID, imported material skipped.\n"
};

const ImportTexts CONSTRUCTION_TEXTS = {
	"Importing construction types\n",
	"Imported construction type '%1'exists already in DB (with ID #%2].\n",
	"Adding construction type '%1' [origID #%2, newID #%3] to database.\n",
	"Importing construction type '%1' (id #%2) into database.\n",
	"Imported construction type '%1' (ID #%2) differs from database construction type '%3' with the same reserved ID, imported construction type skipped.\n"
};

const ImportTexts WINDOW_TEXTS = {
	"Importing window types\n",
	"Imported window type '%1'exists already in DB (with ID #%2].\n",
	"Adding window type '%1' [origID #%2, newID #%3] to database.\n",
	"Importing window type '%1' (id #%2) into database.\n",
	"Imported window type '%1' (ID #%2) differs from database window type '%3' with the same reserved ID, imported window type skipped.\n"
};

const ImportTexts SHADING_TEXTS = {
	"Importing shading types\n",
	"Imported shading type '%1'exists already in DB (with ID #%2].\n",
	"Adding shading type '%1' [origID #%2, newID #%3] to database.\n",
	"Importing shading type '%1' (id #%2) into database.\n",
	"Imported shading type '%1' (ID #%2) differs from database shading type '%3' with the same reserved ID, imported shading type skipped.\n"
};

// Maps an id as written in the project file to the id of the item in the database. Ids that did
// not change have no entry.
typedef std::map<unsigned int, unsigned int> IdMapping;

/*! Merges the items of one kind into their database table.
	Items with the same parameters as a database item are folded into it, items whose id is taken
	get a new id; 'mapping' receives every changed id (never one of id 0, which means "none").
*/
template <typename T>
void mergeItems(QList<T> & items, Database & db, std::map<unsigned int, T> & table,
				unsigned int (Database::*add)(T &, unsigned int), const ImportTexts & texts,
				bool isMaterial, IdMapping & mapping)
{
	if (items.isEmpty())
		return;
	OLM::postMessage(texts.heading, OLM::MT_Progress, READ_ID, 1);
	// Items with the same parameters always have the same encoded name: the search for an equal
	// item looks only at the table entries of that name, in ascending id order, which finds the
	// same entry as a search through the whole table, without comparing every pair of a large
	// database.
	std::map<QString, std::set<unsigned int> > idsByName;
	for (const auto & entry : table)
		idsByName[entry.second.multiLanguageName()].insert(entry.first);
	for (T & item : items) {
		OLM::MessageIndentGuard indent;
		// Kept from before the item is added: the add method takes the item by non-const
		// reference, and the mapping needs the file's id as its key.
		const unsigned int id = item.m_id;

		// a reserved id held by the database: the database item stands for the imported one
		if (id != 0 && id < 10000) {
			typename std::map<unsigned int, T>::const_iterator it = table.find(id);
			if (it != table.end()) {
				// The database item wins even when the parameters differ; the difference only
				// causes a warning.
				if (!item.sameParametersAs(it->second))
					OLM::postMessage(OLM::FormatText(texts.reservedIdClash).addArg(item.name().toStdString())
									 .addArg(id).addArg(it->second.name().toStdString()), OLM::MT_Warning, READ_ID, 1);
				// No mapping entry is needed, because references to this id already lead to the
				// database item. A reserved id that is still free in the table does not end here
				// but goes through the search for an equal item below.
				continue;
			}
		}

		const QString encodedName = item.multiLanguageName();
		// A name not seen before gets an empty set here, so the search finds nothing and the item
		// is added. The reference stays valid through the iteration, since std::map does not move
		// its elements.
		std::set<unsigned int> & candidates = idsByName[encodedName];
		const T * same = nullptr;
		for (unsigned int candidate : candidates) {
			const T & entry = table.at(candidate);
			if (item.sameParametersAs(entry)) {
				same = &entry;
				break;
			}
		}
		if (same != nullptr) {
			if (isMaterial)
				OLM::postMessage(OLM::FormatText("DB-Material (id #%1) has same parameters, reusing this material.\n")
								 .addArg(same->m_id), OLM::MT_Progress, READ_ID, 1);
			// With equal ids the references already fit. Otherwise they must follow the database
			// item: if item 12000 of the file equals database item 10050, the mapping gets 12000
			// -> 10050 and nothing is added.
			if (same->m_id != id) {
				OLM::postMessage(OLM::FormatText(texts.existsAlready).addArg(item.name().toStdString())
								 .addArg(same->m_id), OLM::MT_Warning, READ_ID, 1);
				// An entry for id 0 would turn every reference that means "none" into a real one,
				// for example giving a window to each construction with windowId 0.
				if (id != 0)
					mapping[id] = same->m_id;
			}
			continue;
		}

		// The returned id is the one the item has in the table. It equals the requested id when
		// that could be kept, and differs when the item was renumbered.
		const unsigned int newId = (db.*add)(item, id);
		// Makes the new item visible to the rest of the loop, so a second item with the same
		// parameters in the same file is folded into this one instead of being added again.
		candidates.insert(newId);
		if (newId != id) {
			OLM::postMessage(OLM::FormatText(texts.addedWithNewId).addArg(item.name().toStdString())
							 .addArg(id).addArg(newId), OLM::MT_Progress, READ_ID, 1);
			if (id != 0)
				mapping[id] = newId;
		}
		else
			OLM::postMessage(OLM::FormatText(texts.importedWithId).addArg(item.name().toStdString())
							 .addArg(id), OLM::MT_Progress, READ_ID, 1);
	}
}

/*! Replaces an id by its mapping, when it has one; returns true when replaced. */
bool remap(const IdMapping & mapping, unsigned int & id) {
	// The lookup is done once and not repeated on the result. With the entries 12000 -> 10050 and
	// 10050 -> 10051, a reference to 12000 becomes 10050 and must stay there, because 10050 is
	// already a database id. For the same reason each reference may be remapped only once.
	IdMapping::const_iterator it = mapping.find(id);
	if (it == mapping.end())
		return false;
	id = it->second;
	return true;
}

} // namespace


// Gives the plain number and flag members a value before any project is read.
Room::Room() {
	setDefaults();
}


void Room::setDefaults() {
	InterfaceDefinition = 0;
	// Must be set before the constructions below, one of which takes its AW from it.
	Area = 15;
	Height = 3;
	AdditionalMassHeatCapacity = 780;
	AdditionalMass = 0;
	GammaHC = 1.0;
	GammaRad = 1.0;
	TInitial = 20;
	// Held as a fraction, while the project file gives percent.
	RHInitial = 0.5;
	// Together with the end time below this meets the conditions of the two-year simulation, so a
	// project can enable it without giving either value.
	OutputTimeSteps = 3600;
	CyclicTwoYearSimulation = false;
	SimulationEndTime = 31536000;
	MoistureBalanceEnabled = false;
	Albedo = 0.2;
	ClimateLocation = "Europe/Germany/TRY2011/DE-04-TRY-2010__Potsdam__Jahr_00000K0_00081m.c6b";

	m_heatingModel.m_modelType = HeatingModel::SIMPLE;
	m_heatingModel.MaxPower = 2500;
	m_heatingModel.m_scheduleSetPoints.type = Schedule::CONSTANT;
	m_userLoads.m_scheduleOccupancy.ConstantValue = 0;

	m_constructions.clear();
	// One object is changed and copied into the list four times, so each construction inherits
	// whatever is not set again. The order of the assignments therefore matters.
	RoomConstruction rc;
	rc.orientation = 270;
	rc.inclination = 90;
	rc.R_ue = 0.04;
	rc.R_ui = 0.13;

	rc.constructionId = 7;
	rc.windowId = 5;
	rc.shadingTypeId = 2;
	rc.type = RoomConstruction::Outside;
	rc.AW = 6.5;
	rc.AF = 2.5;
	m_constructions.push_back(rc);

	rc.constructionId = 11;
	rc.windowId = 0;
	rc.shadingTypeId = 0;
	rc.type = RoomConstruction::Inside;
	// Takes the floor area set above, so 15 with these defaults.
	rc.AW = Area;
	rc.AF = 0;
	m_constructions.push_back(rc);

	// Type Inside, the ids 0 for window and shading and the AF of 0 carry over from the
	// construction before.
	rc.constructionId = 9;
	rc.AW = 30;
	m_constructions.push_back(rc);

	// Differs from the previous construction only in AW; constructionId stays 9.
	rc.AW = 9;
	m_constructions.push_back(rc);
}


void Room::readXML(QXmlStreamReader & reader, Database & db) {
	// The constructions come from the file alone; without this the four default ones would remain
	// in front of them.
	m_constructions.clear();

	// The embedded items wait in these lists until the whole document is read, because the
	// references in the room section can only be renumbered once it is known which ids the
	// database gave.
	QList<Material>			materials;
	QList<ConstructionType>	constructionTypes;
	QList<WindowType>		windowTypes;
	QList<ShadingType>		shadingTypes;

	// Moves to the root element, past the XML declaration and comments. In a document without any
	// element the loop stops at the end or at an error.
	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isStartElement())
			break;
	}
	if (reader.isStartElement()) {
		if (reader.name() != "RoomModelProject") {
			// Not thrown but raised on the reader, so the caller can add line and column. Nothing
			// has been merged into the database at this point.
			reader.raiseError(XMLHelpers::tr("Expected RoomModelProject-XML."));
			return;
		}
		// the file format version has no effect on reading
		(void)reader.attributes().value("Version");
	}

	// atEnd() is also true after an error, so a malformed document ends this loop too.
	while (!reader.atEnd()) {
		reader.readNext();
		if (!reader.isStartElement())
			continue;
		const QString ename = reader.name().toString();
		if (ename == "Room")
			readRoomSection(reader);
		else if (ename == "EmbeddedDataBase") {
			while (XMLHelpers::readNextChild(reader)) {
				// Copied into a string, because the name is needed again in the catch block after
				// the reader has moved on.
				const QString section = reader.name().toString();
				try {
					if (section == "Materials")
						readSubSection(reader, &materials);
					else if (section == "ConstructionTypes")
						readSubSection(reader, &constructionTypes);
					else if (section == "WindowTypes")
						readSubSection(reader, &windowTypes);
					else if (section == "ShadingTypes")
						readSubSection(reader, &shadingTypes);
					else {
						qDebug() << "Found unknown element in RoomModelProject tag: " << section;
						XMLHelpers::skipUnknownElement(reader);
					}
				}
				catch (OLM::Exception & ex) {
					// Keeps the original exception and adds which section was being read.
					throw OLM::Exception(ex, OLM::FormatText("Error reading '%1' database section.")
										 .addArg(section.toStdString()), READ_ID);
				}
			}
		}
		else if (ename == "DIN4108_2Assessment_section") {
			// Each child of the section is passed to the same assessment object, so later children
			// add to or replace what earlier ones set.
			while (XMLHelpers::readNextChild(reader)) {
				try {
					m_din4108_2Assessment.readXML(reader);
				}
				catch (OLM::Exception & ex) {
					throw OLM::Exception(ex, "Error reading DIN 4108-3 section section.", READ_ID);
				}
			}
		}
		// any other element: its content is read on, so the sections are found at any depth
	}

	// merge the embedded items, renumbering clashes and folding duplicates
	IdMapping materialMap;
	// The table and the add method must belong to the same kind of item, since the ids returned by
	// the method are looked up in that table.
	mergeItems(materials, db, db.m_materials, &Database::addMaterial, MATERIAL_TEXTS, true, materialMap);
	for (ConstructionType & ct : constructionTypes) {
		// Changes the ids inside the collected construction types before these are merged below.
		// They then enter the comparison and the database with database material ids instead of
		// those of the file.
		for (unsigned int & matId : ct.m_materialIds) {
			const unsigned int oldId = matId;
			if (remap(materialMap, matId))
				OLM::postMessage(OLM::FormatText("Replacing material (ID #%1 -> #%2) in construction type to be imported (ID #%3).\n")
								 .addArg(oldId).addArg(matId).addArg(ct.m_id), OLM::MT_Progress, READ_ID, 1);
		}
	}

	// Each kind has its own mapping, because the same number can stand for a material in one table
	// and for a window type in another.
	IdMapping constructionMap;
	mergeItems(constructionTypes, db, db.m_constructionTypes, &Database::addConstructionType,
			   CONSTRUCTION_TEXTS, false, constructionMap);
	for (RoomConstruction & rc : m_constructions) {
		const unsigned int oldId = rc.constructionId;
		if (remap(constructionMap, rc.constructionId))
			OLM::postMessage(OLM::FormatText("Replacing construction type (ID #%1 -> #%2) in room definition.\n")
							 .addArg(oldId).addArg(rc.constructionId), OLM::MT_Progress, READ_ID, 1);
	}

	// Window and shading references are replaced without a message. An id of 0 is never in the
	// mapping and so stays "none".
	IdMapping windowMap;
	mergeItems(windowTypes, db, db.m_windowTypes, &Database::addWindowType, WINDOW_TEXTS, false, windowMap);
	for (RoomConstruction & rc : m_constructions)
		remap(windowMap, rc.windowId);

	IdMapping shadingMap;
	mergeItems(shadingTypes, db, db.m_shadingTypes, &Database::addShadingType, SHADING_TEXTS, false, shadingMap);
	for (RoomConstruction & rc : m_constructions)
		remap(shadingMap, rc.shadingTypeId);

	// Comes before the construction check, so a broken document is reported as an XML error and
	// not as a room without constructions.
	if (reader.hasError())
		return; // reported by the caller

	// a room without any computed construction has no states and cannot be simulated
	bool hasConstruction = false;
	// Looks only for an id other than 0; whether the database has a construction type with that id
	// is not checked here.
	for (const RoomConstruction & rc : m_constructions)
		if (rc.constructionId != 0)
			hasConstruction = true;
	if (!hasConstruction)
		throw OLM::Exception("The room has no construction that references a construction type, nothing to simulate.", READ_ID);
}


void Room::readRoomSection(QXmlStreamReader & reader) {
	// Each branch reads or skips the whole element, so that the loop goes on with the next child
	// of "Room". A new branch has to do the same.
	while (XMLHelpers::readNextChild(reader)) {
		const QString ename = reader.name().toString();
		if (ename == "ProjectInformation")
			m_projectInformation.readXML(reader);
		else if (ename == "Geometry")
			readGeometrySection(reader);
		else if (ename == "ClimateLocation")
			ClimateLocation = XMLHelpers::readTextElement(reader);
		else if (ename == "HeatingModel")
			m_heatingModel.readXML(reader);
		else if (ename == "CoolingModel")
			m_coolingModel.readXML(reader);
		else if (ename == "MechanicalVentilationModel")
			m_mechanicalVentilationModel.readXML(reader);
		else if (ename == "NaturalVentilationModel")
			m_naturalVentilationModel.readXML(reader);
		else if (ename == "MoistureLoads")
			m_moistureLoads.readXML(reader);
		else if (ename == "UserLoads")
			m_userLoads.readXML(reader);
		else if (ename == "ShadingControlModel")
			m_shadingControlModel.readXML(reader);
		else if (ename == "SimulationParameters")
			readSimulationParametersSection(reader);
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in Room tag: '%1'.", "[Room::readRoomSection]");
		}
	}
}


void Room::readGeometrySection(QXmlStreamReader & reader) {
	const char * const FUNC_ID = "[Room::readGeometrySection]";
	while (XMLHelpers::readNextChild(reader)) {
		const QString ename = reader.name().toString();
		if (ename == "Height")
			Height = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "Area")
			Area = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "Constructions") {
			while (XMLHelpers::readNextChild(reader)) {
				if (reader.name() == "RoomConstruction") {
					// every construction starts from the defaults, nothing carries over from the previous one
					RoomConstruction rc;
					rc.readXML(reader, static_cast<unsigned int>(m_constructions.size()));
					if (reader.hasError())
						break;
					m_constructions.push_back(rc);
				}
				else {
					XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in Geometry tag: '%1'.", FUNC_ID);
				}
			}
		}
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in Geometry tag: '%1'.", FUNC_ID);
		}
	}
	if (reader.hasError())
		return;
	// both must be positive: a negative pair would still give a positive volume
	if (!(Height > 0) || !(Area > 0))
		throw OLM::Exception(OLM::FormatText("Invalid room geometry: 'Height' (%1 m) and 'Area' (%2 m2) must be > 0.")
							 .addArg(Height).addArg(Area), FUNC_ID);
	// the balances divide by the volume and multiply with it
	if (!std::isfinite(volume()))
		throw OLM::Exception(OLM::FormatText("Invalid room geometry: 'Height' (%1 m) and 'Area' (%2 m2) give no finite room volume.")
							 .addArg(Height).addArg(Area), FUNC_ID);
	HEIGHT_RANGE.check(Height, "Height", "in room geometry", FUNC_ID);
	AREA_RANGE.check(Area, "Area", "in room geometry", FUNC_ID);
}


void Room::readSimulationParametersSection(QXmlStreamReader & reader) {
	const char * const FUNC_ID = "[Room::readSimulationParametersSection]";
	while (XMLHelpers::readNextChild(reader)) {
		const QString ename = reader.name().toString();

		double * number = nullptr;
		const ValueRange * range = nullptr;
		if (ename == "TInitial")							{ number = &TInitial;						range = &TEMPERATURE_RANGE; }
		else if (ename == "Albedo")							{ number = &Albedo;							range = &SHARE_RANGE; }
		else if (ename == "GammaHC")						{ number = &GammaHC;						range = &SHARE_RANGE; }
		else if (ename == "GammaRad")						{ number = &GammaRad;						range = &SHARE_RANGE; }
		else if (ename == "AdditionalMassHeatCapacity")		{ number = &AdditionalMassHeatCapacity;		range = &HEAT_CAPACITY_RANGE; }
		else if (ename == "AdditionalMass")					{ number = &AdditionalMass;					range = &MASS_RANGE; }

		if (number != nullptr)
			*number = range->readNumber(reader, ename.toStdString(), "in simulation parameters", FUNC_ID);
		else if (ename == "MoistureBalanceEnabled")
			MoistureBalanceEnabled = (XMLHelpers::readTextElement(reader) == "true");
		else if (ename == "CyclicTwoYearSimulation")
			CyclicTwoYearSimulation = (XMLHelpers::readTextElement(reader) == "true");
		else if (ename == "OutputTimeSteps") {
			OutputTimeSteps = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (reader.hasError())
				return;
			if (!(OutputTimeSteps >= 1))
				throw OLM::Exception("Invalid value for 'OutputTimeSteps' parameter. Output time step must be at least 1 second.", FUNC_ID);
		}
		else if (ename == "SimulationEndTime") {
			SimulationEndTime = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (reader.hasError())
				return;
			if (!(SimulationEndTime > 0))
				throw OLM::Exception("Invalid value for 'SimulationEndTime' parameter. End time must be > than 0 seconds.", FUNC_ID);
		}
		else if (ename == "RHInitial")
			RHInitial = RELATIVE_HUMIDITY_RANGE.readNumber(reader, "RHInitial", "in simulation parameters", FUNC_ID) / 100;
		else if (ename == "InterfaceDefinition")
			InterfaceDefinition = XMLHelpers::toIntOrZero(XMLHelpers::readTextElement(reader));
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in SimulationParameters tag: '%1'.", FUNC_ID);
		}
	}
	if (reader.hasError())
		return;
	if (CyclicTwoYearSimulation) {
		if (OutputTimeSteps != 3600)
			throw OLM::Exception("Invalid value for 'OutputTimeSteps' parameter. Output time step must exactly 3600 seconds "
								 "for two-year-simulation (or not defined in project file).", FUNC_ID);
		if (SimulationEndTime != 31536000)
			throw OLM::Exception("Invalid value for 'SimulationEndTime' parameter. SimulationEndTime must be exactly "
								 "365*24*3600 = 31536000 seconds for two-year-simulation (or not defined in project file).", FUNC_ID);
	}
}

} // namespace BV
