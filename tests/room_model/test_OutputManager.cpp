// Output buffers: captions, hourly values, flux integrals and the cyclic two-year restart,
// on a model whose members the test fills directly.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>

#include "BV_BramveldeModel.h"
#include "BV_OutputManager.h"
#include "BV_WindowType.h"
#include "support_room_model.h"

namespace {

// The position in this list is the state index k of m_stateCaptions, m_stateBuffers and m_states,
// so the order has to be kept. Index 2 is the gliding average, 15 the occupancy, and 16 to 22 are
// the moisture states, which stay 0 without the moisture balance.
const char * const STATE_CAPTIONS[] = {
	"Time [d]",
	"Ambient temperature [C]",
	"Gliding (2-day) average of outside temperature [C]",
	"Local mean time [d]",
	"Apparent solar time [d]",
	"Sun elevation angle [Deg]",
	"Sun azimuth angle [Deg]",
	"Declination angle [Deg]",
	"Global Radiation on horizontal surface (wrt to horizontal unit surface) [W/m2]",
	"Diffuse Radiation on horizontal surface (wrt to horizontal unit surface) [W/m2]",
	"Direct Radiation on horizontal surface (wrt to horizontal unit surface) [W/m2]",
	"Direct Radiation in sun's normal direction (wrt to unit surface) [W/m2]",
	"Room air temperature [C]",
	"Room radiant temperature [C]",
	"Operative temperature [C]",
	"Occupancy schedule based on presence of occupants (1 room populated, 0 - empty) [---]",
	"Relative humidity [%]",
	"Absolute humidity (mass vapor/volume gas) [kg/m3]",
	"Vapor pressure [Pa]",
	"Ambient relative humidity [%]",
	"Ambient absolute humidity (mass vapor/volume gas) [kg/m3]",
	"Ambient vapor pressure [Pa]",
	"Room air water content (mass vapor/mass dry air) [kg/kg]"
};

// Ordered by the flux index k, like the loads in setModel(). Index 1, the heating load, is the
// example flux of the restart and extrapolation tests; 10 and 12 are the two that roomFlux()
// treats apart from the (k + 1)*v pattern.
const char * const FLUX_CAPTIONS[] = {
	"Natural ventilation heat loss/gain [W]",
	"Heating loads [W]",
	"Active cooling loads [W]",
	"Mechanical ventilation loads [W]",
	"Equipment loads [W]",
	"Usage (Person) loads [W]",
	"Supply flow rate for AC cooling system [m3/s]",
	"Total transmission loads through inside of all walls (convection/conduction only) [W]",
	"Total convective heat transmission loads through all windows [W]",
	"Total radiation loads through all windows [W]",
	"Radiation loads through all windows (fraction that is applied to room balance) [W]",
	"Energy consumption of A/C (not applied to room balance) [W]",
	"Ventilation rate (infiltration) [1/h]",
	"Total vapor loads through inside of all walls (water vapor diffusion) [kg/s]",
	"Moisture source/production rate [kg/s]",
	"Enthalpy of moisture source/production rate in [W]",
	"Moisture removal rate from in ideal cooling/dehumidification in [kg/s]",
	"Enthalpy of moisture removal rate from in ideal cooling/dehumidification in [W]",
	"Energy used for dehumidification in ideal cooling in [W]",
	"Mechanical ventilation moisture loss/gain [kg/s]",
	"Natural ventilation moisture loss/gain [kg/s]"
};

const char * const WALL_STATE_CAPTIONS[] = {
	"Wall inside surface temperatures [C]",
	"Window inside surface temperatures calculated based on given U-Value [C]",
	"Wall outside surface temperatures [C]",
	"Solar incidence angle on wall/window surface [Deg]",
	"Solar heat gain coefficient [---]",
	"Wall inside surface relative humidity [%]"
};

// Ordered like the cases of wallFlux(). Entries 1 and 3 to 8 end in a blank, 0 and 2 do not, and
// the comparison is exact, so tidying these strings makes the caption test fail.
const char * const WALL_FLUX_CAPTIONS[] = {
	"Convective heat transfer flux through inside of wall (wrt to wall area), positive from room to wall [W/m2]",
	"Convective heat transfer flux through outside of wall (wrt to wall area), positive from ambient to wall [W/m2] ",
	"Direct radiation flux on outside of walls (wrt to wall area), gross value, not yet multiplied with adsorption coefficient [W/m2]",
	"Diffuse radiation flux on outside of walls (wrt to wall area), gross value, not yet multiplied with adsorption coefficient [W/m2] ",
	"Global radiation flux on outside of walls (wrt to wall area), gross value, not yet multiplied with adsorption coefficient [W/m2] ",
	"Global radiation flux on outside of walls (wrt to wall area), already multiplied with adsorption coefficient [W/m2] ",
	"Global radiation flux on inside of walls (wrt to wall area), wall-fraction of radiation gains through windows into room [W/m2] ",
	"Radiation flux through window in wall (wrt to wall area) [W/m2] ",
	"Convective heat transfer flux through window in wall (wrt to wall area) [W/m2] "
};

const double PI = 3.14159265358979323846;
const double YEAR = 31536000;

/*! Three constructions: an Outside wall with a window of 2 m2, an Outside wall whose window has
	no area, and an Inside wall without window. Every quantity the output manager reads is set
	from a single number v (the value of the current integrator step) and the time.
*/
class OutputManagerTest : public ::testing::Test {
protected:
	static const unsigned int N = 3;

