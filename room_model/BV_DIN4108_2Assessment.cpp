/*
 * Supplies the room boundary conditions of a summer heat protection assessment: internal gains,
 * ideal heating and passive cooling, air change and shading, each chosen by usage type and time.
 * readXML() sets the options, and most rules are then plain functions of temperature and time. Two
 * things are remembered between calls: the air change rate with the time of its last update, and
 * the controller gains. The rate is held between updates and replaced by the update methods, while
 * the gains grow after completed steps through the adjust methods. Temperatures named with _C are
 * in Celsius, the room temperature of the load methods is in K, and rates are kept in 1/s.
 */
#include "BV_DIN4108_2Assessment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ControllerGain.h"
#include "BV_Room.h"
#include "BV_ShadingType.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "[DIN4108_2Assessment::readXML]";
const char * const UPDATE_ID = "[DIN4108_2Assessment::updateAirChangeRate]";

/*! Day index, week-day flag and hour of day of a time t_h [h]; day 0 is a Monday.
	Computed in floating point so that any time (negative, huge, NaN) is handled without an
	integer conversion.
*/
struct DayTime {
	explicit DayTime(double t_h) {
		// For t_h = 127 this gives day 5, a Saturday, and hour 7. NaN yields weekDay false and a
		// NaN hour, which fails every window comparison.
		const double d = std::trunc(t_h / 24);
		weekDay = std::fmod(d, 7.0) < 5;
		hour = t_h - 24 * d;
	}
	bool	weekDay;
	double	hour;
};

// Both ends count: 18.0 is still usage time, 18.01 is not. The window's 11 hours are the divisor
// in internalLoads(), so the two must change together.
bool inUsageTime(const DayTime & dt) {
	return dt.weekDay && dt.hour >= 7 && dt.hour <= 18;
}

// Has no week-day test, unlike inUsageTime(), so the enhanced ventilation rules apply at weekends
// too.
bool inDayWindow(bool residential, double hour) {
	if (residential)
		return hour >= 6 && hour <= 23;
	return hour >= 7 && hour <= 18;
}

bool readBool(QXmlStreamReader & reader) {
	// Only the exact text "true" switches an option on; "1" or "True" reads as false.
	return XMLHelpers::readTextElement(reader) == "true";
}

/*! Reads a non-negative number; negative values are refused with the given message. */
double readNonNegative(QXmlStreamReader & reader, const char * msg) {
	double v = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
	// The negated comparison refuses NaN as well. Zero passes, and for a power or an enhanced
	// ventilation rate it means that the function is off.
	if (!(v >= 0))
		throw OLM::Exception(msg, READ_ID);
	return v;
}

/*! Reads an integer as unsigned number (negative values become large ones) and checks its limit. */
unsigned int readLimited(QXmlStreamReader & reader, unsigned int maxValue, const char * msg) {
	// -1 becomes 4294967295, so the single upper bound check below refuses negative input too.
	unsigned int v = static_cast<unsigned int>(XMLHelpers::toIntOrZero(XMLHelpers::readTextElement(reader)));
	if (v > maxValue)
		throw OLM::Exception(msg, READ_ID);
	return v;
}

} // namespace


// The two -1 values mark a rate not yet computed and an update that has not yet happened; later
// methods test for them. The enhanced ventilation rates start at 0, so switching such an option on
// has no effect until its rate is given as well.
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
	m_coolingGain(5000),
	m_dayLimitWarned(false),
	m_nightLimitWarned(false)
{
}


// Elements may come in any order, and one that is absent leaves its member unchanged. The enhanced
// rates are checked here for sign only; their upper limits, one of which depends on
// VentilationType, are compared in updateAirChangeRate().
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


// *** Internal gains, heating and passive cooling ***

double DIN4108_2Assessment::internalLoads(double t_h) const {
	// residential: 100 Wh per m2 and day, spread over the whole day
	if (Residential)
		return 100.0 / 24;
	// non-residential: 144 Wh per m2 and day within the 11 hours of usage time
	return inUsageTime(DayTime(t_h)) ? 144.0 / 11 : 0.0;
}


// Proportional law cut at the maximum power. For a set point of 20 C, 19 C in the room gives 1 K *
// 5000 W/K = 5000 W, while 17 C would give 15000 W and is cut to 10000 W.
double DIN4108_2Assessment::heatingLoad(double T_room) const {
	const double P = MaximumHeatingPower;
	if (P <= 0)
		return 0;
	const double d = heatingSetPoint() + 273.15 - T_room;
	if (d <= 0)
		return 0;
	const double q = d * m_heatingGain;
	return q > P ? P : q;
}


