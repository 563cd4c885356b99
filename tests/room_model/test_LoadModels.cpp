// Natural ventilation, user loads, moisture loads and shading control at one evaluation.

#include <cmath>

#include <gtest/gtest.h>

#include <BV_ConstructionSolver.h>
#include <BV_MoistureLoads.h>
#include <BV_NaturalVentilationModel.h>
#include <BV_ShadingControlModel.h>
#include <BV_ShadingType.h>
#include <BV_UserLoads.h>

using namespace BV;

namespace {

const double T0 = 273.15;
const double RHO_AIR = 1.205;		// kg/m3
const double C_AIR = 1006;			// J/(kg K)
const double R_V = 461.89;			// J/(kg K)
const double R_A = 287.1;			// J/(kg K)
const double P_AIR = 101325;		// Pa

void setConstant(Schedule & s, double v) {
	s.type = Schedule::CONSTANT;
	s.ConstantValue = v;
}

/*! Smooth step over the width w written out: 3u^2 - 2u^3, clamped to 0..1. */
double smooth(double x, double w) {
	const double u = std::min(1.0, std::max(0.0, x/w));
	return u*u*(3 - 2*u);
}

struct Flows {
	double vaporFlow, heatFlow;
};

Flows ventilate(NaturalVentilationModel & n, bool moisture, double t, double roomC, double outC,
				double V = 45, double rhoV_room = 0, double rhoV_out = 0)
{
	Flows f{-7, -7};
	n.ventilationLoads(moisture, static_cast<unsigned int>(t/3600), t, roomC + T0, outC + T0,
					   rhoV_room, rhoV_out, V, f.vaporFlow, f.heatFlow);
	return f;
}

} // namespace


// ---------------------------------------------------------------------------------------------
// Natural ventilation

TEST(NaturalVentilationModel, scheduledAirChangeCarriesHeat) {
	NaturalVentilationModel n;
	n.m_modelType = NaturalVentilationModel::SIMPLE;
	// default air-change schedule switched to the week: 1.2 1/h at 7:00 on a Monday, 0.5 otherwise
	n.m_scheduleAirChangeRates.type = Schedule::DAILY_WEEK;
	const double V = 45;
	struct Case { double t; double rate; double roomC; double outC; };
	const Case cases[] = {
		{ 7*3600 + 10,   1.2, 20,  0 },
		{ 8*3600,        0.5, 20,  0 },
		{ 8*3600,        0.5, 20, 30 },	// warm outdoor air heats the room
		{ 8*3600,        0.5, 20, 20 },
	};
	for (const Case & c : cases) {
		const Flows f = ventilate(n, false, c.t, c.roomC, c.outC, V);
		EXPECT_DOUBLE_EQ(c.rate, n.currentAirChangeRate()) << c.t;
		EXPECT_EQ(n.m_currentAirChangeRate, n.currentAirChangeRate());
		// heat carried by the exchanged air: rho c (n V / 3600) (T_out - T_room)
		EXPECT_NEAR(RHO_AIR*C_AIR*c.rate*V/3600*(c.outC - c.roomC), f.heatFlow, 1e-9) << c.t;
		EXPECT_EQ(0, f.vaporFlow);
	}

	n.m_modelType = NaturalVentilationModel::NONE;
	const Flows f = ventilate(n, true, 3600, 20, 0, V, 0.008, 0.003);
	EXPECT_EQ(0, n.currentAirChangeRate());
	EXPECT_EQ(0, f.heatFlow);
	EXPECT_EQ(0, f.vaporFlow);
}


