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
