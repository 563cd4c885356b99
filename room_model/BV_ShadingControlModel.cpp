#include "BV_ShadingControlModel.h"

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

ShadingControlModel::ShadingControlModel() :
	m_modelType(CONSTANT),
	MaxRadiationIntensityHorizontal(250),
	MaxRadiationIntensityWest(250),
	MaxRadiationIntensityNorth(250),
	MaxRadiationIntensitySouth(250),
	MaxRadiationIntensityEast(250)
{
	Schedule & s = m_scheduleShadingDegree;
	s.m_name = "ScheduleShadingDegree";
	s.type = Schedule::CONSTANT;
	// With this default the scheduled mode shades fully at each hour. The profiles below count
	// only once the project file gives the schedule a daily type.
	s.ConstantValue = 1;
	Schedule::setProfile(s.SummerSchedule, 8, 18, 1);
	Schedule::setProfile(s.WeekDaySchedule, 8, 18, 1);
}


void ShadingControlModel::readXML(QXmlStreamReader & reader) {
	const QXmlStreamAttributes attribs = reader.attributes();
	if (attribs.hasAttribute("name"))
		m_name = attribs.value("name").toString();
	const QString type = attribs.value("modelType").toString();
	if (type == "CONSTANT")
		m_modelType = CONSTANT;
	else if (type == "SCHEDULED")
		m_modelType = SCHEDULED;
	else if (type == "INTENSITY_CONTROLLED")
		m_modelType = INTENSITY_CONTROLLED;

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		double * threshold = nullptr;
		if (ename == "MaxRadiationIntensityHorizontal")		threshold = &MaxRadiationIntensityHorizontal;
		else if (ename == "MaxRadiationIntensityWest")		threshold = &MaxRadiationIntensityWest;
		else if (ename == "MaxRadiationIntensityNorth")		threshold = &MaxRadiationIntensityNorth;
		else if (ename == "MaxRadiationIntensitySouth")		threshold = &MaxRadiationIntensitySouth;
		else if (ename == "MaxRadiationIntensityEast")		threshold = &MaxRadiationIntensityEast;

		if (threshold != nullptr)
			*threshold = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "ScheduleShadingDegree") {
			m_scheduleShadingDegree.readXML(reader);
			m_scheduleShadingDegree.checkValues(SHARE_RANGE, ownerText("shading control model", m_name), "ShadingControlModel::readXML()");
		}
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in ShadingControlModel tag: '%1'.", "ShadingControlModel::readXML()");
		}
	}
}


double ShadingControlModel::shadingFactor(const ShadingType & shading, unsigned int hour, double t, double intensity,
										  double orientation, double inclination) const
{
	switch (m_modelType) {
		case CONSTANT :
			return shading.z;

		case SCHEDULED :
			// Blends linearly between 1 at degree 0 and z at degree 1: z = 0.25 and degree 0.5
			// give 1 - 0.5*0.75 = 0.625.
			return 1 - m_scheduleShadingDegree.value(hour, t)*(1 - shading.z);

		case INTENSITY_CONTROLLED : {
			// flat surfaces use the horizontal threshold, steeper ones that of their orientation
			double threshold;
			if (inclination < 45)
				threshold = MaxRadiationIntensityHorizontal;
			else {
				// The tests below check upper limits only, so north, which spans 0, is moved to
				// the top: 30 becomes 390 and falls through to the north threshold. A limit
				// belongs to the next sector, so 135 is south.
				double o = orientation;
				if (o < 45)
					o += 360;	// north-east counts as north
				if (o < 135)
					threshold = MaxRadiationIntensityEast;
				else if (o < 225)
					threshold = MaxRadiationIntensitySouth;
				else if (o < 315)
					threshold = MaxRadiationIntensityWest;
				else
					threshold = MaxRadiationIntensityNorth;
			}
			// An intensity equal to the threshold still leaves the device open.
			return intensity > threshold ? shading.z : 1;
		}
	}
	return 1;
}

} // namespace BV
