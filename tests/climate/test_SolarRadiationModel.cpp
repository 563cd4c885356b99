// Sun position and solar radiation on surfaces.

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>

#include <ZAM_SolarRadiationModel.h>

using ZAM::SolarRadiationModel;

namespace {

const double YEAR = 31536000;
const double DEG = 0.01745329252;
const double PI2 = 1.570796327;

// *** Independent evaluation of the solar geometry in the test ***

double refLocalMeanTime(double t, int tz, double lonDeg) {
	double d = 15.0*tz - lonDeg;
	if ((tz == 12 || tz == -12) && d >= 345)
		d -= 360;
	if ((tz == 12 || tz == -12) && d <= -345)
		d += 360;
	double lmt = t - 240*d;
	while (lmt < 0)
		lmt += YEAR;
	while (lmt > YEAR)
		lmt -= YEAR;
	return lmt;
}

double refApparentSolarTime(double lmt) {
	const double B = 2*M_PI*(lmt/86400 - 81)/365;
	double ast = lmt + 60*(9.87*std::sin(2*B) - 7.53*std::cos(B) - 1.5*std::sin(B));
	if (ast < 0)
		ast += YEAR;
	else if (ast > YEAR)
		ast -= YEAR;
	return ast;
}

/*! Elevation and azimuth from the hour angle, with the azimuth from the east and north components
	of the sun vector. */
void refSunPosition(double ast, double lat, double& dec, double& elevation, double& azimuth) {
	const double days = ast/86400;
	dec = 23.45*DEG*std::sin(2*M_PI*(days + 284)/365);
	const double H = 2*M_PI*(days - std::floor(days) - 0.5);	// hour angle, 0 at solar noon
	elevation = std::asin(std::sin(lat)*std::sin(dec) + std::cos(lat)*std::cos(dec)*std::cos(H));
	const double east = -std::cos(dec)*std::sin(H);
	const double north = std::cos(lat)*std::sin(dec) - std::sin(lat)*std::cos(dec)*std::cos(H);
	azimuth = std::atan2(east, north);
	if (azimuth < 0)
		azimuth += 2*M_PI;
}

/*! A model at 50 N, 0 E, time zone 0 with constant climate data. */
SolarRadiationModel makeModel(double Idn, double Idh) {
	SolarRadiationModel m;
	m.m_latitude = 50*DEG;
	m.m_longitude = 0;
	m.m_loader.m_timeZone = 0;
	m.m_loader.m_city = "x";
	for (int i = 0; i < 9; ++i)
		m.m_loader.m_series[i].assign(8760, 0.0);
	m.m_loader.m_series[ZAM::DirectRadiationNormal].assign(8760, Idn);
	m.m_loader.m_series[ZAM::DiffuseRadiationHorizontal].assign(8760, Idh);
	return m;
}

/*! The time in [a, b] at which the elevation of the model's site equals h (elevation rising). */
double timeOfElevation(SolarRadiationModel& m, double a, double b, double h) {
	auto elev = [&](double t) {
		m.SunPositionModel::setTime(m.apparentSolarTime(m.localMeanTime(t)));
		return m.m_elevation;
	};
	for (int i = 0; i < 200; ++i) {
		double c = 0.5*(a + b);
		(elev(c) < h ? a : b) = c;
	}
	return 0.5*(a + b);
}

} // namespace


TEST(SunPositionModel, LocalMeanAndApparentSolarTime) {
	SolarRadiationModel m;
	struct Case { int tz; double lonDeg; double t; double lmt; } cases[] = {
		{ 1, 13.7, 0, YEAR - 312 },
		{ 1, 13.7, 100000, 100000 - 312 },
		{ 12, -170, 1e6, 1e6 + 2400 },			// d = 350 becomes -10
		{ -12, 170, 1e6, 1e6 - 2400 },
		{ 11, -170, 1e6, 1e6 - 80400 },			// d = 335 stays
		{ 0, 0, YEAR, YEAR },					// exactly a year stays
		{ 0, 0, 5*YEAR + 1000, 1000 },			// folded however far outside
		{ 0, 0, -3*YEAR + 1000, 1000 },
	};
	for (const Case& c : cases) {
		m.m_loader.m_timeZone = c.tz;
		m.m_longitude = c.lonDeg*DEG;
		EXPECT_NEAR(m.localMeanTime(c.t), c.lmt, 1e-6) << c.tz << " " << c.lonDeg << " " << c.t;
	}
	for (double lmt = 0; lmt <= YEAR; lmt += 86400*7 + 3599)
		EXPECT_NEAR(m.apparentSolarTime(lmt), refApparentSolarTime(lmt), 1e-6) << lmt;
	// the equation of time stays within its known range of about -14 to +17 minutes
	for (double lmt = 86400; lmt < YEAR - 86400; lmt += 86400)
		EXPECT_LT(std::fabs(m.apparentSolarTime(lmt) - lmt), 17.5*60) << lmt;
}


