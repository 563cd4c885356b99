#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_ModelInterface.h>

#include <BV_ConstructionSolver.h>

#include "support_construction_wall.h"
#include "support_room_model.h"

namespace {

const double PI = 3.14159265358979323846;
/*! Vapour permeability of still air [kg/(m s Pa)] as the construction solver defines it. */
const double DELTA_AIR = 2.662e-5 / (461.89 * 296.15);

/*! Drives one construction solver the way the room model does: the outdoor (or zone) conditions
	and the room air are given, the inside convective and vapour fluxes follow from the inside
	surface values of the last state update.
*/
class WallDriver : public TRELVO::ModelInterface {
public:
	WallDriver(TestWall & wall, bool moisture, double T0, double RH0) :
		m_wall(wall), m_moisture(moisture)
	{
		m_n = wall.solver.m_elementCount * (moisture ? 2u : 1u);
		m_y0.resize(m_n);
		wall.solver.setInitialConditions(T0, RH0, m_y0.data());
		m_TRoom = T0;
		m_TOut = [T0](double) { return T0; };
	}

	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1e30; }

	CalculationResult setTime(double t) override { m_t = t; return CalculationSuccess; }
	CalculationResult setY(const double * y) override { m_wall.solver.updateStates(y); return CalculationSuccess; }
	CalculationResult ydot(double * ydot) override {
		BV::ConstructionSolver & s = m_wall.solver;
		const BV::RoomConstruction & c = m_wall.construction;
		const double qConv = (1 / c.R_ui) * (m_TRoom - s.insideSurfaceTemperature());
		const double g = m_moisture ? (m_pvRoom - s.insideSurfaceVaporPressure()) * c.beta_i : 0.0;
		s.computeDivergences(qConv, m_qRadInside, g, m_qSolar, m_TOut(m_t), m_TRoom, m_pvOut, m_pvRoom, ydot);
		return CalculationSuccess;
	}

	/*! Divergences at state y. */
	void evaluate(const std::vector<double> & y, std::vector<double> & f) {
		f.resize(m_n);
		setY(y.data());
		ydot(f.data());
	}

	/*! Heat flux density from the inside surface into the room air [W/m2] at state y. */
	double insideFluxIntoRoom(const double * y) {
		setY(y);
		return (1 / m_wall.construction.R_ui) * (m_wall.solver.insideSurfaceTemperature() - m_TRoom);
	}

	TestWall &							m_wall;
	bool								m_moisture;
	unsigned int						m_n = 0;
	std::vector<double>					m_y0;
	double								m_t = 0;
	std::function<double(double)>		m_TOut;
	double								m_TRoom = 293.15;
	double								m_pvOut = 0;
	double								m_pvRoom = 0;
	double								m_qRadInside = 0;
	double								m_qSolar = 0;
};


/*! Solves A x = b (n x n, row-major) by Gaussian elimination with partial pivoting; b becomes x. */
void solveDense(std::vector<double> A, std::vector<double> & b) {
	const std::size_t n = b.size();
	for (std::size_t k = 0; k < n; ++k) {
		std::size_t p = k;
		for (std::size_t i = k + 1; i < n; ++i)
			if (std::fabs(A[i*n + k]) > std::fabs(A[p*n + k]))
				p = i;
		if (p != k) {
			for (std::size_t j = 0; j < n; ++j)
				std::swap(A[k*n + j], A[p*n + j]);
			std::swap(b[k], b[p]);
		}
		for (std::size_t i = k + 1; i < n; ++i) {
			const double m = A[i*n + k] / A[k*n + k];
			if (m == 0)
				continue;
			for (std::size_t j = k; j < n; ++j)
				A[i*n + j] -= m * A[k*n + j];
			b[i] -= m * b[k];
		}
	}
	for (std::size_t k = n; k-- > 0;) {
		double s = b[k];
		for (std::size_t j = k + 1; j < n; ++j)
			s -= A[k*n + j] * b[j];
		b[k] = s / A[k*n + k];
	}
}


/*! Steady state of the driven construction by Newton's method on the divergences, with a
	difference-quotient Jacobian; a method independent of the time integrator. */
