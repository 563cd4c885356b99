// Heating, cooling and mechanical ventilation: loads at one evaluation, gain adaptation after
// completed steps, and the readers' refusal of power and flow limits that cannot be meant.

#include <cmath>
#include <limits>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <BV_ConstructionSolver.h>
#include <BV_CoolingModel.h>
#include <BV_Database.h>
#include <BV_HeatingModel.h>
#include <BV_MechanicalVentilationModel.h>
#include <BV_ProjectReader.h>
#include <BV_Room.h>
#include <BV_XMLHelpers.h>

#include "support_room_model.h"

using namespace BV;

namespace {

const double T0 = 273.15;
// moist air as the balances of the room describe it
const double RHO_AIR = 1.205;		// kg/m3
const double C_AIR = 1006;			// J/(kg K)
const double R_V = 461.89;			// J/(kg K)
const double R_A = 287.1;			// J/(kg K)
const double P_AIR = 101325;		// Pa
const double H_EVAP = 3.08e6;		// J/kg

/*! A schedule with one value at every hour. */
void setConstant(Schedule & s, double v) {
	s.type = Schedule::CONSTANT;
	s.ConstantValue = v;
}

/*! Vapour density [kg/m3] of air at T [K] with the relative humidity phi [-]. */
double vaporDensity(double T, double phi) {
	return saturationPressure(T)*phi/(R_V*T);
}

/*! Relative comparison for loads that are products of several factors. */
void expectRel(double expected, double actual, const char * what, double tol = 1e-12) {
	EXPECT_NEAR(expected, actual, tol*std::max(1.0, std::fabs(expected))) << what;
}

HeatingModel simpleHeating(double setPoint) {
	HeatingModel h;
	h.m_modelType = HeatingModel::SIMPLE;
	setConstant(h.m_scheduleSetPoints, setPoint);
	return h;
}

CoolingModel simpleCooling(double setPoint, double humiditySetPoint) {
	CoolingModel c;
	c.m_modelType = CoolingModel::SIMPLE;
	setConstant(c.m_scheduleSetPoints, setPoint);
	setConstant(c.m_scheduleHumiditySetPoints, humiditySetPoint);
	return c;
}

} // namespace


// ---------------------------------------------------------------------------------------------
// Heating

TEST(HeatingModel, proportionalLawLimitedToMaxPower) {
	// set point 20 C, gain 5000 W/K, 800 W
	struct Case { double roomC; double expected; };
	const Case cases[] = {
		{ 19.0,  800 },	// 5000 W asked, limited
		{ 19.9,  500 },	// 0.1 K below: in the proportional band
		{ 19.95, 250 },
		{ 20.0,    0 },
		{ 21.0,    0 },	// never negative
	};
	const HeatingModel h = simpleHeating(20);
	for (const Case & c : cases) {
		double Q = -1;
		h.heatingLoad(100, 360000, c.roomC + T0, Q);
		EXPECT_NEAR(c.expected, Q, 1e-8) << "room " << c.roomC << " C";
	}

	// model type NONE: no heating whatever the room
	HeatingModel none = h;
	none.m_modelType = HeatingModel::NONE;
	double Q = -1;
	none.heatingLoad(100, 360000, 10 + T0, Q);
	EXPECT_EQ(0, Q);

	// the default set points follow the week: 20 C by day, 16 C at night (Monday, 2007-01-01)
	HeatingModel def;
	def.m_modelType = HeatingModel::SIMPLE;
	def.heatingLoad(10, 10*3600, 19.95 + T0, Q);
	EXPECT_NEAR(250, Q, 1e-8);
	def.heatingLoad(3, 3*3600, 19.95 + T0, Q);
	EXPECT_EQ(0, Q);
}


