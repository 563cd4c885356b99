#include "BV_OutputManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <ZAM_ClimateDataLoader.h>

#include "BV_BramveldeModel.h"
#include "BV_WindowType.h"

namespace BV {

namespace {

const char * const LOC_INIT = "[OutputManager::init]";
const char * const LOC_APPEND = "[OutputManager::appendOutputs]";

// 365 days of 86400 s, without a leap day.
const double SECONDS_PER_YEAR = 31536000;
/*! Values per buffer for one year of hourly outputs, the value at hour 8760 included. */
const unsigned int HOURLY_VALUES_PER_YEAR = 8761;
const double RAD2DEG = 180.0/3.14159265358979323846;

// The position in this list is the index used in updateOutputs: entry 12, the room air
// temperature, belongs to m_states[12]. Inserting or moving a caption therefore requires the same
// change there, or values appear under the wrong heading.
const char * const STATE_CAPTIONS[OutputManager::NUM_STATES] = {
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

// Matched by position with m_fluxes. The ventilation rate is captioned in 1/h, although m_fluxes
// holds it in 1/s; appendOutputs converts the buffered value.
const char * const FLUX_CAPTIONS[OutputManager::NUM_FLUXES] = {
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

// One caption serves a whole row of values, since these quantities are held per construction as
// [quantity][construction].
const char * const WALL_STATE_CAPTIONS[OutputManager::NUM_WALL_STATES] = {
	"Wall inside surface temperatures [C]",
	"Window inside surface temperatures calculated based on given U-Value [C]",
	"Wall outside surface temperatures [C]",
	"Solar incidence angle on wall/window surface [Deg]",
	"Solar heat gain coefficient [---]",
	"Wall inside surface relative humidity [%]"
};

// several captions end with a blank; they are kept as the result files have always shown them
const char * const WALL_FLUX_CAPTIONS[OutputManager::NUM_WALL_FLUXES] = {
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

/*! Keeps only the last value of the buffer as its first. */
void restartBuffer(std::vector<double> & buffer) {
	// back() on an empty vector is undefined, so an empty buffer is left as it is.
	if (buffer.empty())
		return;
	buffer[0] = buffer.back();
	// Shrinking keeps the reserved capacity, so the second year can fill the buffer again without
	// reallocation.
	buffer.resize(1);
}

} // namespace


OutputManager::OutputManager() :
	m_bufferMemoryLimit(BUFFER_MEMORY_LIMIT),
	m_model(nullptr),
	m_constructionCount(0),
	m_tStepCompleted(0)
{
	for (unsigned int k = 0; k < NUM_STATES; ++k)
		m_states[k] = 0;
	for (unsigned int k = 0; k < NUM_FLUXES; ++k) {
		m_fluxes[k] = 0;
		m_integratedFluxes[k] = 0;
		m_lastFluxes[k] = 0;
	}
}


void OutputManager::init() {
	if (m_model == nullptr)
		throw OLM::Exception("Output manager has no model.", LOC_INIT);
	const BramveldeModel & m = *m_model;
	m_constructionCount = m.m_constructionCount;
	const std::size_t n = m_constructionCount;
	// every per-construction quantity read below must exist for every construction
	if (m.m_constructionSolvers.size() != n || m.m_usedConstructions.size() != n ||
		m.m_windowSurfaceTemperatures.size() != n || m.m_incidenceAngles.size() != n ||
		m.m_windowGValues.size() != n || m.m_windowSolarGains.size() != n ||
		m.m_directRadiation.size() != n || m.m_diffuseRadiation.size() != n ||
		m.m_globalRadiation.size() != n || m.m_absorbedSolarRadiation.size() != n)
	{
		throw OLM::Exception(OLM::FormatText("Model is not initialized for its %1 constructions.")
							 .addArg(m_constructionCount), LOC_INIT);
	}

	// the buffers grow with every output: a run that cannot keep them in memory is refused now,
	// not after hours of simulation
	const Room & room = m.m_room;
	const double rows = estimatedRowCount(room.OutputTimeSteps, room.SimulationEndTime, room.CyclicTwoYearSimulation);
	const std::size_t columns = bufferCount(m_constructionCount);
	const double bytes = rows*static_cast<double>(columns)*8;
	if (!(bytes <= m_bufferMemoryLimit)) {
		throw OLM::Exception(OLM::FormatText("The results of this run need about %1 MB of memory (%2 output rows x %3 "
											 "columns x 8 bytes at an output time step of %4 s), more than the limit of "
											 "%5 MB. Choose a larger 'OutputTimeSteps' or a shorter simulation.")
							 .addArg(std::ceil(bytes/1e6), 0, 'f', 0).addArg(rows, 0, 'f', 0)
							 .addArg(static_cast<unsigned long long>(columns))
							 .addArg(room.OutputTimeSteps).addArg(m_bufferMemoryLimit/1e6), LOC_INIT);
	}

	for (unsigned int k = 0; k < NUM_WALL_STATES; ++k) {
		m_wallStates[k].assign(n, 0);
		m_wallStateBuffers[k].assign(n, std::vector<double>());
	}
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		m_wallFluxes[k].assign(n, 0);
		m_integratedWallFluxes[k].assign(n, 0);
		m_lastWallFluxes[k].assign(n, 0);
		m_wallFluxBuffers[k].assign(n, std::vector<double>());
		m_integratedWallFluxBuffers[k].assign(n, std::vector<double>());
	}

	for (unsigned int k = 0; k < NUM_STATES; ++k) {
		m_stateBuffers[k].clear();
		m_stateBuffers[k].reserve(HOURLY_VALUES_PER_YEAR);
		m_stateCaptions[k] = STATE_CAPTIONS[k];
		m_states[k] = 0;
	}
	for (unsigned int k = 0; k < NUM_FLUXES; ++k) {
		m_fluxBuffers[k].clear();
		m_fluxBuffers[k].reserve(HOURLY_VALUES_PER_YEAR);
		m_integratedFluxBuffers[k].clear();
		m_integratedFluxBuffers[k].reserve(HOURLY_VALUES_PER_YEAR);
		m_fluxCaptions[k] = FLUX_CAPTIONS[k];
		m_fluxes[k] = 0;
		m_integratedFluxes[k] = 0;
		m_lastFluxes[k] = 0;
		// the integral at the start
		m_integratedFluxBuffers[k].push_back(0);
	}
	for (unsigned int k = 0; k < NUM_WALL_STATES; ++k) {
		m_wallStateCaptions[k] = WALL_STATE_CAPTIONS[k];
		for (std::vector<double> & b : m_wallStateBuffers[k])
			b.reserve(HOURLY_VALUES_PER_YEAR);
	}
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		m_wallFluxCaptions[k] = WALL_FLUX_CAPTIONS[k];
		for (std::vector<double> & b : m_wallFluxBuffers[k])
			b.reserve(HOURLY_VALUES_PER_YEAR);
		for (std::vector<double> & b : m_integratedWallFluxBuffers[k]) {
			b.reserve(HOURLY_VALUES_PER_YEAR);
			b.push_back(0);
		}
	}
	m_tStepCompleted = 0;
}


std::size_t OutputManager::bufferCount(unsigned int constructionCount) {
	return NUM_STATES + 2*NUM_FLUXES
			+ static_cast<std::size_t>(constructionCount)*(NUM_WALL_STATES + 2*NUM_WALL_FLUXES);
}


double OutputManager::estimatedRowCount(double outputTimeStep, double simulationEndTime, bool cyclic) {
	const double span = cyclic ? SECONDS_PER_YEAR : simulationEndTime;
	return std::floor(span/outputTimeStep) + 1;
}


void OutputManager::reserveOneMore(std::vector<double> & buffer) {
	if (buffer.size() == buffer.capacity())
		buffer.reserve(buffer.capacity() < 8 ? 16 : 2*buffer.capacity());
}


template <typename F>
void OutputManager::forEachBuffer(F f) {
	for (unsigned int k = 0; k < NUM_STATES; ++k)
		f(m_stateBuffers[k]);
	for (unsigned int k = 0; k < NUM_FLUXES; ++k) {
		f(m_fluxBuffers[k]);
		f(m_integratedFluxBuffers[k]);
	}
	for (unsigned int k = 0; k < NUM_WALL_STATES; ++k)
		for (std::vector<double> & b : m_wallStateBuffers[k])
			f(b);
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		for (std::vector<double> & b : m_wallFluxBuffers[k])
			f(b);
		for (std::vector<double> & b : m_integratedWallFluxBuffers[k])
			f(b);
	}
}


void OutputManager::reserveRow() {
	forEachBuffer(reserveOneMore);
}


// Copies the model's present state into the current values, converting K to C, rad to degrees, s
// to days and fractions to percent. It touches neither buffers nor integrals, so it can be
// repeated freely, but it relies on init having sized the per-construction vectors.
void OutputManager::updateOutputs() {
	const BramveldeModel & m = *m_model;
	const ZAM::SolarRadiationModel & sun = m.m_climate.m_solarRadiationModel;
	const bool moisture = m.m_room.MoistureBalanceEnabled;
	const double NaN = std::numeric_limits<double>::quiet_NaN();

	// The hour of the year is always a whole hour in 0..8759 when the model interface set it;
	// anything else has no entry in the hourly tables and gives no value.
	const double h = m.m_hourOfYear;
	// The test is made on the double, before the cast, because converting a negative or too large
	// value to unsigned is undefined. NaN fails the comparison too and counts as invalid.
	const bool hourValid = h >= 0 && h < 8760;
	const unsigned int hour = hourValid ? static_cast<unsigned int>(h) : 0;

	m_states[0] = m.m_t/86400;
	m_states[1] = m.m_outsideTemperature - 273.15;
	// The table may also be shorter than the year; an hour beyond its end gives NaN instead of a
	// read past the vector.
	m_states[2] = (hourValid && hour < m.m_climate.m_glidingAverageTemperature.size())
			? m.m_climate.m_glidingAverageTemperature[hour] - 273.15 : NaN;
	m_states[3] = sun.m_localMeanTime/86400;
	m_states[4] = sun.m_apparentSolarTime/86400;
	m_states[5] = sun.m_elevation*RAD2DEG;
	m_states[6] = sun.m_azimuth*RAD2DEG;
	m_states[7] = sun.m_declination*RAD2DEG;
	double direct = 0;
	double diffuse = 0;
	double angle = 0;
	// Surface 0 of the radiation model supplies the values captioned as horizontal. If the model
	// has no surfaces, direct and diffuse stay 0.
	if (!sun.m_directRadiation.empty())
		sun.radiationLoad(0, direct, diffuse, angle);
	m_states[8] = direct + diffuse;
	m_states[9] = diffuse;
	m_states[10] = direct;
	m_states[11] = sun.m_loader.m_currentValues[ZAM::DirectRadiationNormal];
	m_states[12] = m.m_roomTemperature - 273.15;
	m_states[13] = m.m_meanSurfaceTemperature - 273.15;
	m_states[14] = m.m_operativeTemperature - 273.15;
	// Reduces the schedule to present or absent: a value of 0.4 gives 1, and just 0 gives 0.
	if (hourValid)
		m_states[15] = m.m_room.m_userLoads.m_scheduleOccupancy.value(hour, m.m_t) != 0 ? 1 : 0;
	else
		m_states[15] = NaN;
	if (moisture) {
		m_states[16] = m.m_roomRelativeHumidity*100;
		m_states[17] = m.m_roomVaporDensity;
		m_states[18] = m.m_roomVaporPressure;
		m_states[19] = m.m_outsideRelativeHumidity*100;
		m_states[20] = m.m_outsideVaporDensity;
		m_states[21] = m.m_outsideVaporPressure;
		m_states[22] = m.m_roomVaporDensity/m.m_dryAirDensity;
	}
	else {
		// Without the moisture balance the humidity entries from 16 on, the ambient ones included,
		// are written as 0, so that the buffers still grow by one value per output.
		for (unsigned int k = 16; k < NUM_STATES; ++k)
			m_states[k] = 0;
	}

	m_fluxes[0] = m.m_naturalVentilationHeatFlow;
	m_fluxes[1] = m.m_heatingLoad;
	m_fluxes[2] = m.m_coolingLoad;
	m_fluxes[3] = m.m_mechanicalVentilationHeatFlow;
	m_fluxes[4] = m.m_equipmentLoad;
	m_fluxes[5] = m.m_personLoad;
	m_fluxes[6] = m.m_supplyFlowRate;
	m_fluxes[7] = m.m_wallConvectionLoad;
	m_fluxes[8] = m.m_windowTransmissionLoad;
	m_fluxes[9] = m.m_windowSolarGain;
	m_fluxes[10] = m.m_windowSolarGain*m.m_room.GammaRad;
	m_fluxes[11] = m.m_coolingCoilPower;
	// held in 1/s, so that its integral counts air changes; appended in 1/h
	m_fluxes[FLUX_AIR_CHANGE_RATE] = m.m_airChangeRate/3600;
	m_fluxes[13] = m.m_wallVaporFlow;
	m_fluxes[14] = m.m_moistureSourceRate;
	m_fluxes[15] = m.m_moistureSourceEnthalpyFlow;
	m_fluxes[16] = m.m_dehumidificationVaporFlow;
	m_fluxes[17] = m.m_dehumidificationEnthalpyFlow;
	m_fluxes[18] = m.m_dehumidificationPower;
	m_fluxes[19] = m.m_mechanicalVentilationVaporFlow;
	m_fluxes[20] = m.m_naturalVentilationVaporFlow;

	// Outdoor minus room temperature, so the window flux below is positive when it is warmer
	// outside: -20 K with U = 1.3 gives -26 W/m2.
	const double dT = m.m_outsideTemperature - m.m_roomTemperature;
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const ConstructionSolver & solver = m.m_constructionSolvers[i];
		const RoomConstruction & c = m.m_usedConstructions[i];
		// The null test also protects the access to the window type's U further down; a
		// construction that fails either test reports 0 for both window fluxes.
		const bool outsideWindow = c.type == RoomConstruction::Outside && c.m_windowType != nullptr;

		m_wallStates[0][i] = solver.insideSurfaceTemperature() - 273.15;
		m_wallStates[1][i] = m.m_windowSurfaceTemperatures[i] - 273.15;
		m_wallStates[2][i] = solver.outsideSurfaceTemperature() - 273.15;
		m_wallStates[3][i] = m.m_incidenceAngles[i];
		m_wallStates[4][i] = m.m_windowGValues[i];
		m_wallStates[5][i] = moisture ? solver.insideSurfaceRelativeHumidity()*100 : 0;

		m_wallFluxes[0][i] = solver.m_insideConvectiveFlux;
		m_wallFluxes[1][i] = solver.m_outsideConvectiveFlux;
		m_wallFluxes[2][i] = m.m_directRadiation[i];
		m_wallFluxes[3][i] = m.m_diffuseRadiation[i];
		m_wallFluxes[4][i] = m.m_globalRadiation[i];
		m_wallFluxes[5][i] = m.m_absorbedSolarRadiation[i];
		m_wallFluxes[6][i] = solver.m_insideRadiantFlux;
		// a window without area lets no radiation through (and must not divide by zero)
		m_wallFluxes[7][i] = (outsideWindow && c.AF > 0) ? m.m_windowSolarGains[i]/c.AF : 0;
		m_wallFluxes[8][i] = outsideWindow ? dT*c.m_windowType->U : 0;
	}
}


