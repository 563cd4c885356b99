#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <BV_DIN4108_2Assessment.h>
#include <BV_Room.h>
#include <BV_ShadingType.h>

#include "support_room_model.h"

using namespace BV;

namespace {

// Boundary conditions of the summer assessment as DIN 4108-2 (2013), 8.4 and table 9 state
// them, written out here independently of the code.
const double DIN_GAINS_RESIDENTIAL_WH_PER_DAY		= 100;	// Wh/(m2 d), every day, 0-24 h
const double DIN_GAINS_NONRESIDENTIAL_WH_PER_DAY	= 144;	// Wh/(m2 d), Mo-Fr, 7-18 h
const double DIN_USAGE_START = 7;
const double DIN_USAGE_END = 18;

/*! Model time [h] of a day of the simulation year (day 0 is a Monday) and an hour of that day. */
double hours(int day, double hourOfDay) {
	return day * 24.0 + hourOfDay;
}

const int MONDAY = 0, WEDNESDAY = 2, FRIDAY = 4, SATURDAY = 5, SUNDAY = 6;

double kelvin(double celsius) {
	return celsius + 273.15;
}

DIN4108_2Assessment assessment(bool residential) {
	DIN4108_2Assessment a;
	a.Active = true;
	a.Residential = residential;
	return a;
}

Room roomWithHeight(double height) {
	Room r;
	r.Height = height;
	r.Area = 20;
	return r;
}

} // namespace


// Gains integrated over a whole week must give the daily totals of the standard, and the
// non-residential gains must lie exactly in the usage time of the week days.
TEST(DIN4108_2Assessment, internalGainsGiveTheDailyTotalsOfTheStandard) {
	for (bool residential : {true, false}) {
		SCOPED_TRACE(residential ? "residential" : "non-residential");
		const DIN4108_2Assessment a = assessment(residential);
		// midpoint rule with 1 min steps over two weeks (the gains are constant between their switching times)
		const double dt = 1.0 / 60;
		double energy = 0;
		for (double t = dt / 2; t < 14 * 24; t += dt)
			energy += a.internalLoads(t) * dt;
		const double perWeek = residential ? 7 * DIN_GAINS_RESIDENTIAL_WH_PER_DAY : 5 * DIN_GAINS_NONRESIDENTIAL_WH_PER_DAY;
		EXPECT_NEAR(2 * perWeek, energy, 1e-9 * perWeek);
	}

	const double residential = DIN_GAINS_RESIDENTIAL_WH_PER_DAY / 24;
	const double usage = DIN_GAINS_NONRESIDENTIAL_WH_PER_DAY / (DIN_USAGE_END - DIN_USAGE_START);
	struct Case { bool residential; int day; double hour; double expected; };
	const Case cases[] = {
		{ true,  MONDAY,	 0,		residential },
		{ true,  SATURDAY,	 3.5,	residential },
		{ true,  SUNDAY,	 23.9,	residential },
		{ true,  400,		 12,	residential },	// second year of a cyclic simulation
		{ false, MONDAY,	 6.99,	0 },
		{ false, MONDAY,	 7,		usage },
		{ false, WEDNESDAY,	 12,	usage },
		{ false, FRIDAY,	 18,	usage },		// the last full hour belongs to the usage time
		{ false, FRIDAY,	 18.01,	0 },
		{ false, SATURDAY,	 10,	0 },			// no usage at week ends
		{ false, SUNDAY,	 12,	0 },
		{ false, 7,			 10,	usage },		// Monday of the second week
		{ false, 364,		 10,	usage },		// 364 = 52 weeks: a Monday
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << (c.residential ? "res" : "non-res") << " day " << c.day << " hour " << c.hour);
		EXPECT_DOUBLE_EQ(c.expected, assessment(c.residential).internalLoads(hours(c.day, c.hour)));
	}
}


