#include "OLM_LanguageHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace OLM {

namespace {

/*! Organisation and application name, which name the settings store (empty in this system). */
const QString& organizationName() {
	static const QString name;
	return name;
}

const QString& applicationName() {
	static const QString name;
	return name;
}

/*! Folder name that ends the roaming folder path (empty in this system). */
const QString& libraryFolderName() {
	static const QString name;
	return name;
}

} // namespace


LanguageHandler& LanguageHandler::instance() {
	static LanguageHandler handler;
	return handler;
}


QString LanguageHandler::langId() {
	const char* const loc = "[LanguageHandler::langId]";
	{
		QSettings settings(organizationName(), applicationName());
		QString id = settings.value("LangID", QString()).toString();
		if (!id.isEmpty())
			return id;
	}
	const QString localeName = QLocale::system().name();
	postMessage(FormatText("System locale: '%1'.\n").addArg(localeName.toStdString()), MT_Progress, loc, 1);
	QString langName = localeName;
	const int pos = langName.indexOf('_');
	if (pos != -1)
		langName = langName.left(pos);
	postMessage(FormatText("Translation required for locale: '%1'.\n").addArg(langName.toStdString()), MT_Progress, loc, 1);
	// the POSIX locales select no language
	if (langName.isEmpty() || langName == "C" || langName == "POSIX")
		return QString("en");
	return langName;
}


QString roamingAppDataPath() {
	QString path = QDir::homePath() + "/AppData/Roaming/" + libraryFolderName();
	path = QDir::toNativeSeparators(path);
	return QFileInfo(path).absoluteFilePath();
}

} // namespace OLM
