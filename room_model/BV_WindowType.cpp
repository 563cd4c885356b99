#include "BV_WindowType.h"

#include <QCoreApplication>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_Unit.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

WindowType::WindowType() :
	f(0.9),
	g(0.65),
	U(1.8)
{
	setName("en:<New Window Type>|de:<Neuer Fenstertyp>");
}


QString WindowType::tr(const char * text) {
	return QCoreApplication::translate("WindowType", text);
}


void WindowType::readXML(QXmlStreamReader & reader) {
	const QXmlStreamAttributes attribs = reader.attributes();
	m_id = XMLHelpers::toUIntOrZero(attribs.value("id").toString());
	setName(attribs.value("name").toString());
	XMLHelpers::readDoubleAttribute(reader, "f", f, false);
	XMLHelpers::readDoubleAttribute(reader, "g", g, false);
	XMLHelpers::readDoubleAttribute(reader, "U", U, false);
	const std::string where = OLM::FormatText("in window type with id '%1'").addArg(m_id).text();
	if (!SHARE_RANGE.checkAttribute(reader, "f", f, where) || !SHARE_RANGE.checkAttribute(reader, "g", g, where)
		|| !TRANSMITTANCE_RANGE.checkAttribute(reader, "U", U, where))
		return;

	while (XMLHelpers::readNextChild(reader)) {
		if (reader.name() != "LinearSpline") {
			XMLHelpers::skipUnknownElement(reader);
			continue;
		}
		QString splineName, xUnit, yUnit;
		OLM::LinearSpline spline;
		try {
			XMLHelpers::readNamedOLMSplineData(reader, splineName, xUnit, yUnit, spline);
		}
		catch (OLM::Exception & ex) {
			ex.logMessageStack();
			reader.raiseError(tr("Error reading LinearSpline data from WindowType parameter with id='%1'.").arg(m_id));
			return;
		}
		if (reader.hasError())
			return;
		if (splineName != "RelativeSHGC") {
			reader.raiseError(tr("Error reading LinearSpline data from WindowType parameter with id='%1', unknown function '%2'.")
							  .arg(m_id).arg(splineName));
			return;
		}
		if (xUnit != "Deg") {
			reader.raiseError(tr("Invalid x-value unit for LinearSpline of RelativeSHGC parameter."));
			return;
		}
		if (yUnit != "%") {
			reader.raiseError(tr("Invalid y-value unit for LinearSpline of RelativeSHGC parameter."));
			return;
		}
		for (std::size_t i = 0; i < spline.m_y.size(); ++i) {
			if (!RELATIVE_FACTOR_RANGE.contains(spline.m_y[i])) {
				reader.raiseError(QString::fromStdString(RELATIVE_FACTOR_RANGE.refusal("RelativeSHGC value",
					ValueRange::valueText(spline.m_y[i]),
					OLM::FormatText("at %1 Deg in window type with id '%2'").addArg(spline.m_x[i]).addArg(m_id).text())));
				return;
			}
		}
		std::vector<double> y = spline.m_y;
		const OLM::Unit from(yUnit.toStdString());
		const OLM::Unit to("---");
		XMLHelpers::convertValues(y, from, to);
		RelativeSHGC.setValues(spline.m_x, y);
		// the solar gain interpolates in this curve
		if (!RelativeSHGC.m_valid) {
			reader.raiseError(tr("Invalid data in linear spline 'RelativeSHGC' of WindowType with id='%1', "
								 "cannot create monotonically increasing spline.").arg(m_id));
			return;
		}
	}
}


// Values are compared exactly and the id is left out. Two types without a curve match in this
// respect.
bool WindowType::sameParametersAs(const WindowType & other) const {
	return multiLanguageName() == other.multiLanguageName()
		&& f == other.f && g == other.g && U == other.U
		&& RelativeSHGC.m_x == other.RelativeSHGC.m_x
		&& RelativeSHGC.m_y == other.RelativeSHGC.m_y;
}

} // namespace BV
