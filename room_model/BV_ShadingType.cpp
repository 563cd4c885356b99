#include "BV_ShadingType.h"

#include <OLM_FormatText.h>

#include "BV_ValueRange.h"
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
	XMLHelpers::readDoubleAttribute(reader, "z", z, false);
	SHARE_RANGE.checkAttribute(reader, "z", z, OLM::FormatText("in shading type with id '%1'").addArg(m_id).text());
	XMLHelpers::skipChildElements(reader);
}


// The id is not compared, and z must match exactly.
bool ShadingType::sameParametersAs(const ShadingType & other) const {
	return multiLanguageName() == other.multiLanguageName() && z == other.z;
}

} // namespace BV