	// Builds a model that is complete enough for init() but leaves that call to the tests, because
	// some of them first switch on the moisture balance or the cyclic mode, or empty a vector.
	void SetUp() override {
		m_window.U = 1.3;
		BV::Room & room = m.m_room;
		room.MoistureBalanceEnabled = false;
		room.CyclicTwoYearSimulation = false;
		room.GammaRad = 0.6;
		BV::Schedule & occ = room.m_userLoads.m_scheduleOccupancy;
		occ.type = BV::Schedule::ANNUAL;
		// With two persons in an occupied hour, the expected state of 1 shows that presence is
		// reported and not the head count. Hours 0, 3, 6, 9 and so on are occupied.
		occ.AnnualSchedule.assign(8760, 0);
		for (unsigned int h = 0; h < 8760; h += 3)
			occ.AnnualSchedule[h] = 2; // two persons every third hour

		m.m_climate.m_glidingAverageTemperature.resize(8760);
		// Rises by 0.001 K per hour, so the state in C tells which hour was looked up: 0.01 means
		// hour 10.
		for (unsigned int h = 0; h < 8760; ++h)
			m.m_climate.m_glidingAverageTemperature[h] = 273.15 + 0.001*h;
		ZAM::SolarRadiationModel & sun = m.m_climate.m_solarRadiationModel;
		ASSERT_EQ(sun.addSurface(0, 0), 0);
		sun.m_directRadiation.assign(1, 0);
		sun.m_diffuseRadiation.assign(1, 0);
		sun.m_incidenceAngle.assign(1, 0);

		m.m_constructionCount = N;
		m.m_usedConstructions.assign(N, BV::RoomConstruction());
		m.m_usedConstructions[0].type = BV::RoomConstruction::Outside;
		m.m_usedConstructions[0].m_windowType = &m_window;
		m.m_usedConstructions[0].AF = 2;
		m.m_usedConstructions[1].type = BV::RoomConstruction::Outside;
		m.m_usedConstructions[1].m_windowType = &m_window;
		// A window type with zero area: the solar flux is divided by the window area, so an
		// unchecked division would give 8*v + 1 over 0.
		m.m_usedConstructions[1].AF = 0;
		m.m_usedConstructions[2].type = BV::RoomConstruction::Inside;
		m.m_constructionSolvers.assign(N, BV::ConstructionSolver());
		for (BV::ConstructionSolver & s : m.m_constructionSolvers) {
			s.m_elementCount = 2;
			s.m_T.assign(2, 290);
			s.m_RH.assign(2, 0);
			s.m_pv.assign(2, 0);
			// With a weight of 0.5 the surface lies half an element distance beyond the nearest
			// centre: centres at 282 K and 292 K give 277 K outside and 297 K inside.
			s.m_outsideExtrapolationWeight = 0.5;
			s.m_insideExtrapolationWeight = 0.5;
		}
		for (std::vector<double> * v : { &m.m_windowSolarGains, &m.m_incidenceAngles, &m.m_windowGValues,
				&m.m_windowTransmissionLoads, &m.m_radiantGains, &m.m_wallConvectiveFluxes,
				&m.m_wallVaporFluxes, &m.m_wallVaporEnthalpyFluxes, &m.m_windowSurfaceTemperatures,
				&m.m_directRadiation, &m.m_diffuseRadiation, &m.m_globalRadiation, &m.m_absorbedSolarRadiation })
			v->assign(N, 0);

		om.m_model = &m;
	}