// Call this once per completed step, with the model evaluated at t: the fluxes come from the
// model's present state, and t just sets the step length. The flux at the end of the step is taken
// as constant over it, so 100 W at the end of a step from 3600 s to 3660 s adds 6000 J.
void OutputManager::integrateFluxes(double t) {
	updateOutputs();
	const double dt = t - m_tStepCompleted;
	for (unsigned int k = 0; k < NUM_FLUXES; ++k) {
		// Kept because appendOutputs calls updateOutputs, which overwrites m_fluxes with values at
		// the output time. Taking the integral back needs the value it was built with.
		m_lastFluxes[k] = m_fluxes[k];
		m_integratedFluxes[k] += m_fluxes[k]*dt;
	}
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		for (unsigned int i = 0; i < m_constructionCount; ++i) {
			m_lastWallFluxes[k][i] = m_wallFluxes[k][i];
			m_integratedWallFluxes[k][i] += m_wallFluxes[k][i]*dt;
		}
	}
	// Set after the loops, as the next call measures its step length from here.
	m_tStepCompleted = t;
}


void OutputManager::appendOutputs() {
	const BramveldeModel & m = *m_model;
	const double t = m.m_t;
	const bool cyclic = m.m_room.CyclicTwoYearSimulation;
	// all allocation happens here; the appends below cannot fail
	reserveRow();
	updateOutputs();
	if (cyclic && t > SECONDS_PER_YEAR)
		m_states[0] = (t - SECONDS_PER_YEAR)/86400;

	for (unsigned int k = 0; k < NUM_STATES; ++k)
		m_stateBuffers[k].push_back(m_states[k]);
	for (unsigned int k = 0; k < NUM_FLUXES; ++k)
		m_fluxBuffers[k].push_back(m_fluxes[k]);
	m_fluxBuffers[FLUX_AIR_CHANGE_RATE].back() *= 3600;
	for (unsigned int k = 0; k < NUM_WALL_STATES; ++k)
		for (unsigned int i = 0; i < m_constructionCount; ++i)
			m_wallStateBuffers[k][i].push_back(m_wallStates[k][i]);
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k)
		for (unsigned int i = 0; i < m_constructionCount; ++i)
			m_wallFluxBuffers[k][i].push_back(m_wallFluxes[k][i]);

	if (m_tStepCompleted != 0) {
		// The integrals run to the last completed step; take them back linearly to the output
		// time. An output after the last completed step (not the integrator's order) continues
		// them with the last flux values instead.
		if (m_tStepCompleted < t) {
			OLM::postMessage(OLM::FormatText("Output time %1 s lies after the last completed step at %2 s, "
											 "flux integrals are extrapolated.").addArg(t).addArg(m_tStepCompleted),
							 OLM::MT_Warning, LOC_APPEND, OLM::VL_Info);
		}
		const double dt = m_tStepCompleted - t;
		for (unsigned int k = 0; k < NUM_FLUXES; ++k)
			m_integratedFluxBuffers[k].push_back(m_integratedFluxes[k] - dt*m_lastFluxes[k]);
		for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k)
			for (unsigned int i = 0; i < m_constructionCount; ++i)
				m_integratedWallFluxBuffers[k][i].push_back(m_integratedWallFluxes[k][i] - dt*m_lastWallFluxes[k][i]);
	}
	else {
		for (unsigned int k = 0; k < NUM_FLUXES; ++k)
			m_integratedFluxBuffers[k][0] = 0;
		for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k)
			for (unsigned int i = 0; i < m_constructionCount; ++i)
				m_integratedWallFluxBuffers[k][i][0] = 0;
	}

	// hour index of the output within the cyclic run (kept as a double: any time is safe here)
	const double tYear = t > SECONDS_PER_YEAR ? t - SECONDS_PER_YEAR : t;
	const double hourIndex = std::floor(tYear/3600);
	if (cyclic && hourIndex == 8760 && t < 2*SECONDS_PER_YEAR) {
		OLM::postMessage("Starting second year of calculation.\n", OLM::MT_Progress, LOC_APPEND, OLM::VL_Standard);
		// the last value appended is the one of hour 8760, the start of the second year
		forEachBuffer(restartBuffer);
		m_stateBuffers[0][0] = 0;
	}
}