// Mirror image of heatingLoad() with results <= 0, since heat leaves the room. With a limit of 26
// C and the starting gain, a room at 27 C gives -5000 W.
double DIN4108_2Assessment::passiveCoolingLoad(double T_room) const {
	const double P = MaximumPassiveCoolingPower;
	if (P <= 0)
		return 0;
	const double d = passiveCoolingLimit() + 273.15 - T_room;
	if (d >= 0)
		return 0;
	const double q = d * m_coolingGain;
	return q < -P ? -P : q;
}


// *** Air change ***

double DIN4108_2Assessment::baseAirChangeRate(double t_h, const Room & room) const {
	if (Residential)
		return 0.5 / 3600;
	// The usage time rate is tied to the floor area, 4 m3 per m2 and hour; dividing by the height
	// turns it into an air change. A height of 2.5 m gives 1.6 1/h. The height must not be 0.
	if (inUsageTime(DayTime(t_h)))
		return 4.0 / room.Height / 3600;
	return 0.24 / 3600;
}


bool DIN4108_2Assessment::enhancedDayVentilationActive(double T_room_C, double T_out_C, double t_h) const {
	if (!EnhancedDayVentilation)
		return false;
	if (!inDayWindow(Residential, DayTime(t_h).hour))
		return false;
	// Ventilating helps only while the outdoor air is cooler than the room. All comparisons are
	// strict, and a NaN temperature leaves the rule inactive.
	return T_room_C > 23 && T_room_C > T_out_C && m_enhancedDayVentilationValue > 0;
}


bool DIN4108_2Assessment::enhancedNightVentilationActive(double T_room_C, double T_out_C, double t_h) const {
	if (!EnhancedNightVentilation)
		return false;
	const double hour = DayTime(t_h).hour;
	// a NaN hour lies neither in nor outside the window
	if (hour != hour || inDayWindow(Residential, hour))
		return false;
	// These are the same temperatures as in heatingSetPoint(), so the night rule is never active
	// at a room temperature that calls for heating. Keep both in step.
	const double limit = Residential ? 20 : 21;
	return T_room_C > limit && T_room_C > T_out_C && m_enhancedNightVentilationValue > 0;
}


// Gives the night rate alone and 0 when the rule is inactive, without falling back to the base
// rate. It reads the state directly and neither uses nor changes the held rate.
double DIN4108_2Assessment::enhancedNightVentilationRate(double T_room_C, double T_out_C, double t_h) const {
	if (enhancedNightVentilationActive(T_room_C, T_out_C, t_h))
		return m_enhancedNightVentilationValue / 3600;
	return 0;
}


double DIN4108_2Assessment::maxEnhancedNightVentilation() const {
	switch (VentilationType) {
		case 0 : return 2;
		case 1 : return 5;
		// Every finite rate is below infinity, so this type never triggers the limit warning.
		case 2 : return std::numeric_limits<double>::infinity();
		default : return 0;
	}
}


// An enhanced rate replaces the base rate and is not added to it. Day and night windows exclude
// each other, so at most one of the two enhanced rules can apply. The time stamp is left to the
// callers.
void DIN4108_2Assessment::updateAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room) {
	if (enhancedDayVentilationActive(T_room_C, T_out_C, t_h)) {
		// The flag limits the message to one per object, although this runs at every update. A
		// rate equal to the limit is reported too.
		if (!m_dayLimitWarned && !(m_enhancedDayVentilationValue < MaxEnhancedDayVentilation)) {
			m_dayLimitWarned = true;
			OLM::postMessage(OLM::FormatText("Enhanced day ventilation rate of %1 1/h is not below its limit of %2 1/h; "
											 "the rate is used as given.")
							 .addArg(m_enhancedDayVentilationValue).addArg(MaxEnhancedDayVentilation),
							 OLM::MT_Warning, UPDATE_ID, 1);
		}
		m_currentAirChangeRate = m_enhancedDayVentilationValue / 3600;
	}
	else if (enhancedNightVentilationActive(T_room_C, T_out_C, t_h)) {
		// For ventilation type 1 the limit is 5 1/h: a rate of 4.9 passes silently, a rate of 5 is
		// reported once and still used.
		const double limit = maxEnhancedNightVentilation();
		if (!m_nightLimitWarned && !(m_enhancedNightVentilationValue < limit)) {
			m_nightLimitWarned = true;
			OLM::postMessage(OLM::FormatText("Enhanced night ventilation rate of %1 1/h is not below its limit of %2 1/h "
											 "(ventilation type %3); the rate is used as given.")
							 .addArg(m_enhancedNightVentilationValue).addArg(limit).addArg(VentilationType),
							 OLM::MT_Warning, UPDATE_ID, 1);
		}
		m_currentAirChangeRate = m_enhancedNightVentilationValue / 3600;
	}
	else
		m_currentAirChangeRate = baseAirChangeRate(t_h, room);
}


// Recomputes even when a rate is already held, and leaves m_lastAirChangeUpdate alone, so the next
// timed update still counts as the first one.
void DIN4108_2Assessment::initAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room) {
	updateAirChangeRate(T_room_C, T_out_C, t_h, room);
}


