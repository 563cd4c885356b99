/*
 * Opens the project file, has Room::readXML() fill the room and the database from it, and reports
 * failures as OLM::Exception with the file name.
 */
#include "BV_ProjectReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_Database.h"
#include "BV_Room.h"

namespace BV {

void readProject(const QString & projectFile, Room & room, Database & db) {
	const char * const FUNC_ID = "[BramveldeModel::readProject]";
	QFile file(projectFile);
	if (!file.open(QIODevice::ReadOnly))
		throw OLM::Exception(OLM::FormatText("Cannot open project file '%1'.").addArg(projectFile.toUtf8().toStdString()), FUNC_ID);

	OLM::postMessage(OLM::FormatText("Reading project file: %1\n").addArg(projectFile.toUtf8().toStdString()),
					 OLM::MT_Progress, FUNC_ID, 1);
	try {
		QXmlStreamReader reader(&file);
		room.readXML(reader, db);
		// Room::readXML() returns normally after an XML error and leaves it on the reader. The
		// exception thrown here is caught below and wrapped with the file name.
		if (reader.hasError()) {
			const QString errText = QString("%1 (line %2, column %3)").arg(reader.errorString())
					.arg(reader.lineNumber()).arg(reader.columnNumber());
			throw OLM::Exception(OLM::FormatText("Error reading project file: %1\n").addArg(errText.toUtf8().toStdString()), FUNC_ID);
		}
		// Set last, so a failed read keeps the previous path.
		room.m_projectFile = projectFile;
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, OLM::FormatText("Error reading project file: %1\n").addArg(projectFile.toUtf8().toStdString()), FUNC_ID);
	}
}

} // namespace BV