	/*! Puts the model at time t with all results derived from v. */
	void setModel(double t, double v) {
		// m_t keeps the full time, while the hour and the sun times come from the folded one. For
		// t = 8761*3600 the fold leaves 3600 s, which is hour 1.
		m.m_t = t;
		double tf = t;
		// The comparison includes equality, so the year end itself becomes hour 0. Hour 8760 would
		// lie behind the last of the 8760 hourly temperatures and schedule values.
		while (tf >= YEAR)
			tf -= YEAR;
		m.m_hourOfYear = std::floor(tf/3600);
		m.m_outsideTemperature = 273.15 + v;
		m.m_roomTemperature = 293.15 + 0.1*v;
		m.m_meanSurfaceTemperature = 292.15 + 0.1*v;
		m.m_operativeTemperature = 292.65 + 0.1*v;
		m.m_outsideRelativeHumidity = 0.6;
		ZAM::SolarRadiationModel & sun = m.m_climate.m_solarRadiationModel;
		sun.m_localMeanTime = tf + 100;
		sun.m_apparentSolarTime = tf + 200;
		sun.m_elevation = 0.5;
		sun.m_azimuth = 3.0;
		sun.m_declination = -0.2;
		sun.m_directRadiation[0] = 100*v;
		sun.m_diffuseRadiation[0] = 50*v;
		sun.m_loader.m_currentValues[ZAM::DirectRadiationNormal] = 300*v;

		// In the order of the flux index, so that entry k receives (k + 1)*v and a swapped pair
		// shows up as a wrong number. Index 10 has no member of its own: it is expected as the
		// window gain of index 9 times GammaRad.
		double * loads[] = { &m.m_naturalVentilationHeatFlow, &m.m_heatingLoad, &m.m_coolingLoad,
			&m.m_mechanicalVentilationHeatFlow, &m.m_equipmentLoad, &m.m_personLoad, &m.m_supplyFlowRate,
			&m.m_wallConvectionLoad, &m.m_windowTransmissionLoad, &m.m_windowSolarGain, nullptr,
			&m.m_coolingCoilPower, &m.m_airChangeRate, &m.m_wallVaporFlow, &m.m_moistureSourceRate,
			&m.m_moistureSourceEnthalpyFlow, &m.m_dehumidificationVaporFlow, &m.m_dehumidificationEnthalpyFlow,
			&m.m_dehumidificationPower, &m.m_mechanicalVentilationVaporFlow, &m.m_naturalVentilationVaporFlow };
		for (unsigned int k = 0; k < 21; ++k)
			if (loads[k] != nullptr)
				*loads[k] = (k + 1)*v;

		for (unsigned int i = 0; i < N; ++i) {
			BV::ConstructionSolver & s = m.m_constructionSolvers[i];
			s.m_T[0] = 280 + v + i;
			s.m_T[1] = 290 + v;
			s.m_insideConvectiveFlux = 1*v + i;
			s.m_outsideConvectiveFlux = 2*v + i;
			s.m_insideRadiantFlux = 7*v + i;
			m.m_directRadiation[i] = 3*v + i;
			m.m_diffuseRadiation[i] = 4*v + i;
			m.m_globalRadiation[i] = 5*v + i;
			m.m_absorbedSolarRadiation[i] = 6*v + i;
			m.m_windowSolarGains[i] = 8*v + i;
			m.m_incidenceAngles[i] = 10*v + i;
			m.m_windowGValues[i] = 0.1*v + i;
		}
		// a window surface temperature only where there is a window
		m.m_windowSurfaceTemperatures[0] = 291 + v;
		m.m_windowSurfaceTemperatures[1] = 292 + v;
		m.m_windowSurfaceTemperatures[2] = 0;
	}