TEST(DIN4108_2Assessment, heatingHoldsTheSetPointOfTheUse) {
	struct Case { bool residential; double Troom_C; double maxPower; double gain; double setPoint_C; };
	const Case cases[] = {
		{ true,  19,   10000, 5000, 20 },	// 1 K below: 5000 W
		{ false, 19,   10000, 5000, 21 },	// 2 K below: limited to 10000 W
		{ true,  20,   10000, 5000, 20 },	// at the set point
		{ false, 20.5, 10000, 5000, 21 },	// 0.5 K below
		{ true,  20.5, 10000, 5000, 20 },	// above the set point
		{ true,  15,   3000,  5000, 20 },	// limited
		{ true,  15,   0,     5000, 20 },	// a power of 0 switches heating off
		{ false, 20.9, 10000, 2e5,  21 },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << (c.residential ? "res " : "non-res ") << c.Troom_C << " C, Pmax " << c.maxPower);
		DIN4108_2Assessment a = assessment(c.residential);
		a.MaximumHeatingPower = c.maxPower;
		a.m_heatingGain = c.gain;
		const double deficit = c.setPoint_C - c.Troom_C;
		const double expected = (c.maxPower <= 0 || deficit <= 0) ? 0 : std::min(c.maxPower, deficit * c.gain);
		EXPECT_NEAR(expected, a.heatingLoad(kelvin(c.Troom_C)), 1e-8);
		EXPECT_GE(a.heatingLoad(kelvin(c.Troom_C)), 0);
	}
}


TEST(DIN4108_2Assessment, passiveCoolingHoldsTheLimitOfTheClimateRegion) {
	// DIN 4108-2 table 9: upper limit of the operative temperature 25, 26, 27 C in summer
	// climate regions A, B, C
	const double limit_C[] = { 25, 26, 27 };
	struct Case { unsigned int region; double Troom_C; double maxPower; };
	const Case cases[] = {
		{ 2, 28,   3000 },		// 1 K above: -5000 W, limited to -3000 W
		{ 1, 26.5, 10000 },		// 0.5 K above
		{ 0, 25.2, 10000 },
		{ 0, 25,   10000 },		// at the limit
		{ 1, 25.5, 10000 },		// below the limit of region B, above that of A
		{ 2, 26.9, 10000 },
		{ 2, 40,   0 },			// a power of 0 switches passive cooling off
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << "region " << c.region << ", " << c.Troom_C << " C");
		DIN4108_2Assessment a = assessment(true);
		a.PassiveCooling = true;
		a.ClimateRegion = c.region;
		a.MaximumPassiveCoolingPower = c.maxPower;
		const double excess = c.Troom_C - limit_C[c.region];
		const double expected = (c.maxPower <= 0 || excess <= 0) ? 0 : std::max(-c.maxPower, -excess * a.m_coolingGain);
		EXPECT_NEAR(expected, a.passiveCoolingLoad(kelvin(c.Troom_C)), 1e-8);
		EXPECT_LE(a.passiveCoolingLoad(kelvin(c.Troom_C)), 0);
	}
	// an unknown region (not readable from a project) falls back to 25 C
	DIN4108_2Assessment a = assessment(false);
	a.ClimateRegion = 9;
	EXPECT_NEAR(-2500, a.passiveCoolingLoad(kelvin(25.5)), 1e-8);
	// the use does not change the limit
	a.ClimateRegion = 1;
	EXPECT_NEAR(-2500, a.passiveCoolingLoad(kelvin(26.5)), 1e-8);
}


TEST(DIN4108_2Assessment, baseAirChange) {
	struct Case { bool residential; double height; int day; double hour; double expected_per_h; };
	const Case cases[] = {
		{ true,  3,   MONDAY,	10,	0.5 },
		{ true,  3,   SUNDAY,	3,	0.5 },
		{ false, 3,   MONDAY,	10,	4.0 / 3 },	// 4 m3/(m2 h) over a 3 m high room
		{ false, 2.5, FRIDAY,	7,	1.6 },
		{ false, 2.5, FRIDAY,	18,	1.6 },
		{ false, 2.5, FRIDAY,	18.5, 0.24 },
		{ false, 3,   WEDNESDAY, 2,	0.24 },
		{ false, 3,   SATURDAY,	10,	0.24 },		// week end: outside the usage time
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << (c.residential ? "res" : "non-res") << " day " << c.day << " hour " << c.hour);
		const Room room = roomWithHeight(c.height);
		DIN4108_2Assessment a = assessment(c.residential);
		EXPECT_DOUBLE_EQ(c.expected_per_h / 3600, a.baseAirChangeRate(hours(c.day, c.hour), room));
		// without enhanced ventilation the update gives the base rate at any temperature
		a.updateAirChangeRate(30, 10, hours(c.day, c.hour), room);
		EXPECT_DOUBLE_EQ(c.expected_per_h / 3600, a.m_currentAirChangeRate);
	}
}


