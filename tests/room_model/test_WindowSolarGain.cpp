// Solar gain through the window of the sample project, hour by hour, against the gain computed
// here from the climate file's radiation, the sun's position and the window's data.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;

namespace {

const char * const RESOURCES = BV_SOURCE_DIR "/resources";
const double DEG = 0.01745329252;
const double TWO_PI = 6.283185307179586;
const double YEAR = 31536000;

/*! The EPW file's site and its direct normal and diffuse horizontal radiation per hour [W/m2]. */
struct EpwRadiation {
	double latitude = 0, longitude = 0, timeZone = 0;
	std::vector<double> dni, dhi;

	explicit EpwRadiation(const std::string & path) {
		std::ifstream in(path, std::ios::binary);
		std::string line;
		for (unsigned int n = 0; std::getline(in, line); ++n) {
			std::vector<std::string> f;
			std::istringstream s(line);
			std::string field;
			while (std::getline(s, field, ','))
				f.push_back(field);
			if (n == 0) {
				latitude = std::stod(f.at(6));
				longitude = std::stod(f.at(7));
				timeZone = std::stod(f.at(8));
			}
			else if (n >= 8) {
				dni.push_back(std::stod(f.at(14)));
				dhi.push_back(std::stod(f.at(15)));
			}
		}
	}
};

double intoYear(double t) {
	return (t < 0) ? t + YEAR : (t > YEAR ? t - YEAR : t);
}

/*! Sun elevation and azimuth [rad] at the standard time t: local mean time from the longitude and
	time zone, apparent solar time by the equation of time, declination, hour angle. */
void sunPosition(const EpwRadiation & site, double t, double & elevation, double & azimuth) {
	const double lmt = intoYear(t - 240 * (15 * site.timeZone - site.longitude));
	const double B = (lmt / 86400 - 81) * TWO_PI / 365;
	const double eot = 9.87 * std::sin(2 * B) - 7.53 * std::cos(B) - 1.5 * std::sin(B);	// [min]
	const double ast = intoYear(lmt + 60 * eot);
	const double d = ast / 86400;
	const double dec = 23.45 * DEG * std::sin((d + 284) * TWO_PI / 365);
	const double f = d - std::floor(d);
	const double lat = site.latitude * DEG;
	elevation = std::asin(std::cos((f - 0.5) * TWO_PI) * std::cos(dec) * std::cos(lat) + std::sin(dec) * std::sin(lat));
	azimuth = std::atan2(std::sin(TWO_PI * f) * std::cos(dec),
						 std::cos(TWO_PI * f) * std::sin(lat) * std::cos(dec) + std::sin(dec) * std::cos(lat));
	if (azimuth < 0)
		azimuth += TWO_PI;
}

/*! Relative g value of the sample's window over the angle of incidence [Deg], given in percent. */
double relativeSHGC(double angle) {
	const double x[] = { 0, 30, 45, 60, 75, 90 };
	const double y[] = { 100, 99, 96, 88, 66, 0 };
	for (unsigned int i = 1; i < 6; ++i)
		if (angle <= x[i])
			return (y[i - 1] + (y[i] - y[i - 1]) * (angle - x[i - 1]) / (x[i] - x[i - 1])) / 100;
	return 0;
}

} // namespace


