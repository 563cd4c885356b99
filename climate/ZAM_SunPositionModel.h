#ifndef ZAM_SunPositionModelH
#define ZAM_SunPositionModelH

namespace ZAM {

/*! Degrees to radians, as used throughout the climate library and the room model. */
const double DEG2RAD = 0.01745329252;
/*! pi/2 as used by the solar model. */
const double PI_HALF = 1.570796327;
/*! 2 pi. */
const double TWO_PI = 6.283185307179586;

/*! The sun's declination, elevation and azimuth for one site, computed from the apparent solar
	time. All angles in rad; times in s from the start of a 365-day year.
*/
class SunPositionModel {
public:
	/*! Site at 51.1 Deg north, 13.7 Deg east; sun position at time 0. */
	SunPositionModel();

	/*! Computes declination, elevation and azimuth for the apparent solar time [s].
		Throws OLM::Exception for a non-finite time. */
	void setTime(double apparentSolarTime);

	/*! The apparent solar time [s] for a local mean time [s] (equation of time), folded into the
		year. */
	double apparentSolarTime(double localMeanTime) const;

	/*! Site latitude [rad], north positive. */
	double m_latitude;
	/*! Site longitude [rad], east positive. */
	double m_longitude;
	/*! Sun azimuth [rad], from north clockwise, in [0, 2 pi). */
	double m_azimuth;
	/*! Sun elevation above the horizon [rad]. */
	double m_elevation;
	/*! Solar declination [rad]. */
	double m_declination;
};

/*! Folds a time [s] into [0, 31,536,000]; times inside that range, its end included, stay
	unchanged. */
double foldIntoYear(double t);

} // namespace ZAM

#endif // ZAM_SunPositionModelH
