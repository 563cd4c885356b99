// Long runs of the room model: energy and vapour balances of the sample project closing over a
// long period, the solver configurations agreeing with each other, and the plausibility of solar
// gains through south and north windows.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;
using BV::BramveldeModelInterface;

namespace {

const char * const SAMPLE_PROJECT = BV_SOURCE_DIR "/resources/bramvelde_project.rmxml";
const char * const SAMPLE_RESOURCES = BV_SOURCE_DIR "/resources";

/*! Simulated period of the long runs [s]. A year takes a few seconds in an optimised build; the
	sanitizer build of the test suite runs a shorter, still representative period (winter and
	spring, with heating, ventilation and solar gains). */
#if defined(NDEBUG)
const double LONG_PERIOD = 365 * 86400.0;
const double LONG_PERIOD_MOISTURE = 90 * 86400.0;
#else
const double LONG_PERIOD = 40 * 86400.0;
const double LONG_PERIOD_MOISTURE = 10 * 86400.0;
#endif

/*! Stored energy [J] and water [kg] of the model's state: every element's density times its
	volume (width times wall area), and the room node. */
void stored(const BramveldeModelInterface & m, const double * y, double & energy, double & water) {
	const unsigned int b = m.m_nEq;
	energy = 0;
	water = 0;
	for (unsigned int k = 0; k < m.m_constructionCount; ++k) {
		const BV::ConstructionSolver & cs = m.m_constructionSolvers[k];
		const double AW = m.m_usedConstructions[k].AW;
		for (unsigned int j = 0; j < cs.m_elementCount; ++j) {
			const unsigned int idx = (m.m_constructionOffsets[k] + j) * b;
			energy += y[idx] * cs.m_elements[j].dx * AW;
			if (b == 2)
				water += y[idx + 1] * cs.m_elements[j].dx * AW;
		}
	}
	if (b == 2) {
		energy += y[m.m_n - 2];
		water += y[m.m_n - 1];
	}
	else
		energy += y[m.m_n - 1];
}

/*! Heat [W] and vapour [kg/s] flows across the model's boundary at the model's current state, and
	the sums of their magnitudes. */
struct BoundaryFlows {
	double heat = 0, heatGross = 0, vapour = 0, vapourGross = 0;

	void add(double & sum, double & gross, double v) {
		sum += v;
		gross += std::fabs(v);
	}

	explicit BoundaryFlows(const BramveldeModelInterface & m) {
		// outer surfaces (ambient, zones, neighbouring rooms) and absorbed solar radiation
		for (unsigned int k = 0; k < m.m_constructionCount; ++k) {
			const BV::ConstructionSolver & cs = m.m_constructionSolvers[k];
			const double AW = m.m_usedConstructions[k].AW;
			add(heat, heatGross, cs.m_outsideConvectiveFlux * AW);
			add(heat, heatGross, cs.m_absorbedRadiation * AW);
			if (m.m_nEq == 2)
				add(vapour, vapourGross, cs.m_outsideVaporFlux * AW);
		}
		// the room: the whole heating load and window solar gain (shares reach the walls as
		// radiation), cooling, ventilation, internal loads, window transmission
		const double room[] = { m.m_heatingLoad, m.m_coolingLoad, m.m_mechanicalVentilationHeatFlow, m.m_windowSolarGain,
								m.m_equipmentLoad, m.m_personLoad, m.m_naturalVentilationHeatFlow,
								m.m_windowTransmissionLoad, m.m_externalHeatLoad };
		for (double v : room)
			add(heat, heatGross, v);
		if (m.m_nEq == 2) {
			// enthalpies carried by vapour: the walls' balance holds no latent heat of the vapour
			add(heat, heatGross, m.m_dehumidificationEnthalpyFlow);
			add(heat, heatGross, m.m_moistureSourceEnthalpyFlow);
			add(heat, heatGross, m.m_wallVaporEnthalpyFlow);
			const double v[] = { m.m_naturalVentilationVaporFlow, m.m_mechanicalVentilationVaporFlow,
								 m.m_dehumidificationVaporFlow, m.m_moistureSourceRate, m.m_externalMoistureLoad };
			for (double x : v)
				add(vapour, vapourGross, x);
		}
	}
};

/*! Sample project read and initialised, with the moisture balance as chosen. */
std::unique_ptr<LoadedModel> sampleModel(bool moisture, const std::string & les, const std::string & integrator = "") {
	std::unique_ptr<LoadedModel> lm(new LoadedModel);
	lm->model.readProject(SAMPLE_PROJECT, lm->db);
	lm->model.m_room.MoistureBalanceEnabled = moisture;
	lm->model.initClimate(SAMPLE_RESOURCES, QString());
	lm->model.m_integratorName = integrator;
	lm->model.init(lm->db);
	lm->model.m_lesSolverName = les;
	return lm;
}

} // namespace