	/*! The value of room flux k for step value v, as the output buffers hold it. */
	static double roomFlux(unsigned int k, double v, double gammaRad) {
		if (k == 10)
			return 10*v*gammaRad;
		// Per second, so that integrating over seconds counts air changes: 13 1/h over 3600 s
		// gives 13.
		if (k == 12)
			return 13*v/3600; // held in 1/s
		return (k + 1)*v;
	}

	/*! Construction flux k of construction i for step value v. */
	double wallFlux(unsigned int k, unsigned int i, double v) const {
		switch (k) {
			case 0 : return 1*v + i;
			case 1 : return 2*v + i;
			case 2 : return 3*v + i;
			case 3 : return 4*v + i;
			case 4 : return 5*v + i;
			case 5 : return 6*v + i;
			case 6 : return 7*v + i;
			// The window gain is divided by AF, so v = 2 gives 16/2 = 8 for construction 0. The
			// window without area and the wall without window are both expected at 0.
			case 7 : return i == 0 ? (8*v + i)/2 : 0;
			// Outside minus room temperature times U, where the 273.15 cancels. For v = 2 this is
			// (2 - 20.2)*1.3 = -23.66, negative because the room is warmer. The area does not
			// enter, so construction 1 has this flux too.
			default: return i < 2 ? (v - (20 + 0.1*v))*1.3 : 0;
		}
	}

	// Members are destroyed in reverse order, so the manager goes before the model it points to,
	// and the model before the window type its constructions point to.
	BV::WindowType		m_window;
	BV::BramveldeModel	m;
	BV::OutputManager	om;
	CapturingHandler	m_log;
};

} // namespace


// Checks the buffers right after init(), before an output is made: the value buffers are empty,
// but the integral buffers already hold one 0, which later stands for the output at t = 0.
TEST_F(OutputManagerTest, CaptionsAndBufferLayout) {
	EXPECT_TRUE(om.m_stateCaptions[0].empty());
	om.init();
	ASSERT_EQ(BV::OutputManager::NUM_STATES, 23u);
	ASSERT_EQ(BV::OutputManager::NUM_FLUXES, 21u);
	ASSERT_EQ(BV::OutputManager::NUM_WALL_STATES, 6u);
	ASSERT_EQ(BV::OutputManager::NUM_WALL_FLUXES, 9u);
	for (unsigned int k = 0; k < 23; ++k) {
		EXPECT_EQ(om.m_stateCaptions[k], STATE_CAPTIONS[k]);
		EXPECT_TRUE(om.m_stateBuffers[k].empty());
		// A year of hourly outputs with both ends counted, hours 0 to 8760, needs 8761 places.
		EXPECT_GE(om.m_stateBuffers[k].capacity(), 8761u);
	}
	for (unsigned int k = 0; k < 21; ++k) {
		EXPECT_EQ(om.m_fluxCaptions[k], FLUX_CAPTIONS[k]);
		EXPECT_TRUE(om.m_fluxBuffers[k].empty());
		EXPECT_EQ(om.m_integratedFluxBuffers[k], std::vector<double>(1, 0.0));
	}
	for (unsigned int k = 0; k < 6; ++k) {
		EXPECT_EQ(om.m_wallStateCaptions[k], WALL_STATE_CAPTIONS[k]);
		ASSERT_EQ(om.m_wallStateBuffers[k].size(), 3u);
	}
	for (unsigned int k = 0; k < 9; ++k) {
		EXPECT_EQ(om.m_wallFluxCaptions[k], WALL_FLUX_CAPTIONS[k]);
		ASSERT_EQ(om.m_wallFluxBuffers[k].size(), 3u);
		ASSERT_EQ(om.m_integratedWallFluxBuffers[k].size(), 3u);
		for (const std::vector<double> & b : om.m_integratedWallFluxBuffers[k])
			EXPECT_EQ(b, std::vector<double>(1, 0.0));
	}
	// the trailing blanks are part of the captions
	EXPECT_EQ(om.m_wallFluxCaptions[8].back(), ' ');
	EXPECT_NE(om.m_wallFluxCaptions[0].back(), ' ');
}


