#ifndef BV_DatabaseH
#define BV_DatabaseH

#include <map>

#include <QList>
#include <QXmlStreamReader>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>

#include "BV_Material.h"
#include "BV_ConstructionType.h"
#include "BV_WindowType.h"
#include "BV_ShadingType.h"

namespace BV {

/*! The component database: one table per kind of item, keyed by id.

	Ids 1..9999 are reserved ids, ids from 10000 up project ids; new ids are handed out from
	10001 on. Id 0 means no item.
*/
class Database {
public:
	Database();

	/*! Stores a copy of the item under 'requestedId' when that is not 0 and free, else under the
		next free new id; sets item.m_id and returns the id.
	*/
	unsigned int addMaterial(Material & item, unsigned int requestedId);
	unsigned int addConstructionType(ConstructionType & item, unsigned int requestedId);
	unsigned int addWindowType(WindowType & item, unsigned int requestedId);
	unsigned int addShadingType(ShadingType & item, unsigned int requestedId);

	/*! Lookups; null when the id is not in the table. */
	const ConstructionType * constructionType(unsigned int id) const;
	const WindowType * windowType(unsigned int id) const;
	const ShadingType * shadingType(unsigned int id) const;

	std::map<unsigned int, Material>			m_materials;
	std::map<unsigned int, ConstructionType>	m_constructionTypes;
	std::map<unsigned int, WindowType>			m_windowTypes;
	std::map<unsigned int, ShadingType>			m_shadingTypes;

	unsigned int	m_lastMaterialId;
	unsigned int	m_lastConstructionTypeId;
	unsigned int	m_lastWindowTypeId;
	unsigned int	m_lastShadingTypeId;
};


/*! Reads the item elements of one section of the embedded database into 'items'.
	The reader stands on the section's start element and is left on its end element.
	An error raised on the reader by an item is thrown as OLM::Exception.
*/
template <typename T>
void readSubSection(QXmlStreamReader & reader, QList<T> * items) {
	unsigned int n = 0;
	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isStartElement()) {
			++n;
			T item;
			item.readXML(reader);
			if (reader.hasError())
				throw OLM::Exception(OLM::FormatText("%2\nError reading XML tag #%1.")
									 .addArg(n).addArg(reader.errorString().toStdString()), "[readSubSection]");
			items->append(item);
		}
		else if (reader.isEndElement())
			break;
	}
}

} // namespace BV

#endif // BV_DatabaseH