TEST(RoomBalances, energyAndVapourCloseOverALongPeriod) {
	for (bool moisture : { false, true }) {
		SCOPED_TRACE(moisture ? "moisture balance" : "energy only");
		const double period = moisture ? LONG_PERIOD_MOISTURE : LONG_PERIOD;
		std::unique_ptr<LoadedModel> lm = sampleModel(moisture, "GMRES");
		BramveldeModelInterface & m = lm->model;
		Driver d(m);
		double E0, W0;
		stored(m, m.y0(), E0, W0);
		// boundary flows integrated over each completed step by 3-point Gauss quadrature on the
		// integrator's interpolation
		double Q = 0, Qgross = 0, G = 0, Ggross = 0;
		const double gx[3] = { -std::sqrt(0.6), 0, std::sqrt(0.6) };
		const double gw[3] = { 5.0 / 9, 8.0 / 9, 5.0 / 9 };
		d.onStep = [&](double t0, double t1) {
			const double h = t1 - t0;
			for (int i = 0; i < 3; ++i) {
				const double t = t0 + 0.5 * h * (1 + gx[i]);
				m.setTime(t);
				m.setY(d.m_integrator->y_out(t));
				const BoundaryFlows f(m);
				Q += 0.5 * h * gw[i] * f.heat;
				Qgross += 0.5 * h * gw[i] * f.heatGross;
				G += 0.5 * h * gw[i] * f.vapour;
				Ggross += 0.5 * h * gw[i] * f.vapourGross;
			}
		};
		const auto start = std::chrono::steady_clock::now();
		d.start();
		d.integrateTo(period);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		std::printf("[ balance  ] %s: %.0f d in %u steps, %.2f s\n", moisture ? "moisture" : "energy",
					period / 86400, d.m_steps, seconds);
		double E1, W1;
		stored(m, d.m_integrator->y_out(period), E1, W1);
		std::printf("[ balance  ] dE = %.6g J, integral of flows = %.6g J, gross %.6g J\n", E1 - E0, Q, Qgross);
		EXPECT_NEAR(E1 - E0, Q, 1e-3 * Qgross);
		if (moisture) {
			std::printf("[ balance  ] dW = %.6g kg, integral of flows = %.6g kg, gross %.6g kg\n", W1 - W0, G, Ggross);
			EXPECT_NEAR(W1 - W0, G, 1e-3 * Ggross);
		}
	}
}