// Compares one set of model values with the current states and fluxes, first through
// updateOutputs(), then through appendOutputs(), which refreshes the same members and also fills
// the buffers.
TEST_F(OutputManagerTest, CurrentValuesOfStatesAndFluxes) {
	om.init();
	const double v = 2;
	setModel(10*3600.0 + 900, v);
	m.m_airChangeRate = 0.5;
	om.updateOutputs();
	const double rad2deg = 180/PI;
	// At 36900 s the hour is 10, which picks a gliding temperature of 0.01 C and an empty room.
	// Global radiation is direct plus diffuse, 100*v + 50*v. The moisture states at the end are 0
	// although setModel() sets an outside humidity of 0.6, because the moisture balance is off.
	const double expected[23] = { (36000 + 900)/86400.0, v, 0.001*10, (36900 + 100)/86400.0, (36900 + 200)/86400.0,
		0.5*rad2deg, 3.0*rad2deg, -0.2*rad2deg, 150*v, 50*v, 100*v, 300*v,
		20 + 0.1*v, 19 + 0.1*v, 19.5 + 0.1*v, 0, 0, 0, 0, 0, 0, 0, 0 };
	for (unsigned int k = 0; k < 23; ++k)
		EXPECT_NEAR(om.m_states[k], expected[k], 1e-9) << STATE_CAPTIONS[k];
	// hour 9 is occupied, hour 10 is not
	setModel(9*3600.0, v);
	om.updateOutputs();
	EXPECT_EQ(om.m_states[15], 1.0);

	// an air change of 0.5 1/h is held as 0.5/3600 1/s and appended as 0.5
	setModel(3600, v);
	m.m_airChangeRate = 0.5;
	om.appendOutputs();
	EXPECT_DOUBLE_EQ(om.m_fluxes[12], 0.5/3600);
	EXPECT_DOUBLE_EQ(om.m_fluxBuffers[12].back(), 0.5);

	for (unsigned int i = 0; i < 3; ++i) {
		const BV::ConstructionSolver & s = m.m_constructionSolvers[i];
		// surface temperatures extrapolated from the two element centres with weight 0.5
		EXPECT_NEAR(om.m_wallStates[0][i], s.m_T[1] - 0.5*(s.m_T[0] - s.m_T[1]) - 273.15, 1e-9);
		EXPECT_NEAR(om.m_wallStates[2][i], s.m_T[0] - 0.5*(s.m_T[1] - s.m_T[0]) - 273.15, 1e-9);
		EXPECT_NEAR(om.m_wallStates[3][i], 10*v + i, 1e-12);
		EXPECT_NEAR(om.m_wallStates[4][i], 0.1*v + i, 1e-12);
		EXPECT_EQ(om.m_wallStates[5][i], 0.0);
		for (unsigned int k = 0; k < 9; ++k)
			EXPECT_NEAR(om.m_wallFluxes[k][i], wallFlux(k, i, v), 1e-9) << "flux " << k << " construction " << i;
	}
	// no window: -273.15 and no window fluxes; a window without area gives 0, not NaN
	EXPECT_NEAR(om.m_wallStates[1][0], 291 + v - 273.15, 1e-9);
	EXPECT_DOUBLE_EQ(om.m_wallStates[1][2], -273.15);
	EXPECT_EQ(om.m_wallFluxes[7][1], 0.0);
	EXPECT_EQ(om.m_wallFluxes[7][2], 0.0);
	EXPECT_EQ(om.m_wallFluxes[8][2], 0.0);
	EXPECT_NEAR(om.m_wallFluxes[7][0], (8*v)/2, 1e-12);
}