TEST(HeatingModel, gainGrowsOnlyWhileUnsaturatedAndTooCold) {
	CapturingHandler quiet;
	struct Case { double lastLoad; double deficit; double gainBefore; double gainAfter; };
	const Case cases[] = {
		{ 500, 0.5,   5000,   6000 },	// 20 % more
		{ 500, 0.1,   5000,   5000 },	// close enough to the set point
		{ 500, -1,    5000,   5000 },	// too warm
		{   0, 0.5,   5000,   5000 },	// idle controller
		{ 800, 0.5,   5000,   5000 },	// saturated at MaxPower
		{ 799.9, 0.5, 5000,   6000 },	// just below saturation
		{ 500, 0.5, 450000, 500000 },	// growth capped
		{ 500, 0.5, 500000, 500000 },
		{ 500, 0.5, 600000, 600000 },	// above the cap: left alone
	};
	for (const Case & c : cases) {
		HeatingModel h = simpleHeating(20);
		h.m_gain = c.gainBefore;
		h.adjustSlope(100, 360000, 20 + T0 - c.deficit, c.lastLoad);
		EXPECT_NEAR(c.gainAfter, h.m_gain, 1e-9*c.gainAfter)
				<< "load " << c.lastLoad << " deficit " << c.deficit << " gain " << c.gainBefore;
	}

	// a room that stays 1 K too cold: the gain grows geometrically up to the cap
	HeatingModel h = simpleHeating(20);
	h.MaxPower = 1e9;
	for (int step = 1; step <= 40; ++step) {
		double Q;
		h.heatingLoad(100, 360000, 19 + T0, Q);
		h.adjustSlope(100, 360000, 19 + T0, Q);
		const double expected = std::min(5000*std::pow(1.2, step), 5e5);
		ASSERT_NEAR(expected, h.m_gain, 1e-9*expected) << "step " << step;
	}
}


TEST(HeatingModel, gainMessageOnlyForVerboseConsole) {
	CapturingHandler log;
	HeatingModel h = simpleHeating(20);
	log.m_consoleLevel = 1;
	h.adjustSlope(100, 0, 19 + T0, 500);
	EXPECT_TRUE(log.m_messages.empty());
	EXPECT_NEAR(6000, h.m_gain, 1e-9);

	log.m_consoleLevel = 2;
	h.adjustSlope(100, 0, 19 + T0, 500);
	ASSERT_EQ(1u, log.m_messages.size());
	EXPECT_EQ("SlopeIdealHeating = 7200 W/K\n", log.m_messages[0].text);
	EXPECT_EQ(OLM::MT_Progress, log.m_messages[0].type);
	EXPECT_EQ("[HeatingModel::adjustSlope]", log.m_messages[0].location);
	EXPECT_EQ(2, log.m_messages[0].verbosity);
}


// ---------------------------------------------------------------------------------------------
// Cooling

TEST(CoolingModel, sensibleCoolingWithoutMoistureBalance) {
	// set point 26 C, gain 5000 W/K, 1200 W
	struct Case { double roomC; double expected; };
	const Case cases[] = {
		{ 28.0, -1200 },
		{ 26.1,  -500 },
		{ 26.0,     0 },
		{ 25.0,     0 },	// never heats
	};
	const CoolingModel c = simpleCooling(26, 50);
	for (const Case & k : cases) {
		double Q = 1, g = 1, H = 1, L = 1;
		// the humidity is ignored without the moisture balance
		c.coolingLoads(false, 100, 0, k.roomC + T0, 0.05, Q, g, H, L);
		EXPECT_NEAR(k.expected, Q, 1e-8) << "room " << k.roomC << " C";
		EXPECT_EQ(0, g);
		EXPECT_EQ(0, H);
		EXPECT_EQ(0, L);
	}

	CoolingModel none = c;
	none.m_modelType = CoolingModel::NONE;
	double Q = 1, g = 1, H = 1, L = 1;
	none.coolingLoads(true, 100, 0, 35 + T0, 0.05, Q, g, H, L);
	EXPECT_EQ(0, Q);
	EXPECT_EQ(0, g);
	EXPECT_EQ(0, H);
	EXPECT_EQ(0, L);
}