// The arguments matter only for the first evaluation; after that the held rate is returned
// whatever the temperatures are, until an update method replaces it.
double DIN4108_2Assessment::currentAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room) {
	// every rate the rules give is >= 0; a negative value is the placeholder of "not yet computed"
	if (m_currentAirChangeRate < 0)
		updateAirChangeRate(T_room_C, T_out_C, t_h, room);
	return m_currentAirChangeRate;
}


bool DIN4108_2Assessment::updateAirChangeRateAtFirstTime(double T_room_C, double T_out_C, double t, double tFolded,
														 const Room & room)
{
	// Comparing doubles exactly works here because -1 is the literal set by the constructor, not a
	// computed value.
	if (m_lastAirChangeUpdate != -1)
		return false;
	// The rules get the unfolded time in hours, while the stamp below takes tFolded.
	updateAirChangeRate(T_room_C, T_out_C, t / 3600, room);
	m_lastAirChangeUpdate = tFolded;
	return true;
}


bool DIN4108_2Assessment::updateAirChangeRateWhenDue(double T_room_C, double T_out_C, double t, const Room & room) {
	// The first call is always due. Afterwards the interval must be exceeded, not just reached,
	// and a false result means that the held rate is unchanged.
	if (m_lastAirChangeUpdate != -1 && !(t > m_lastAirChangeUpdate + AirChangeUpdateInterval))
		return false;
	updateAirChangeRate(T_room_C, T_out_C, t / 3600, room);
	m_lastAirChangeUpdate = t;
	return true;
}


// *** Shading ***

double DIN4108_2Assessment::shadingThreshold(double orientation) const {
	// Expects degrees from 0 to 360 with north at 0. Exactly 45 and 315 count as north, and so
	// would a negative angle such as -90, so callers must pass normalised values.
	if (orientation > 45 && orientation < 315)
		return Residential ? 300 : 200;
	// north-facing surfaces
	return Residential ? 200 : 150;
}


double DIN4108_2Assessment::shadingFactor(const ShadingType & shading, double t_h, double intensity,
										  double orientation, double inclination) const
{
	// Types 1 and 3 end in the default branch and always give 1, meaning no reduction.
	switch (ShadingControlType) {
		case 0 :
			// Residential rooms get the reduction at any time, others on the whole of each week
			// day, not just during usage time.
			if (Residential || DayTime(t_h).weekDay)
				return shading.z;
			return 1;
		case 2 :
			// For a residential room, an intensity of 250 shades a north-facing surface (threshold
			// 200) but not a south-facing one (300). Surfaces inclined by less than 45 degrees are
			// never shaded by this type.
			if (inclination >= 45 && intensity > shadingThreshold(orientation))
				return shading.z;
			return 1;
		default :
			return 1;
	}
}


// *** Gain adaptation ***

void DIN4108_2Assessment::adjustHeatingSlope(double T_room, double lastLoad) {
	// heatingLoad() returns exactly 0 when idle and exactly the maximum when cut, so these
	// equality tests hold as long as lastLoad is its unmodified result. In both cases a larger
	// gain would not change the load.
	if (lastLoad == 0 || lastLoad == MaximumHeatingPower)
		return;
	const double d = heatingSetPoint() + 273.15 - T_room;
	if (!increaseControllerGain(m_heatingGain, d))
		return;
	OLM::postMessage(OLM::FormatText("SlopeIdealHeating = %1 W/K\n").addArg(m_heatingGain),
					 OLM::MT_Progress, "[HeatingModel::adjustSlope]", 2);
}


void DIN4108_2Assessment::adjustCoolingSlope(double T_room, double lastLoad) {
	// Cooling loads are negative, so saturation shows as minus the maximum power.
	if (lastLoad == 0 || lastLoad == -MaximumPassiveCoolingPower)
		return;
	// The sign is reversed compared with heating, because here the miss is positive when the room
	// is too warm.
	const double d = T_room - (passiveCoolingLimit() + 273.15);
	if (!increaseControllerGain(m_coolingGain, d))
		return;
	if (OLM::MessageRouter::instance().m_currentHandler->m_consoleLevel >= 2)
		OLM::postMessage(OLM::FormatText("SlopeIdealCooling = %1 W/K\n").addArg(m_coolingGain),
						 OLM::MT_Progress, "[CoolingModel::adjustSlope]", 2);
}


double DIN4108_2Assessment::heatingSetPoint() const {
	// In Celsius; callers add 273.15 before comparing with a room temperature in K.
	return Residential ? 20 : 21;
}


double DIN4108_2Assessment::passiveCoolingLimit() const {
	switch (ClimateRegion) {
		case 1 : return 26;
		case 2 : return 27;
		// Covers region 0, the remaining value that readXML() accepts.
		default : return 25;
	}
}

} // namespace BV
