#include "BV_HeatingModel.h"

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_XMLHelpers.h"

namespace BV {

HeatingModel::HeatingModel() :
	m_modelType(NONE),
	MaxPower(800),
	m_gain(5000)
{
	Schedule & s = m_scheduleSetPoints;
	s.m_name = "ScheduleSetPoints";
	s.type = Schedule::DAILY_WEEK;
	s.ConstantValue = 20;
	Schedule::setProfile(s.SummerSchedule, 8);
	Schedule::setProfile(s.WinterSchedule, 16);
	Schedule::setProfile(s.WinterSchedule, 6, 21, 20);
	Schedule::setProfile(s.WeekDaySchedule, 16);
	Schedule::setProfile(s.WeekDaySchedule, 6, 21, 20);
	Schedule::setProfile(s.WeekEndSchedule, 20);
}


void HeatingModel::readXML(QXmlStreamReader & reader) {
	XMLHelpers::readModelAttributes<HeatingModel::ModelType>(reader, m_name, m_modelType,
		{{"NONE", NONE}, {"SIMPLE", SIMPLE}});

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "MaxPower")
			MaxPower = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "ScheduleSetPoints")
			m_scheduleSetPoints.readXML(reader);
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in HeatingModel tag: '%1'.", "HeatingModel::readXML()");
		}
	}
}

void HeatingModel::heatingLoad(unsigned int, double, double, double & Q) const {
	Q = 0;
}


void HeatingModel::adjustSlope(unsigned int, double, double, double) {
}

} // namespace BV