OutputManager::IntegrationMark OutputManager::integrationMark() const {
	IntegrationMark mark;
	mark.tStepCompleted = m_tStepCompleted;
	const std::size_t size = NUM_FLUXES + static_cast<std::size_t>(NUM_WALL_FLUXES)*m_constructionCount;
	mark.integrated.reserve(size);
	mark.last.reserve(size);
	mark.integrated.assign(m_integratedFluxes, m_integratedFluxes + NUM_FLUXES);
	mark.last.assign(m_lastFluxes, m_lastFluxes + NUM_FLUXES);
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		mark.integrated.insert(mark.integrated.end(), m_integratedWallFluxes[k].begin(), m_integratedWallFluxes[k].end());
		mark.last.insert(mark.last.end(), m_lastWallFluxes[k].begin(), m_lastWallFluxes[k].end());
	}
	return mark;
}


void OutputManager::restoreIntegration(const IntegrationMark & mark) {
	const std::size_t size = NUM_FLUXES + static_cast<std::size_t>(NUM_WALL_FLUXES)*m_constructionCount;
	if (mark.integrated.size() != size || mark.last.size() != size)
		throw OLM::Exception(OLM::FormatText("The flux integration mark holds %1 values, the output manager has %2 fluxes.")
							 .addArg(static_cast<unsigned long>(mark.integrated.size())).addArg(static_cast<unsigned long>(size)),
							 "[OutputManager::restoreIntegration]");
	m_tStepCompleted = mark.tStepCompleted;
	std::size_t j = 0;
	for (unsigned int k = 0; k < NUM_FLUXES; ++k, ++j) {
		m_integratedFluxes[k] = mark.integrated[j];
		m_lastFluxes[k] = mark.last[j];
	}
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k) {
		for (unsigned int i = 0; i < m_constructionCount; ++i, ++j) {
			m_integratedWallFluxes[k][i] = mark.integrated[j];
			m_lastWallFluxes[k][i] = mark.last[j];
		}
	}
}


