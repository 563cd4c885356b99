#ifndef BV_AbstractDatabaseItemH
#define BV_AbstractDatabaseItemH

#include <QMap>
#include <QString>

namespace BV {

/*! Base of the database items: an id and a name in several languages. */
class AbstractDatabaseItem {
public:
	/*! Replaces the names by the parse of a text of the form 'en:Brick|de:Ziegel'. */
	void setName(const QString & text);

	/*! The name in the current language, else the English one, else the one with the smallest
		language id. Empty when the item has no name at all.
	*/
	QString name() const;

	/*! The encoded form of the names; what the parameter comparisons compare. */
	QString multiLanguageName() const;

	/*! Parses a multi-language text into 'names' (language id -> text).
		An empty text gives no entry.
	*/
	static void parseMultiLanguageText(const QString & text, QMap<QString,QString> & names);

	/*! Id of the item; 0 means no item. */
	unsigned int			m_id = 0;
	/*! Language id (lower case) -> name. */
	QMap<QString,QString>	m_names;
};

} // namespace BV

#endif // BV_AbstractDatabaseItemH