TEST(NaturalVentilationModel, managedWindowsOpenSmoothlyAboveBothThresholds) {
	NaturalVentilationModel n;
	n.m_modelType = NaturalVentilationModel::MANAGED;
	n.MinTRoom = 23;
	n.BaseAirChangeRate = 0.5;
	setConstant(n.m_scheduleAirChangeRates, 2.0);
	struct Case { double roomC; double outC; double rate; };
	const Case cases[] = {
		{ 23.1,  15,    1.25 },	// 0.1 K above MinTRoom: half open
		{ 23.05, 15,    0.5 + smooth(0.05, 0.2)*1.5 },
		{ 23.3,  15,    2.0 },	// fully open
		{ 22.9,  15,    0.5 },	// too cold: base rate
		{ 23.0,  15,    0.5 },
		{ 23.3,  23.2,  1.25 },	// outdoor air nearly as warm: the smaller difference decides
		{ 23.3,  23.3,  0.5 },	// outdoor air not cooler: base rate
		{ 25,    30,    0.5 },
	};
	for (const Case & c : cases) {
		ventilate(n, false, 12*3600, c.roomC, c.outC);
		EXPECT_NEAR(c.rate, n.currentAirChangeRate(), 1e-9) << "room " << c.roomC << " out " << c.outC;
	}
}


TEST(NaturalVentilationModel, dinDayAndNightRules) {
	NaturalVentilationModel n;
	n.m_modelType = NaturalVentilationModel::DIN;
	setConstant(n.m_scheduleAirChangeRates, 2.24);
	n.BaseAirChangeRate = 0.5;			// day
	n.BaseAirChangeRateNight = 0.24;	// night
	n.MinTRoom = 23;					// day threshold
	n.SetTRoom = 20;					// night threshold
	n.TRoomDifference = 0.4;
	n.TRoomDifferenceNight = 1;
	// occupancy 06:00 to 23:00 (defaults)

	const double day1 = 86400;
	struct Case { const char * what; double t; double roomC; double outC; double rate; };
	const Case cases[] = {
		// room 21 C, outdoors 15 C: warm enough for the night rule, not for the day rule
		{ "05:59 night",              5*3600 + 59*60,        21,   15,   2.24 },
		{ "06:00 day",                6*3600,                21,   15,   0.5 },
		{ "22:59 day",                22*3600 + 59*60,       21,   15,   0.5 },
		{ "23:00 night",              23*3600,               21,   15,   2.24 },
		{ "second day, 05:59 night",  day1 + 5*3600 + 59*60, 21,   15,   2.24 },
		{ "second day, 12:00 day",    day1 + 12*3600,        21,   15,   0.5 },
		// night: 20.1 C is 0.1 K above SetTRoom: half way from 0.24 to 2.24
		{ "night half open",          2*3600,                20.1, 10,   1.24 },
		// night: outdoor air plus 1 K difference is 0.05 K below the room
		{ "night difference",         2*3600,                22,   20.95, 0.24 + smooth(0.05, 0.2)*2.0 },
		{ "night too cold",           2*3600,                19.9, 10,   0.24 },
		// day: 24 C room, outdoors 23.5 C plus 0.4 K: 0.1 K left, half open
		{ "day difference",           12*3600,               24,   23.5, 1.37 },
		{ "day fully open",           12*3600,               24,   15,   2.24 },
	};
	for (const Case & c : cases) {
		ventilate(n, false, c.t, c.roomC, c.outC);
		EXPECT_NEAR(c.rate, n.currentAirChangeRate(), 1e-9) << c.what;
	}

	// an occupancy time that is no valid time counts as -1:-1: no day at all
	n.OccupancyEndTime = QTime();
	ASSERT_FALSE(n.OccupancyEndTime.isValid());
	ventilate(n, false, 12*3600, 21, 15);
	EXPECT_NEAR(2.24, n.currentAirChangeRate(), 1e-9);
}


