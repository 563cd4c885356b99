#ifndef BV_UserLoadsH
#define BV_UserLoadsH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Heat gains of occupants and equipment. */
class UserLoads {
public:
	UserLoads();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedules pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	static QString tr(const char * text);

	QString		m_name;
	/*! Equipment load [W/m2]. */
	Schedule	m_scheduleEquipmentLoad;
	/*! Number of persons [-]. */
	Schedule	m_scheduleOccupancy;
	/*! Heat per person [W]. */
	double		PersonLoad;
};

} // namespace BV

#endif // BV_UserLoadsH
