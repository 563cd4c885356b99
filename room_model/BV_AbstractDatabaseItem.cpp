/*
 * Stores an item's name as a map from language id to text and converts it to and from one encoded
 * string. Setting a name goes through the parser, and the getters choose a translation or join the
 * entries again in key order.
 */
#include "BV_AbstractDatabaseItem.h"

#include <QStringList>

#include <OLM_LanguageHandler.h>

namespace BV {

void AbstractDatabaseItem::parseMultiLanguageText(const QString & text, QMap<QString,QString> & names) {
	names.clear();
	if (text.isEmpty())
		return;
	const QStringList parts = text.split('|', Qt::KeepEmptyParts);
	for (const QString & part : parts) {
		const QStringList pieces = part.split(':', Qt::KeepEmptyParts);
		if (pieces.size() == 1) {
			// a text without language id: the whole text is the English name
			names["en"] = text;
			return;
		}
		// Ids are lower-cased for the lookup in name(), and a repeated id keeps its last text:
		// 'en:A|EN:B' gives B.
		names[pieces[0].toLower()] = pieces[1].trimmed();
	}
}


void AbstractDatabaseItem::setName(const QString & text) {
	parseMultiLanguageText(text, m_names);
	if (m_names.isEmpty())
		m_names["en"] = "unnamed";
}


QString AbstractDatabaseItem::name() const {
	if (m_names.isEmpty())
		return QString();
	const QString lang = OLM::LanguageHandler::langId();
	QMap<QString,QString>::const_iterator it = m_names.find(lang);
	if (it != m_names.end())
		return it.value();
	it = m_names.find("en");
	if (it != m_names.end())
		return it.value();
	return m_names.begin().value(); // smallest language id
}


// A lone English name is written without its id, which the parser reads back as English.
QString AbstractDatabaseItem::multiLanguageName() const {
	if (m_names.size() == 1 && m_names.begin().key() == "en")
		return m_names.begin().value();
	QStringList entries;
	for (QMap<QString,QString>::const_iterator it = m_names.begin(); it != m_names.end(); ++it)
		entries.append(QString("%1:%2").arg(it.key(), it.value()));
	return entries.join("|");
}

} // namespace BV