TEST(CoolingModel, dehumidificationSharesMaxPowerWithSensibleCooling) {
	const CoolingModel c = simpleCooling(26, 50);
	struct Case {
		const char *	what;
		double			roomC;
		double			excess;			// room vapour density above the set density [kg/m3]
		double			vaporFlow;		// expected [kg/s]
		double			latent;			// expected [W]
		double			sensible;		// expected [W]
	};
	const Case cases[] = {
		// 0.02 kg/s would need 61600 W: the latent power takes all 1200 W, nothing left for the air
		{ "latent saturated",   28, 0.002,  -1200/H_EVAP, 1200,       0 },
		// 1e-4 kg/s takes 308 W; 892 W remain of the 1200 W for the sensible load
		{ "shared",             28, 1e-5,   -1e-4,         308,    -892 },
		// small sensible demand, not limited by what the latent load leaves
		{ "both within limits", 26.02, 1e-5, -1e-4,        308,    -100 },
		// drier than the set point: no humidification
		{ "dry room",           28, -0.001,  0,              0,   -1200 },
	};
	for (const Case & k : cases) {
		const double T = k.roomC + T0;
		const double rhoV = vaporDensity(T, 0.5) + k.excess;
		double Q, g, H, L;
		c.coolingLoads(true, 100, 0, T, rhoV, Q, g, H, L);
		expectRel(k.vaporFlow, g, k.what, 1e-9);
		expectRel(k.latent, L, k.what, 1e-9);
		expectRel(k.sensible, Q, k.what, 1e-9);
		// the latent power is the evaporation enthalpy of the removed water
		expectRel(-H_EVAP*g, L, k.what, 1e-12);
		// the removed vapour carries its enthalpy at room temperature out of the room air
		expectRel((2050*T + 3.08e6)*g, H, k.what, 1e-12);
		// never more than MaxPower in total
		EXPECT_LE(L - Q, 1200*(1 + 1e-12)) << k.what;
	}
}


TEST(CoolingModel, powerCurveLimitsOnlyTheSensibleCooling) {
	CoolingModel c = simpleCooling(26, 50);
	// 500 W at 290 K to 2500 W at 310 K: 1415 W at the set point 299.15 K
	c.MaxPowerCurve.setValues({290, 310}, {500, 2500});
	ASSERT_TRUE(c.MaxPowerCurve.m_valid);
	const double curveAtSetPoint = 500 + (299.15 - 290)/20*2000;

	double Q, g, H, L;
	c.coolingLoads(false, 100, 0, 30 + T0, 0, Q, g, H, L);
	EXPECT_NEAR(-curveAtSetPoint, Q, 1e-9);

	// the latent limit stays MaxPower (1200 W), the sensible one takes what the curve leaves
	const double T = 30 + T0;
	c.coolingLoads(true, 100, 0, T, vaporDensity(T, 0.5) + 0.002, Q, g, H, L);
	EXPECT_NEAR(1200, L, 1e-9);
	EXPECT_NEAR(-(curveAtSetPoint - 1200), Q, 1e-9);

	// the curve follows the set point, not the room temperature
	setConstant(c.m_scheduleSetPoints, 16);		// 289.15 K: below the curve, constant 500 W
	c.coolingLoads(false, 100, 0, 30 + T0, 0, Q, g, H, L);
	EXPECT_NEAR(-500, Q, 1e-9);
}


TEST(CoolingModel, gainGrowsOnlyWhileUnsaturatedAndTooWarm) {
	CapturingHandler quiet;
	struct Case { double lastLoad; double excess; double gainAfter; };
	const Case cases[] = {
		{  -500, 0.5, 6000 },
		{  -500, 0.1, 5000 },
		{  -500, -1,  5000 },
		{     0, 0.5, 5000 },
		{ -1200, 0.5, 5000 },	// saturated at -MaxPower
		{  1200, 0.5, 6000 },	// only -MaxPower counts as saturated
	};
	for (const Case & k : cases) {
		CoolingModel c = simpleCooling(26, 50);
		c.adjustSlope(100, 0, 26 + T0 + k.excess, k.lastLoad);
		EXPECT_NEAR(k.gainAfter, c.m_gain, 1e-9) << "load " << k.lastLoad << " excess " << k.excess;
	}
	// with a power curve, saturation is still tested at -MaxPower
	CoolingModel c = simpleCooling(26, 50);
	c.MaxPowerCurve.setValues({290, 310}, {500, 2500});
	c.adjustSlope(100, 0, 27 + T0, -1415);
	EXPECT_NEAR(6000, c.m_gain, 1e-9);
	c.m_gain = 460000;
	c.adjustSlope(100, 0, 27 + T0, -500);
	EXPECT_EQ(500000, c.m_gain);

	quiet.m_consoleLevel = 2;
	quiet.m_messages.clear();
	c.m_gain = 5000;
	c.adjustSlope(100, 0, 27 + T0, -500);
	ASSERT_EQ(1u, quiet.m_messages.size());
	EXPECT_EQ("SlopeIdealCooling = 6000 W/K\n", quiet.m_messages[0].text);
	EXPECT_EQ("[CoolingModel::adjustSlope]", quiet.m_messages[0].location);
	EXPECT_EQ(OLM::MT_Progress, quiet.m_messages[0].type);
	EXPECT_EQ(2, quiet.m_messages[0].verbosity);
}


