#include "BV_MechanicalVentilationModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_StringUtils.h>

#include "BV_ConstructionSolver.h"
#include "BV_CoolingModel.h"
#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

/*! Volumetric heat capacity of the supply air [J/(m3 K)]. */
const double RHO_C_AIR = 1006*1.205;

/*! Specific enthalpy of water vapour [J/kg] at the temperature T [K]. */
inline double vaporEnthalpy(double T) {
	return 2050*T + 3.08e6;
}

/*! Density of the dry air [kg/m3] in moist air of the vapour density rhoV [kg/m3] at T [K]. */
inline double dryAirDensity(double rhoV, double T) {
	return (101325 - 461.89*rhoV*T)/(287.1*T);
}

/*! Vapour per dry air [kg/kg] of moist air with the vapour density rhoV [kg/m3] at T [K]. */
inline double humidityRatio(double rhoV, double T) {
	return rhoV/dryAirDensity(rhoV, T);
}

} // namespace

MechanicalVentilationModel::MechanicalVentilationModel() :
	m_modelType(NONE),
	SupplyTemperature(16),
	MaxSupplyFlowRate(40),
	HeatRecoveryEfficiency(0),
	HeatRecoverySetpoint(22)
{
	// set points as those of the cooling model
	CoolingModel cooling;
	m_scheduleSetPoints = cooling.m_scheduleSetPoints;
	m_scheduleHumiditySetPoints = cooling.m_scheduleHumiditySetPoints;

	Schedule & v = m_scheduleVentilationRates;
	v.m_name = "ScheduleVentilationRates";
	v.type = Schedule::CONSTANT;
	v.ConstantValue = 0;
}


void MechanicalVentilationModel::readXML(QXmlStreamReader & reader) {
	const char * const READ_ID = "[MechanicalVentilationModel::readXML]";
	XMLHelpers::readModelAttributes<MechanicalVentilationModel::ModelType>(reader, m_name, m_modelType,
		{{"NONE", NONE}, {"MECHANICAL_VENTILATION", MECHANICAL_VENTILATION}, {"MECHANICAL_VENTILATION_COOLING", MECHANICAL_VENTILATION_COOLING}});

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "SupplyTemperature") {
			SupplyTemperature = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (SupplyTemperature < -273.15)
				SupplyTemperature = -100;
			// below absolute zero the temperature is replaced (above); what is too hot is refused
			if (!(SupplyTemperature < TEMPERATURE_RANGE.upper))
				TEMPERATURE_RANGE.check(SupplyTemperature, "SupplyTemperature", ownerText("in mechanical ventilation model", m_name), READ_ID);
		}
		else if (ename == "MaxSupplyFlowRate") {
			const QString text = XMLHelpers::readTextElement(reader);
			// a negative limit (-inf included) becomes a small positive flow, so that the supply-air
			// cooling never runs in reverse; NaN and +inf limit nothing and are refused
			bool ok = false;
			const double v = text.toDouble(&ok);
			if ((ok || std::isinf(v)) && (std::isnan(v) || v == std::numeric_limits<double>::infinity()))
				throw OLM::Exception(OLM::FormatText("Invalid MaxSupplyFlowRate '%1' in mechanical ventilation model '%2', expected a finite flow rate in [m3/h].")
									 .addArg(text.trimmed().toStdString()).addArg(m_name.toStdString()), "[MechanicalVentilationModel::readXML]");
			MaxSupplyFlowRate = (v < 0) ? 0.1 : XMLHelpers::toDoubleOrZero(text);
		}
		else if (ename == "HeatRecoveryEfficiency") {
			HeatRecoveryEfficiency = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (HeatRecoveryEfficiency < 0)
				HeatRecoveryEfficiency = 0;
			else if (HeatRecoveryEfficiency > 1)
				HeatRecoveryEfficiency = 1;
		}
		else if (ename == "HeatRecoverySetpoint")
			HeatRecoverySetpoint = TEMPERATURE_RANGE.readNumber(reader, "HeatRecoverySetpoint",
																ownerText("in mechanical ventilation model", m_name), READ_ID);
		else if (ename == "ScheduleSetPoints") {
			m_scheduleSetPoints.readXML(reader);
			m_scheduleSetPoints.checkValues(TEMPERATURE_RANGE, ownerText("mechanical ventilation model", m_name), READ_ID);
		}
		else if (ename == "ScheduleHumiditySetPoints") {
			m_scheduleHumiditySetPoints.readXML(reader);
			m_scheduleHumiditySetPoints.checkValues(HUMIDITY_SETPOINT_RANGE, ownerText("mechanical ventilation model", m_name), READ_ID);
		}
		else if (ename == "ScheduleVentilationRates")
			m_scheduleVentilationRates.readXML(reader); // checked against the room volume by the model initialisation
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in MechanicalVentilationModel tag: '%1'.", "MechanicalVentilationModel::readXML()");
		}
	}
}