std::vector<double> steadyState(WallDriver & d) {
	std::vector<double> y = d.m_y0, f, fp, J(static_cast<std::size_t>(d.n()) * d.n());
	const std::size_t n = d.n();
	for (int iter = 0; iter < 12; ++iter) {
		d.evaluate(y, f);
		for (std::size_t j = 0; j < n; ++j) {
			std::vector<double> yp = y;
			const double h = 1e-6 * std::max(std::fabs(y[j]), 1.0);
			yp[j] += h;
			d.evaluate(yp, fp);
			for (std::size_t i = 0; i < n; ++i)
				J[i*n + j] = (fp[i] - f[i]) / h;
		}
		std::vector<double> dy(n);
		for (std::size_t i = 0; i < n; ++i)
			dy[i] = -f[i];
		solveDense(J, dy);
		double change = 0;
		for (std::size_t i = 0; i < n; ++i) {
			change = std::max(change, std::fabs(dy[i]) / std::max(std::fabs(y[i]), 1.0));
			y[i] += dy[i];
		}
		if (change < 1e-15)
			break;
	}
	d.evaluate(y, f); // leaves the solver's fluxes at the steady state
	return y;
}


/*! CVODE with a band solver on the driven construction, tight tolerances. */
struct Integration {
	Integration(WallDriver & d, unsigned int bandWidth, double maxStep = 3600) :
		m_driver(d), m_les(bandWidth, bandWidth)
	{
		m_cvode.m_relTol = 1e-9;
		m_cvode.m_absTol = 1e-4;
		m_cvode.m_maxStep = maxStep;
		m_cvode.init(&d, 0, d.y0(), &m_les, nullptr, nullptr);
	}
	/*! States at time t (t not before the last call). */
	const double * advanceTo(double t) {
		while (m_cvode.t() < t) {
			EXPECT_EQ(m_cvode.step(), 1);
			if (::testing::Test::HasFailure())
				break;
		}
		return m_cvode.y_out(t);
	}
	WallDriver &					m_driver;
	TRELVO::LESBand					m_les;
	TRELVO::IntegratorSundialsCVODE	m_cvode;
};


struct LayerData {
	double d;			// [m]
	double lambda;		// [W/(m K)]
	double rho;			// [kg/m3]
	double cT;			// [J/(kg K)]
	double mu;			// [-]
};

void buildWall(TestWall & wall, const std::vector<LayerData> & layers) {
	unsigned int id = 1;
	for (const LayerData & l : layers) {
		wall.addMaterial(id, l.lambda, l.rho, l.cT, l.mu);
		wall.addLayer(l.d, id);
		++id;
	}
}

double thermalResistance(const std::vector<LayerData> & layers) {
	double R = 0;
	for (const LayerData & l : layers)
		R += l.d / l.lambda;
	return R;
}

const std::vector<LayerData> MASONRY_WALL = {
	{0.010, 0.87, 1800, 1000, 25},		// render
	{0.120, 0.035, 30, 1500, 1},		// insulation
	{0.175, 0.60, 1600, 1000, 8},		// brick
	{0.015, 0.70, 1400, 1000, 10}		// plaster
};

} // namespace


// *** Steady heat conduction against the series-resistance solution ***

struct SteadyHeatCase {
	const char *						name;
	BV::RoomConstruction::BoundaryType	type;
	double								R_ue;
	double								T_out;
	double								zoneT;
	double								qSolar;		// absorbed at the outer surface (counts only for Outside)
	double								qRad;		// radiant gain on the inside surface
};

class SteadyHeat : public ::testing::TestWithParam<SteadyHeatCase> {};