// ---------------------------------------------------------------------------------------------
// Mechanical ventilation

namespace {

struct VentResult {
	double vaporFlow, supplyFlowRate, heatFlow, coilPower;
};

VentResult ventilate(const MechanicalVentilationModel & m, bool moisture, double roomC, double outC,
					 double rhoV_room = 0, double rhoV_out = 0)
{
	VentResult r{-7, -7, -7, -7};
	m.ventilationLoads(moisture, 100, 0, roomC + T0, outC + T0, rhoV_room, rhoV_out, 45,
					   r.vaporFlow, r.supplyFlowRate, r.heatFlow, r.coilPower);
	return r;
}

MechanicalVentilationModel heatRecovery(double efficiency, double flow_m3h) {
	MechanicalVentilationModel m;
	m.m_modelType = MechanicalVentilationModel::MECHANICAL_VENTILATION;
	m.HeatRecoveryEfficiency = efficiency;
	m.HeatRecoverySetpoint = 22;
	setConstant(m.m_scheduleVentilationRates, flow_m3h);
	return m;
}

/*! Efficiency of the recovery after the bypass fade: full below set point - 0.3 K, none above
	set point + 0.3 K, the cubic 3x^2 - 2x^3 between. */
double fadedEfficiency(double eta, double roomC, double setC) {
	const double x = (roomC - (setC - 0.3))/0.6;
	if (x <= 0)
		return eta;
	if (x >= 1)
		return 0;
	return eta*(1 - (3*x*x - 2*x*x*x));
}

} // namespace


TEST(MechanicalVentilationModel, heatRecoveryAndItsBypassFade) {
	const double eta = 0.8;
	const double flow = 100;				// m3/h
	const MechanicalVentilationModel m = heatRecovery(eta, flow);
	const double Vdot = flow/3600;			// m3/s

	// efficiency 0.8 at 20 C room, 0 C outside: the supply air arrives at 16 C
	VentResult r = ventilate(m, false, 20, 0);
	EXPECT_NEAR(-RHO_AIR*C_AIR*Vdot*4, r.heatFlow, 1e-9);
	EXPECT_NEAR(Vdot, r.supplyFlowRate, 1e-15);
	EXPECT_EQ(0, r.vaporFlow);
	EXPECT_EQ(0, r.coilPower);

	struct Case { double roomC; double outC; double etaEff; };
	const Case cases[] = {
		{ 20.0,  0, 0.8   },
		{ 21.7,  0, 0.8   },	// fade starts
		{ 21.85, 0, 0.675 },	// x = 0.25: s = 0.15625
		{ 22.0,  0, 0.4   },	// at the set point: halved
		{ 22.15, 0, 0.125 },	// mirror of 21.85
		{ 22.3,  0, 0     },	// bypassed
		{ 25.0, 30, 0     },	// warm room: outdoor air comes in unrecovered
		{ 20.0, 30, 0.8   },	// recovery also keeps summer heat out
	};
	for (const Case & c : cases) {
		EXPECT_NEAR(c.etaEff, fadedEfficiency(eta, c.roomC, 22), 1e-12) << "reference at " << c.roomC;
		r = ventilate(m, false, c.roomC, c.outC);
		// ventilation heat flow: rho c Vdot (1 - eta) (T_out - T_room)
		const double expected = RHO_AIR*C_AIR*Vdot*(1 - c.etaEff)*(c.outC - c.roomC);
		EXPECT_NEAR(expected, r.heatFlow, 1e-9*std::max(1.0, std::fabs(expected))) << "room " << c.roomC << " C";
	}

	// the fade is continuous and monotone across the band
	double last = ventilate(m, false, 21.6, 0).heatFlow;
	for (double roomC = 21.61; roomC < 22.4; roomC += 0.01) {
		const double q = ventilate(m, false, roomC, 0).heatFlow;
		EXPECT_LT(q, last) << roomC;	// always more heat lost as the recovery fades and the room warms
		EXPECT_LT(last - q, 20.0) << roomC;		// no jump: at most about 15 W per 0.01 K
		last = q;
	}

	MechanicalVentilationModel none = m;
	none.m_modelType = MechanicalVentilationModel::NONE;
	r = ventilate(none, true, 20, 0, 0.008, 0.004);
	EXPECT_EQ(0, r.heatFlow);
	EXPECT_EQ(0, r.supplyFlowRate);
	EXPECT_EQ(0, r.coilPower);
	EXPECT_EQ(0, r.vaporFlow);
}


