#include "BV_NaturalVentilationModel.h"

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_XMLHelpers.h"

namespace BV {

namespace {

QTime readTime(const QString & text) {
	const QString t = text.trimmed();
	QTime time = QTime::fromString(t, "hh:mm:ss");
	if (!time.isValid())
		time = QTime::fromString(t, "hh:mm");
	return time;
}

} // namespace


NaturalVentilationModel::NaturalVentilationModel() :
	m_modelType(NONE),
	BaseAirChangeRate(0.5),
	BaseAirChangeRateNight(0.24),
	MinTRoom(23),
	TRoomDifference(0),
	SetTRoom(20),
	TRoomDifferenceNight(0),
	OccupancyStartTime(6, 0),
	OccupancyEndTime(23, 0),
	m_currentAirChangeRate(0)
{
	Schedule & s = m_scheduleAirChangeRates;
	s.m_name = "ScheduleAirChangeRates";
	s.type = Schedule::CONSTANT;
	s.ConstantValue = 0.5;
	Schedule::setProfile(s.SummerSchedule, 0.75);
	Schedule::setProfile(s.WinterSchedule, 0.25);
	Schedule::setProfile(s.WeekDaySchedule, 0.5);
	s.WeekDaySchedule[7] = 1.2;
	s.WeekDaySchedule[20] = 1.2;
	Schedule::setProfile(s.WeekEndSchedule, 0.5);
}


void NaturalVentilationModel::readXML(QXmlStreamReader & reader) {
	XMLHelpers::readModelAttributes<NaturalVentilationModel::ModelType>(reader, m_name, m_modelType,
		{{"NONE", NONE}, {"SIMPLE", SIMPLE}, {"MANAGED", MANAGED}, {"DIN", DIN}});

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "ScheduleAirChangeRates")
			m_scheduleAirChangeRates.readXML(reader);
		else if (ename == "BaseAirChangeRate")
			BaseAirChangeRate = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "BaseAirChangeRateNight")
			BaseAirChangeRateNight = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "MinTRoom")
			MinTRoom = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "TRoomDifference")
			TRoomDifference = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "SetTRoom")
			SetTRoom = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "TRoomDifferenceNight")
			TRoomDifferenceNight = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "OccupancyStartTime")
			OccupancyStartTime = readTime(XMLHelpers::readTextElement(reader));
		else if (ename == "OccupancyEndTime")
			OccupancyEndTime = readTime(XMLHelpers::readTextElement(reader));
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in NaturalVentilationModel tag: '%1'.", "[NaturalVentilationModel::readXML]");
		}
	}
}

void NaturalVentilationModel::ventilationLoads(bool, unsigned int, double, double, double, double, double, double,
	double & vaporFlow, double & heatFlow)
{
	vaporFlow = heatFlow = 0;
}

} // namespace BV
