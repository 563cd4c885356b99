#ifndef BV_MechanicalVentilationModelH
#define BV_MechanicalVentilationModelH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Balanced mechanical ventilation with heat recovery, or supply-air cooling. */
class MechanicalVentilationModel {
public:
	enum ModelType : unsigned int {
		NONE							= 0,
		MECHANICAL_VENTILATION			= 1,
		MECHANICAL_VENTILATION_COOLING	= 2
	};

	MechanicalVentilationModel();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedules pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Loads of the mechanical ventilation at the hour of the year 'hour' (0..8759) and time t [s].
		Inputs: room and outdoor air temperature T_room, T_out [K], room and outdoor vapour
		density rhoV_room, rhoV_out [kg/m3], room volume V [m3] (not used by this model).
		Results (into the room positive): vapour flow vaporFlow [kg/s], supply flow rate
		supplyFlowRate [m3/s], heat flow heatFlow [W] and the power of the supply-air cooling coil
		coilPower [W] (<= 0, reported only).
	*/
	void ventilationLoads(bool moistureBalance, unsigned int hour, double t, double T_room, double T_out,
						  double rhoV_room, double rhoV_out, double V,
						  double & vaporFlow, double & supplyFlowRate, double & heatFlow, double & coilPower) const;

	QString		m_name;
	ModelType	m_modelType;
	/*! Supply temperature of the supply-air cooling [C]. */
	double		SupplyTemperature;
	/*! Maximum supply flow rate [m3/h]. */
	double		MaxSupplyFlowRate;
	/*! Heat recovery efficiency [0..1]. */
	double		HeatRecoveryEfficiency;
	/*! Room temperature [C] above which the heat recovery is bypassed. */
	double		HeatRecoverySetpoint;
	/*! Set point of the supply-air cooling [C]. */
	Schedule	m_scheduleSetPoints;
	/*! Humidity set point [%]; read and kept only. */
	Schedule	m_scheduleHumiditySetPoints;
	/*! Ventilation rate [m3/h]. */
	Schedule	m_scheduleVentilationRates;
};

} // namespace BV

#endif // BV_MechanicalVentilationModelH