TEST_F(OutputManagerTest, MoistureStates) {
	m.m_room.MoistureBalanceEnabled = true;
	om.init();
	setModel(0, 1);
	m.m_roomRelativeHumidity = 0.45;
	m.m_roomVaporDensity = 0.008;
	m.m_roomVaporPressure = 1100;
	m.m_outsideVaporDensity = 0.005;
	m.m_outsideVaporPressure = 700;
	m.m_dryAirDensity = 1.2;
	for (BV::ConstructionSolver & s : m.m_constructionSolvers)
		s.m_RH.assign(2, 0.7);
	om.updateOutputs();
	// Relative humidities are turned into percent, 0.45 into 45 and the 0.6 from setModel() into
	// 60. The water content is vapor density over dry air density, 0.008/1.2 or about 0.00667
	// kg/kg.
	const double expected[7] = { 45, 0.008, 1100, 60, 0.005, 700, 0.008/1.2 };
	for (unsigned int k = 16; k < 23; ++k)
		EXPECT_NEAR(om.m_states[k], expected[k - 16], 1e-12) << STATE_CAPTIONS[k];
	for (unsigned int i = 0; i < 3; ++i)
		EXPECT_NEAR(om.m_wallStates[5][i], 70, 1e-12);
}


TEST_F(OutputManagerTest, HourlyOutputsWithIntegralsTakenBackToTheOutputTime) {
	om.init();
	// Integrator steps of irregular length, each with its own constant flux values; outputs at
	// every full hour, made after the step that reaches or passes them, as the integrator does.
	const double stepLengths[] = { 700, 1300, 2900, 400, 3600, 150, 2450, 3600, 1000, 1900, 3599, 1 };
	// One pass over the lengths takes 21600 s, so three passes give 36 steps and 18 hours. In a
	// pass, the steps ending at 18000 s and 21600 s meet a full hour exactly; the other full hours
	// fall inside a step.
	std::vector<double> ends, values;
	double t = 0;
	for (unsigned int i = 0; i < 3; ++i)
		for (double len : stepLengths) {
			t += len;
			ends.push_back(t);
			values.push_back(1 + 0.5*(ends.size() % 7));
		}

	// the output at t = 0 comes before any step and has no integrals
	setModel(0, 0.25);
	om.appendOutputs();
	for (unsigned int k = 0; k < 21; ++k)
		EXPECT_EQ(om.m_integratedFluxBuffers[k], std::vector<double>(1, 0.0));
	EXPECT_EQ(om.m_stateBuffers[0].size(), 1u);

	double nextOutput = 3600;
	std::vector<double> outputTimes(1, 0.0);
	for (std::size_t i = 0; i < ends.size(); ++i) {
		setModel(ends[i], values[i]);
		// Integration runs to the step's end first, and appendOutputs() then takes the surplus
		// back. For flux 1 and the output at 3600 s, the step from 2000 s to 4900 s with v = 2.5
		// brings the sum to 21800; the 1300 s too much are worth 6500, which leaves 15300.
		om.integrateFluxes(ends[i]);
		while (nextOutput <= ends[i]) {
			// the states at the output time are interpolated; the fluxes are those of the step
			setModel(nextOutput, values[i]);
			om.appendOutputs();
			outputTimes.push_back(nextOutput);
			nextOutput += 3600;
		}
	}
	const std::size_t nOut = outputTimes.size();
	ASSERT_GE(nOut, 10u);

	// reference: the exact integral of the piecewise constant fluxes up to each output time
	auto exactIntegral = [&](double tOut, const std::function<double(double)> & flux) {
		// Adds up whole steps and cuts the last one at tOut, so the reference needs no taking back
		// like the one under test.
		double sum = 0;
		double start = 0;
		for (std::size_t i = 0; i < ends.size() && start < tOut; ++i) {
			sum += flux(values[i])*(std::min(ends[i], tOut) - start);
			start = ends[i];
		}
		return sum;
	};
	for (unsigned int k = 0; k < 21; ++k) {
		ASSERT_EQ(om.m_fluxBuffers[k].size(), nOut);
		ASSERT_EQ(om.m_integratedFluxBuffers[k].size(), nOut);
		for (std::size_t j = 0; j < nOut; ++j) {
			const double ref = exactIntegral(outputTimes[j], [k](double v) { return roomFlux(k, v, 0.6); });
			EXPECT_NEAR(om.m_integratedFluxBuffers[k][j], ref, 1e-9*(1 + std::fabs(ref))) << FLUX_CAPTIONS[k] << " output " << j;
		}
	}
	for (unsigned int k = 0; k < 9; ++k)
		for (unsigned int i = 0; i < 3; ++i) {
			ASSERT_EQ(om.m_wallFluxBuffers[k][i].size(), nOut);
			ASSERT_EQ(om.m_integratedWallFluxBuffers[k][i].size(), nOut);
			for (std::size_t j = 0; j < nOut; ++j) {
				const double ref = exactIntegral(outputTimes[j], [&](double v) { return wallFlux(k, i, v); });
				EXPECT_NEAR(om.m_integratedWallFluxBuffers[k][i][j], ref, 1e-9*(1 + std::fabs(ref)));
			}
		}
	// every hour one value of every state, the time in days
	for (unsigned int k = 0; k < 23; ++k)
		ASSERT_EQ(om.m_stateBuffers[k].size(), nOut);
	for (std::size_t j = 0; j < nOut; ++j) {
		EXPECT_NEAR(om.m_stateBuffers[0][j], outputTimes[j]/86400, 1e-12);
		EXPECT_NEAR(om.m_stateBuffers[2][j], 0.001*(outputTimes[j]/3600), 1e-9);
	}
}


