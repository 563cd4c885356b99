#ifndef BV_MoistureLoadsH
#define BV_MoistureLoadsH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Moisture production in the room. */
class MoistureLoads {
public:
	MoistureLoads();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedule pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Moisture production rate [kg/s] at the hour of the year 'hour' (0..8759) and time t [s]. */
	void moistureLoad(unsigned int hour, double t, double & rate) const;

	static QString tr(const char * text);

	QString		m_name;
	/*! Moisture production [g/h]. */
	Schedule	m_scheduleMoistureLoad;
};

} // namespace BV

#endif // BV_MoistureLoadsH
