#include "BV_UserLoads.h"

#include <QCoreApplication>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

UserLoads::UserLoads() :
	m_name(tr("Office")),
	PersonLoad(80)
{
	Schedule & e = m_scheduleEquipmentLoad;
	e.m_name = "ScheduleEquipmentLoad";
	e.type = Schedule::CONSTANT;
	e.ConstantValue = 0;
	// The week-day profiles take effect only if the project file changes the type; until then the
	// constants apply, here 0 and below 4 persons.
	Schedule::setProfile(e.WeekDaySchedule, 8, 16, 10);

	Schedule & o = m_scheduleOccupancy;
	o.m_name = "ScheduleOccupancy";
	o.type = Schedule::CONSTANT;
	o.ConstantValue = 4;
	Schedule::setProfile(o.WeekDaySchedule, 8, 16, 4);
}


QString UserLoads::tr(const char * text) {
	return QCoreApplication::translate("UserLoads", text);
}


void UserLoads::readXML(QXmlStreamReader & reader) {
	const char * const READ_ID = "[UserLoads::readXML]";
	const QXmlStreamAttributes attribs = reader.attributes();
	if (attribs.hasAttribute("name"))
		m_name = attribs.value("name").toString();

	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "PersonLoad")
			PersonLoad = PERSON_LOAD_RANGE.readNumber(reader, "PersonLoad", ownerText("in user loads", m_name), READ_ID);
		else if (ename == "ScheduleOccupancy")
			m_scheduleOccupancy.readXML(reader); // checked against the floor area by the model initialisation
		else if (ename == "ScheduleEquipmentLoad") {
			m_scheduleEquipmentLoad.readXML(reader);
			m_scheduleEquipmentLoad.checkValues(EQUIPMENT_LOAD_RANGE, ownerText("user loads", m_name), READ_ID);
		}
		else
			XMLHelpers::skipUnknownElement(reader);
	}
}


// With the defaults, 4 persons at 80 W give 320 W whatever the area, while an equipment load of 10
// W/m2 on 20 m2 gives 200 W. If the equipment schedule throws, the two person results are already
// written.
void UserLoads::loads(unsigned int hour, double t, double floorArea, double & persons, double & personHeat,
					  double & equipmentHeat) const
{
	persons = m_scheduleOccupancy.value(hour, t);
	personHeat = persons*PersonLoad;
	equipmentHeat = m_scheduleEquipmentLoad.value(hour, t)*floorArea;
}

} // namespace BV