// Runs two years in hourly steps. With the output at the end of the first year, the buffers are
// cut down to that one output, so that in the end they describe the second year.
TEST_F(OutputManagerTest, CyclicTwoYearRunRestartsWithTheSecondYear) {
	m.m_room.CyclicTwoYearSimulation = true;
	om.init();
	// Runs from 1 to 5 in a five-hour cycle, so neighbouring hours differ. 8760 is a multiple of
	// 5, hence the year end has the value 1 and the hour after it 2.
	auto valueAt = [](double t) { return 1 + std::fmod(t/3600, 5.0); };
	setModel(0, valueAt(0));
	om.appendOutputs();
	double integralAtYearEnd = 0;
	for (unsigned int h = 1; h <= 2*8760; ++h) {
		const double t = h*3600.0;
		setModel(t, valueAt(t));
		om.integrateFluxes(t);
		om.appendOutputs();
		// Summed up beside the manager, since the integral is not set back at the restart: the one
		// value left in the buffer still holds the sum of the first year.
		if (h <= 8760)
			integralAtYearEnd += 2*valueAt(t)*3600; // flux 1 with the value at each step's end
		if (h == 8760) {
			for (unsigned int k = 0; k < 23; ++k)
				ASSERT_EQ(om.m_stateBuffers[k].size(), 1u) << STATE_CAPTIONS[k];
			for (unsigned int k = 0; k < 21; ++k) {
				ASSERT_EQ(om.m_fluxBuffers[k].size(), 1u);
				ASSERT_EQ(om.m_integratedFluxBuffers[k].size(), 1u);
			}
			for (unsigned int k = 0; k < 6; ++k)
				for (const std::vector<double> & b : om.m_wallStateBuffers[k])
					ASSERT_EQ(b.size(), 1u);
			for (unsigned int k = 0; k < 9; ++k)
				for (unsigned int i = 0; i < 3; ++i) {
					ASSERT_EQ(om.m_wallFluxBuffers[k][i].size(), 1u);
					ASSERT_EQ(om.m_integratedWallFluxBuffers[k][i].size(), 1u);
				}
			// the values of hour 8760 start the second year, the time at 0
			EXPECT_EQ(om.m_stateBuffers[0][0], 0.0);
			EXPECT_DOUBLE_EQ(om.m_stateBuffers[1][0], valueAt(t));
			EXPECT_DOUBLE_EQ(om.m_fluxBuffers[1][0], 2*valueAt(t));
			EXPECT_NEAR(om.m_integratedFluxBuffers[1][0], integralAtYearEnd, 1e-9*integralAtYearEnd);
			EXPECT_DOUBLE_EQ(om.m_wallFluxBuffers[7][0][0], wallFlux(7, 0, valueAt(t)));
		}
		if (h == 8761) {
			EXPECT_NEAR(om.m_stateBuffers[0].back(), 3600/86400.0, 1e-12);
			// the hour of the folded year: hour 1 again
			EXPECT_NEAR(om.m_stateBuffers[2].back(), 0.001, 1e-12);
		}
	}
	// the output at two years does not restart
	for (unsigned int k = 0; k < 23; ++k)
		EXPECT_EQ(om.m_stateBuffers[k].size(), 8761u);
	// 365 and not 730 days, because the time counts from the restart. The entry made there and the
	// 8760 hours of the second year give the 8761 outputs.
	EXPECT_NEAR(om.m_stateBuffers[0].back(), 365.0, 1e-9);
	// The message may come once, at the first year end. The output after 2*8760 hours folds to
	// hour 0 as well and must not repeat it.
	unsigned int restarts = 0;
	for (const CapturedMessage & msg : m_log.m_messages)
		if (msg.text == "Starting second year of calculation.\n") {
			++restarts;
			EXPECT_EQ(msg.type, OLM::MT_Progress);
			EXPECT_EQ(msg.location, "[OutputManager::appendOutputs]");
		}
	EXPECT_EQ(restarts, 1u);
}


