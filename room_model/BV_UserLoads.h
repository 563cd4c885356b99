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

	/*! Internal loads at the hour of the year 'hour' (0..8759) and time t [s] for the floor area
		floorArea [m2]: number of persons, their heat personHeat [W] and the equipment heat
		equipmentHeat [W].
	*/
	void loads(unsigned int hour, double t, double floorArea, double & persons, double & personHeat,
			   double & equipmentHeat) const;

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