void MechanicalVentilationModel::ventilationLoads(bool moistureBalance, unsigned int hour, double t,
	double T_room, double T_out, double rhoV_room, double rhoV_out, double /*V*/,
	double & vaporFlow, double & supplyFlowRate, double & heatFlow, double & coilPower) const
{
	vaporFlow = 0;
	switch (m_modelType) {
		case MECHANICAL_VENTILATION : {
			supplyFlowRate = m_scheduleVentilationRates.value(hour, t)/3600;
			coilPower = 0;

			// the heat recovery is bypassed smoothly within +-0.3 K around its set point
			const double T_hr = HeatRecoverySetpoint + 273.15;
			double eta = HeatRecoveryEfficiency;
			if (T_room > T_hr - 0.3) {
				const double x = (std::min(T_room, T_hr + 0.3) - (T_hr - 0.3))/0.6;
				eta = eta*(1 - OLM::smoothStep01(x));
			}
			const double T_sup = T_room - (T_room - T_out)*(1 - eta);

			if (!moistureBalance) {
				heatFlow = ((T_sup - T_room)*1006)*(1.205*supplyFlowRate);
				return;
			}

			// Balance of the room air with the dry-air mass flow the same in the supply and in the
			// exhaust: the room's dry air mass stays constant, and the heat flow does not depend on
			// the reference of the dry air's enthalpy. The volume flow is that of the outdoor air.
			const double m_a = dryAirDensity(rhoV_out, T_out)*supplyFlowRate;
			double X_sup = humidityRatio(rhoV_out, T_out);
			if (eta > 0) {
				// vapour above saturation at the supply temperature condenses in the unit and drains
				// as liquid water at the supply temperature; the heat set free by condensing passes
				// to the exhaust air, so the supply leaves the unit saturated at T_sup
				const double p_sat = saturationPressure(T_sup);
				const double X_sat = (287.1/461.89)*p_sat/(101325 - p_sat);
				if (X_sup > X_sat)
					X_sup = X_sat;
			}
			// room air that leaves in exchange, with the same dry-air mass flow
			const double X_room = humidityRatio(rhoV_room, T_room);
			vaporFlow = m_a*(X_sup - X_room);
			heatFlow = m_a*((1006*(T_sup - T_room) + X_sup*vaporEnthalpy(T_sup)) - X_room*vaporEnthalpy(T_room));
		} break;

		case MECHANICAL_VENTILATION_COOLING : {
			const double T_set = m_scheduleSetPoints.value(hour, t) + 273.15;
			const double T_s = SupplyTemperature + 273.15;
			const double d = T_room - T_set;
			if (d <= 0 || T_s >= T_room) {
				heatFlow = 0;
				coilPower = 0;
				supplyFlowRate = 0;
				return;
			}
			// flow proportional to the overheating, limited [m3/h]
			const double flow = std::min(d*10000, MaxSupplyFlowRate);
			supplyFlowRate = flow/3600;
			// the coil cools outdoor air down to the supply temperature; cooler outdoor air enters as it is
			coilPower = -(RHO_C_AIR*supplyFlowRate*std::max(T_out - T_s, 0.0));
			heatFlow = -(RHO_C_AIR*supplyFlowRate*std::max(T_room - std::min(T_out, T_s), 0.0));
		} break;

		default :
			heatFlow = 0;
			supplyFlowRate = 0;
			coilPower = 0;
	}
}

} // namespace BV