TEST_P(SteadyHeat, FluxAndSurfaceTemperaturesOfTheSeriesResistances) {
	CapturingHandler quiet; // mesh and integrator reports
	const SteadyHeatCase & c = GetParam();
	TestWall wall;
	buildWall(wall, MASONRY_WALL);
	wall.construction.type = c.type;
	wall.construction.R_ue = c.R_ue;
	wall.construction.R_ui = 0.13;
	wall.construction.zoneT = c.zoneT;
	wall.init(false);

	const double TRoom = 293.15;
	WallDriver d(wall, false, 285.0, 0.5);
	d.m_TRoom = TRoom;
	const double TOut = c.T_out;
	d.m_TOut = [TOut](double) { return TOut; };
	d.m_qSolar = c.qSolar;
	d.m_qRadInside = c.qRad;
	steadyState(d);

	// boundary on the outer side: air temperature, film resistance, absorbed radiation
	double Tb = 0, Rb = 0, S = 0;
	switch (c.type) {
		case BV::RoomConstruction::Outside :			Tb = c.T_out; Rb = c.R_ue; S = c.qSolar; break;
		case BV::RoomConstruction::Inside :				Tb = TRoom; Rb = 0.13; break;	// the room on both sides
		case BV::RoomConstruction::FixedTemperature :	Tb = c.zoneT; Rb = c.R_ue; break;
	}
	const double Rw = thermalResistance(MASONRY_WALL);
	const double Ri = 0.13;
	// q = U (Tb + S Rb - T_room - qRad Ri), U = 1/(Rb + sum d/lambda + Ri); q > 0 towards the room
	const double q = (Tb + S * Rb - TRoom - c.qRad * Ri) / (Rb + Rw + Ri);
	const double Tse = Tb - (q - S) * Rb;
	const double Tsi = Tse - q * Rw;

	const BV::ConstructionSolver & s = wall.solver;
	const unsigned int n = s.m_elementCount;
	for (unsigned int k = 0; k <= n; ++k)
		EXPECT_NEAR(s.m_q[k], q, 1e-9 * std::fabs(q)) << "interface " << k;
	EXPECT_NEAR(s.m_absorbedRadiation, S, 1e-12);
	EXPECT_NEAR(s.m_outsideConvectiveFlux, q - S, 1e-9 * std::fabs(q));
	EXPECT_NEAR(s.m_insideConvectiveFlux + s.m_insideRadiantFlux, -q, 1e-9 * std::fabs(q));
	EXPECT_EQ(s.m_insideRadiantFlux, c.qRad);
	// The surface temperatures are linear extrapolations from the two outermost element centres.
	// At steady state the temperature is linear within each homogeneous layer and every layer has
	// at least three elements, so the extrapolation is exact: only rounding remains (the element
	// temperatures are resolved to about 1e-13 K), and 1e-9 K is a safe bound that still catches
	// any half-element error (which would be of the order q dx / (2 lambda) ~ 1e-2 K here).
	EXPECT_NEAR(s.outsideSurfaceTemperature(), Tse, 1e-9);
	EXPECT_NEAR(s.insideSurfaceTemperature(), Tsi, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SteadyHeat, ::testing::Values(
	SteadyHeatCase{"OutsideWinter", BV::RoomConstruction::Outside, 0.04, 263.15, 0, 0, 0},
	SteadyHeatCase{"OutsideSunAndRadiantGain", BV::RoomConstruction::Outside, 0.04, 278.15, 0, 250, 15},
	SteadyHeatCase{"InsideWithRadiantGain", BV::RoomConstruction::Inside, 0.04, 200.0, 0, 250, 20},
	SteadyHeatCase{"FixedTemperatureZone", BV::RoomConstruction::FixedTemperature, 0.17, 200.0, 283.15, 250, 0}
), [](const ::testing::TestParamInfo<SteadyHeatCase> & i) { return std::string(i.param.name); });


TEST(ConstructionSolver, InsideConstructionAtRoomTemperatureHasNoFlux) {
	CapturingHandler quiet; // mesh and integrator reports
	TestWall wall;
	buildWall(wall, MASONRY_WALL);
	wall.construction.type = BV::RoomConstruction::Inside;
	wall.init(false);
	WallDriver d(wall, false, 294.15, 0.5);
	d.m_TRoom = 294.15;
	d.m_qSolar = 300; // not absorbed by an inside construction
	std::vector<double> f;
	d.evaluate(d.m_y0, f);
	for (double v : wall.solver.m_q)
		EXPECT_EQ(v, 0.0);
	for (double v : f)
		EXPECT_EQ(v, 0.0);
	EXPECT_EQ(wall.solver.m_absorbedRadiation, 0.0);
	// without the moisture balance the inside humidity and vapour pressure read 0
	EXPECT_EQ(wall.solver.insideSurfaceRelativeHumidity(), 0.0);
	EXPECT_EQ(wall.solver.insideSurfaceVaporPressure(), 0.0);
	EXPECT_EQ(wall.solver.insideSurfaceTemperature(), 294.15);

	// a boundary type outside the three known ones
	wall.construction.type = static_cast<BV::RoomConstruction::BoundaryType>(3);
	try {
		d.evaluate(d.m_y0, f);
		FAIL() << "unknown boundary type accepted";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Invalid Construction Type!");
		EXPECT_EQ(ex.messageStack().back().location, "[ConstructionSolver::computeDivergences]");
	}
}


// *** Transient conduction against closed forms ***

namespace {

/*! Semi-infinite solid with a surface film h, initially at 0, ambient stepped to 1 at t = 0:
	theta(x,t) = erfc(X) - exp(h x/k + h^2 a t/k^2) erfc(X + h sqrt(a t)/k), X = x / (2 sqrt(a t)). */
double semiInfiniteStep(double x, double t, double a, double k, double h) {
	const double r = std::sqrt(a * t);
	const double X = x / (2 * r);
	const double B = h * r / k;
	return std::erfc(X) - std::exp(h * x / k + B * B) * std::erfc(X + B);
}

} // namespace


TEST(ConstructionSolverTransient, StepOfOutsideTemperatureFollowsSemiInfiniteSolid) {
	CapturingHandler quiet; // mesh and integrator reports
	// a thick concrete slab, built from layers of one material so that the mesh is fine throughout
	const double lambda = 2.0, rho = 2400, cT = 1000, a = lambda / (rho * cT);
	TestWall wall;
	wall.addMaterial(1, lambda, rho, cT);
	for (double d : {0.02, 0.05, 0.1, 0.2, 0.5, 0.5})
		wall.addLayer(d, 1);
	wall.construction.R_ue = 0.04;
	wall.init(false);
	const double h = 1 / wall.construction.R_ue;

	const double T0 = 283.15, dT = 10;
	WallDriver d(wall, false, T0, 0.5);
	d.m_TRoom = T0;
	d.m_TOut = [T0, dT](double) { return T0 + dT; };
	Integration integ(d, 1);

	// elements whose centres lie nearest to 2 cm and 5 cm depth
	const BV::ConstructionSolver & s = wall.solver;
	std::vector<unsigned int> probes;
	for (double depth : {0.02, 0.05}) {
		unsigned int best = 0;
		for (unsigned int k = 0; k < s.m_elementCount; ++k)
			if (std::fabs(s.m_elements[k].x - depth) < std::fabs(s.m_elements[best].x - depth))
				best = k;
		probes.push_back(best);
	}

	// The finite volumes follow the closed form to about 1e-5 of the step; 0.2 % (tighter than
	// the 1 % that would do for a building simulation) still leaves room for the time integration.
	for (double hours : {1.0, 3.0, 6.0, 12.0}) {
		const double t = hours * 3600;
		d.setY(integ.advanceTo(t));
		EXPECT_NEAR((s.outsideSurfaceTemperature() - T0) / dT, semiInfiniteStep(0, t, a, lambda, h), 0.002) << hours << " h";
		for (unsigned int k : probes)
			EXPECT_NEAR((s.m_T[k] - T0) / dT, semiInfiniteStep(s.m_elements[k].x, t, a, lambda, h), 0.002)
				<< hours << " h, x = " << s.m_elements[k].x;
		// the far side of the 1.37 m slab has not yet seen the step
		EXPECT_LT(std::fabs(s.m_T[s.m_elementCount - 1] - T0), 1e-3 * dT) << hours << " h";
	}
}


namespace {

/*! Periodic response of a layered construction after EN ISO 13786: product of the layer matrices
	(xi = d/delta, delta = sqrt(lambda T / (pi rho c))) and the surface resistances. Returns the
	complex amplitude of the heat flux into the room for a unit amplitude of the outdoor air
	temperature (room air temperature constant): -1/Z12. */
std::complex<double> periodicTransmittance(const std::vector<LayerData> & layers, double Rse, double Rsi, double period) {
	typedef std::complex<double> C;
	struct M { C a, b, c, d; };
	auto mul = [](const M & x, const M & y) {
		return M{x.a*y.a + x.b*y.c, x.a*y.b + x.b*y.d, x.c*y.a + x.d*y.c, x.c*y.b + x.d*y.d};
	};
	const C I(0, 1);
	// matrices map (temperature, heat flux towards the room) from the outer to the inner side
	M Z{1, -Rse, 0, 1};
	for (const LayerData & l : layers) {
		const double delta = std::sqrt(l.lambda * period / (PI * l.rho * l.cT));
		const double xi = l.d / delta;
		const double ch = std::cosh(xi), sh = std::sinh(xi), co = std::cos(xi), si = std::sin(xi);
		M L;
		L.a = L.d = ch * co + I * sh * si;
		L.b = -delta / (2 * l.lambda) * (sh * co + ch * si + I * (ch * si - sh * co));
		L.c = -l.lambda / delta * (sh * co - ch * si + I * (sh * co + ch * si));
		Z = mul(L, Z);
	}
	Z = mul(M{1, -Rsi, 0, 1}, Z);
	return -1.0 / Z.b;
}

} // namespace


struct PeriodicCase {
	const char *			name;
	std::vector<LayerData>	layers;
};

class PeriodicConduction : public ::testing::TestWithParam<PeriodicCase> {};

TEST_P(PeriodicConduction, DecrementFactorAndTimeShiftOfTransferMatrices) {
	CapturingHandler quiet; // mesh and integrator reports
	const PeriodicCase & c = GetParam();
	const double period = 86400, omega = 2 * PI / period;
	TestWall wall;
	buildWall(wall, c.layers);
	wall.construction.R_ue = 0.04;
	wall.construction.R_ui = 0.13;
	wall.init(false);

	const double Tm = 283.15, A = 10;
	WallDriver d(wall, false, Tm, 0.5);
	d.m_TRoom = Tm;
	d.m_TOut = [=](double t) { return Tm + A * std::cos(omega * t); };
	Integration integ(d, 1, 900);

	// periodic state after three days; complex amplitude of the inside flux over the fourth
	const unsigned int N = 96;
	std::complex<double> Q = 0;
	for (unsigned int j = 0; j < N; ++j) {
		const double t = 3 * period + j * period / N;
		const double q = d.insideFluxIntoRoom(integ.advanceTo(t));
		Q += q * std::exp(std::complex<double>(0, -omega * t));
	}
	Q *= 2.0 / N / A;

	const double U = 1 / (0.04 + thermalResistance(c.layers) + 0.13);
	const std::complex<double> Y = periodicTransmittance(c.layers, 0.04, 0.13, period);
	auto shift = [period](std::complex<double> z) {
		double s = -std::arg(z) / (2 * PI) * period;	// lag of the flux behind the outdoor temperature
		return s < 0 ? s + period : s;
	};
	const double fRef = std::abs(Y) / U, shiftRef = shift(Y);
	// the mesh reproduces both to about 1e-4; checked to 0.2 %
	EXPECT_NEAR(std::abs(Q) / U, fRef, 0.002 * fRef);
	EXPECT_NEAR(shift(Q), shiftRef, 0.002 * shiftRef);
	// the reference itself: a heavy wall damps and delays, a light one hardly does
	EXPECT_LT(fRef, 1.0);
	EXPECT_GT(shiftRef, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Constructions, PeriodicConduction, ::testing::Values(
	PeriodicCase{"HeavyConcrete", {{0.20, 2.0, 2400, 1000, 80}}},
	PeriodicCase{"LightInsulationAndBoard", {{0.12, 0.04, 30, 1500, 1}, {0.0125, 0.25, 900, 1000, 8}}}
), [](const ::testing::TestParamInfo<PeriodicCase> & i) { return std::string(i.param.name); });


// *** Steady vapour diffusion ***

TEST(ConstructionSolverVapour, SteadyIsothermalDiffusionThroughLayers) {
	CapturingHandler quiet; // mesh and integrator reports
	const std::vector<LayerData> layers = {
		{0.040, 0.9, 1800, 1000, 5},
		{0.100, 0.5, 1200, 1000, 20},
		{0.015, 0.7, 1400, 1000, 8}
	};
	TestWall wall;
	buildWall(wall, layers);
	for (auto & m : wall.materials)
		TestWall::addIsotherm(m.second);
	wall.init(true);

	const double T0 = 293.15;
	const double psat = BV::saturationPressure(T0);
	WallDriver d(wall, true, T0, 0.5);
	d.m_TRoom = T0;
	d.m_pvOut = 0.3 * psat;
	d.m_pvRoom = 0.75 * psat;
	steadyState(d);

	const BV::ConstructionSolver & s = wall.solver;
	const BV::RoomConstruction & c = wall.construction;
	const unsigned int n = s.m_elementCount;
	double Rlayers = 0;
	for (const LayerData & l : layers)
		Rlayers += l.d * l.mu / DELTA_AIR;
	const double R = 1 / c.beta_e + Rlayers + 1 / c.beta_i;
	const double g = (d.m_pvOut - d.m_pvRoom) / R;		// towards the room: negative here

	// The surface coefficients act on the vapour pressures of the outermost element centres, so
	// the half elements at both surfaces carry no diffusion resistance of their own.
	const double Rhalf = (s.m_elements[0].dx * layers.front().mu + s.m_elements[n-1].dx * layers.back().mu) / (2 * DELTA_AIR);
	const double gMesh = (d.m_pvOut - d.m_pvRoom) / (R - Rhalf);
	ASSERT_LT(Rhalf / R, 0.01);
	for (unsigned int k = 0; k <= n; ++k) {
		EXPECT_NEAR(s.m_g[k], gMesh, 1e-9 * std::fabs(g)) << "interface " << k;
		EXPECT_NEAR(s.m_g[k], g, Rhalf / R * std::fabs(g) * 1.01) << "interface " << k;
	}
	EXPECT_DOUBLE_EQ(s.m_outsideVaporFlux, s.m_g[0]);
	EXPECT_DOUBLE_EQ(s.m_insideVaporFlux, s.m_g[n]);
	// isothermal: no heat flows, and the inside values come from the innermost element
	for (unsigned int k = 0; k <= n; ++k)
		EXPECT_NEAR(s.m_q[k], 0.0, 1e-9);
	EXPECT_NEAR(s.insideSurfaceVaporPressure(), d.m_pvRoom + g / c.beta_i, 1e-9 * psat + Rhalf / R * 0.45 * psat);
	EXPECT_DOUBLE_EQ(s.insideSurfaceRelativeHumidity(), s.m_RH[n-1]);
	EXPECT_DOUBLE_EQ(s.insideSurfaceVaporPressure(), psat * s.m_RH[n-1]);
}


TEST(ConstructionSolverVapour, InsideAndZoneBoundariesUseTheOuterVapourCoefficient) {
	CapturingHandler quiet; // mesh and integrator reports
	for (BV::RoomConstruction::BoundaryType type : {BV::RoomConstruction::Inside, BV::RoomConstruction::FixedTemperature}) {
		TestWall wall;
		buildWall(wall, {{0.05, 0.9, 1800, 1000, 5}});
		TestWall::addIsotherm(wall.materials[1]);
		wall.construction.type = type;
		wall.construction.zoneT = 283.15;
		wall.construction.zoneRH = 0.9;
		wall.construction.beta_e = 5e-8;
		wall.construction.beta_i = 1e-9; // would be used if the outer side took the inside coefficient
		wall.init(true);

		const double T = (type == BV::RoomConstruction::Inside) ? 293.15 : 283.15;
		WallDriver d(wall, true, T, 0.5);
		d.m_TRoom = 293.15;
		d.m_pvRoom = 0.6 * BV::saturationPressure(293.15);
		d.m_pvOut = 1e5; // not the outer condition of these boundary types
		std::vector<double> f;
		d.evaluate(d.m_y0, f);
		const BV::ConstructionSolver & s = wall.solver;
		const double pvOuter = (type == BV::RoomConstruction::Inside) ? d.m_pvRoom
																	 : BV::saturationPressure(283.15) * 0.9;
		EXPECT_NEAR(s.m_g[0], (pvOuter - s.m_pv[0]) * 5e-8, 1e-20) << type;
		EXPECT_NEAR(s.m_pv[0], 0.5 * BV::saturationPressure(T), 1e-9) << type;
	}
}


// *** Phase-change material ***

namespace {

/*! Energy density of a phase-change material: sensible heat plus the latent heat spread
	linearly over the melting range [T_PCM, T_PCM + 3 K]. */
double pcmEnergy(double T, double rho, double cT, double H, double TPCM) {
	const double share = std::min(std::max((T - TPCM) / 3.0, 0.0), 1.0);
	return rho * cT * T + rho * H * share;
}

} // namespace


TEST(ConstructionSolverPCM, EnergyTemperatureInverseAcrossThePlateauEdges) {
	CapturingHandler quiet; // mesh and integrator reports
	const double rho = 800, cT = 1000, H = 1.5e5, TPCMLow = 22, TPCM = TPCMLow + 273.15;
	TestWall wall;
	BV::Material & m = wall.addMaterial(1, 0.2, rho, cT);
	m.HPCM = H;
	m.TPCMLow = TPCMLow;
	wall.addLayer(0.01, 1);
	wall.init(false);
	BV::ConstructionSolver & s = wall.solver;
	const unsigned int n = s.m_elementCount;
	std::vector<double> y(n);

	const double eps = 1e-9;
	const double temperatures[] = {
		TPCM - 5, TPCM - eps, TPCM, TPCM + eps, TPCM + 1.5,
		TPCM + 3 - eps, TPCM + 3, TPCM + 3 + eps, TPCM + 10
	};
	for (double T : temperatures) {
		s.setInitialConditions(T, 0.5, y.data());
		const double E = pcmEnergy(T, rho, cT, H, TPCM);
		EXPECT_NEAR(y[0], E, 1e-12 * E) << T - TPCM;
		// back from the stored energy and from the independently computed one
		s.updateStates(y.data());
		EXPECT_NEAR(s.m_T[0], T, 1e-12 * T) << T - TPCM;
		std::vector<double> yRef(n, E);
		s.updateStates(yRef.data());
		for (unsigned int k = 0; k < n; ++k)
			EXPECT_NEAR(s.m_T[k], T, 1e-12 * T) << T - TPCM;
	}

	// the plateau: while the latent heat is taken up the temperature stays in the melting range
	// and rises with the apparent capacity rho (cT + H/3 K)
	const double E0 = pcmEnergy(TPCM - 2, rho, cT, H, TPCM), E1 = pcmEnergy(TPCM + 5, rho, cT, H, TPCM);
	const double Elow = pcmEnergy(TPCM, rho, cT, H, TPCM), Ehigh = pcmEnergy(TPCM + 3, rho, cT, H, TPCM);
	double Tprev = 0;
	for (int i = 0; i <= 1000; ++i) {
		const double E = E0 + (E1 - E0) * i / 1000.0;
		std::vector<double> yE(n, E);
		s.updateStates(yE.data());
		const double T = s.m_T[0];
		EXPECT_GE(T, Tprev);
		Tprev = T;
		if (E >= Elow && E <= Ehigh) {
			EXPECT_GE(T, TPCM - 1e-12);
			EXPECT_LE(T, TPCM + 3 + 1e-12);
			EXPECT_NEAR(T, TPCM + (E - Elow) / (rho * (cT + H / 3)), 1e-9);
		}
		else if (E < Elow) {
			EXPECT_NEAR(T, E / (rho * cT), 1e-9);
		}
		else {
			EXPECT_NEAR(T, TPCM + 3 + (E - Ehigh) / (rho * cT), 1e-9);
		}
	}
	EXPECT_GT(Ehigh - Elow, rho * H); // the latent heat lies within the plateau

	// without latent heat the temperature is E / (rho cT) everywhere
	wall.materials[1].HPCM = 0;
	wall.init(false);
	for (double T : temperatures) {
		std::vector<double> yE(n, rho * cT * T);
		s.updateStates(yE.data());
		EXPECT_NEAR(s.m_T[0], T, 1e-13 * T);
	}
}


// *** Saturation vapour pressure ***

TEST(SaturationPressure, PublishedValuesAndBranches) {
	EXPECT_NEAR(BV::saturationPressure(273.15), 610.78, 0.005);
	EXPECT_NEAR(BV::saturationPressure(293.15), 2337.1, 0.05);
	EXPECT_NEAR(BV::saturationPressure(200.0), 33.52, 0.005);
	EXPECT_EQ(BV::saturationPressure(400.0), 109347.0);
	EXPECT_EQ(BV::saturationPressure(100.0), 1.35e-15);
	EXPECT_EQ(BV::saturationPressure(124.0), 1.35e-15); // clamped to 124.6 K, below the ice range
	EXPECT_TRUE(std::isnan(BV::saturationPressure(std::numeric_limits<double>::quiet_NaN())));
	// continuous enough at the switch from ice to water (both polynomials meet near 0 C)
	EXPECT_NEAR(BV::saturationPressure(273.1269), BV::saturationPressure(273.1268), 0.01);
}


TEST(SaturationPressure, AgreesWithMagnusFormulaOverWater) {
	for (int i = 0; i <= 80; ++i) {
		const double t = 0.5 * i;
		const double magnus = 610.94 * std::exp(17.625 * t / (t + 243.04));
		EXPECT_NEAR(BV::saturationPressure(t + 273.15), magnus, 0.005 * magnus) << t << " C";
	}
}


// *** Refused input ***

struct BadInputCase {
	const char *	name;
	bool			moisture;
	std::function<void(TestWall &)> spoil;
	std::vector<std::string> messages;		// the exception's records, oldest first
	std::vector<std::string> locations;
};

class ConstructionSolverBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(ConstructionSolverBadInput, IsRefusedWithItsMessage) {
	const BadInputCase & c = GetParam();
	CapturingHandler capture;
	TestWall wall;
	BV::Material & m1 = wall.addMaterial(1, 0.8, 1600, 1000, 8);
	BV::Material & m2 = wall.addMaterial(7, 0.04, 30, 1500, 1);
	TestWall::addIsotherm(m1);
	TestWall::addIsotherm(m2);
	wall.addLayer(0.2, 1);
	wall.addLayer(0.1, 7);
	c.spoil(wall);
	try {
		wall.init(c.moisture);
		FAIL() << "accepted";
	}
	catch (OLM::Exception & ex) {
		std::vector<std::string> texts, locations;
		for (const OLM::Exception::MsgRecord & r : ex.messageStack()) {
			texts.push_back(r.what);
			locations.push_back(r.location);
		}
		EXPECT_EQ(texts, c.messages);
		EXPECT_EQ(locations, c.locations);
	}
}

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const std::vector<std::string> AT_INIT = {"[ConstructionSolver::init]"};
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstructionSolverBadInput, ::testing::Values(
	BadInputCase{"NoLayers", false, [](TestWall & w) { w.type.m_d.clear(); w.type.m_materialIds.clear(); },
		{"Construction type with Id '42' has no layers."}, AT_INIT},
	BadInputCase{"LayerWithoutMaterial", false, [](TestWall & w) { w.type.m_materialIds.pop_back(); },
		{"Construction type with Id '42' has 2 layer widths but 1 layer materials."}, AT_INIT},
	BadInputCase{"ZeroWidth", false, [](TestWall & w) { w.type.m_d[1] = 0; },
		{"Layer #2 of construction type with Id '42' has an invalid width of 0 m, the width must be > 0."}, AT_INIT},
	BadInputCase{"NegativeWidth", false, [](TestWall & w) { w.type.m_d[0] = -0.1; },
		{"Layer #1 of construction type with Id '42' has an invalid width of -0.1 m, the width must be > 0."}, AT_INIT},
	BadInputCase{"NaNWidth", false, [](TestWall & w) { w.type.m_d[0] = NaN; },
		{"Layer #1 of construction type with Id '42' has an invalid width of 1.#QNAN m, the width must be > 0."}, AT_INIT},
	BadInputCase{"InfiniteWidth", false, [](TestWall & w) { w.type.m_d[1] = Inf; },
		{"Layer #2 of construction type with Id '42' has an invalid width of inf m, the width must be > 0."}, AT_INIT},
	BadInputCase{"ZeroLambda", false, [](TestWall & w) { w.materials[7].lambda = 0; },
		{"Invalid value 0 for parameter 'lambda' of material with Id '7' in construction type with Id '42', the value must be > 0."}, AT_INIT},
	BadInputCase{"NegativeRho", false, [](TestWall & w) { w.materials[1].rho = -1600; },
		{"Invalid value -1600 for parameter 'rho' of material with Id '1' in construction type with Id '42', the value must be > 0."}, AT_INIT},
	BadInputCase{"NaNcT", false, [](TestWall & w) { w.materials[7].cT = NaN; },
		{"Invalid value 1.#QNAN for parameter 'cT' of material with Id '7' in construction type with Id '42', the value must be > 0."}, AT_INIT},
	BadInputCase{"InfiniteLambda", false, [](TestWall & w) { w.materials[1].lambda = Inf; },
		{"Invalid value inf for parameter 'lambda' of material with Id '1' in construction type with Id '42', the value must be > 0."}, AT_INIT},
	BadInputCase{"NegativeLatentHeat", false, [](TestWall & w) { w.materials[7].HPCM = -100; },
		{"Invalid latent heat 'HPCM' of -100 J/kg of material with Id '7' in construction type with Id '42', the value must be >= 0 (0 for no phase change)."}, AT_INIT},
	BadInputCase{"NaNLatentHeat", false, [](TestWall & w) { w.materials[1].HPCM = NaN; },
		{"Invalid latent heat 'HPCM' of 1.#QNAN J/kg of material with Id '1' in construction type with Id '42', the value must be >= 0 (0 for no phase change)."}, AT_INIT},
	BadInputCase{"InfiniteLatentHeat", false, [](TestWall & w) { w.materials[1].HPCM = Inf; },
		{"Invalid latent heat 'HPCM' of inf J/kg of material with Id '1' in construction type with Id '42', the value must be >= 0 (0 for no phase change)."}, AT_INIT},
	BadInputCase{"NaNMeltingTemperature", false, [](TestWall & w) { w.materials[1].HPCM = 1e5; w.materials[1].TPCMLow = NaN; },
		{"Invalid melting temperature 'TPCMLow' of 1.#QNAN C of material with Id '1' in construction type with Id '42'."}, AT_INIT},
	BadInputCase{"ZeroMuWithMoisture", true, [](TestWall & w) { w.materials[7].mu = 0; },
		{"Invalid value 0 for parameter 'mu' of material with Id '7' in construction type with Id '42', the value must be > 0 with the moisture balance enabled."}, AT_INIT},
	BadInputCase{"NaNMuWithMoisture", true, [](TestWall & w) { w.materials[1].mu = NaN; },
		{"Invalid value 1.#QNAN for parameter 'mu' of material with Id '1' in construction type with Id '42', the value must be > 0 with the moisture balance enabled."}, AT_INIT},
	BadInputCase{"NoIsothermWithMoisture", true, [](TestWall & w) { w.materials[7].m_sorptionIsotherm.clear(); },
		{"Material 'Material 7' not parametrized for moisture calculation."}, AT_INIT},
	BadInputCase{"MissingMaterial", false, [](TestWall & w) { w.type.m_materialIds[1] = 99; },
		{"Material with Id '99' not defined.", "Error during mesh generation."}, {"[ConstructionSolver::mesh]", "[ConstructionSolver::init]"}},
	BadInputCase{"NoConstructionType", false, [](TestWall & w) { w.construction.m_constructionType = nullptr; },
		{"The construction references no construction type."}, AT_INIT}
), [](const ::testing::TestParamInfo<BadInputCase> & i) { return std::string(i.param.name); });


TEST(ConstructionSolverBadInput, ZeroMuIsAcceptedWithoutMoistureBalance) {
	CapturingHandler quiet; // mesh and integrator reports
	TestWall wall;
	wall.addMaterial(1, 0.8, 1600, 1000, 0);
	wall.addLayer(0.1, 1);
	EXPECT_NO_THROW(wall.init(false));
	EXPECT_EQ(wall.solver.m_elementCount, 27u);
}
