#ifndef BV_ShadingTypeH
#define BV_ShadingTypeH

#include <QXmlStreamReader>

#include "BV_AbstractDatabaseItem.h"

namespace BV {

/*! A shading device of a window. */
class ShadingType : public AbstractDatabaseItem {
public:
	ShadingType();

	/*! Reads one shading type element; errors are raised on the reader. */
	void readXML(QXmlStreamReader & reader);

	/*! True when name and z are equal. */
	bool sameParametersAs(const ShadingType & other) const;

	/*! Factor [-] on the solar gain with the shading device fully in use. */
	double z;
};

} // namespace BV

#endif // BV_ShadingTypeH