TEST(WindowSolarGain, sampleYearHoursAgainstRadiationSunAndWindowData) {
	CapturingHandler quiet;
	LoadedModel lm;
	lm.load(std::string(RESOURCES) + "/bramvelde_project.rmxml", RESOURCES);
	BV::BramveldeModelInterface & m = lm.model;
	const EpwRadiation epw(std::string(RESOURCES) + "/climate/DEU_Mannheim_TRY_average_year.epw");
	ASSERT_EQ(8760u, epw.dni.size());

	// the sample's south window: AF 3 m2, f 0.7, g 0.6, external blind z 0.25 drawn above 200 W/m2
	const double AF = 3, f = 0.7, g = 0.6, z = 0.25, threshold = 200;
	const double orientation = 180 * DEG, inclination = 90 * DEG, albedo = 0.2;
	ASSERT_EQ(6u, m.m_constructionCount);
	double totalWallArea = 0;
	for (const BV::RoomConstruction & c : m.m_usedConstructions)
		totalWallArea += c.AW;

	struct Case {
		const char *	what;
		unsigned int	k;		// the climate file's hour: its values hold at t = (k + 1) 3600 s
		bool			shaded;
		bool			night;
	};
	const Case cases[] = {
		{ "8 September, 6-7 h, steep morning sun",       6006, false, false },
		{ "22 March, 11-12 h, noon, mostly diffuse",     1931, false, false },
		{ "8 September, 16-17 h, afternoon sun",         6016, false, false },
		{ "22 June, 6-7 h, sun behind the facade",       4134, false, false },
		{ "11 January, 13-14 h, low sun, blind drawn",    253, true,  false },
		{ "8 September, 13-14 h, blind drawn",           6013, true,  false },
		{ "1 January, 0-1 h, night",                        0, false, true  },
		{ "22 June, 23-24 h, night",                     4150, false, true  },
	};
	for (const Case & c : cases) {
		const double t = (c.k + 1) * 3600.0;
		ASSERT_EQ(BV::BramveldeModelInterface::CalculationSuccess, m.setTime(t));
		ASSERT_EQ(BV::BramveldeModelInterface::CalculationSuccess, m.setY(m.y0()));

		double h, az;
		sunPosition(epw, t, h, az);
		EXPECT_EQ(c.night, h <= 0) << c.what;
		double Idir = 0, Idif = 0, theta = 90;
		if (h > 0) {
			ASSERT_GT(h, 0.0001) << c.what;		// no fade-in of the beam at sunrise
			const double cosTheta = std::sin(inclination) * std::cos(az - orientation) * std::cos(h)
									+ std::cos(inclination) * std::sin(h);
			theta = std::acos(cosTheta) / DEG;
			Idir = std::max(0.0, epw.dni[c.k] * cosTheta);
			if (theta >= 90)
				theta = 90;
			const double s = std::sin(inclination / 2), co = std::cos(inclination / 2);
			Idif = albedo * s * s * (epw.dhi[c.k] + epw.dni[c.k] * std::sin(h)) + co * co * epw.dhi[c.k];
		}
		const double G = Idir + Idif;
		EXPECT_EQ(c.shaded, G > threshold) << c.what << ": G " << G;
		const double F = (G > threshold) ? z : 1;
		const double gTheta = relativeSHGC(theta) * g;
		const double gain = AF * f * F * (gTheta * Idir + g * Idif);

		EXPECT_NEAR(theta, m.m_incidenceAngles[0], 1e-6) << c.what;
		EXPECT_NEAR(Idir, m.m_directRadiation[0], 1e-9 * (1 + Idir)) << c.what;
		EXPECT_NEAR(Idif, m.m_diffuseRadiation[0], 1e-9 * (1 + Idif)) << c.what;
		EXPECT_NEAR(c.night ? 0 : gTheta, m.m_windowGValues[0], 1e-9) << c.what;
		EXPECT_NEAR(gain, m.m_windowSolarGains[0], 1e-9 * (1 + gain)) << c.what;
		EXPECT_NEAR(gain, m.m_windowSolarGain, 1e-9 * (1 + gain)) << c.what;
		if (!c.night)
			EXPECT_GT(gain, 1.0) << c.what;
		else
			EXPECT_EQ(0, m.m_windowSolarGains[0]) << c.what;

		// the radiant part (1 - GammaRad) of the gain reaches every inside surface by its area,
		// besides the radiant part (1 - GammaHC) of the heating
		for (unsigned int i = 0; i < m.m_constructionCount; ++i) {
			const double a = m.m_usedConstructions[i].AW / totalWallArea;
			const double expected = (1 - 0.7) * a * m.m_heatingLoad + (1 - 0.2) * a * gain;
			EXPECT_NEAR(expected, m.m_radiantGains[i], 1e-9 * (1 + std::fabs(expected))) << c.what << ", construction " << i;
		}
		// the other constructions are not Outside: no radiation, no window
		for (unsigned int i = 1; i < m.m_constructionCount; ++i) {
			EXPECT_EQ(-180, m.m_incidenceAngles[i]) << c.what << ", construction " << i;
			EXPECT_EQ(-1, m.m_windowGValues[i]) << c.what << ", construction " << i;
			EXPECT_EQ(0, m.m_windowSolarGains[i]) << c.what << ", construction " << i;
			EXPECT_EQ(0, m.m_directRadiation[i] + m.m_diffuseRadiation[i]) << c.what << ", construction " << i;
		}
	}
}
