// Whole-room physics, integrated with the model's own solver configuration (CVODE, GMRES, ILU and
// the coloured sparse Jacobian): steady states against the series-resistance solution, periodic
// response, plausibility of solar gains.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;
using BV::BramveldeModelInterface;

namespace {

const double PI = 3.14159265358979323846;

/*! A room of three Outside constructions of the light type 2 (south wall with a window, north wall,
	flat roof), 50 m3, 200 W of equipment into the air, 0.5 1/h. */
Project lightRoom() {
	Project p;
	p.height = 2.5;
	p.area = 20;
	Construction south;
	south.constructionId = 2;
	south.orientation = 180;
	south.AW = 12;
	south.AF = 3;
	south.windowId = 1;
	Construction north = south;
	north.orientation = 0;
	north.AW = 15;
	north.AF = 0;
	north.windowId = 0;
	Construction roof = north;
	roof.inclination = 0;
	roof.AW = 20;
	p.constructions = { south, north, roof };
	p.equipmentLoad = 10;
	p.airChangeRate = 0.5;
	return p;
}

/*! Steady loss coefficient [W/K] of a project: constructions, windows and air change. */
double lossCoefficient(const Project & p) {
	double H = 0;
	for (const Construction & c : p.constructions) {
		H += p.U(c.constructionId, c.R_ue, c.R_ui) * c.AW;
		if (c.windowId != 0)
			H += p.windowU * c.AF;
	}
	return H + 1.205 * 1006 * p.height * p.area * p.airChangeRate / 3600;
}

class RoomPhysics : public ::testing::Test {
protected:
	/*! Writes the project and a climate file, loads the model and starts the integrator. */
	void start(const Project & p, const std::string & epw) {
		writeText(m_dir.file("climate.epw"), epw);
		writeText(m_dir.file("project.rmxml"), p.xml());
		m_lm.reset(new LoadedModel);
		m_lm->load(m_dir.file("project.rmxml"), m_dir.m_path);
		m_lm->model.m_lesSolverName = "GMRES";	// as the FMI layer sets it
		m_driver.reset(new Driver(m_lm->model));
		m_driver->start();
	}
	BramveldeModelInterface & model() { return m_lm->model; }

	TempFolder					m_dir;
	std::unique_ptr<LoadedModel>	m_lm;
	std::unique_ptr<Driver>		m_driver;
};

} // namespace


TEST_F(RoomPhysics, steadyStateAgainstSeriesResistances) {
	const Project p = lightRoom();
	const double Tout = -2;
	start(p, epwText([=](std::size_t) { return Tout; }, 80));
	m_driver->integrateTo(8 * 86400.0);
	const double H = lossCoefficient(p);
	const double Q = 200;
	EXPECT_NEAR(Tout + Q / H, model().m_roomTemperature - 273.15, 0.01);
	// the heat through each wall is U A (T_room - T_out) of the series resistances
	for (unsigned int i = 0; i < model().m_constructionCount; ++i) {
		const Construction & c = p.constructions[i];
		const double expected = p.U(c.constructionId, c.R_ue, c.R_ui) * c.AW * (model().m_roomTemperature - 273.15 - Tout);
		EXPECT_NEAR(expected, model().m_wallConvectiveFluxes[i], 1e-3 * std::fabs(expected) + 1e-3) << i;
	}

	// inside surfaces in the steady state: T_room + U R_ui (T_out - T_room) for every wall and for
	// the window (R_ui 0.13 against R_ue 0.04 m2K/W: the window's surface is 2.6 K apart)
	const double Tr = model().m_roomTemperature - 273.15;
	double sum = 0, area = 0;
	for (unsigned int i = 0; i < model().m_constructionCount; ++i) {
		const Construction & c = p.constructions[i];
		const double wall = Tr + p.U(c.constructionId, c.R_ue, c.R_ui) * c.R_ui * (Tout - Tr);
		sum += wall * c.AW;
		area += c.AW;
		if (c.windowId != 0) {
			const double window = Tr + p.windowU * c.R_ui * (Tout - Tr);
			EXPECT_NEAR(window, model().m_windowSurfaceTemperatures[i] - 273.15, 1e-9) << i;
			sum += window * c.AF;
			area += c.AF;
		}
	}
	EXPECT_NEAR(sum / area, model().m_meanSurfaceTemperature - 273.15, 0.01);
	EXPECT_NEAR((sum / area + Tr) / 2, model().m_operativeTemperature - 273.15, 0.005);
	EXPECT_TRUE(dynamic_cast<TRELVO::IntegratorSundialsCVODE *>(m_driver->m_integrator) != nullptr);
}


TEST_F(RoomPhysics, steadyHeatingLoadCoversTheLoss) {
	Project p = lightRoom();
	p.heating = true;
	p.heatingSetPoint = 20;
	p.heatingMaxPower = 3000;
	const double Tout = -5;
	start(p, epwText([=](std::size_t) { return Tout; }, 80));
	m_driver->integrateTo(8 * 86400.0);
	const double H = lossCoefficient(p);
	const double T = model().m_roomTemperature - 273.15;
	// within the band of the gain adaptation below the set point
	EXPECT_LT(T, 20);
	EXPECT_GT(T, 20 - 0.2 - 1e-3);
	EXPECT_NEAR(H * (T - Tout) - 200, model().m_heatingLoad, 1e-3 * model().m_heatingLoad);
}


TEST_F(RoomPhysics, unloadedRoomFollowsTheOutdoorDailyMean) {
	Project p = lightRoom();
	p.equipmentLoad = 0;
	// 24 h sine around 8 C, no sun
	start(p, epwText([](std::size_t k) { return 8 + 6 * std::sin(2 * PI * (k % 24) / 24.0); }, 80));
	m_driver->integrateTo(9 * 86400.0);
	double sum = 0, tMin = 1e9, tMax = -1e9;
	unsigned int count = 0;
	m_driver->onOutput = [&](double) {
		const double T = model().m_roomTemperature - 273.15;
		sum += T;
		tMin = std::min(tMin, T);
		tMax = std::max(tMax, T);
		++count;
	};
	m_driver->integrateTo(10 * 86400.0);
	ASSERT_EQ(24u, count);
	// hourly values, linear between the hours: the mean of the hourly samples is the day's mean
	EXPECT_NEAR(8, sum / count, 0.05);
	// damped by the walls' storage
	EXPECT_LT(tMax - tMin, 12);
	EXPECT_GT(tMax - tMin, 0.1);
}