TEST(SunPositionModel, AgreesWithAnIndependentEvaluation) {
	ZAM::SunPositionModel m;
	EXPECT_DOUBLE_EQ(m.m_latitude, 51.1*DEG);
	EXPECT_DOUBLE_EQ(m.m_longitude, 13.7*DEG);
	for (double latDeg : { -70.0, -33.9, 0.0, 23.45, 51.1, 78.2 }) {
		m.m_latitude = latDeg*DEG;
		for (double ast = 0; ast < YEAR; ast += 86400*3 + 1234.5) {
			m.setTime(ast);
			double dec, h, az;
			refSunPosition(ast, m.m_latitude, dec, h, az);
			EXPECT_NEAR(m.m_declination, dec, 1e-9);
			EXPECT_NEAR(m.m_elevation, h, 1e-9);
			// the azimuth is undefined with the sun in the zenith
			if (std::fabs(h) < 1.5) {
				EXPECT_NEAR(m.m_azimuth, az, 1e-9) << latDeg << " " << ast;
			}
			EXPECT_GE(m.m_azimuth, 0);
			EXPECT_LT(m.m_azimuth, 2*M_PI);
		}
	}
	// solar noon at a northern site: due south
	m.m_latitude = 51.1*DEG;
	m.setTime(100*86400 + 43200);
	EXPECT_NEAR(m.m_azimuth, M_PI, 1e-12);
	EXPECT_THROW(m.setTime(std::numeric_limits<double>::quiet_NaN()), OLM::Exception);
}


TEST(SunPositionModel, MatchesTheNRELSolarPositionExample) {
	// Reda & Andreas, Solar Position Algorithm for Solar Radiation Applications (NREL 2003/2008):
	// Golden, Colorado, 2003-10-17 12:30:30 local standard time (UTC-7): topocentric elevation
	// without refraction 39.872046 Deg, azimuth 194.340241 Deg from north.
	SolarRadiationModel m;
	m.m_latitude = 39.742476*DEG;
	m.m_longitude = -105.1786*DEG;
	m.m_loader.m_timeZone = -7;
	const double t = (31 + 28 + 31 + 30 + 31 + 30 + 31 + 31 + 30 + 16)*86400.0 + 12*3600 + 30*60 + 30;
	m.SunPositionModel::setTime(m.apparentSolarTime(m.localMeanTime(t)));
	EXPECT_NEAR(m.m_elevation/DEG, 39.872046, 1.5);
	EXPECT_NEAR(m.m_azimuth/DEG, 194.340241, 1.5);
}


