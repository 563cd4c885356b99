/*
 * Holds the room's moisture production as a schedule in g/h, which readXML can replace and
 * moistureLoad converts to kg/s for the balance.
 */
#include "BV_MoistureLoads.h"

#include <QCoreApplication>

#include "BV_XMLHelpers.h"

namespace BV {

MoistureLoads::MoistureLoads() :
	m_name(tr("Office"))
{
	Schedule & s = m_scheduleMoistureLoad;
	s.m_name = "ScheduleMoistureLoad";
	s.type = Schedule::CONSTANT;
	s.ConstantValue = 20;
}


QString MoistureLoads::tr(const char * text) {
	return QCoreApplication::translate("MoistureLoads", text);
}


// A missing name attribute or schedule element leaves the value set before, at first the
// constructor's.
void MoistureLoads::readXML(QXmlStreamReader & reader) {
	const QXmlStreamAttributes attribs = reader.attributes();
	if (attribs.hasAttribute("name"))
		m_name = attribs.value("name").toString();

	while (XMLHelpers::readNextChild(reader)) {
		if (reader.name() == "ScheduleMoistureLoad")
			m_scheduleMoistureLoad.readXML(reader);
		else
			XMLHelpers::skipUnknownElement(reader);
	}
}


// A schedule value of 20 g/h gives 20/3.6e6 = 5.6e-6 kg/s.
void MoistureLoads::moistureLoad(unsigned int hour, double t, double & rate) const {
	// g/h to kg/s
	rate = m_scheduleMoistureLoad.value(hour, t)/3.6e6;
}

} // namespace BV
