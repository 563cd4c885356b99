#include "BV_NaturalVentilationModel.h"

#include <algorithm>
#include <cmath>

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_StringUtils.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

// Tries the form with seconds first, then hours and minutes. Text that fits neither yields an
// invalid time, which hourOfDay turns into a negative number.
QTime readTime(const QString & text) {
	const QString t = text.trimmed();
	QTime time = QTime::fromString(t, "hh:mm:ss");
	if (!time.isValid())
		time = QTime::fromString(t, "hh:mm");
	return time;
}

/*! Hour of the day with its fraction; an invalid time counts as -1 h -1 min. */
inline double hourOfDay(const QTime & time) {
	return time.hour() + time.minute()/60.0;
}

/*! Specific enthalpy of water vapour [J/kg] at the temperature T [K]. */
inline double vaporEnthalpy(double T) {
	return 2050*T + 3.08e6;
}

/*! Density of the dry air [kg/m3] in moist air of the vapour density rhoV [kg/m3] at T [K]. */
inline double dryAirDensity(double rhoV, double T) {
	// Ideal gas law: the vapour's partial pressure is taken off the total pressure of 101325 Pa.
	// For rhoV = 0.01 and T = 293.15 the vapour has 1354 Pa, which leaves 1.188 kg/m3 of dry air.
	return (101325 - 461.89*rhoV*T)/(287.1*T);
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
	const char * const READ_ID = "[NaturalVentilationModel::readXML]";
	XMLHelpers::readModelAttributes<NaturalVentilationModel::ModelType>(reader, m_name, m_modelType,
		{{"NONE", NONE}, {"SIMPLE", SIMPLE}, {"MANAGED", MANAGED}, {"DIN", DIN}});
	const std::string where = ownerText("in natural ventilation model", m_name);

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "ScheduleAirChangeRates") {
			m_scheduleAirChangeRates.readXML(reader);
			m_scheduleAirChangeRates.checkValues(AIR_CHANGE_RANGE, ownerText("natural ventilation model", m_name), READ_ID);
		}
		else if (ename == "BaseAirChangeRate")
			BaseAirChangeRate = AIR_CHANGE_RANGE.readNumber(reader, "BaseAirChangeRate", where, READ_ID);
		else if (ename == "BaseAirChangeRateNight")
			BaseAirChangeRateNight = AIR_CHANGE_RANGE.readNumber(reader, "BaseAirChangeRateNight", where, READ_ID);
		else if (ename == "MinTRoom")
			MinTRoom = TEMPERATURE_RANGE.readNumber(reader, "MinTRoom", where, READ_ID);
		else if (ename == "TRoomDifference")
			TRoomDifference = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "SetTRoom")
			SetTRoom = TEMPERATURE_RANGE.readNumber(reader, "SetTRoom", where, READ_ID);
		else if (ename == "TRoomDifferenceNight")
			TRoomDifferenceNight = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "OccupancyStartTime")
			OccupancyStartTime = readTime(XMLHelpers::readTextElement(reader));
		else if (ename == "OccupancyEndTime")
			OccupancyEndTime = readTime(XMLHelpers::readTextElement(reader));
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in NaturalVentilationModel tag: '%1'.", READ_ID);
		}
	}
}


void NaturalVentilationModel::ventilationLoads(bool moistureBalance, unsigned int hour, double t,
	double T_room, double T_out, double rhoV_room, double rhoV_out, double V, double & vaporFlow, double & heatFlow)
{
	// air change rate [1/h]
	double n = 0;
	switch (m_modelType) {
		case SIMPLE :
			n = m_scheduleAirChangeRates.value(hour, t);
			break;

		case MANAGED :
		case DIN : {
			double d1, d2, base;
			bool day = true;
			// The start belongs to the day, the end does not: t = 108000 s is 1.25 days, so h_d =
			// 6 and a start at 6:00 already counts as day. An invalid start lets the day begin at
			// midnight; an invalid end makes every hour night.
			if (m_modelType == DIN) {
				const double days = t/86400;
				const double h_d = (days - std::floor(days))*24;
				day = (hourOfDay(OccupancyStartTime) <= h_d && h_d < hourOfDay(OccupancyEndTime));
			}
			// d1 is the excess over the room threshold, d2 the excess over the outdoor air; the
			// smaller one governs the opening. MANAGED leaves TRoomDifference out of d2.
			if (m_modelType == MANAGED) {
				d1 = T_room - (MinTRoom + 273.15);
				d2 = T_room - T_out;
				base = BaseAirChangeRate;
			}
			else if (day) {
				d1 = T_room - (MinTRoom + 273.15);
				d2 = T_room - (T_out + TRoomDifference);
				base = BaseAirChangeRate;
			}
			else {
				d1 = T_room - (SetTRoom + 273.15);
				d2 = T_room - (T_out + TRoomDifferenceNight);
				base = BaseAirChangeRateNight;
			}
			// windows open smoothly over the first 0.2 K once the room is warmer than its threshold
			// and than the outdoor air
			if (d1 > 0 && d2 > 0)
				n = OLM::smoothStep(std::min(d1, d2), 0.2)*(m_scheduleAirChangeRates.value(hour, t) - base) + base;
			else
				n = base;
		} break;

		default :
			n = 0;
	}
	// Stored ahead of the branch below, so that it is set with and without the moisture balance.
	m_currentAirChangeRate = n;

	if (!moistureBalance) {
		// With n = 0.5, V = 50 and outdoor air 20 K colder, this gives about -168 W, a loss.
		heatFlow = ((((T_out - T_room)*(n/3600))*1006)*1.205)*V;
		vaporFlow = 0;
		return;
	}

	// The densities become mass fractions of the moist air, so vapour and dry air add up to 1 on
	// each side.
	const double rho_ar = dryAirDensity(rhoV_room, T_room);
	const double rho_ao = dryAirDensity(rhoV_out, T_out);
	const double rho_r = rho_ar + rhoV_room;
	const double rho_o = rho_ao + rhoV_out;
	const double x_vr = rhoV_room/rho_r;
	const double x_vo = rhoV_out/rho_o;
	const double x_ar = rho_ar/rho_r;
	const double x_ao = rho_ao/rho_o;
	// outdoor air in, the same mass of room air out
	const double m = ((V*n)/3600)*rho_o;
	vaporFlow = (x_vo - x_vr)*m;
	// Enthalpy per kg of outdoor air less that of room air, times the exchanged mass flow. The
	// vapour terms make this include the heat carried by moisture, not just the temperature
	// difference.
	heatFlow = ((((vaporEnthalpy(T_out)*x_vo - vaporEnthalpy(T_room)*x_vr) + x_ao*1006*T_out) - x_ar*1006*T_room))*m;
}

} // namespace BV