TEST(DIN4108_2Assessment, enhancedDayAndNightVentilation) {
	enum Rule { BASE, DAY, NIGHT };
	struct Case {
		bool residential; bool dayOn; bool nightOn; double dayValue; double nightValue;
		double Troom_C; double Tout_C; int day; double hour; Rule rule;
	};
	const Case cases[] = {
		// residential day window 6..23 h, room above 23 C and warmer than outside
		{ true,  true,  true,  2.5, 1.5, 24,   20, MONDAY,   14,    DAY },
		{ true,  true,  true,  2.5, 1.5, 23,   20, MONDAY,   14,    BASE },		// not above 23 C
		{ true,  true,  true,  2.5, 1.5, 24,   24, MONDAY,   14,    BASE },		// not warmer than outside
		{ true,  false, true,  2.5, 1.5, 24,   20, MONDAY,   14,    BASE },		// not allowed
		{ true,  true,  true,  0,   1.5, 24,   20, MONDAY,   14,    BASE },		// no day rate
		{ true,  true,  true,  2.5, 1.5, 24,   20, SUNDAY,   6,     DAY },
		{ true,  true,  true,  2.5, 1.5, 24,   20, SUNDAY,   23,    DAY },
		{ true,  true,  true,  2.5, 1.5, 24,   20, SUNDAY,   23.5,  NIGHT },		// after 23 h: night
		{ true,  true,  true,  2.5, 1.5, 24,   20, SUNDAY,   5.99,  NIGHT },
		// residential night: room above 20 C and warmer than outside
		{ true,  true,  true,  2.5, 1.5, 20.5, 15, MONDAY,   2,     NIGHT },
		{ true,  true,  true,  2.5, 1.5, 20,   15, MONDAY,   2,     BASE },
		{ true,  true,  true,  2.5, 1.5, 22,   22.5, MONDAY, 2,     BASE },
		{ true,  true,  false, 2.5, 1.5, 22,   15, MONDAY,   2,     BASE },
		{ true,  true,  true,  2.5, 0,   22,   15, MONDAY,   2,     BASE },
		{ true,  true,  true,  2.5, 1.5, 22,   15, MONDAY,   14,    BASE },		// day window, too cool for the day rule
		// non-residential: day window 7..18 h on every day, night above 21 C
		{ false, true,  true,  2,   4,   24,   20, MONDAY,   10,    DAY },
		{ false, true,  true,  2,   4,   24,   20, SATURDAY, 10,    DAY },		// any week day
		{ false, true,  true,  2,   4,   24,   20, FRIDAY,   18,    DAY },
		{ false, true,  true,  2,   4,   24,   20, FRIDAY,   6.5,   NIGHT },
		{ false, true,  true,  2,   4,   21.5, 15, WEDNESDAY, 19,   NIGHT },
		{ false, true,  true,  2,   4,   21,   15, WEDNESDAY, 19,   BASE },		// not above 21 C
		{ false, true,  true,  2,   4,   21.5, 15, SATURDAY, 22,    NIGHT },
	};
	const Room room = roomWithHeight(3);
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << (c.residential ? "res" : "non-res") << " day " << c.day << " hour " << c.hour
					 << " room " << c.Troom_C << " out " << c.Tout_C);
		DIN4108_2Assessment a = assessment(c.residential);
		a.EnhancedDayVentilation = c.dayOn;
		a.EnhancedNightVentilation = c.nightOn;
		a.m_enhancedDayVentilationValue = c.dayValue;
		a.m_enhancedNightVentilationValue = c.nightValue;
		a.VentilationType = 1;	// night limit 5 1/h
		const double t_h = hours(c.day, c.hour);
		EXPECT_EQ(c.rule == DAY, a.enhancedDayVentilationActive(c.Troom_C, c.Tout_C, t_h));
		EXPECT_EQ(c.rule == NIGHT, a.enhancedNightVentilationActive(c.Troom_C, c.Tout_C, t_h));
		EXPECT_DOUBLE_EQ(c.rule == NIGHT ? c.nightValue / 3600 : 0, a.enhancedNightVentilationRate(c.Troom_C, c.Tout_C, t_h));

		a.updateAirChangeRate(c.Troom_C, c.Tout_C, t_h, room);
		const double expected = c.rule == DAY ? c.dayValue / 3600 : c.rule == NIGHT ? c.nightValue / 3600
																   : a.baseAirChangeRate(t_h, room);
		EXPECT_DOUBLE_EQ(expected, a.m_currentAirChangeRate);
		EXPECT_DOUBLE_EQ(expected, a.currentAirChangeRate(c.Troom_C, c.Tout_C, t_h, room));
	}
}