TEST(SunPositionModel, NoonElevationDayLengthAndSolarNoonMatchPublishedValues) {
	// Published declinations at 12:00 UT of 2023 (equinoxes on 20 March and 23 September,
	// solstices on 21 June and 22 December). At solar noon the sun stands 90 Deg - |lat - dec|
	// high, due south north of the declination and due north south of it; from sunrise to sunset
	// (sun centre on the horizon) lie 2 acos(-tan(lat) tan(dec)) / 15 Deg hours. The simple
	// declination formula runs about a day off near the equinoxes, hence the wider tolerance
	// there.
	struct Case { const char* date; int day; double dec; double tolerance; } cases[] = {
		{ "20 March", 31 + 28 + 19, -0.15, 1.2 },
		{ "21 June", 31 + 28 + 31 + 30 + 31 + 20, 23.44, 0.1 },
		{ "23 September", 31 + 28 + 31 + 30 + 31 + 30 + 31 + 31 + 22, -0.09, 1.2 },
		{ "21 December", 365 - 11, -23.43, 0.1 },
	};
	SolarRadiationModel m;
	m.m_loader.m_timeZone = 0;
	m.m_longitude = 0;
	auto elevationAt = [&](double t) {
		m.SunPositionModel::setTime(m.apparentSolarTime(m.localMeanTime(t)));
		return m.m_elevation;
	};
	for (const Case& c : cases) {
		for (double latDeg : { 50.0, -33.9, 0.0 }) {
			m.m_latitude = latDeg*DEG;
			m.SunPositionModel::setTime(c.day*86400.0 + 43200);	// solar noon
			EXPECT_NEAR(m.m_declination/DEG, c.dec, c.tolerance) << c.date;
			EXPECT_NEAR(m.m_elevation/DEG, 90 - std::fabs(latDeg - c.dec), c.tolerance) << c.date << " " << latDeg;
			const double expectedAzimuth = latDeg > c.dec ? M_PI : 0;
			const double az = m.m_azimuth > M_PI*1.5 ? m.m_azimuth - 2*M_PI : m.m_azimuth;
			EXPECT_NEAR(az, expectedAzimuth, 1e-6) << c.date << " " << latDeg;
		}
		// day length at 50 N from the two horizon crossings
		m.m_latitude = 50*DEG;
		const double noon = c.day*86400.0 + 43200;
		double rise = timeOfElevation(m, noon - 12*3600, noon, 0);
		double a = noon, b = noon + 12*3600;	// sunset: elevation falling
		for (int i = 0; i < 100; ++i) {
			const double mid = 0.5*(a + b);
			(elevationAt(mid) > 0 ? a : b) = mid;
		}
		const double hours = (0.5*(a + b) - rise)/3600;
		const double expected = 2*std::acos(-std::tan(50*DEG)*std::tan(c.dec*DEG))/DEG/15;
		// a declination 1 Deg off moves the day length at 50 N by up to 0.22 h on these days
		EXPECT_NEAR(hours, expected, 0.25*c.tolerance) << c.date;
	}

	// Solar noon at Greenwich on the days of the equation of time's extremes, as published by
	// NOAA's solar calculator: 11 February 12:14:13 UT, 3 November 11:43:35 UT.
	m.m_latitude = 51.48*DEG;
	struct Noon { int day; double published; } noons[] = {
		{ 31 + 10, 12*3600.0 + 14*60 + 13 },
		{ 304 + 2, 11*3600.0 + 43*60 + 35 },
	};
	for (const Noon& n : noons) {
		double a = n.day*86400.0 + 11*3600, b = n.day*86400.0 + 13*3600;	// azimuth rising through south
		for (int i = 0; i < 100; ++i) {
			const double mid = 0.5*(a + b);
			elevationAt(mid);
			(m.m_azimuth < M_PI ? a : b) = mid;
		}
		EXPECT_NEAR(0.5*(a + b) - n.day*86400.0, n.published, 30) << n.day;
	}
}


TEST(SolarRadiationModel, SurfaceRegistration) {
	SolarRadiationModel m;
	EXPECT_EQ(m.addSurface(0, 0), 0);
	EXPECT_EQ(m.addSurface(0, 0), 0);
	EXPECT_EQ(m.addSurface(1.000009, 0.5), 1);
	EXPECT_EQ(m.addSurface(1.0, 0.5), 1);		// within 1e-5 rad in both angles
	EXPECT_EQ(m.addSurface(1.0, 0.5 + 1.5e-5), 2);	// outside in one angle
	EXPECT_EQ(m.addSurface(1.00002, 0.5), 3);
	EXPECT_EQ(m.m_directRadiation.size(), 4u);
	EXPECT_EQ(m.m_diffuseRadiation.size(), 4u);
	EXPECT_EQ(m.m_incidenceAngle.size(), 4u);
	const double nan = std::numeric_limits<double>::quiet_NaN();
	EXPECT_THROW(m.addSurface(nan, 0), OLM::Exception);
	EXPECT_THROW(m.addSurface(0, std::numeric_limits<double>::infinity()), OLM::Exception);
	EXPECT_EQ(m.m_surfaces.size(), 4u);

	double a, b, c;
	EXPECT_NO_THROW(m.radiationLoad(3, a, b, c));
	try {
		m.radiationLoad(4, a, b, c);
		ADD_FAILURE();
	}
	catch (OLM::Exception& ex) {
		EXPECT_STREQ(ex.what(), "Invalid surface ID 4.");
		EXPECT_EQ(ex.messageStack().back().location, "[SolarRadiationModel::radiationLoad]");
	}
}


