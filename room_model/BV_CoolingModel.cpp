#include "BV_CoolingModel.h"

#include <algorithm>
#include <cmath>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Unit.h>

#include "BV_ConstructionSolver.h"
#include "BV_ControllerGain.h"
#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "[CoolingModel::readXML]";

/*! Latent heat of the vapour removed by the dehumidification [J/kg]. */
const double LATENT_HEAT = 3.08e6;

} // namespace


CoolingModel::CoolingModel() :
	m_modelType(NONE),
	MaxPower(1200),
	m_gain(5000)
{
	// Each profile first gets its idle value and then, where cooling is wanted, the window from 8
	// to 16; in reverse order the idle value would overwrite the window. Winter and weekend keep
	// the idle 40 C throughout.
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

	// Same pattern as above: the idle value of 100 % asks for no drying below saturation.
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
			if (ename == "MaxPower") {
				const QString text = XMLHelpers::readTextElement(reader);
				// a negative or non-finite power limit would turn the cooler into a heater
				bool ok = false;
				const double v = text.toDouble(&ok);
				if ((ok || std::isinf(v)) && !(std::isfinite(v) && v >= 0))
					throw OLM::Exception(OLM::FormatText("Invalid MaxPower '%1' in cooling model '%2', expected a non-negative power in [W].")
										 .addArg(text.trimmed().toStdString()).addArg(m_name.toStdString()), READ_ID);
				MaxPower = XMLHelpers::toDoubleOrZero(text);
			}
			else if (ename == "ScheduleSetPoints") {
				m_scheduleSetPoints.readXML(reader);
				m_scheduleSetPoints.checkValues(TEMPERATURE_RANGE, ownerText("cooling model", m_name), READ_ID);
			}
			else if (ename == "ScheduleHumiditySetPoints") {
				m_scheduleHumiditySetPoints.readXML(reader);
				m_scheduleHumiditySetPoints.checkValues(HUMIDITY_SETPOINT_RANGE, ownerText("cooling model", m_name), READ_ID);
			}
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
				for (std::size_t i = 0; i < y.size(); ++i)
					POWER_RANGE.check(y[i], "MaxPowerCurve value", OLM::FormatText("at %1 K in %2").addArg(x[i])
									  .addArg(ownerText("cooling model", m_name)).text(), READ_ID);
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


void CoolingModel::coolingLoads(bool moistureBalance, unsigned int hour, double t, double T_room, double rhoV_room,
								double & Q, double & vaporFlow, double & vaporEnthalpyFlow, double & latentPower) const
{
	// The outputs are cleared before the type test, so that a caller never sees values from an
	// earlier call.
	Q = 0;
	vaporFlow = 0;
	vaporEnthalpyFlow = 0;
	latentPower = 0;
	if (m_modelType != SIMPLE)
		return;

	if (moistureBalance) {
		// ideal dehumidification towards the vapour density of the humidity set point
		const double phi = m_scheduleHumiditySetPoints.value(hour, t)/100;
		// Ideal gas law: the saturation pressure at room temperature, scaled by the set humidity,
		// is converted to a density in kg/m3.
		const double rho_set = saturationPressure(T_room)*phi/(461.89*T_room);
		// Proportional law, clipped so that it can only remove vapour. An excess of 0.001 kg/m3
		// gives -0.01 kg/s, or 30800 W of latent power; with MaxPower 1200 W this is cut to 1200 W
		// and about -0.00039 kg/s. Flow and power are cut together to stay consistent.
		vaporFlow = (rho_set - rhoV_room)*10.0;
		if (vaporFlow > 0)
			vaporFlow = 0;
		latentPower = -(LATENT_HEAT*vaporFlow);
		if (latentPower > MaxPower) {
			latentPower = MaxPower;
			vaporFlow = -(MaxPower/LATENT_HEAT);
		}
	}

	const double T_set = m_scheduleSetPoints.value(hour, t) + 273.15;
	Q = (T_set - T_room)*m_gain;
	if (Q > 0)
		Q = 0;

	// the sensible cooling gets the power left after the dehumidification
	const double P_max = MaxPowerCurve.m_valid ? MaxPowerCurve.value(T_set) : MaxPower;
	// Both terms are <= 0, so max() picks the weaker cooling. With a set point of 26 C, a room at
	// 27 C and a gain of 5000 W/K the law asks for -5000 W; with 1200 W available and 200 W latent
	// the result is -1000 W. The inner min() keeps the limit from turning positive, and so heating
	// the room, when the latent power exceeds P_max.
	Q = std::max(Q, std::min(latentPower - P_max, 0.0));

	// Uses the flow after the power cut, so it belongs to the vapour really removed; like the flow
	// it is <= 0.
	vaporEnthalpyFlow = (2050*T_room + 3.08e6)*vaporFlow;
}


void CoolingModel::adjustSlope(unsigned int hour, double t, double T_room, double lastLoad) {
	// idle or saturated controller: the gain is not the reason for the excess
	if (lastLoad == 0 || lastLoad == -MaxPower)
		return;
	// Positive when the room is too warm, the direction increaseControllerGain() expects. From
	// 5000 W/K a miss of 0.5 K gives 6000 W/K, and 26 such increases reach the upper bound. The
	// gain is never lowered here.
	const double d = T_room - (m_scheduleSetPoints.value(hour, t) + 273.15);
	if (!increaseControllerGain(m_gain, d))
		return;
	if (OLM::MessageRouter::instance().m_currentHandler->m_consoleLevel >= 2)
		OLM::postMessage(OLM::FormatText("SlopeIdealCooling = %1 W/K\n").addArg(m_gain), OLM::MT_Progress,
						 "[CoolingModel::adjustSlope]", 2);
}

} // namespace BV