// The residential example: 24 C inside, 20 C outside, 14:00, enhanced day rate 2.5 1/h:
// the air change output (rate times 3600) reads 2.5 1/h.
TEST(DIN4108_2Assessment, enhancedDayRateReadsInAirChangesPerHour) {
	DIN4108_2Assessment a = assessment(true);
	a.EnhancedDayVentilation = true;
	a.m_enhancedDayVentilationValue = 2.5;
	a.updateAirChangeRate(24, 20, 14, roomWithHeight(3));
	EXPECT_DOUBLE_EQ(2.5, a.currentAirChangeRate(24, 20, 14, roomWithHeight(3)) * 3600);
}


TEST(DIN4108_2Assessment, enhancedRatesAtTheirLimitsAreUsedAndReportedOnce) {
	DIN4108_2Assessment a = assessment(true);
	EXPECT_EQ(3, DIN4108_2Assessment::MaxEnhancedDayVentilation);
	const double nightLimit[] = { 2, 5, std::numeric_limits<double>::infinity(), 0 };
	for (unsigned int type = 0; type < 4; ++type) {
		a.VentilationType = type;
		EXPECT_EQ(nightLimit[type], a.maxEnhancedNightVentilation()) << "type " << type;
	}

	struct Case { double dayValue; double nightValue; unsigned int type; bool dayWarned; bool nightWarned; };
	const Case cases[] = {
		{ 2.9, 1.9, 0, false, false },
		{ 3,   2,   0, true,  true },	// at the limits
		{ 4,   4.9, 1, true,  false },
		{ 1,   5,   1, false, true },
		{ 1,   50,  2, false, false },	// no limit for type 2
	};
	const Room room = roomWithHeight(3);
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << "day " << c.dayValue << " night " << c.nightValue << " type " << c.type);
		CapturingHandler h;
		DIN4108_2Assessment b = assessment(true);
		b.EnhancedDayVentilation = b.EnhancedNightVentilation = true;
		b.m_enhancedDayVentilationValue = c.dayValue;
		b.m_enhancedNightVentilationValue = c.nightValue;
		b.VentilationType = c.type;
		for (int i = 0; i < 3; ++i) {
			b.updateAirChangeRate(25, 20, hours(i, 12), room);
			EXPECT_DOUBLE_EQ(c.dayValue / 3600, b.m_currentAirChangeRate);
			b.updateAirChangeRate(25, 20, hours(i, 2), room);
			EXPECT_DOUBLE_EQ(c.nightValue / 3600, b.m_currentAirChangeRate);
		}
		const std::vector<CapturedMessage> w = h.ofType(OLM::MT_Warning);
		ASSERT_EQ(unsigned(c.dayWarned) + unsigned(c.nightWarned), w.size());
		for (const CapturedMessage & m : w)
			EXPECT_EQ("[DIN4108_2Assessment::updateAirChangeRate]", m.location);
		if (c.dayWarned) {
			EXPECT_NE(std::string::npos, w.front().text.find("day ventilation rate of " + std::to_string(int(c.dayValue))));
		}
		if (c.nightWarned) {
			EXPECT_NE(std::string::npos, w.back().text.find("night ventilation rate of " + std::to_string(int(c.nightValue))));
		}
	}
}


