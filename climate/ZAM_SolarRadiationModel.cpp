/*
 * Turns the loader's direct normal and diffuse horizontal radiation into direct and diffuse loads
 * and incidence angles on tilted surfaces. addSurface() hands out an index, setTime() fills the
 * results for the surfaces known by then, and radiationLoad() reads them by that index. Clock time
 * passes through local mean time and apparent solar time to the sun position, which the surface
 * formulas then use. convertHorizontalToNormalRadiation() runs the same chain for its own time and
 * so moves the shared sun position as well.
 */
#include "ZAM_SolarRadiationModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_StringUtils.h>
#include <OLM_Time.h>

namespace ZAM {

namespace {

const double SECONDS_PER_YEAR = 31536000;

/*! Inclinations closer to 0 than this count as horizontal. */
const double HORIZONTAL_EPS = 1e-5;

bool isHorizontal(double inclination) {
	return inclination > -HORIZONTAL_EPS && inclination < HORIZONTAL_EPS;
}

} // namespace


SolarRadiationModel::SolarRadiationModel() :
	m_albedo(0.2),
	m_normalRadiationModel(0),
	m_localMeanTime(0),
	m_apparentSolarTime(0)
{
}


// Shifts clock time by 240 s per degree between the time zone's meridian and the site. Zone 1 at
// 13.5 degrees east gives d = 1.5, so local mean time is 360 s behind the clock.
double SolarRadiationModel::localMeanTime(double t) const {
	const double lon = m_longitude/DEG2RAD;
	const int tz = m_loader.m_timeZone;
	double d = 15.0*tz - lon;
	// At the date line, zone and longitude can have opposite signs: zone 12 at -175 degrees gives
	// d = 355, which must become -5, or the time would be almost a day off.
	if (tz == 12 || tz == -12) {
		if (d >= 345)
			d -= 360;
		else if (d <= -345)
			d += 360;
	}
	return foldIntoYear(t - 240*d);
}


void SolarRadiationModel::setTime(int year, double t) {
	if (!std::isfinite(t))
		throw OLM::Exception(OLM::FormatText("Invalid time %1 (not a finite number).").addArg(t),
							 "[SolarRadiationModel::setTime]");
	m_localMeanTime = localMeanTime(t);
	m_apparentSolarTime = apparentSolarTime(m_localMeanTime);
	// Must come before the elevation and azimuth are read below, since it updates them for the new
	// time.
	SunPositionModel::setTime(m_apparentSolarTime);

	// The loader gets the unshifted t, because its series follow clock time and not solar time.
	m_loader.setTime(year, t);
	const double Idn = m_loader.m_currentValues[DirectRadiationNormal];
	const double Idh = m_loader.m_currentValues[DiffuseRadiationHorizontal];
	const double h = m_elevation;
	const double az = m_azimuth;
	const std::size_t n = m_surfaces.size();

	if (h > 0) {
		const double IdnSun = OLM::smoothStep(h, 0.0001)*Idn; // fades in at sunrise
		const double sinH = std::sin(h);
		const double cosH = std::cos(h);
		for (std::size_t i = 0; i < n; ++i) {
			const double o = m_surfaces[i].first;
			const double b = m_surfaces[i].second;
			if (isHorizontal(b)) {
				m_directRadiation[i] = IdnSun*sinH;
				m_incidenceAngle[i] = PI_HALF - h;
				m_diffuseRadiation[i] = Idh;
			}
			else {
				// Cosine of the angle between the sun and the surface normal. A vertical wall
				// facing the sun's azimuth at 30 degrees elevation gives cos(30) = 0.866.
				const double c = std::sin(b)*std::cos(az - o)*cosH + std::cos(b)*sinH;
				// rounding may push the cosine a hair beyond +-1 when the sun is on the normal
				double ai = std::acos(std::max(-1.0, std::min(1.0, c)));
				double direct = IdnSun*c;
				// The sun is behind the surface: no direct load, and the angle is held at 90
				// degrees. Diffuse radiation still arrives.
				if (ai >= PI_HALF) {
					direct = 0;
					ai = PI_HALF;
				}
				const double s = std::sin(b/2);
				const double co = std::cos(b/2);
				m_directRadiation[i] = direct;
				// The squared sine and cosine of half the tilt are the shares of ground and sky
				// the surface sees. A vertical wall sees half of each: with albedo 0.2, Idh 100
				// and 300 direct on the horizontal, it gets 0.2*0.5*400 + 50 = 90.
				m_diffuseRadiation[i] = m_albedo*s*s*(Idh + IdnSun*sinH) + co*co*Idh;
				m_incidenceAngle[i] = ai;
			}
		}
	}
	else {
		// With the sun down, the results are reset so that none remain from an earlier time.
		for (std::size_t i = 0; i < n; ++i) {
			m_directRadiation[i] = 0;
			m_incidenceAngle[i] = PI_HALF;
			m_diffuseRadiation[i] = 0;
		}
		// Diffuse radiation may remain while the sun is down; the ground then reflects only this
		// part.
		if (Idh != 0) {
			for (std::size_t i = 0; i < n; ++i) {
				const double b = m_surfaces[i].second;
				if (isHorizontal(b))
					m_diffuseRadiation[i] = Idh;
				else {
					const double s = std::sin(b/2);
					const double co = std::cos(b/2);
					m_diffuseRadiation[i] = co*co*Idh + m_albedo*s*s*Idh;
				}
			}
		}
	}
}


int SolarRadiationModel::addSurface(double orientation, double inclination) {
	// a surface without a valid orientation would give undefined radiation at every time
	if (!std::isfinite(orientation) || !std::isfinite(inclination))
		throw OLM::Exception(OLM::FormatText("Invalid surface orientation %1 or inclination %2 (not a finite number).")
							 .addArg(orientation).addArg(inclination), "[SolarRadiationModel::addSurface]");
	// A surface within 1e-5 of a known one in both angles shares its index, so callers may get the
	// same id twice.
	for (std::size_t i = 0; i < m_surfaces.size(); ++i) {
		if (std::fabs(m_surfaces[i].first - orientation) < 1e-5 && std::fabs(m_surfaces[i].second - inclination) < 1e-5)
			return static_cast<int>(i);
	}
	m_surfaces.push_back(std::make_pair(orientation, inclination));
	// The result vectors grow together with m_surfaces, since one index serves them all. The zeros
	// stand until the next setTime().
	m_directRadiation.push_back(0.0);
	m_diffuseRadiation.push_back(0.0);
	m_incidenceAngle.push_back(0.0);
	return static_cast<int>(m_surfaces.size() - 1);
}


void SolarRadiationModel::radiationLoad(unsigned int surfaceId, double& direct, double& diffuse, double& incidenceAngle) const {
	if (surfaceId >= m_surfaces.size())
		throw OLM::Exception(OLM::FormatText("Invalid surface ID %1.").addArg(surfaceId), "[SolarRadiationModel::radiationLoad]");
	direct = m_directRadiation[surfaceId];
	diffuse = m_diffuseRadiation[surfaceId];
	incidenceAngle = m_incidenceAngle[surfaceId];
}


void SolarRadiationModel::convertHorizontalToNormalRadiation(double t, double directHorizontal, double& directNormal) {
	const char* const FUNC_ID = "[SolarRadiationModel::convertHorizontalToNormalRadiation]";
	// The table is built on first use, and only for model 0, which alone needs it.
	if (m_normalRadiationModel == 0 && m_opticalDepthSpline.m_x.empty()) {
		// ASHRAE optical depth at 0:00 of the 22nd of each month, closed over the year's ends
		static const double TAU[12] = { 0.142, 0.144, 0.156, 0.180, 0.196, 0.205,
										0.207, 0.201, 0.177, 0.160, 0.149, 0.142 };
		std::vector<double> x(1, 0.0);
		std::vector<double> y(1, 0.142);
		for (unsigned int month = 0; month < 12; ++month) {
			OLM::Time tm;
			tm.set(2000, month, 21, 0);
			x.push_back(tm.m_seconds);
			y.push_back(TAU[month]);
		}
		x.push_back(SECONDS_PER_YEAR);
		y.push_back(0.142);
		// the table has no duplicate x values: building the spline once from its pairs is enough
		m_opticalDepthSpline.assignValues(x.begin(), x.end(), y.begin());
		std::string errmsg;
		m_opticalDepthSpline.makeSpline(errmsg);
		if (!errmsg.empty())
			throw OLM::Exception(OLM::FormatText("Error constructimng linear spline for ASHRAE optical depth values: %1")
								 .addArg(errmsg), FUNC_ID);
	}
	if (!std::isfinite(t) || !std::isfinite(directHorizontal))
		throw OLM::Exception(OLM::FormatText("Invalid time %1 or radiation %2 (not a finite number).")
							 .addArg(t).addArg(directHorizontal), FUNC_ID);

	const double ast = apparentSolarTime(localMeanTime(t));
	SunPositionModel::setTime(ast);
	const double h = m_elevation;
	// no sun, or no (or an unphysical negative) direct radiation: nothing to convert
	if (h <= 0 || directHorizontal <= 0) {
		directNormal = 0;
		return;
	}
	const double sinH = std::sin(h);
	// Undoes horizontal = normal * sin(h). The quotient grows without limit near the horizon,
	// hence the caps below.
	directNormal = directHorizontal/sinH;
	// Upper bound that varies by 3.3 % over the year: ast/86400 is in days, so the cosine makes
	// one turn in 365 days and peaks at its start with 1366.1 * 1.033 = 1411.2.
	const double I0 = 1366.1*(1 + 0.033*std::cos(ast/86400*TWO_PI/365));
	if (m_normalRadiationModel != 0) {
		directNormal = std::min(I0, directNormal);
		return;
	}
	const double tau = m_opticalDepthSpline.value(ast);
	// The bound weakens as the path through the air lengthens with 1/sinH: tau 0.2 at sinH 0.5
	// leaves exp(-0.4) = 67 % of I0. At elevations up to 0.001 the cap is 0, so the result is 0
	// too.
	const double cap = (h > 0.001) ? I0*std::exp(-tau/sinH) : 0.0;
	if (cap < directNormal)
		directNormal = cap;
}

} // namespace ZAM