void OutputManager::truncateOutputRows(std::size_t rows) {
	const std::size_t current = outputRowCount();
	if (rows >= current)
		return;
	const std::size_t dropped = current - rows;
	// the integral buffers hold one value per row, or one more: the integral of the start
	auto cut = [dropped](std::vector<double> & buffer) {
		buffer.resize(buffer.size() > dropped ? buffer.size() - dropped : 0);
	};
	forEachBuffer(cut);
}


void OutputManager::continueIntegrationFromLastRow(double tRow) {
	// the integrals of the last row, as a mark at its time (0 without rows); its flux values are
	// not needed: the next completed step sets them before any output
	IntegrationMark mark = integrationMark();
	mark.tStepCompleted = tRow;
	std::fill(mark.last.begin(), mark.last.end(), 0.0);
	const bool rows = outputRowCount() > 0;
	auto lastRow = [rows](const std::vector<double> & b) { return (rows && !b.empty()) ? b.back() : 0.0; };
	std::size_t j = 0;
	for (unsigned int k = 0; k < NUM_FLUXES; ++k)
		mark.integrated[j++] = lastRow(m_integratedFluxBuffers[k]);
	for (unsigned int k = 0; k < NUM_WALL_FLUXES; ++k)
		for (unsigned int i = 0; i < m_constructionCount; ++i)
			mark.integrated[j++] = lastRow(m_integratedWallFluxBuffers[k][i]);
	restoreIntegration(mark);
}

} // namespace BV
