/*
 * Turns an apparent solar time into the sun's declination, elevation and azimuth. A caller holding
 * local mean time converts it with apparentSolarTime() first and passes the result to setTime(),
 * which overwrites the three angles using the latitude current at that moment, so a changed site
 * needs another setTime().
 */
#include "ZAM_SunPositionModel.h"

#include <algorithm>
#include <cmath>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>

namespace ZAM {

namespace {
const double SECONDS_PER_YEAR = 31536000;
}

double foldIntoYear(double t) {
	if (t >= 0 && t <= SECONDS_PER_YEAR)
		return t;
	double r = std::fmod(t, SECONDS_PER_YEAR);
	// fmod keeps the sign of t: -3600 stays -3600 and becomes 31532400 here.
	if (r < 0)
		r += SECONDS_PER_YEAR; // may round up to a full year, which is inside the range
	return r;
}


SunPositionModel::SunPositionModel() :
	m_latitude(51.1*DEG2RAD),
	m_longitude(13.7*DEG2RAD),
	m_azimuth(0),
	m_elevation(0),
	m_declination(0)
{
	setTime(0);
}


void SunPositionModel::setTime(double apparentSolarTime) {
	if (!std::isfinite(apparentSolarTime))
		throw OLM::Exception(OLM::FormatText("Invalid time %1 (not a finite number).").addArg(apparentSolarTime),
							 "[SunPositionModel::setTime]");
	const double d = apparentSolarTime/86400;
	m_declination = 0.409279709594*std::sin((d + 284)*TWO_PI/365);
	// Fraction of the day, 0.5 at noon; floor keeps it from going negative for negative times.
	const double f = d - std::floor(d);
	const double cosDec = std::cos(m_declination);
	const double sinDec = std::sin(m_declination);
	const double sinLat = std::sin(m_latitude);
	const double cosLat = std::cos(m_latitude);
	// rounding may push the sine a hair beyond 1 (sun in the zenith)
	const double sinH = std::cos((f - 0.5)*TWO_PI)*cosDec*cosLat + sinDec*sinLat;
	m_elevation = std::asin(std::max(-1.0, std::min(1.0, sinH)));
	double az = std::atan2(std::sin(TWO_PI*f)*cosDec, std::cos(TWO_PI*f)*sinLat*cosDec + sinDec*cosLat);
	if (az < 0)
		az += TWO_PI;
	m_azimuth = az;
}


double SunPositionModel::apparentSolarTime(double localMeanTime) const {
	// On day 81 B is 0, so E is -7.53 min and apparent time lags by 451.8 s.
	const double B = (localMeanTime/86400 - 81)*TWO_PI/365;
	const double E = 9.87*std::sin(2*B) - 7.53*std::cos(B) - 1.5*std::sin(B); // min
	return foldIntoYear(localMeanTime + 60*E);
}

} // namespace ZAM