TEST(NaturalVentilationModel, moistAirExchange) {
	NaturalVentilationModel n;
	n.m_modelType = NaturalVentilationModel::SIMPLE;
	setConstant(n.m_scheduleAirChangeRates, 0.8);
	const double V = 60;
	const double Vdot = 0.8*V/3600;		// m3/s of outdoor air

	// dry air: the outdoor air's ideal-gas density times c (T_out - T_room)
	{
		const Flows f = ventilate(n, true, 3600, 20, -5, V, 0, 0);
		EXPECT_NEAR(P_AIR/(R_A*(T0 - 5))*Vdot*C_AIR*(-25), f.heatFlow, 1e-9);
		EXPECT_EQ(0, f.vaporFlow);
	}

	struct Case { double roomC, outC, phiRoom, phiOut; };
	const Case cases[] = {
		{ 20, -5, 0.5, 0.9 },		// winter: dry outdoor air takes vapour out
		{ 24, 30, 0.5, 0.7 },		// summer: humid air brings vapour and heat
		{ 20, 20, 0.5, 0.5 },		// same state inside and out: nothing exchanged
	};
	for (const Case & c : cases) {
		const double Tr = c.roomC + T0, To = c.outC + T0;
		const double rhoV_r = saturationPressure(Tr)*c.phiRoom/(R_V*Tr);
		const double rhoV_o = saturationPressure(To)*c.phiOut/(R_V*To);
		// partial densities from Dalton's law
		const double rhoA_r = (P_AIR - rhoV_r*R_V*Tr)/(R_A*Tr);
		const double rhoA_o = (P_AIR - rhoV_o*R_V*To)/(R_A*To);
		// outdoor air comes in by volume, the same mass of room air leaves
		const double massIn = Vdot*(rhoA_o + rhoV_o);
		const double vapourOut = massIn*rhoV_r/(rhoA_r + rhoV_r);
		const double dryOut = massIn - vapourOut;
		const double expVapour = Vdot*rhoV_o - vapourOut;
		const double expHeat = Vdot*rhoA_o*C_AIR*To + Vdot*rhoV_o*(2050*To + 3.08e6)
							   - dryOut*C_AIR*Tr - vapourOut*(2050*Tr + 3.08e6);

		const Flows f = ventilate(n, true, 3600, c.roomC, c.outC, V, rhoV_r, rhoV_o);
		EXPECT_NEAR(expVapour, f.vaporFlow, 1e-12*std::max(1e-6, std::fabs(expVapour))) << c.roomC << "/" << c.outC;
		// the enthalpy difference is small against the absolute enthalpies: compare at 1e-9 W/W
		EXPECT_NEAR(expHeat, f.heatFlow, 1e-9*massIn*(C_AIR*Tr)) << c.roomC << "/" << c.outC;
	}
}


// ---------------------------------------------------------------------------------------------
// User and moisture loads

TEST(UserLoads, occupantsAndEquipment) {
	UserLoads u;
	const double A = 20;
	struct Case { const char * what; Schedule::ScheduleType type; unsigned int hour; double persons; double equipmentPerArea; };
	const Case cases[] = {
		{ "constant defaults, Monday 10:00",   Schedule::CONSTANT,   10,          4, 0 },
		{ "week profile, Monday 10:00",        Schedule::DAILY_WEEK, 10,          4, 10 },
		{ "week profile, Monday 17:00",        Schedule::DAILY_WEEK, 17,          0, 0 },
		{ "week profile, Saturday 10:00",      Schedule::DAILY_WEEK, 5*24 + 10,   0, 0 },
		{ "week profile, next Monday 8:00",    Schedule::DAILY_WEEK, 7*24 + 8,    4, 10 },
	};
	for (const Case & c : cases) {
		u.m_scheduleOccupancy.type = c.type;
		u.m_scheduleEquipmentLoad.type = c.type;
		double persons = -1, personHeat = -1, equipmentHeat = -1;
		u.loads(c.hour, c.hour*3600.0, A, persons, personHeat, equipmentHeat);
		EXPECT_EQ(c.persons, persons) << c.what;
		EXPECT_EQ(c.persons*80, personHeat) << c.what;
		EXPECT_EQ(c.equipmentPerArea*A, equipmentHeat) << c.what;
	}
}