TEST(MechanicalVentilationModel, heatRecoveryWithMoistAir) {
	const double flow = 100;
	const double Vdot = flow/3600;

	// dry air: the moist-air forms reduce to the ideal-gas density at the outdoor state times
	// c (T_sup - T_room)
	{
		const MechanicalVentilationModel m = heatRecovery(0.8, flow);
		const VentResult r = ventilate(m, true, 20, 0, 0, 0);
		const double rho = P_AIR/(R_A*T0);
		EXPECT_NEAR(rho*Vdot*C_AIR*(16 - 20), r.heatFlow, 1e-9);
		EXPECT_EQ(0, r.vaporFlow);
	}

	// Moist air per kg of dry air, with partial pressures: X = (R_a/R_v) p_v/(p - p_v), and the
	// enthalpy h = c_a (T - T_ref) + X h_v(T), where h_v is the room's vapour enthalpy. Both streams
	// carry the same dry-air mass flow, so any reference T_ref of the dry air gives the same heat flow.
	struct Case {
		const char *	what;
		double			eta;
		double			roomC, outC;
		double			phiRoom, phiOut;
		double			condensate;		// condensed vapour per dry air, expected order [kg/kg]
	};
	const Case cases[] = {
		{ "winter, recovery warms the air: no condensation", 0.8, 20,  0, 0.5, 0.8, 0      },
		{ "no recovery",                                     0.0, 20,  0, 0.5, 0.8, 0      },
		{ "warm humid air, light condensation",              0.8, 20, 26, 0.5, 0.75, 2.5e-5 },
		{ "humid summer air, heavy condensation",            0.8, 20, 30, 0.5, 0.9, 7.7e-3 },
		{ "humid summer air without recovery",               0.0, 20, 30, 0.5, 0.9, 0      },
	};
	auto humidityRatio = [](double pv) { return (R_A/R_V)*pv/(P_AIR - pv); };
	auto hv = [](double T) { return 2050*T + H_EVAP; };
	for (const Case & c : cases) {
		const MechanicalVentilationModel m = heatRecovery(c.eta, flow);
		const double Tr = c.roomC + T0;
		const double To = c.outC + T0;
		const double Ts = Tr - (Tr - To)*(1 - c.eta);
		const double pv_o = saturationPressure(To)*c.phiOut;
		const double pv_r = saturationPressure(Tr)*c.phiRoom;
		const double rhoV_o = pv_o/(R_V*To);
		const double rhoV_r = pv_r/(R_V*Tr);

		const double m_a = (P_AIR - pv_o)/(R_A*To)*Vdot;	// dry air of the outdoor volume flow
		const double X_o = humidityRatio(pv_o);
		const double X_sat = humidityRatio(saturationPressure(Ts));
		const double X_sup = (c.eta > 0) ? std::min(X_o, X_sat) : X_o;
		const double X_r = humidityRatio(pv_r);
		if (c.condensate == 0)
			EXPECT_EQ(X_o, X_sup) << c.what;
		else
			EXPECT_NEAR(c.condensate, X_o - X_sup, 0.1*c.condensate) << c.what;

		const VentResult r = ventilate(m, true, c.roomC, c.outC, rhoV_r, rhoV_o);
		expectRel(m_a*(X_sup - X_r), r.vaporFlow, c.what, 1e-10);
		for (const double T_ref : { 0.0, T0, Tr, 373.15 }) {
			const double hSupply = C_AIR*(Ts - T_ref) + X_sup*hv(Ts);
			const double hRoom = C_AIR*(Tr - T_ref) + X_r*hv(Tr);
			expectRel(m_a*(hSupply - hRoom), r.heatFlow, c.what, 1e-10);
		}
		EXPECT_NEAR(Vdot, r.supplyFlowRate, 1e-15) << c.what;
		EXPECT_EQ(0, r.coilPower) << c.what;
	}
}


