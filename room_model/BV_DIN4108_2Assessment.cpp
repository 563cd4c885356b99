#include "BV_DIN4108_2Assessment.h"

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "[DIN4108_2Assessment::readXML]";

bool readBool(QXmlStreamReader & reader) {
	return XMLHelpers::readTextElement(reader) == "true";
}

/*! Reads a non-negative number; negative values are refused with the given message. */
double readNonNegative(QXmlStreamReader & reader, const char * msg) {
	double v = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
	if (!(v >= 0))
		throw OLM::Exception(msg, READ_ID);
	return v;
}

/*! Reads an integer as unsigned number (negative values become large ones) and checks its limit. */
unsigned int readLimited(QXmlStreamReader & reader, unsigned int maxValue, const char * msg) {
	unsigned int v = static_cast<unsigned int>(XMLHelpers::toIntOrZero(XMLHelpers::readTextElement(reader)));
	if (v > maxValue)
		throw OLM::Exception(msg, READ_ID);
	return v;
}

} // namespace


DIN4108_2Assessment::DIN4108_2Assessment() :
	Active(false),
	Residential(true),
	ClimateRegion(1),
	EnhancedDayVentilation(false),
	EnhancedNightVentilation(false),
	PassiveCooling(false),
	ShadingControlType(2),
	MaximumHeatingPower(10000),
	MaximumPassiveCoolingPower(10000),
	m_currentAirChangeRate(-1),
	m_lastAirChangeUpdate(-1),
	VentilationType(0),
	m_enhancedDayVentilationValue(0),
	m_enhancedNightVentilationValue(0),
	m_heatingGain(5000),
	m_coolingGain(5000)
{
}


void DIN4108_2Assessment::readXML(QXmlStreamReader & reader) {
	while (XMLHelpers::readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "Active")							Active = readBool(reader);
		else if (ename == "Residential")				Residential = readBool(reader);
		else if (ename == "EnhancedDayVentilation")		EnhancedDayVentilation = readBool(reader);
		else if (ename == "EnhancedNightVentilation")	EnhancedNightVentilation = readBool(reader);
		else if (ename == "PassiveCooling")				PassiveCooling = readBool(reader);
		else if (ename == "ClimateRegion")
			ClimateRegion = readLimited(reader, 2, "Invalid value for 'ClimateRegion'. Value must be 0, 1 or 2.");
		else if (ename == "ShadingControlType")
			ShadingControlType = readLimited(reader, 3, "Invalid value for 'ShadingControlType'. Value must be 0, 1, 2 or 3.");
		else if (ename == "VentilationType")
			VentilationType = readLimited(reader, 2, "Invalid value for 'VentilationType'. Value must be 0, 1, 2 or 3.");
		else if (ename == "EnhancedDayVentilationValue")
			m_enhancedDayVentilationValue = readNonNegative(reader, "Invalid value for 'EnhancedDayVentilationValue'. Value must be > than 0.");
		else if (ename == "EnhancedNightVentilationValue")
			m_enhancedNightVentilationValue = readNonNegative(reader, "Invalid value for 'EnhancedNightVentilationValue'. Value must be > than 0.");
		else if (ename == "MaximumHeatingPower")
			MaximumHeatingPower = readNonNegative(reader, "Invalid value for 'MaximumHeatingPower'. Value must be > than 0.");
		else if (ename == "MaximumPassiveCoolingPower")
			MaximumPassiveCoolingPower = readNonNegative(reader, "Invalid value for 'MaximumPassiveCoolingPower'. Value must be > than 0.");
		else if (ename == "EnhancedDayVentilationExplanation")
			EnhancedDayVentilationExplanation = XMLHelpers::readTextElement(reader);
		else if (ename == "EnhancedNightVentilationExplanation")
			EnhancedNightVentilationExplanation = XMLHelpers::readTextElement(reader);
		else if (ename == "ShadingControlExplanation")
			ShadingControlExplanation = XMLHelpers::readTextElement(reader);
		else if (ename == "PassiveCoolingExplanation")
			PassiveCoolingExplanation = XMLHelpers::readTextElement(reader);
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in DIN4108_2Assessment tag: '%1'.", READ_ID);
		}
	}
}

} // namespace BV