TEST(DIN4108_2Assessment, shadingThresholdsAndFactors) {
	// radiation limits of the shading: 300 W/m2 (residential) and 200 W/m2 (non-residential)
	// on surfaces facing east over south to west, 200 and 150 on north-facing ones
	struct Threshold { double orientation; bool north; };
	const Threshold thresholds[] = {
		{ 0, true }, { 30, true }, { 45, true }, { 45.01, false }, { 90, false }, { 180, false },
		{ 270, false }, { 314.99, false }, { 315, true }, { 359, true },
	};
	for (const Threshold & c : thresholds) {
		SCOPED_TRACE(c.orientation);
		EXPECT_EQ(c.north ? 200 : 300, assessment(true).shadingThreshold(c.orientation));
		EXPECT_EQ(c.north ? 150 : 200, assessment(false).shadingThreshold(c.orientation));
	}

	ShadingType shading;
	shading.z = 0.25;
	struct Case {
		unsigned int type; bool residential; int day; double intensity; double orientation; double inclination; double expected;
	};
	const Case cases[] = {
		// 0: always shaded, non-residential rooms on week days only
		{ 0, true,  SATURDAY, 0,    180, 90, 0.25 },
		{ 0, false, FRIDAY,   0,    180, 90, 0.25 },
		{ 0, false, SATURDAY, 1000, 180, 90, 1 },
		{ 0, false, SUNDAY,   1000, 180, 90, 1 },
		// 1: never
		{ 1, true,  MONDAY,   1000, 180, 90, 1 },
		// 2: by radiation on the surface, windows of at least 45 Deg inclination
		{ 2, true,  MONDAY,   301,  180, 90, 0.25 },
		{ 2, true,  MONDAY,   300,  180, 90, 1 },
		{ 2, true,  MONDAY,   201,  0,   90, 0.25 },
		{ 2, false, MONDAY,   201,  90,  90, 0.25 },
		{ 2, false, SATURDAY, 151,  350, 45, 0.25 },
		{ 2, false, MONDAY,   150,  350, 90, 1 },
		{ 2, true,  MONDAY,   1000, 180, 44.9, 1 },	// roof window
		// 3: the user's shading control decides; the assessment gives no reduction
		{ 3, true,  MONDAY,   1000, 180, 90, 1 },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << "type " << c.type << (c.residential ? " res" : " non-res") << " day " << c.day
					 << " I " << c.intensity << " o " << c.orientation << " i " << c.inclination);
		DIN4108_2Assessment a = assessment(c.residential);
		a.ShadingControlType = c.type;
		EXPECT_EQ(c.expected, a.shadingFactor(shading, hours(c.day, 12), c.intensity, c.orientation, c.inclination));
	}
}


// The clock as the model interface runs it: its first setTime updates the rate, then completed
// steps and output times update it at most once per 300 s; in between the rate is held.
TEST(DIN4108_2Assessment, airChangeUpdateClock) {
	const Room room = roomWithHeight(3);
	DIN4108_2Assessment a = assessment(true);
	a.EnhancedDayVentilation = true;
	a.m_enhancedDayVentilationValue = 2;
	const double dayRate = 2.0 / 3600, baseRate = 0.5 / 3600;
	const double t0 = 12 * 3600.0;	// noon of the first day: the day rule applies above 23 C

	enum Event { SET_TIME, STEP };
	struct Case { Event event; double t; double Troom_C; bool updates; double last; double rate; };
	const Case cases[] = {
		{ SET_TIME, t0,         24, true,  t0,         dayRate },
		{ SET_TIME, t0 + 1000,  20, false, t0,         dayRate },	// only the first setTime updates
		{ STEP,     t0 + 100,   20, false, t0,         dayRate },	// held although too cool now
		{ STEP,     t0 + 300,   20, false, t0,         dayRate },	// exactly 300 s: not yet
		{ STEP,     t0 + 300.5, 20, true,  t0 + 300.5, baseRate },
		{ STEP,     t0 + 450,   24, false, t0 + 300.5, baseRate },
		{ STEP,     t0 + 601,   24, true,  t0 + 601,   dayRate },
		{ STEP,     t0 + 4000,  20, true,  t0 + 4000,  baseRate },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << (c.event == SET_TIME ? "setTime " : "step ") << c.t);
		const bool updated = c.event == SET_TIME ? a.updateAirChangeRateAtFirstTime(c.Troom_C, 15, c.t, c.t, room)
												 : a.updateAirChangeRateWhenDue(c.Troom_C, 15, c.t, room);
		EXPECT_EQ(c.updates, updated);
		EXPECT_EQ(c.last, a.m_lastAirChangeUpdate);
		EXPECT_DOUBLE_EQ(c.rate, a.m_currentAirChangeRate);
		EXPECT_DOUBLE_EQ(c.rate, a.currentAirChangeRate(c.Troom_C, 15, c.t / 3600, room));
	}

	// the first setTime stores the time folded into one year; the rate is computed at the time given
	// (second year: day 4 + 365 is a Saturday, while day 4 is a Friday with usage time at noon)
	const double tFolded = 4 * 86400.0 + t0;
	DIN4108_2Assessment b = assessment(false);
	EXPECT_TRUE(b.updateAirChangeRateAtFirstTime(20, 15, 31536000 + tFolded, tFolded, room));
	EXPECT_EQ(tFolded, b.m_lastAirChangeUpdate);
	EXPECT_DOUBLE_EQ(0.24 / 3600, b.m_currentAirChangeRate);
	// a clock that has not run yet updates at the first completed step
	DIN4108_2Assessment c = assessment(true);
	EXPECT_TRUE(c.updateAirChangeRateWhenDue(20, 15, 5, room));
	EXPECT_EQ(5, c.m_lastAirChangeUpdate);
}


