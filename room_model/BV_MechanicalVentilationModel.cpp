#include "BV_MechanicalVentilationModel.h"

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_CoolingModel.h"
#include "BV_XMLHelpers.h"

namespace BV {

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
	XMLHelpers::readModelAttributes<MechanicalVentilationModel::ModelType>(reader, m_name, m_modelType,
		{{"NONE", NONE}, {"MECHANICAL_VENTILATION", MECHANICAL_VENTILATION}, {"MECHANICAL_VENTILATION_COOLING", MECHANICAL_VENTILATION_COOLING}});

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "SupplyTemperature") {
			SupplyTemperature = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (SupplyTemperature < -273.15)
				SupplyTemperature = -100;
		}
		else if (ename == "MaxSupplyFlowRate") {
			MaxSupplyFlowRate = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (MaxSupplyFlowRate < 0)
				MaxSupplyFlowRate = 0.1;
		}
		else if (ename == "HeatRecoveryEfficiency") {
			HeatRecoveryEfficiency = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
			if (HeatRecoveryEfficiency < 0)
				HeatRecoveryEfficiency = 0;
			else if (HeatRecoveryEfficiency > 1)
				HeatRecoveryEfficiency = 1;
		}
		else if (ename == "HeatRecoverySetpoint")
			HeatRecoverySetpoint = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "ScheduleSetPoints")
			m_scheduleSetPoints.readXML(reader);
		else if (ename == "ScheduleHumiditySetPoints")
			m_scheduleHumiditySetPoints.readXML(reader);
		else if (ename == "ScheduleVentilationRates")
			m_scheduleVentilationRates.readXML(reader);
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in MechanicalVentilationModel tag: '%1'.", "MechanicalVentilationModel::readXML()");
		}
	}
}

void MechanicalVentilationModel::ventilationLoads(bool, unsigned int, double, double, double, double, double, double,
	double & vaporFlow, double & supplyFlowRate, double & heatFlow, double & coilPower) const
{
	vaporFlow = supplyFlowRate = heatFlow = coilPower = 0;
}

} // namespace BV
