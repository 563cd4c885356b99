#ifndef BV_CoolingModelH
#define BV_CoolingModelH

#include <QString>
#include <QXmlStreamReader>

#include <OLM_LinearSpline.h>

#include "BV_Schedule.h"

namespace BV {

/*! Ideal sensible cooling and dehumidification towards scheduled set points. */
class CoolingModel {
public:
	enum ModelType : unsigned int {
		NONE	= 0,
		SIMPLE	= 1
	};

	CoolingModel();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Throws OLM::Exception for invalid power curves and schedule errors.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Loads of the cooling model at the hour of the year 'hour' (0..8759), time t [s], room air
		temperature T_room [K] and room vapour density rhoV_room [kg/m3].
		Results (into the room positive): sensible cooling Q [W] (<= 0), dehumidification vapour
		flow vaporFlow [kg/s] (<= 0, only with the moisture balance), the enthalpy carried by that
		vapour vaporEnthalpyFlow [W] and the latent power of the dehumidification latentPower [W]
		(>= 0). All results are 0 for model type NONE.
	*/
	void coolingLoads(bool moistureBalance, unsigned int hour, double t, double T_room, double rhoV_room,
					  double & Q, double & vaporFlow, double & vaporEnthalpyFlow, double & latentPower) const;

	/*! Gain adaptation after a completed step: grows the gain by 20 % (up to 5e5 W/K) while the
		room is more than 0.2 K above the set point and the last load 'lastLoad' [W] was neither
		0 nor -MaxPower. T_room in K.
	*/
	void adjustSlope(unsigned int hour, double t, double T_room, double lastLoad);

	QString				m_name;
	ModelType			m_modelType;
	/*! Maximum cooling power [W]. */
	double				MaxPower;
	/*! Maximum power [W] over the set-point temperature [K]; not valid when not given. */
	OLM::LinearSpline	MaxPowerCurve;
	/*! Set point [C]. */
	Schedule			m_scheduleSetPoints;
	/*! Humidity set point [%]. */
	Schedule			m_scheduleHumiditySetPoints;
	/*! Gain of the proportional law [W/K]; adapts at run time. */
	double				m_gain;
};

} // namespace BV

#endif // BV_CoolingModelH
