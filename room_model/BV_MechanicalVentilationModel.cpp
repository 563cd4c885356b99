#include "BV_MechanicalVentilationModel.h"

#include <algorithm>
#include <cmath>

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
			// a negative or non-finite flow limit would make the supply-air cooling extract heat
			// in reverse; refused instead of replaced
			bool ok = false;
			const double v = text.toDouble(&ok);
			if ((ok || std::isinf(v)) && !(std::isfinite(v) && v >= 0))
				throw OLM::Exception(OLM::FormatText("Invalid MaxSupplyFlowRate '%1' in mechanical ventilation model '%2', expected a non-negative flow rate in [m3/h].")
									 .addArg(text.trimmed().toStdString()).addArg(m_name.toStdString()), "[MechanicalVentilationModel::readXML]");
			MaxSupplyFlowRate = XMLHelpers::toDoubleOrZero(text);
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

			// outdoor air as it enters the heat recovery unit
			const double rho_ao = dryAirDensity(rhoV_out, T_out);
			const double rho_o = rho_ao + rhoV_out;
			double m = rho_o*supplyFlowRate;
			const double x_a = rho_ao/rho_o;
			double x_v = rhoV_out/rho_o;
			if (eta > 0) {
				// vapour above saturation at the supply temperature condenses in the unit
				const double x_sat = saturationPressure(T_sup)/461.89/T_sup/rho_o;
				if (x_v > x_sat) {
					m = m - (x_v - x_sat)*m;
					x_v = x_sat;
				}
			}
			// room air that leaves in exchange
			const double rho_ar = dryAirDensity(rhoV_room, T_room);
			const double x_vr = rhoV_room/(rho_ar + rhoV_room);
			const double x_ar = rho_ar/(rho_ar + rhoV_room);
			vaporFlow = (x_v - x_vr)*m;
			heatFlow = (((vaporEnthalpy(T_sup)*x_v - vaporEnthalpy(T_room)*x_vr) + 1006*x_a*T_sup) - x_ar*1006*T_room)*m;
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