// Before the clock's first update the rate held the placeholder -1 1/s: a 130 m3 room 5 K
// warmer than outside then gained about 0.8 MW by ventilation. The rate is computed at the
// initialisation and on first use instead; the clock itself is left as it is.
TEST(DIN4108_2Assessment, noPlaceholderRateBeforeTheFirstClockUpdate) {
	Room room;
	room.Height = 2.6;
	room.Area = 50;					// 130 m3
	const double V = room.volume();
	const double Troom_C = 25, Tout_C = 20;
	// ventilation heat flow of the room balance, n [1/s]
	auto ventilationHeatFlow = [&](double n) { return V * n * (Tout_C - Troom_C) * 1006 * 1.205; };
	EXPECT_GT(ventilationHeatFlow(-1), 7.8e5);	// what the placeholder gave

	struct Case { const char * name; bool residential; bool night; double t_h; bool init; double expected_per_h; };
	const Case cases[] = {
		{ "residential, initialised",			true,  false, 0,  true,  0.5 },
		{ "residential, first use",				true,  false, 0,  false, 0.5 },
		{ "non-residential, Monday 0 h",		false, false, 0,  true,  0.24 },
		{ "non-residential, first use at 8 h",	false, false, 8,  false, 4 / 2.6 },
		{ "night rule at the start",			true,  true,  0,  true,  1.5 },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.name);
		DIN4108_2Assessment a = assessment(c.residential);
		a.EnhancedNightVentilation = c.night;
		a.m_enhancedNightVentilationValue = 1.5;
		EXPECT_EQ(-1, a.m_currentAirChangeRate);
		if (c.init)
			a.initAirChangeRate(Troom_C, Tout_C, c.t_h, room);
		const double n = a.currentAirChangeRate(Troom_C, Tout_C, c.t_h, room);
		EXPECT_DOUBLE_EQ(c.expected_per_h / 3600, n);
		EXPECT_DOUBLE_EQ(c.expected_per_h, n * 3600);							// the air change output [1/h]
		EXPECT_NEAR(-c.expected_per_h / 3600 * V * 5 * 1006 * 1.205, ventilationHeatFlow(n), 1e-9);
		EXPECT_LT(ventilationHeatFlow(n), 0);									// the warm room loses heat
		// the clock has not run: its first update still comes at the first setTime
		EXPECT_EQ(-1, a.m_lastAirChangeUpdate);
		EXPECT_TRUE(a.updateAirChangeRateAtFirstTime(Troom_C, Tout_C, 0, 0, room));
		EXPECT_EQ(0, a.m_lastAirChangeUpdate);
	}

	// inputs that fit no rule (NaN temperatures) still give the base rate, never the placeholder
	DIN4108_2Assessment a = assessment(true);
	a.EnhancedDayVentilation = a.EnhancedNightVentilation = true;
	a.m_enhancedDayVentilationValue = a.m_enhancedNightVentilationValue = 1;
	const double nan = std::numeric_limits<double>::quiet_NaN();
	EXPECT_DOUBLE_EQ(0.5 / 3600, a.currentAirChangeRate(nan, nan, nan, room));
	// once computed, the accessor holds the rate until the clock updates it
	EXPECT_DOUBLE_EQ(0.5 / 3600, a.currentAirChangeRate(30, 10, 12, room));
}


