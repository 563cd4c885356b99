#include "BV_ClimateLocationData.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_MultiLanguageString.h>
#include <OLM_Path.h>
#include <ZAM_ClimateDataLoader.h>

namespace BV {

namespace {

const char * const LOC_GATHER = "[ClimateLocationData::gatherClimateLocationInfo]";

/*! "[key] city, country" as shown in climate location lists. */
QString displayName(const std::string & city, const std::string & country, const QString & key) {
	// Placeholders are filled by argument number, so the key, added last as %3, appears first in
	// the text.
	std::string text = OLM::FormatText("[%3] %1, %2").addArg(city).addArg(country)
			.addArg(key.toUtf8().toStdString()).text();
	return QString::fromUtf8(text.c_str());
}

} // namespace


void ClimateLocationData::gatherClimateLocationInfo(const QString & baseDir, const QString & dir,
													QMap<QString, ClimateLocationData> & map)
{
	QSet<QString> scanned;
	gatherFolder(baseDir, dir, map, scanned);
}


void ClimateLocationData::gatherFolder(const QString & baseDir, const QString & dir,
									   QMap<QString, ClimateLocationData> & map, QSet<QString> & scanned)
{
	// Links to folders are followed; every real folder is scanned once, which also ends the scan of
	// a link back to a folder above (a broken link has no canonical path and is skipped).
	const QString canonical = QFileInfo(dir).canonicalFilePath();
	if (canonical.isEmpty() || scanned.contains(canonical))
		return;
	scanned.insert(canonical);

	QDir d(dir);
	QDir base(baseDir);
	const QStringList nameFilters = QStringList() << "*.c6b" << "*.epw" << "*.wac";
	const QStringList files = d.entryList(nameFilters, QDir::Files, QDir::Name);
	for (const QString & name : files) {
		const QString absPath = d.absoluteFilePath(name);
		try {
			ZAM::ClimateDataLoader loader;
			loader.readClimateData(OLM::Path(absPath.toUtf8().toStdString()), true);

			ClimateLocationData data;
			data.m_city = QString::fromUtf8(loader.m_city.c_str());
			data.m_country = QString::fromUtf8(loader.m_country.c_str());
			const QString rel = base.relativeFilePath(absPath);

			OLM::MultiLanguageString city(loader.m_city);
			OLM::MultiLanguageString country(loader.m_country);
			const std::vector<std::string> ids = city.languageIds();
			if (ids.empty()) {
				data.m_displayNames.append(qMakePair(QString("en"), displayName(loader.m_city, loader.m_country, rel)));
			}
			else {
				for (const std::string & id : ids) {
					data.m_displayNames.append(qMakePair(QString::fromUtf8(id.c_str()),
						displayName(city.string(id, false), country.string(id, false), rel)));
				}
			}
			data.m_latitude = loader.m_latitude;
			data.m_longitude = loader.m_longitude;
			data.m_timeZone = loader.m_timeZone;
			map[absPath] = data;
		}
		catch (OLM::Exception & ex) {
			ex.logMessageStack();
			OLM::postMessage(OLM::FormatText("Error reading climate data file '%1'.").addArg(absPath.toUtf8().toStdString()),
							 OLM::MT_Warning, LOC_GATHER, OLM::VL_Info);
		}
	}

	const QStringList subDirs = d.entryList(QStringList() << "*", QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
	for (const QString & sub : subDirs)
		gatherFolder(baseDir, d.absoluteFilePath(sub), map, scanned);
}

} // namespace BV
