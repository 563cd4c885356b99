#include "BV_HeatingModel.h"

#include <algorithm>
#include <cmath>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ControllerGain.h"
#include "BV_ValueRange.h"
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
		if (ename == "MaxPower") {
			const QString text = XMLHelpers::readTextElement(reader);
			// a negative or non-finite power limit would drive the heater below zero
			bool ok = false;
			const double v = text.toDouble(&ok);
			if ((ok || std::isinf(v)) && !(std::isfinite(v) && v >= 0))
				throw OLM::Exception(OLM::FormatText("Invalid MaxPower '%1' in heating model '%2', expected a non-negative power in [W].")
									 .addArg(text.trimmed().toStdString()).addArg(m_name.toStdString()), "[HeatingModel::readXML]");
			MaxPower = XMLHelpers::toDoubleOrZero(text);
		}
		else if (ename == "ScheduleSetPoints") {
			m_scheduleSetPoints.readXML(reader);
			m_scheduleSetPoints.checkValues(TEMPERATURE_RANGE, ownerText("heating model", m_name), "[HeatingModel::readXML]");
		}
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in HeatingModel tag: '%1'.", "HeatingModel::readXML()");
		}
	}
}


void HeatingModel::heatingLoad(unsigned int hour, double t, double T_room, double & Q) const {
	if (m_modelType != SIMPLE) {
		Q = 0;
		return;
	}
	const double T_set = m_scheduleSetPoints.value(hour, t) + 273.15;
	// At the initial 5000 W/K a deficit of 0.1 K gives 500 W; 0.2 K would give 1000 W and is cut
	// to the default limit of 800 W.
	Q = std::min(MaxPower, std::max(0.0, (T_set - T_room)*m_gain));
}


// The exact comparisons with lastLoad work because heatingLoad returns 0 or MaxPower itself at its
// limits, without rounding.
void HeatingModel::adjustSlope(unsigned int hour, double t, double T_room, double lastLoad) {
	// idle or saturated controller: the gain is not the reason for the deficit
	if (lastLoad == 0 || lastLoad == MaxPower)
		return;
	const double d = m_scheduleSetPoints.value(hour, t) + 273.15 - T_room;
	if (!increaseControllerGain(m_gain, d))
		return;
	// Tested first so that the text is not built at lower console levels.
	if (OLM::MessageRouter::instance().m_currentHandler->m_consoleLevel >= 2)
		OLM::postMessage(OLM::FormatText("SlopeIdealHeating = %1 W/K\n").addArg(m_gain), OLM::MT_Progress,
						 "[HeatingModel::adjustSlope]", 2);
}

} // namespace BV