TEST(MoistureLoads, gramsPerHourToKilogramsPerSecond) {
	MoistureLoads m;
	double rate = -1;
	m.moistureLoad(100, 360000, rate);
	EXPECT_NEAR(0.020/3600, rate, 1e-20);	// 20 g/h

	m.m_scheduleMoistureLoad.type = Schedule::DAILY_WEEK;
	m.m_scheduleMoistureLoad.WeekDaySchedule[9] = 360;
	m.moistureLoad(9, 9*3600, rate);
	EXPECT_NEAR(1e-4, rate, 1e-20);
	m.moistureLoad(10, 10*3600, rate);
	EXPECT_EQ(0, rate);
}


// ---------------------------------------------------------------------------------------------
// Shading control

TEST(ShadingControlModel, constantAndScheduled) {
	ShadingType st;
	st.z = 0.2;
	ShadingControlModel s;
	EXPECT_DOUBLE_EQ(0.2, s.shadingFactor(st, 100, 0, 0, 180, 90));	// CONSTANT: always closed

	s.m_modelType = ShadingControlModel::SCHEDULED;
	struct Case { double degree; double factor; };
	const Case cases[] = { {0.5, 0.6}, {0, 1}, {1, 0.2}, {0.25, 0.8} };
	for (const Case & c : cases) {
		setConstant(s.m_scheduleShadingDegree, c.degree);
		EXPECT_NEAR(c.factor, s.shadingFactor(st, 100, 0, 500, 180, 90), 1e-15) << c.degree;
	}
	// the default week profile closes the shading 8:00 to 18:00 on working days
	s.m_scheduleShadingDegree = ShadingControlModel().m_scheduleShadingDegree;
	s.m_scheduleShadingDegree.type = Schedule::DAILY_WEEK;
	EXPECT_DOUBLE_EQ(0.2, s.shadingFactor(st, 12, 12*3600, 0, 180, 90));
	EXPECT_DOUBLE_EQ(1.0, s.shadingFactor(st, 20, 20*3600, 0, 180, 90));
}


TEST(ShadingControlModel, intensityThresholdByOrientation) {
	ShadingType st;
	st.z = 0.3;
	ShadingControlModel s;
	s.m_modelType = ShadingControlModel::INTENSITY_CONTROLLED;
	// distinct thresholds show which one is used
	s.MaxRadiationIntensityHorizontal = 100;
	s.MaxRadiationIntensityWest = 200;
	s.MaxRadiationIntensityNorth = 300;
	s.MaxRadiationIntensitySouth = 400;
	s.MaxRadiationIntensityEast = 500;

	struct Case { const char * what; double orientation; double inclination; double threshold; };
	const Case cases[] = {
		{ "wall facing 30 deg (north-east) uses north", 30,    90, 300 },
		{ "roof at 30 deg uses horizontal",             180,   30, 100 },
		{ "flat roof",                                  0,      0, 100 },
		{ "44.9 deg inclination still horizontal",      90,  44.9, 100 },
		{ "45 deg inclination uses the orientation",    90,    45, 500 },
		{ "north",                                      0,     90, 300 },
		{ "44.9 deg orientation: north",                44.9,  90, 300 },
		{ "45 deg: east",                               45,    90, 500 },
		{ "east",                                       90,    90, 500 },
		{ "135 deg: south",                             135,   90, 400 },
		{ "south",                                      180,   90, 400 },
		{ "225 deg: west",                              225,   90, 200 },
		{ "west",                                       270,   90, 200 },
		{ "315 deg: north",                             315,   90, 300 },
		{ "north-west",                                 350,   90, 300 },
	};
	for (const Case & c : cases) {
		EXPECT_DOUBLE_EQ(0.3, s.shadingFactor(st, 100, 0, c.threshold + 1, c.orientation, c.inclination)) << c.what;
		// at the threshold itself the shading stays open
		EXPECT_DOUBLE_EQ(1.0, s.shadingFactor(st, 100, 0, c.threshold, c.orientation, c.inclination)) << c.what;
		EXPECT_DOUBLE_EQ(1.0, s.shadingFactor(st, 100, 0, c.threshold - 1, c.orientation, c.inclination)) << c.what;
	}
}
