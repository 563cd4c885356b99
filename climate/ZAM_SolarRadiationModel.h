#ifndef ZAM_SolarRadiationModelH
#define ZAM_SolarRadiationModelH

#include <utility>
#include <vector>

#include <OLM_LinearSpline.h>

#include "ZAM_ClimateDataLoader.h"
#include "ZAM_SunPositionModel.h"

namespace ZAM {

/*! The sun's position together with a climate data record and a list of registered surfaces.
	At each time set it moves the sun, interpolates the climate series and computes for every
	surface the direct and diffuse solar radiation on it and the angle of incidence of the beam.

	Surfaces are given by orientation (azimuth of the outward normal, from north clockwise) and
	inclination (tilt from the horizontal, 0 facing up), both in rad, and addressed by the id
	returned at registration.
*/
class SolarRadiationModel : public SunPositionModel {
public:
	SolarRadiationModel();

	/*! Local mean time [s] for the standard time t [s] of the loader's time zone, folded into the
		year. */
	double localMeanTime(double t) const;

	/*! Moves the sun, sets the climate data to (year, t) and computes the radiation on all
		surfaces. Throws OLM::Exception for a non-finite t and for the loader's errors. */
	void setTime(int year, double t);

	/*! Registers a surface; a surface within 1e-5 rad of an existing one in both angles gets the
		existing id. Angles that are not finite numbers throw OLM::Exception. */
	int addSurface(double orientation, double inclination);

	/*! The results of the surface with the given id at the time last set. */
	void radiationLoad(unsigned int surfaceId, double& direct, double& diffuse, double& incidenceAngle) const;

	/*! Direct normal radiation for the direct horizontal radiation at time t, capped by the
		clear-sky (or extraterrestrial) radiation. Moves the sun fields. */
	void convertHorizontalToNormalRadiation(double t, double directHorizontal, double& directNormal);

	/*! The climate data. */
	ClimateDataLoader							m_loader;
	/*! Ground reflectance for the reflected part of the radiation. */
	double										m_albedo;
	/*! Cap of convertHorizontalToNormalRadiation(): 0 clear sky with the optical-depth table,
		any other value the extraterrestrial radiation only. */
	int											m_normalRadiationModel;
	/*! Optical depth over the time of year, built on first use. */
	OLM::LinearSpline							m_opticalDepthSpline;
	/*! Registered surfaces (orientation, inclination) [rad]; the index is the surface id. */
	std::vector<std::pair<double, double> >		m_surfaces;
	/*! Direct radiation on each surface [W/m2]. */
	std::vector<double>							m_directRadiation;
	/*! Diffuse radiation on each surface [W/m2]. */
	std::vector<double>							m_diffuseRadiation;
	/*! Angle between the beam and the surface normal [rad]. */
	std::vector<double>							m_incidenceAngle;
	/*! Local mean time of the last setTime() [s]. */
	double										m_localMeanTime;
	/*! Apparent solar time of the last setTime() [s]. */
	double										m_apparentSolarTime;
};

} // namespace ZAM

#endif // ZAM_SolarRadiationModelH
