#include "BV_ConstructionType.h"

#include <QCoreApplication>

#include <OLM_FormatText.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

ConstructionType::ConstructionType() {
	setName(QString());
}


QString ConstructionType::tr(const char * text) {
	return QCoreApplication::translate("ConstructionType", text);
}


void ConstructionType::readXML(QXmlStreamReader & reader) {
	const QXmlStreamAttributes attribs = reader.attributes();
	m_id = XMLHelpers::toUIntOrZero(attribs.value("id").toString());
	setName(attribs.value("name").toString());
	m_d.clear();
	m_materialIds.clear();

	while (XMLHelpers::readNextChild(reader)) {
		if (reader.name() != "Layers") {
			XMLHelpers::skipUnknownElement(reader);
			continue;
		}
		// every child of Layers is one layer, whatever its name
		while (XMLHelpers::readNextChild(reader)) {
			unsigned int matId = XMLHelpers::toUIntOrZero(reader.attributes().value("materialId").toString());
			double d = 0;
			XMLHelpers::readDoubleAttribute(reader, "d", d, false);
			if (reader.hasError())
				return;
			// the mesh generator divides the layers by their thickness
			if (!(d > 0)) {
				reader.raiseError(tr("Invalid layer thickness d in construction type with id '%1', value must be > 0.").arg(m_id));
				return;
			}
			if (!LAYER_WIDTH_RANGE.checkAttribute(reader, "d", d, OLM::FormatText("of layer #%1 in construction type with id '%2'")
												  .addArg(static_cast<unsigned int>(m_d.size() + 1)).addArg(m_id).text()))
				return;
			m_materialIds.push_back(matId);
			m_d.push_back(d);
			XMLHelpers::skipChildElements(reader);
		}
	}
	if (!reader.hasError() && m_d.empty())
		reader.raiseError(tr("Construction type with id '%1' has no layers.").arg(m_id));
}


// The id is left out, so equal constructions stored under different ids match. Thicknesses are
// compared exactly, without a tolerance.
bool ConstructionType::sameParametersAs(const ConstructionType & other) const {
	if (multiLanguageName() != other.multiLanguageName() || m_d.size() != other.m_d.size()
		|| m_materialIds.size() != other.m_materialIds.size())
		return false;
	for (std::size_t i = 0; i < m_d.size(); ++i)
		if (!(m_d[i] == other.m_d[i]) || m_materialIds[i] != other.m_materialIds[i])
			return false;
	return true;
}

} // namespace BV