TEST(MechanicalVentilationModel, supplyAirCooling) {
	MechanicalVentilationModel m;
	m.m_modelType = MechanicalVentilationModel::MECHANICAL_VENTILATION_COOLING;
	setConstant(m.m_scheduleSetPoints, 26);
	m.SupplyTemperature = 16;
	m.MaxSupplyFlowRate = 40;
	const double rc = RHO_AIR*C_AIR;

	struct Case {
		const char *	what;
		double			roomC, outC;
		double			flow;			// expected [m3/h]
		double			airInC;			// temperature at which the air enters [C]
	};
	const Case cases[] = {
		{ "1 K too warm, hot outside: full flow, coil cools to 16 C", 27,     30, 40, 16 },
		{ "cool outside: outdoor air enters as it is",                 27,     10, 40, 10 },
		{ "slightly too warm: flow proportional to the excess",        26.002, 30, 20, 16 },
		{ "at the set point: off",                                     26,     30,  0, 16 },
		{ "below the set point: off",                                  24,     30,  0, 16 },
	};
	for (const Case & c : cases) {
		const VentResult r = ventilate(m, true, c.roomC, c.outC, 0.01, 0.012);
		const double Vdot = c.flow/3600;
		EXPECT_NEAR(Vdot, r.supplyFlowRate, 1e-9/3600) << c.what;
		EXPECT_NEAR(-rc*Vdot*(c.roomC - c.airInC), r.heatFlow, 1e-6) << c.what;
		EXPECT_NEAR(-rc*Vdot*std::max(c.outC - 16, 0.0), r.coilPower, 1e-6) << c.what;
		EXPECT_EQ(0, r.vaporFlow) << c.what;	// no vapour in this mode, also with the moisture balance
	}

	// supply air not cooler than the room: off
	m.SupplyTemperature = 28;
	const VentResult r = ventilate(m, false, 27, 30);
	EXPECT_EQ(0, r.heatFlow);
	EXPECT_EQ(0, r.supplyFlowRate);
	EXPECT_EQ(0, r.coilPower);
}


// ---------------------------------------------------------------------------------------------
// Readers: power and flow limits

TEST(ControlModelReaders, refuseNegativeAndNonFiniteLimits) {
	struct Case {
		const char *	xml;
		std::vector<std::string> records;
	};
	const Case cases[] = {
		{ "<HeatingModel name=\"Radiator\" modelType=\"SIMPLE\"><MaxPower>-800</MaxPower></HeatingModel>",
		  { "Invalid MaxPower '-800' in heating model 'Radiator', expected a non-negative power in [W]." } },
		{ "<HeatingModel name=\"Radiator\"><MaxPower> nan </MaxPower></HeatingModel>",
		  { "Invalid MaxPower 'nan' in heating model 'Radiator', expected a non-negative power in [W]." } },
		{ "<HeatingModel><MaxPower>inf</MaxPower></HeatingModel>",
		  { "Invalid MaxPower 'inf' in heating model '', expected a non-negative power in [W]." } },
		{ "<CoolingModel name=\"Split unit\"><MaxPower>-1e3</MaxPower></CoolingModel>",
		  { "Invalid MaxPower '-1e3' in cooling model 'Split unit', expected a non-negative power in [W].",
			"Error reading cooling model data." } },
		{ "<CoolingModel name=\"Split unit\"><MaxPower>NaN</MaxPower></CoolingModel>",
		  { "Invalid MaxPower 'NaN' in cooling model 'Split unit', expected a non-negative power in [W].",
			"Error reading cooling model data." } },
		{ "<MechanicalVentilationModel name=\"AHU\"><MaxSupplyFlowRate> nan </MaxSupplyFlowRate></MechanicalVentilationModel>",
		  { "Invalid MaxSupplyFlowRate 'nan' in mechanical ventilation model 'AHU', expected a finite flow rate in [m3/h]." } },
		{ "<MechanicalVentilationModel name=\"AHU\"><MaxSupplyFlowRate>1e999</MaxSupplyFlowRate></MechanicalVentilationModel>",
		  { "Invalid MaxSupplyFlowRate '1e999' in mechanical ventilation model 'AHU', expected a finite flow rate in [m3/h]." } },
	};
	for (const Case & c : cases) {
		FragmentReader f(c.xml);
		const std::string root = f.reader.name().toString().toStdString();
		std::vector<std::string> records;
		try {
			if (root == "HeatingModel")
				HeatingModel().readXML(f.reader);
			else if (root == "CoolingModel")
				CoolingModel().readXML(f.reader);
			else
				MechanicalVentilationModel().readXML(f.reader);
		}
		catch (OLM::Exception & ex) {
			records = recordTexts(ex);
			EXPECT_EQ("[" + root + "::readXML]", ex.messageStack().front().location) << c.xml;
		}
		EXPECT_EQ(c.records, records) << c.xml;
	}

	// zero, -0 and texts that are no numbers are accepted (the latter read as 0)
	const char * accepted[] = { "0", "-0", "abc", "" };
	for (const char * text : accepted) {
		FragmentReader f(QString("<R><HeatingModel><MaxPower>%1</MaxPower></HeatingModel>"
								 "<CoolingModel><MaxPower>%1</MaxPower></CoolingModel>"
								 "<MechanicalVentilationModel><MaxSupplyFlowRate>%1</MaxSupplyFlowRate></MechanicalVentilationModel></R>").arg(text));
		HeatingModel h;
		CoolingModel c;
		MechanicalVentilationModel m;
		ASSERT_TRUE(XMLHelpers::readNextChild(f.reader));
		EXPECT_NO_THROW(h.readXML(f.reader)) << text;
		ASSERT_TRUE(XMLHelpers::readNextChild(f.reader));
		EXPECT_NO_THROW(c.readXML(f.reader)) << text;
		ASSERT_TRUE(XMLHelpers::readNextChild(f.reader));
		EXPECT_NO_THROW(m.readXML(f.reader)) << text;
		EXPECT_EQ(0, h.MaxPower) << text;
		EXPECT_EQ(0, c.MaxPower) << text;
		EXPECT_EQ(0, m.MaxSupplyFlowRate) << text;
		EXPECT_FALSE(f.reader.hasError()) << text;
	}
}


