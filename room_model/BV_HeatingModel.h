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