TEST(DIN4108_2Assessment, gainAdaptationAfterCompletedSteps) {
	// heating: residential set point 20 C, non-residential 21 C
	struct Case { bool residential; double Troom_C; double lastLoad; double gain; double expectedGain; };
	const Case heating[] = {
		{ true,  19,   2500,  5000,   6000 },
		{ false, 20,   2500,  5000,   6000 },
		{ true,  19,   0,     5000,   5000 },	// no load
		{ true,  19,   10000, 5000,   5000 },	// at the maximum power
		{ true,  19.9, 500,   5000,   5000 },	// deficit of 0.1 K
		{ true,  19.7, 1500,  5000,   6000 },	// deficit of 0.3 K
		{ false, 20.9, 500,   5000,   5000 },
		{ true,  10,   8000,  450000, 500000 },	// capped
		{ true,  10,   8000,  500000, 500000 },
	};
	for (const Case & c : heating) {
		SCOPED_TRACE(testing::Message() << "heating " << (c.residential ? "res " : "non-res ") << c.Troom_C << " C, load " << c.lastLoad);
		CapturingHandler h;
		DIN4108_2Assessment a = assessment(c.residential);
		a.m_heatingGain = c.gain;
		a.adjustHeatingSlope(kelvin(c.Troom_C), c.lastLoad);
		EXPECT_DOUBLE_EQ(c.expectedGain, a.m_heatingGain);
		// the new gain is reported whatever the console level
		const std::vector<CapturedMessage> p = h.ofType(OLM::MT_Progress);
		ASSERT_EQ(c.expectedGain != c.gain ? 1u : 0u, p.size());
		if (!p.empty()) {
			EXPECT_EQ("SlopeIdealHeating = " + std::to_string(int(c.expectedGain)) + " W/K\n", p[0].text);
			EXPECT_EQ("[HeatingModel::adjustSlope]", p[0].location);
			EXPECT_EQ(2, p[0].verbosity);
		}
	}

	// cooling: limit of the climate region
	struct CoolCase { unsigned int region; double Troom_C; double lastLoad; double expectedGain; };
	const CoolCase cooling[] = {
		{ 1, 27,   -2500,  6000 },
		{ 2, 27.3, -1500,  6000 },
		{ 0, 25.1, -500,   5000 },		// 0.1 K above
		{ 1, 28,   0,      5000 },
		{ 1, 28,   -10000, 5000 },		// at the maximum power
	};
	for (int consoleLevel : {1, 2}) {
		for (const CoolCase & c : cooling) {
			SCOPED_TRACE(testing::Message() << "cooling region " << c.region << ", " << c.Troom_C << " C, console " << consoleLevel);
			CapturingHandler h;
			h.m_consoleLevel = consoleLevel;
			DIN4108_2Assessment a = assessment(true);
			a.PassiveCooling = true;
			a.ClimateRegion = c.region;
			a.adjustCoolingSlope(kelvin(c.Troom_C), c.lastLoad);
			EXPECT_DOUBLE_EQ(c.expectedGain, a.m_coolingGain);
			EXPECT_EQ(5000, a.m_heatingGain);
			// reported only to a console that shows verbosity 2
			const std::vector<CapturedMessage> p = h.ofType(OLM::MT_Progress);
			ASSERT_EQ(c.expectedGain != 5000 && consoleLevel >= 2 ? 1u : 0u, p.size());
			if (!p.empty()) {
				EXPECT_EQ("SlopeIdealCooling = 6000 W/K\n", p[0].text);
				EXPECT_EQ("[CoolingModel::adjustSlope]", p[0].location);
			}
		}
	}

	// a room that stays cold grows the gain by 20 % per step up to the cap of 5e5 W/K
	CapturingHandler h;
	DIN4108_2Assessment a = assessment(true);
	const int steps = int(std::ceil(std::log(500000.0 / 5000) / std::log(1.2)));
	double expected = 5000;
	for (int i = 0; i < steps + 5; ++i) {
		a.adjustHeatingSlope(kelvin(15), a.heatingLoad(kelvin(15)) * 0.5);
		expected = std::min(expected * 1.2, 500000.0);
		EXPECT_NEAR(expected, a.m_heatingGain, 1e-9 * expected) << "step " << i;
	}
	EXPECT_EQ(500000, a.m_heatingGain);
	EXPECT_EQ(std::size_t(steps), h.ofType(OLM::MT_Progress).size());
}


