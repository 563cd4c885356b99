#ifndef BV_HeatingModelH
#define BV_HeatingModelH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Ideal heating towards a scheduled set point, limited by a maximum power. */
class HeatingModel {
public:
	enum ModelType : unsigned int {
		NONE	= 0,
		SIMPLE	= 1
	};

	HeatingModel();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedules pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Heating power Q [W] (>= 0) at the hour of the year 'hour' (0..8759), the time t [s] and the
		room air temperature T_room [K]: the proportional law towards the set point, limited to
		0..MaxPower; 0 for model type NONE.
	*/
	void heatingLoad(unsigned int hour, double t, double T_room, double & Q) const;

	/*! Gain adaptation after a completed step: grows the gain by 20 % (up to 5e5 W/K) while the
		room is more than 0.2 K below the set point and the last load 'lastLoad' [W] was neither
		0 nor MaxPower. T_room in K.
	*/
	void adjustSlope(unsigned int hour, double t, double T_room, double lastLoad);

	QString		m_name;
	ModelType	m_modelType;
	/*! Maximum heating power [W]. */
	double		MaxPower;
	/*! Set point [C]. */
	Schedule	m_scheduleSetPoints;
	/*! Gain of the proportional law [W/K]; adapts at run time. */
	double		m_gain;
};

} // namespace BV

#endif // BV_HeatingModelH