// Goes one hour beyond the year and expects the time to keep growing, even though setModel() folds
// the hour of the year.
TEST_F(OutputManagerTest, WithoutCyclicModeTheYearEndIsAnOrdinaryOutput) {
	om.init();
	for (unsigned int h = 0; h <= 8761; ++h) {
		setModel(h*3600.0, 1);
		if (h > 0)
			om.integrateFluxes(h*3600.0);
		om.appendOutputs();
	}
	EXPECT_EQ(om.m_stateBuffers[0].size(), 8762u);
	EXPECT_NEAR(om.m_stateBuffers[0].back(), 8761/24.0, 1e-9);
	EXPECT_FALSE(m_log.has(OLM::MT_Progress, "Starting second year of calculation.\n"));
}


// The opposite of taking back: an output behind the last integrated time. With 2 W, 7200 J are
// integrated up to 3600 s and 800 J are added for the remaining 400 s, together 8000 J, and one
// warning is given.
TEST_F(OutputManagerTest, OutputAfterTheLastCompletedStepExtrapolatesTheIntegrals) {
	om.init();
	setModel(3600, 1);
	om.integrateFluxes(3600);
	setModel(4000, 1);
	om.appendOutputs();
	// heating load 2 W: 3600 s integrated, 400 s continued with the last value
	EXPECT_NEAR(om.m_integratedFluxBuffers[1].back(), 2*4000.0, 1e-9);
	EXPECT_EQ(m_log.ofType(OLM::MT_Warning).size(), 1u);
}


TEST_F(OutputManagerTest, InitRefusesAMissingOrUninitialisedModel) {
	BV::OutputManager none;
	EXPECT_THROW(none.init(), OLM::Exception);
	// The construction count still says 3, so one empty vector is enough for init() to refuse the
	// model, and the message names that count.
	m.m_windowGValues.clear();
	try {
		om.init();
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Model is not initialized for its 3 constructions.");
	}
}