TEST(SolarRadiationModel, RadiationOnSurfacesByDay) {
	const double Idn = 800, Idh = 100;
	SolarRadiationModel m = makeModel(Idn, Idh);
	const double t = 170*86400 + 10*3600;	// a June morning
	m.setTime(2000, t);
	const double h = m.m_elevation, az = m.m_azimuth;
	ASSERT_GT(h, 0.5);
	ASSERT_LT(az, M_PI);

	const int horizontal = m.addSurface(0, 0);
	const int nearlyHorizontal = m.addSurface(1.0, 0.000009);
	const int slightlyTilted = m.addSurface(2.0, 0.00001);
	const int facingSun = m.addSurface(az, PI2 - h);
	const int north = m.addSurface(0, 90*DEG);
	m.setTime(2000, t);

	double dir, dif, inc;
	for (int id : { horizontal, nearlyHorizontal }) {
		m.radiationLoad(static_cast<unsigned int>(id), dir, dif, inc);
		EXPECT_DOUBLE_EQ(dir, Idn*std::sin(h));
		EXPECT_EQ(dif, Idh);
		EXPECT_DOUBLE_EQ(inc, PI2 - h);
	}
	m.radiationLoad(static_cast<unsigned int>(slightlyTilted), dir, dif, inc);
	EXPECT_NE(dif, Idh);		// the tilted-surface formula
	EXPECT_NEAR(dif, Idh, 1e-6);

	// the whole direct normal radiation, and a finite angle of incidence
	m.radiationLoad(static_cast<unsigned int>(facingSun), dir, dif, inc);
	EXPECT_NEAR(dir, Idn, 1e-9);
	EXPECT_NEAR(inc, 0, 1e-6);

	// a wall facing away from the sun gets no beam, half the sky and half the ground reflection
	m.radiationLoad(static_cast<unsigned int>(north), dir, dif, inc);
	EXPECT_EQ(dir, 0);
	EXPECT_EQ(inc, PI2);
	for (double albedo : { 0.0, 0.2, 0.7 }) {
		m.m_albedo = albedo;
		m.setTime(2000, t);
		m.radiationLoad(static_cast<unsigned int>(north), dir, dif, inc);
		EXPECT_NEAR(dif, 0.5*Idh + 0.5*albedo*(Idh + Idn*std::sin(h)), 1e-6) << albedo;
	}

	// at solar noon the beam meets a south wall at the sun's elevation, Idn cos(h) of it; the
	// east and west walls see the sun just on their planes
	SolarRadiationModel noon = makeModel(Idn, Idh);
	const int south = noon.addSurface(M_PI, 90*DEG);
	const int east = noon.addSurface(M_PI/2, 90*DEG);
	const int west = noon.addSurface(1.5*M_PI, 90*DEG);
	double a = 170*86400.0 + 11*3600, b = 170*86400.0 + 13*3600;	// azimuth rising through south
	for (int i = 0; i < 100; ++i) {
		const double mid = 0.5*(a + b);
		noon.setTime(2000, mid);
		(noon.m_azimuth < M_PI ? a : b) = mid;
	}
	noon.setTime(2000, 0.5*(a + b));
	const double hn = noon.m_elevation;
	noon.radiationLoad(static_cast<unsigned int>(south), dir, dif, inc);
	EXPECT_NEAR(dir, Idn*std::cos(hn), 1e-6);
	EXPECT_NEAR(inc, hn, 1e-6);
	for (int id : { east, west }) {
		noon.radiationLoad(static_cast<unsigned int>(id), dir, dif, inc);
		EXPECT_NEAR(dir, 0, 1e-6);
		EXPECT_NEAR(inc, PI2, 1e-6);
	}
}


TEST(SolarRadiationModel, IncidenceIsNeverNaN) {
	// surfaces turned exactly to the sun: the cosine of incidence may round beyond 1
	SolarRadiationModel m = makeModel(800, 100);
	for (double t = 86400*10 + 7*3600; t < YEAR; t += 86400*13 + 1800) {
		m.setTime(2000, t);
		if (m.m_elevation <= 0.01)
			continue;
		const unsigned int id = static_cast<unsigned int>(m.addSurface(m.m_azimuth, PI2 - m.m_elevation));
		m.setTime(2000, t);
		double dir, dif, inc;
		m.radiationLoad(id, dir, dif, inc);
		EXPECT_FALSE(std::isnan(inc)) << t;
		EXPECT_NEAR(inc, 0, 1e-6) << t;
		EXPECT_NEAR(dir, 800, 1e-6) << t;
	}
	// with the sun low the rounding happens at many elevations: one surface turned to the sun
	// step by step during the first minute after sunrise
	SolarRadiationModel low = makeModel(800, 100);
	low.addSurface(0, 1);
	const double start = timeOfElevation(low, 100*86400, 100*86400 + 12*3600, 0.0001);
	for (double t = start; t < start + 60; t += 0.25) {
		low.setTime(2000, t);
		low.m_surfaces[0] = std::make_pair(low.m_azimuth, PI2 - low.m_elevation);
		low.setTime(2000, t);
		ASSERT_FALSE(std::isnan(low.m_incidenceAngle[0])) << t;
		EXPECT_NEAR(low.m_incidenceAngle[0], 0, 1e-6) << t;
		EXPECT_NEAR(low.m_directRadiation[0], 800, 1e-3) << t;
	}
}