TEST(DIN4108_2Assessment, readerRangeErrors) {
	struct Case { const char * element; const char * text; const char * error; };
	const Case cases[] = {
		{ "ClimateRegion",					"-1",	"Invalid value for 'ClimateRegion'. Value must be 0, 1 or 2." },
		{ "ClimateRegion",					"3",	"Invalid value for 'ClimateRegion'. Value must be 0, 1 or 2." },
		{ "ClimateRegion",					"2",	nullptr },
		{ "ShadingControlType",				"4",	"Invalid value for 'ShadingControlType'. Value must be 0, 1, 2 or 3." },
		{ "ShadingControlType",				"-2",	"Invalid value for 'ShadingControlType'. Value must be 0, 1, 2 or 3." },
		{ "ShadingControlType",				"3",	nullptr },
		{ "VentilationType",				"3",	"Invalid value for 'VentilationType'. Value must be 0, 1, 2 or 3." },
		{ "VentilationType",				"-1",	"Invalid value for 'VentilationType'. Value must be 0, 1, 2 or 3." },
		{ "VentilationType",				"2",	nullptr },
		{ "EnhancedDayVentilationValue",	"-0.1",	"Invalid value for 'EnhancedDayVentilationValue'. Value must be > than 0." },
		{ "EnhancedDayVentilationValue",	"0",	nullptr },
		{ "EnhancedNightVentilationValue",	"-1",	"Invalid value for 'EnhancedNightVentilationValue'. Value must be > than 0." },
		{ "MaximumHeatingPower",			"-1e-9","Invalid value for 'MaximumHeatingPower'. Value must be > than 0." },
		{ "MaximumHeatingPower",			"0",	nullptr },
		{ "MaximumPassiveCoolingPower",		"-5",	"Invalid value for 'MaximumPassiveCoolingPower'. Value must be > than 0." },
		{ "MaximumPassiveCoolingPower",		"nan",	nullptr },		// not a number: read as 0
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(testing::Message() << c.element << " = " << c.text);
		const QString xml = QString("<DIN4108_2Assessment><%1>%2</%1><Active>true</Active></DIN4108_2Assessment>")
							.arg(c.element, c.text);
		FragmentReader f(xml);
		DIN4108_2Assessment a;
		if (c.error) {
			try {
				a.readXML(f.reader);
				ADD_FAILURE() << "no exception";
			}
			catch (const OLM::Exception & ex) {
				ASSERT_EQ(1u, ex.messageStack().size());
				EXPECT_EQ(c.error, ex.messageStack()[0].what);
				EXPECT_EQ("[DIN4108_2Assessment::readXML]", ex.messageStack()[0].location);
			}
		}
		else {
			a.readXML(f.reader);
			EXPECT_TRUE(f.reader.isEndElement());
			EXPECT_EQ("DIN4108_2Assessment", f.reader.name().toString().toStdString());
			EXPECT_TRUE(a.Active);
		}
	}
}


TEST(DIN4108_2Assessment, readerValues) {
	CapturingHandler h;
	FragmentReader f("<DIN4108_2Assessment><Active>true</Active><Residential>True</Residential>"
					 "<ClimateRegion>0</ClimateRegion><EnhancedDayVentilation>true</EnhancedDayVentilation>"
					 "<EnhancedNightVentilation>1</EnhancedNightVentilation><PassiveCooling>true</PassiveCooling>"
					 "<ShadingControlType>1</ShadingControlType><VentilationType>1</VentilationType>"
					 "<EnhancedDayVentilationValue>2.5</EnhancedDayVentilationValue>"
					 "<EnhancedNightVentilationValue>4</EnhancedNightVentilationValue>"
					 "<MaximumHeatingPower>2000</MaximumHeatingPower><MaximumPassiveCoolingPower>1500</MaximumPassiveCoolingPower>"
					 "<ShadingControlExplanation>blinds</ShadingControlExplanation><Unknown><x/></Unknown>"
					 "</DIN4108_2Assessment><After/>");
	DIN4108_2Assessment a;
	a.readXML(f.reader);
	EXPECT_TRUE(f.reader.isEndElement());
	EXPECT_EQ("DIN4108_2Assessment", f.reader.name().toString().toStdString());
	EXPECT_TRUE(a.Active);
	EXPECT_FALSE(a.Residential);				// only "true" is true
	EXPECT_FALSE(a.EnhancedNightVentilation);
	EXPECT_TRUE(a.EnhancedDayVentilation);
	EXPECT_TRUE(a.PassiveCooling);
	EXPECT_EQ(0u, a.ClimateRegion);
	EXPECT_EQ(1u, a.ShadingControlType);
	EXPECT_EQ(1u, a.VentilationType);
	EXPECT_EQ(2.5, a.m_enhancedDayVentilationValue);
	EXPECT_EQ(4, a.m_enhancedNightVentilationValue);
	EXPECT_EQ(2000, a.MaximumHeatingPower);
	EXPECT_EQ(1500, a.MaximumPassiveCoolingPower);
	EXPECT_EQ("blinds", a.ShadingControlExplanation.toStdString());
	const std::vector<CapturedMessage> w = h.ofType(OLM::MT_Warning);
	ASSERT_EQ(1u, w.size());
	EXPECT_EQ("Found unknown element in DIN4108_2Assessment tag: 'Unknown'.", w[0].text);
	EXPECT_EQ("[DIN4108_2Assessment::readXML]", w[0].location);
	EXPECT_EQ(1, w[0].verbosity);
	// the read values drive the rules: non-residential heating to 21 C, limited to 2000 W
	EXPECT_EQ(2000, a.heatingLoad(kelvin(15)));
	EXPECT_NEAR(-1500, a.passiveCoolingLoad(kelvin(30)), 1e-9);
}
