/*
 * Reads a shading device from its project-file element and compares two devices by content.
 */
#include "BV_ShadingType.h"

#include "BV_XMLHelpers.h"

namespace BV {

ShadingType::ShadingType() :
	z(1.0)
{
	setName("en:<New Shading Type>|de:<Neuer Verschattungstyp>");
}


void ShadingType::readXML(QXmlStreamReader & reader) {
	const QXmlStreamAttributes attribs = reader.attributes();
	m_id = XMLHelpers::toUIntOrZero(attribs.value("id").toString());
	setName(attribs.value("name").toString());
	// Mandatory: a missing or invalid z raises the reader's error and keeps the old value.
	XMLHelpers::readDoubleAttribute(reader, "z", z, false);
	XMLHelpers::skipChildElements(reader);
}


// The id is not compared, and z must match exactly.
bool ShadingType::sameParametersAs(const ShadingType & other) const {
	return multiLanguageName() == other.multiLanguageName() && z == other.z;
}

} // namespace BV