TEST(ControlModelReaders, negativeMaxSupplyFlowRateBecomesSmallPositiveFlow) {
	// a negative limit (also one beyond the range of double) becomes 0.1 m3/h; others stay as written
	const struct { const char * text; double expected; } cases[] = {
		{ "-1", 0.1 }, { "-1e-300", 0.1 }, { "-inf", 0.1 }, { "-1e999", 0.1 }, { "0.05", 0.05 }, { "120", 120 },
	};
	for (const auto & c : cases) {
		FragmentReader f(QString("<MechanicalVentilationModel><MaxSupplyFlowRate>%1</MaxSupplyFlowRate>"
								 "</MechanicalVentilationModel>").arg(c.text));
		MechanicalVentilationModel m;
		ASSERT_NO_THROW(m.readXML(f.reader)) << c.text;
		EXPECT_EQ(c.expected, m.MaxSupplyFlowRate) << c.text;
	}

	// the replaced limit keeps the supply-air cooling small and in the right direction
	MechanicalVentilationModel m;
	m.m_modelType = MechanicalVentilationModel::MECHANICAL_VENTILATION_COOLING;
	m.MaxSupplyFlowRate = 0.1;
	setConstant(m.m_scheduleSetPoints, 26);
	const VentResult r = ventilate(m, false, 28, 30);
	EXPECT_DOUBLE_EQ(0.1/3600, r.supplyFlowRate);
	EXPECT_LT(r.heatFlow, 0);
}


TEST(ControlModelReaders, refusalReachesTheUserThroughTheProjectReader) {
	CapturingHandler quiet;
	QTemporaryDir dir;
	const QString path = dir.path() + "/project.rmxml";
	ASSERT_TRUE(writeTextFile(path,
		"<?xml version=\"1.0\"?>\n<RoomModelProject Version=\"1.0\"><Room>"
		"<Geometry><Constructions><RoomConstruction><constructionId>1</constructionId></RoomConstruction>"
		"</Constructions></Geometry>"
		"<CoolingModel name=\"Split unit\" modelType=\"SIMPLE\"><MaxPower>-1200</MaxPower></CoolingModel>"
		"</Room></RoomModelProject>"));
	Room room;
	Database db;
	try {
		readProject(path, room, db);
		FAIL() << "negative cooling power accepted";
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ((std::vector<std::string>{
					   "Invalid MaxPower '-1200' in cooling model 'Split unit', expected a non-negative power in [W].",
					   "Error reading cooling model data.",
					   "Error reading project file: " + path.toStdString() + "\n"}),
				  recordTexts(ex));
	}
}