TEST(SolarRadiationModel, NightAndSunrise) {
	SolarRadiationModel m = makeModel(800, 100);
	const unsigned int horizontal = static_cast<unsigned int>(m.addSurface(0, 0));
	const unsigned int wall = static_cast<unsigned int>(m.addSurface(M_PI, 90*DEG));
	const double midnight = 40*86400;
	m.setTime(2000, midnight);
	ASSERT_LT(m.m_elevation, 0);
	double dir, dif, inc;
	m.radiationLoad(horizontal, dir, dif, inc);
	EXPECT_EQ(dir, 0);
	EXPECT_EQ(dif, 100);
	EXPECT_EQ(inc, PI2);
	m.radiationLoad(wall, dir, dif, inc);
	EXPECT_EQ(dir, 0);
	EXPECT_NEAR(dif, 0.5*100 + 0.5*0.2*100, 1e-6);

	SolarRadiationModel dark = makeModel(800, 0);
	dark.addSurface(0, 0);
	dark.addSurface(M_PI, 90*DEG);
	dark.setTime(2000, midnight);
	for (unsigned int id = 0; id < 2; ++id) {
		dark.radiationLoad(id, dir, dif, inc);
		EXPECT_EQ(dir, 0);
		EXPECT_EQ(dif, 0);
		EXPECT_EQ(inc, PI2);
	}

	// at sunrise the direct radiation fades in: half of it at an elevation of 0.00005 rad
	const double t = timeOfElevation(m, midnight, midnight + 12*3600, 0.00005);
	m.setTime(2000, t);
	ASSERT_NEAR(m.m_elevation, 0.00005, 1e-12);
	m.radiationLoad(horizontal, dir, dif, inc);
	EXPECT_NEAR(dir, 0.5*800*std::sin(m.m_elevation), 1e-9);
}


TEST(SolarRadiationModel, TimesFarOutsideTheYear) {
	SolarRadiationModel m = makeModel(800, 100);
	m.addSurface(0.3, 0.4);
	const double t = 200*86400 + 9*3600 + 123;
	m.setTime(2000, t);
	const double h = m.m_elevation, az = m.m_azimuth, dir = m.m_directRadiation[0];
	for (double shift : { 7*YEAR, 30*YEAR, -2*YEAR }) {
		m.setTime(2000, t + shift);
		EXPECT_NEAR(m.m_elevation, h, 1e-7) << shift;
		EXPECT_NEAR(m.m_azimuth, az, 1e-7) << shift;
		EXPECT_NEAR(m.m_directRadiation[0], dir, 1e-4) << shift;
		EXPECT_GE(m.m_localMeanTime, 0) << shift;
		EXPECT_LE(m.m_localMeanTime, YEAR) << shift;
		EXPECT_GE(m.m_apparentSolarTime, 0) << shift;
		EXPECT_LE(m.m_apparentSolarTime, YEAR) << shift;
	}
	// the optical depth of the clear-sky cap is looked up in the folded year: a June noon some
	// years on gets June's cap, not the table's end value
	const double juneNoon = 165*86400 + 12*3600;
	double capNow = 0, capLater = 0;
	m.convertHorizontalToNormalRadiation(juneNoon, 5000, capNow);
	m.convertHorizontalToNormalRadiation(juneNoon + 5*YEAR, 5000, capLater);
	EXPECT_GT(capNow, 100);
	EXPECT_NEAR(capLater, capNow, 1e-6);
	EXPECT_THROW(m.setTime(2000, std::numeric_limits<double>::infinity()), OLM::Exception);
	EXPECT_THROW(m.setTime(2000, std::numeric_limits<double>::quiet_NaN()), OLM::Exception);
}