TEST(RoomSolvers, configurationsAgreeHourByHour) {
#if defined(NDEBUG)
	const double period = 30 * 86400.0;
#else
	const double period = 7 * 86400.0;
#endif
	struct Config {
		const char * les;
		const char * integrator;
		double tolerance;	// [K] against the default configuration
	};
	// The linear solvers change only the Newton iterations, not the discretisation. What remains
	// are differences within the integrator's error control, largest after the loads switch in
	// time (schedules on the full hour, shading at its radiation threshold), which every
	// configuration resolves with its own step sequence, and the path dependence of the heating's
	// gain adaptation (20 % per completed step while the room lags more than 0.2 K).
	// The gains only grow, each configuration along its own step sequence, so the comparison runs
	// over weeks, not a year (after 90 days KLU and GMRES differ by 0.050 K on one hour).
	// Implicit Euler is first order with steps up to one hour under its own error control at
	// relative 1e-5; measured 0.05 K over the first month with its morning warm-ups: bound 0.15 K.
	const Config configs[] = { { "GMRES", "", 0 }, { "KLU", "", 0.05 }, { "Band", "", 0.05 },
							   { "Dense", "", 0.05 }, { "GMRES", "ImplicitEuler", 0.15 } };
	std::vector<double> reference;
	for (const Config & c : configs) {
		SCOPED_TRACE(std::string(c.les) + " " + c.integrator);
		std::unique_ptr<LoadedModel> lm(new LoadedModel);
		BramveldeModelInterface & m = lm->model;
		m.readProject(SAMPLE_PROJECT, lm->db);
		m.initClimate(SAMPLE_RESOURCES, QString());
		m.m_integratorName = c.integrator;
		m.init(lm->db);
		m.m_lesSolverName = c.les;
		Driver d(m);
		std::vector<double> T;
		d.onOutput = [&](double) { T.push_back(m.m_roomTemperature); };
		const auto start = std::chrono::steady_clock::now();
		d.start();
		// communication intervals of one hour, as a master with that step drives the FMU: the
		// integrator stops on every hour, where the schedules switch
		for (double t = 3600; t <= period; t += 3600)
			d.integrateTo(t);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		if (reference.empty()) {
			reference = T;
			continue;
		}
		ASSERT_EQ(reference.size(), T.size());
		double maxDiff = 0;
		std::size_t hourOfMax = 0;
		for (std::size_t i = 0; i < T.size(); ++i) {
			if (std::fabs(T[i] - reference[i]) > maxDiff) {
				maxDiff = std::fabs(T[i] - reference[i]);
				hourOfMax = i;
			}
		}
		std::printf("[ solvers  ] %-6s %-13s max |dT| = %.4f K at hour %u, %u steps, %.2f s\n", c.les, c.integrator,
					maxDiff, static_cast<unsigned int>(hourOfMax), d.m_steps, seconds);
		EXPECT_LT(maxDiff, c.tolerance);
	}
}


TEST(RoomPlausibility, southWindowIsWarmerInSummerThanNorthWindow) {
	// a room of light Outside walls with a 4 m2 window and no control, in the Mannheim climate;
	// the summer mean of July (days 181 to 211) with the window facing south and north
	double means[2];
	for (int side = 0; side < 2; ++side) {
		TempFolder dir;
		Project p;
		Construction window;
		window.constructionId = 2;
		window.orientation = side == 0 ? 180 : 0;
		window.AW = 8;
		window.AF = 4;
		window.windowId = 1;
		Construction wall = window;
		wall.orientation = side == 0 ? 0 : 180;
		wall.AW = 12;
		wall.AF = 0;
		wall.windowId = 0;
		Construction floor = wall;
		floor.type = "Inside";
		floor.inclination = 180;
		floor.AW = 40;
		p.constructions = { window, wall, floor };
		p.airChangeRate = 1;
		p.climateLocation = "climate/DEU_Mannheim_TRY_average_year.epw";
		writeText(dir.file("project.rmxml"), p.xml());
		LoadedModel lm;
		lm.model.readProject(QString::fromStdString(dir.file("project.rmxml")), lm.db);
		lm.model.initClimate(SAMPLE_RESOURCES, QString());
		lm.model.init(lm.db);
		lm.model.m_lesSolverName = "GMRES";
		Driver d(lm.model);
		double sum = 0;
		unsigned int count = 0;
		d.onOutput = [&](double t) {
			if (t > 181 * 86400.0 && t <= 211 * 86400.0) {
				sum += lm.model.m_roomTemperature;
				++count;
			}
		};
		d.start();
		d.integrateTo(211 * 86400.0);
		ASSERT_EQ(30u * 24, count);
		means[side] = sum / count - 273.15;
	}
	std::printf("[ sun      ] July mean: south window %.2f C, north window %.2f C\n", means[0], means[1]);
	EXPECT_GT(means[0], means[1] + 0.5);
}
