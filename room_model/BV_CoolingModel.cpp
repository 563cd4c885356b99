#include "BV_CoolingModel.h"

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Unit.h>

#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "[CoolingModel::readXML]";

} // namespace


CoolingModel::CoolingModel() :
	m_modelType(NONE),
	MaxPower(1200),
	m_gain(5000)
{
	Schedule & s = m_scheduleSetPoints;
	s.m_name = "ScheduleSetPoints";
	s.type = Schedule::DAILY_WEEK;
	s.ConstantValue = 26;
	Schedule::setProfile(s.SummerSchedule, 40);
	Schedule::setProfile(s.SummerSchedule, 8, 16, 26);
	Schedule::setProfile(s.WeekDaySchedule, 40);
	Schedule::setProfile(s.WeekDaySchedule, 8, 16, 26);
	Schedule::setProfile(s.WinterSchedule, 40);
	Schedule::setProfile(s.WeekEndSchedule, 40);

	Schedule & h = m_scheduleHumiditySetPoints;
	h.m_name = "ScheduleHumiditySetPoints";
	h.type = Schedule::DAILY_WEEK;
	h.ConstantValue = 50;
	Schedule::setProfile(h.SummerSchedule, 100);
	Schedule::setProfile(h.SummerSchedule, 8, 16, 50);
	Schedule::setProfile(h.WeekDaySchedule, 100);
	Schedule::setProfile(h.WeekDaySchedule, 8, 16, 50);
	Schedule::setProfile(h.WinterSchedule, 100);
	Schedule::setProfile(h.WeekEndSchedule, 100);
}


void CoolingModel::readXML(QXmlStreamReader & reader) {
	try {
		XMLHelpers::readModelAttributes<CoolingModel::ModelType>(reader, m_name, m_modelType,
			{{"NONE", NONE}, {"SIMPLE", SIMPLE}});

		while (XMLHelpers::readNextChild(reader)) {
			const QStringRef ename = reader.name();
			if (ename == "MaxPower")
				MaxPower = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			else if (ename == "ScheduleSetPoints")
				m_scheduleSetPoints.readXML(reader);
			else if (ename == "ScheduleHumiditySetPoints")
				m_scheduleHumiditySetPoints.readXML(reader);
			else if (ename == "LinearSpline") {
				QString splineName, xUnit, yUnit;
				OLM::LinearSpline spline;
				XMLHelpers::readNamedOLMSplineData(reader, splineName, xUnit, yUnit, spline);
				if (splineName != "MaxPowerCurve") {
					OLM::postMessage(OLM::FormatText("Found unknown linear spline data '%1' in CoolingModel tag.")
									 .addArg(splineName.toStdString()), OLM::MT_Warning, READ_ID, 1);
					continue;
				}
				const OLM::Unit xu(xUnit.toStdString());
				const OLM::Unit yu(yUnit.toStdString());
				const OLM::Unit kelvin("K");
				const OLM::Unit watt("J/s");
				if (xu.baseUnitId() != kelvin.baseUnitId())
					throw OLM::Exception(OLM::FormatText("Invalid x unit in linear spline '%1', expected temperature in [K] or convertible unit.")
										 .addArg(splineName.toStdString()), READ_ID);
				if (yu.baseUnitId() != watt.baseUnitId())
					throw OLM::Exception(OLM::FormatText("Invalid y unit in linear spline '%1', expected power in [W] or convertible unit.")
										 .addArg(splineName.toStdString()), READ_ID);
				std::vector<double> x = spline.m_x;
				std::vector<double> y = spline.m_y;
				XMLHelpers::convertValues(x, xu, kelvin);
				XMLHelpers::convertValues(y, yu, watt);
				MaxPowerCurve.setValues(x, y);
				if (!MaxPowerCurve.m_valid)
					throw OLM::Exception(OLM::FormatText("Invalid data in linear spline '%1', cannot create monotonically increasing spline.")
										 .addArg(splineName.toStdString()), READ_ID);
			}
			else {
				XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in CoolingModel tag: '%1'.", READ_ID);
			}
		}
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, "Error reading cooling model data.", READ_ID);
	}
}

void CoolingModel::coolingLoads(bool, unsigned int, double, double, double,
								double & Q, double & vaporFlow, double & vaporEnthalpyFlow, double & latentPower) const
{
	Q = vaporFlow = vaporEnthalpyFlow = latentPower = 0;
}


void CoolingModel::adjustSlope(unsigned int, double, double, double) {
}

} // namespace BV