TEST(SolarRadiationModel, HorizontalToNormalRadiation) {
	SolarRadiationModel m = makeModel(0, 0);
	m.addSurface(0, 0);
	m.setTime(2000, 3600);
	const double lmtBefore = m.m_localMeanTime, astBefore = m.m_apparentSolarTime;

	auto sunAt = [&](double t, double& h, double& ast) {
		ast = refApparentSolarTime(refLocalMeanTime(t, 0, 0));
		double dec, az;
		refSunPosition(ast, 50*DEG, dec, h, az);
	};
	auto I0 = [](double ast) { return 1366.1*(1 + 0.033*std::cos(ast/86400*2*M_PI/365)); };

	const double juneNoon = 165*86400 + 12*3600;	// 15 June: optical depth between 22 May and 22 June
	double h, ast;
	sunAt(juneNoon, h, ast);
	const double tau = 0.196 + (0.205 - 0.196)*(ast - 12182400)/(14860800 - 12182400);
	const double cap = I0(ast)*std::exp(-tau/std::sin(h));

	double dn = -1;
	m.convertHorizontalToNormalRadiation(juneNoon, 100, dn);
	EXPECT_NEAR(dn, 100/std::sin(h), 1e-9);
	m.convertHorizontalToNormalRadiation(juneNoon, 2000, dn);
	EXPECT_NEAR(dn, cap, 1e-9);
	m.convertHorizontalToNormalRadiation(juneNoon, 0, dn);
	EXPECT_EQ(dn, 0);
	m.convertHorizontalToNormalRadiation(juneNoon, -0.5, dn);	// no negative radiation
	EXPECT_EQ(dn, 0);
	m.convertHorizontalToNormalRadiation(40*86400, 100, dn);	// midnight
	EXPECT_EQ(dn, 0);

	// low sun (h = 0.0005 rad): the clear-sky cap is 0; the extraterrestrial cap is not
	const double tLow = timeOfElevation(m, 40*86400, 40*86400 + 12*3600, 0.0005);
	m.convertHorizontalToNormalRadiation(tLow, 0.01, dn);
	EXPECT_EQ(dn, 0);
	m.m_normalRadiationModel = 1;
	m.convertHorizontalToNormalRadiation(tLow, 0.01, dn);
	EXPECT_NEAR(dn, 0.01/std::sin(0.0005), 1e-6);
	m.convertHorizontalToNormalRadiation(juneNoon, 2000, dn);
	EXPECT_NEAR(dn, I0(ast), 1e-9);

	// the conversion moves the sun but leaves the results of the last setTime
	EXPECT_EQ(m.m_localMeanTime, lmtBefore);
	EXPECT_EQ(m.m_apparentSolarTime, astBefore);
	EXPECT_EQ(m.m_opticalDepthSpline.m_x.size(), 14u);
	EXPECT_EQ(m.m_opticalDepthSpline.m_x[1], 1814400);
	EXPECT_EQ(m.m_opticalDepthSpline.m_x[12], 30672000);
}


TEST(SolarRadiationModel, MannheimYearMatchesTheMeasuredGlobalRadiation) {
	// The EPW file carries the measured global horizontal radiation (field 13) beside the direct
	// normal and diffuse parts the model uses. Sun position, interpolation and the horizontal
	// surface together must give back its yearly sum.
	const std::string path = BV_SOURCE_DIR "/resources/climate/DEU_Mannheim_TRY_average_year.epw";
	std::ifstream in(path);
	std::string line;
	double fileSum = 0;
	for (int lineNr = 1; std::getline(in, line); ++lineNr) {
		if (lineNr <= 8)
			continue;
		std::stringstream fields(line);
		std::string f;
		for (int i = 0; i <= 13 && std::getline(fields, f, ','); ++i)
			if (i == 13)
				fileSum += OLM::string2val<double>(f);
	}
	ASSERT_GT(fileSum, 1e6);	// about 1183 kWh/m2

	SolarRadiationModel m;
	m.m_loader.readClimateData(OLM::Path(path), false);
	m.m_latitude = m.m_loader.m_latitude*DEG;
	m.m_longitude = m.m_loader.m_longitude*DEG;
	const unsigned int horizontal = static_cast<unsigned int>(m.addSurface(0, 0));
	double modelSum = 0;
	for (int k = 0; k < 8760; ++k) {
		m.setTime(2000, k*3600.0 + 1800);
		double dir, dif, inc;
		m.radiationLoad(horizontal, dir, dif, inc);
		modelSum += dir + dif;
	}
	EXPECT_NEAR(modelSum/fileSum, 1.0, 0.01);
}
