#include "BV_ValueRange.h"

#include <cmath>
#include <limits>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>

#include "BV_XMLHelpers.h"

namespace BV {

namespace {
const double INF = std::numeric_limits<double>::infinity();
}

const ValueRange TEMPERATURE_RANGE			= { -273.15, false, 1000, false, "a temperature > -273.15 and < 1000 in [C]" };
const ValueRange SHARE_RANGE				= { 0, true, 1, true, "a share within [0, 1] in [---]" };
const ValueRange RELATIVE_HUMIDITY_RANGE	= { 0, true, 100, true, "a relative humidity within [0, 100] in [%]" };
const ValueRange HUMIDITY_SETPOINT_RANGE	= { 0, true, INF, false, "a relative humidity >= 0 in [%]" };
const ValueRange AREA_RANGE					= { 0, true, 1e6, true, "an area >= 0 and <= 1e6 in [m2]" };
const ValueRange HEIGHT_RANGE				= { 0, false, 1000, true, "a height > 0 and <= 1000 in [m]" };
const ValueRange MASS_RANGE					= { 0, true, 1e9, true, "a mass >= 0 and <= 1e9 in [kg]" };
const ValueRange HEAT_CAPACITY_RANGE		= { 0, true, 1e5, true, "a specific heat capacity >= 0 and <= 1e5 in [J/kgK]" };
const ValueRange CONDUCTIVITY_RANGE			= { 0, false, 1e4, true, "a thermal conductivity > 0 and <= 1e4 in [W/mK]" };
const ValueRange DENSITY_RANGE				= { 0, false, 1e5, true, "a density > 0 and <= 1e5 in [kg/m3]" };
const ValueRange LAYER_WIDTH_RANGE			= { 0, false, 10, true, "a layer width > 0 and <= 10 in [m]" };
const ValueRange LATENT_HEAT_RANGE			= { 0, true, 1e7, true, "a latent heat >= 0 and <= 1e7 in [J/kg]" };
const ValueRange TRANSMITTANCE_RANGE		= { 0, true, INF, false, "a thermal transmittance >= 0 in [W/m2K]" };
const ValueRange VAPOR_TRANSFER_RANGE		= { 0, true, INF, false, "a vapour transfer coefficient >= 0 in [s/m]" };
const ValueRange PERSON_LOAD_RANGE			= { 0, true, 1e4, true, "a heat load per person >= 0 and <= 1e4 in [W]" };
const ValueRange AIR_CHANGE_RANGE			= { 0, true, 1000, true, "an air-change rate >= 0 and <= 1000 in [1/h]" };
const ValueRange EQUIPMENT_LOAD_RANGE		= { -1e3, true, 1e4, true, "an equipment load within [-1e3, 1e4] in [W/m2]" };
const ValueRange POWER_RANGE				= { 0, true, INF, false, "a power >= 0 in [W]" };
const ValueRange RELATIVE_FACTOR_RANGE		= { 0, true, INF, false, "a factor >= 0 in [%]" };


ValueRange occupancyRange(double floorArea) {
	const double maxPerArea = 10;
	return { 0, true, maxPerArea*floorArea, true,
			 OLM::FormatText("an occupancy >= 0 and <= %1 persons (%2 per m2 of the floor area of %3 m2)")
			 .addArg(maxPerArea*floorArea).addArg(maxPerArea).addArg(floorArea).text() };
}


ValueRange flowRateRange(double volume) {
	const double maxAirChange = AIR_CHANGE_RANGE.upper;
	return { 0, true, maxAirChange*volume, true,
			 OLM::FormatText("a flow rate >= 0 and <= %1 in [m3/h] (%2 air changes per hour of the room volume of %3 m3)")
			 .addArg(maxAirChange*volume).addArg(maxAirChange).addArg(volume).text() };
}


ValueRange moistureLoadRange(double floorArea) {
	const double maxSinkPerArea = 100;
	const double maxSourcePerArea = 1e4;
	return { -maxSinkPerArea*floorArea, true, maxSourcePerArea*floorArea, true,
			 OLM::FormatText("a moisture load within [%1, %2] in [g/h] (-%3 to %4 g/h per m2 of the floor area of %5 m2)")
			 .addArg(-maxSinkPerArea*floorArea).addArg(maxSourcePerArea*floorArea).addArg(maxSinkPerArea)
			 .addArg(maxSourcePerArea).addArg(floorArea).text() };
}


bool ValueRange::contains(double v) const {
	const bool aboveLower = lowerIncluded ? v >= lower : v > lower;
	const bool belowUpper = upperIncluded ? v <= upper : v < upper;
	return aboveLower && belowUpper && std::isfinite(v);
}


std::string ValueRange::valueText(double v) {
	// enough digits that a value just beyond a bound does not print as the bound
	if (!std::isfinite(v))
		return OLM::FormatText("%1").addArg(v).text(); // the system's texts of NaN and inf
	return OLM::FormatText("%1").addArg(v, 0, 'G', 15).text();
}


std::string ValueRange::refusal(const std::string & parameter, const std::string & valueText, const std::string & where) const {
	return OLM::FormatText("Invalid %1 '%2' %3, expected %4.").addArg(parameter).addArg(valueText)
			.addArg(where).addArg(expected).text();
}


void ValueRange::check(double v, const std::string & parameter, const std::string & where, const char * location) const {
	if (!contains(v))
		throw OLM::Exception(refusal(parameter, valueText(v), where), location);
}


double ValueRange::readNumber(QXmlStreamReader & reader, const std::string & parameter, const std::string & where,
							  const char * location) const
{
	const QString text = XMLHelpers::readTextElement(reader);
	if (reader.hasError())
		return 0;
	// a text that is not a number reads as 0; an overflowing number is refused as the value it stands for
	bool ok = false;
	double v = text.toDouble(&ok);
	if (!ok && !std::isinf(v))
		v = 0;
	if (!contains(v))
		throw OLM::Exception(refusal(parameter, text.trimmed().toStdString(), where), location);
	return v;
}


bool ValueRange::checkAttribute(QXmlStreamReader & reader, const QString & name, double value, const std::string & where) const {
	if (reader.hasError())
		return false;
	if (contains(value))
		return true;
	const QXmlStreamAttributes attribs = reader.attributes();
	const std::string text = attribs.hasAttribute(name) ? attribs.value(name).toString().trimmed().toStdString()
														: valueText(value);
	reader.raiseError(QString::fromStdString(refusal(name.toStdString(), text, where)));
	return false;
}


std::string ownerText(const char * kind, const QString & name) {
	if (name.isEmpty())
		return kind;
	return OLM::FormatText("%1 '%2'").addArg(kind).addArg(name.toStdString()).text();
}

} // namespace BV
