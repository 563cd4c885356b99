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
