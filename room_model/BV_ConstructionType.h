#ifndef BV_ConstructionTypeH
#define BV_ConstructionTypeH

#include <vector>

#include <QXmlStreamReader>

#include "BV_AbstractDatabaseItem.h"

namespace BV {

/*! A construction: a sequence of material layers, outer layer first. */
class ConstructionType : public AbstractDatabaseItem {
public:
	ConstructionType();

	/*! Reads one construction type element; errors are raised on the reader. */
	void readXML(QXmlStreamReader & reader);

	/*! True when name and layers (thicknesses and materials) are equal. */
	bool sameParametersAs(const ConstructionType & other) const;

	static QString tr(const char * text);

	/*! Layer thicknesses [m]. */
	std::vector<double>			m_d;
	/*! Material id of each layer. */
	std::vector<unsigned int>	m_materialIds;
};

} // namespace BV

#endif // BV_ConstructionTypeH
