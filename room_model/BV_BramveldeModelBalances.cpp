/*
 * Turns the model time and the state vector into the time derivatives of the room and construction
 * balances. The stages pass data on through members: the outdoor states and the decoded room state
 * feed the load terms, and the sums of those terms become the derivatives. Flows in the room
 * balance count as positive when they enter the room air, so losses are added with a negative
 * sign. When the DIN 4108-2 assessment is active, its own rules replace the user's load, heating,
 * cooling and ventilation models.
 */
#include "BV_BramveldeModel.h"

#include <cmath>

#include <OLM_Exception.h>

#include <ZAM_ClimateDataLoader.h>

#include "BV_ShadingType.h"
#include "BV_WindowType.h"

namespace BV {

namespace {

const double DEG2RAD = 0.01745329252;
const double SECONDS_PER_YEAR = 31536000;
const double R_VAPOR = 461.89;
const double R_AIR = 287.1;
const double AIR_PRESSURE = 101325;
const double RHO_AIR = 1.205;
const double C_AIR = 1006;
const double C_VAPOR = 2050;
// The room energy in updateStates() and the vapour enthalpies in updateLoads() must use the same
// C_VAPOR and H_EVAP. Vapour entering at room temperature then raises the stored energy without
// shifting the decoded temperature.
const double H_EVAP = 3.08e6;

} // namespace


void BramveldeModel::updateClimate() {
	m_climate.setTime(m_t);
	// Read after setTime(), so that the values belong to m_t. The conversions below take Celsius
	// and percent: 20 becomes 293.15 K and 50 becomes 0.5.
	const double * cur = m_climate.m_solarRadiationModel.m_loader.m_currentValues;
	m_outsideTemperature = cur[ZAM::AmbientTemperature] + 273.15;
	m_outsideRelativeHumidity = cur[ZAM::AmbientRelativeHumidity] / 100;
	if (m_room.MoistureBalanceEnabled) {
		m_outsideSaturationPressure = saturationPressure(m_outsideTemperature);
		m_outsideVaporPressure = m_outsideSaturationPressure * m_outsideRelativeHumidity;
		// Ideal gas law, rho = p / (T * R): 1000 Pa at 293.15 K give about 0.0074 kg/m3.
		m_outsideVaporDensity = m_outsideVaporPressure / (m_outsideTemperature * R_VAPOR);
	}
	else {
		// The ventilation models and the construction solvers receive these values in either mode,
		// so they are set to zero here instead of being left unset.
		m_outsideSaturationPressure = 0;
		m_outsideVaporPressure = 0;
		m_outsideVaporDensity = 0;
	}

	// prescribed zone temperatures; the curve spans one year and repeats
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		RoomConstruction & rc = m_usedConstructions[i];
		// A construction without a curve keeps the zoneT it already has.
		if (rc.type != RoomConstruction::FixedTemperature || rc.m_zoneTSpline.m_x.empty())
			continue;
		// the remainder of the division (exact for every finite time) instead of subtracting
		// year after year, which would not end for huge times; a later time on a full year maps to
		// the year's end, as the subtraction gives it
		double t = m_t;
		// Times from 0 up to and including one year are used as they are. 63072000 s (two years)
		// leaves the remainder 0 and reads the curve at 31536000 s, not at 0; -3600 s reads it at
		// 31532400 s.
		if (t > SECONDS_PER_YEAR || t < 0) {
			t = std::fmod(t, SECONDS_PER_YEAR);
			if (t < 0)
				t += SECONDS_PER_YEAR;
			else if (t == 0)
				t = SECONDS_PER_YEAR;
		}
		rc.zoneT = rc.m_zoneTSpline.value(t);
	}
}


// Inverts the energy content of the room node to get its temperature, then lets each solver decode
// its own part of m_y. Volume and additional mass must be the ones the stored energy was built
// with, or the temperature comes out wrong.
void BramveldeModel::updateStates() {
	const double V = m_room.volume();
	const double mc = m_room.AdditionalMass * m_room.AdditionalMassHeatCapacity;
	double T_room;
	if (m_room.MoistureBalanceEnabled) {
		// The vapour mass is decoded first because the temperature below depends on it. A slightly
		// negative mass counts as dry air in this evaluation, while m_y itself stays unchanged.
		double rhoV = m_y[m_n - 1] / V;
		if (rhoV < 0)
			rhoV = 0;
		m_roomVaporDensity = rhoV;
		// The stored energy is (air + vapour + additional mass capacity) * T plus H_EVAP times the
		// vapour mass, solved here for T.
		T_room = (m_y[m_n - 2] - H_EVAP * rhoV * V) / ((C_AIR * RHO_AIR + C_VAPOR * rhoV) * V + mc);
		m_roomVaporPressure = T_room * rhoV * R_VAPOR;
		m_roomRelativeHumidity = m_roomVaporPressure / saturationPressure(T_room);
		// The vapour's partial pressure is taken off the total pressure before the gas law is
		// applied to the dry air: (p - p_v) / (R_AIR * T), with p_v = R_VAPOR * rhoV * T.
		m_dryAirDensity = AIR_PRESSURE / (R_AIR * T_room) - R_VAPOR * rhoV / R_AIR;
	}
	else {
		// With V = 50 m3 and no additional mass the capacity is 60611.5 J/K, so about 17.77 MJ
		// decode to 293.15 K.
		T_room = m_y[m_n - 1] / (mc + C_AIR * RHO_AIR * V);
		m_roomVaporPressure = 0;
		m_roomRelativeHumidity = 0;
		m_dryAirDensity = 0;
	}
	m_roomTemperature = T_room;
	for (unsigned int i = 0; i < m_constructionCount; ++i)
		m_constructionSolvers[i].updateStates(&m_y[m_constructionOffsets[i] * m_nEq]);
}


// Computes the loads from the states of the last updateClimate() and updateStates(). Heating and
// window gains must come before the radiant gains, which distribute them, and the surface exchange
// uses the vapour pressure decoded with the room state.
void BramveldeModel::updateLoads() {
	const char * const FUNC_ID = "[BramveldeModel::updateLoads]";
	const bool moisture = m_room.MoistureBalanceEnabled;
	const double A = m_room.Area;
	const double V = m_room.volume();
	const unsigned int h = static_cast<unsigned int>(m_hourOfYear);
	const double t = m_t;
	const double T_room = m_roomTemperature;
	const double T_out = m_outsideTemperature;
	const double rhoV_room = m_roomVaporDensity;
	const double rhoV_out = m_outsideVaporDensity;
	DIN4108_2Assessment & din = m_room.m_din4108_2Assessment;
	const bool assessment = din.Active;

	// internal loads
	if (assessment) {
		m_personLoad = 0;
		// internalLoads() takes the time in hours, and its result is scaled with the floor area.
		m_equipmentLoad = din.internalLoads(t / 3600) * A;
	}
	else
		m_room.m_userLoads.loads(h, t, A, m_occupancy, m_personLoad, m_equipmentLoad);

	// heating
	if (assessment)
		m_heatingLoad = din.heatingLoad(T_room);
	else
		m_room.m_heatingModel.heatingLoad(h, t, T_room, m_heatingLoad);

	// cooling and dehumidification
	m_dehumidificationPower = 0;
	m_dehumidificationVaporFlow = 0;
	m_dehumidificationEnthalpyFlow = 0;
	// The assessment sets the cooling load alone, so the dehumidification terms keep the zeros
	// from above.
	if (assessment)
		m_coolingLoad = din.PassiveCooling ? din.passiveCoolingLoad(T_room) : 0;
	else
		m_room.m_coolingModel.coolingLoads(moisture, h, t, T_room, rhoV_room, m_coolingLoad,
										   m_dehumidificationVaporFlow, m_dehumidificationEnthalpyFlow,
										   m_dehumidificationPower);

	// ventilation and moisture source
	m_mechanicalVentilationHeatFlow = 0;
	m_mechanicalVentilationVaporFlow = 0;
	m_supplyFlowRate = 0;
	m_coolingCoilPower = 0;
	if (!assessment) {
		m_room.m_mechanicalVentilationModel.ventilationLoads(moisture, h, t, T_room, T_out, rhoV_room, rhoV_out, V,
															 m_mechanicalVentilationVaporFlow, m_supplyFlowRate,
															 m_mechanicalVentilationHeatFlow, m_coolingCoilPower);
		m_room.m_naturalVentilationModel.ventilationLoads(moisture, h, t, T_room, T_out, rhoV_room, rhoV_out, V,
														  m_naturalVentilationVaporFlow, m_naturalVentilationHeatFlow);
		m_airChangeRate = m_room.m_naturalVentilationModel.m_currentAirChangeRate;
		if (moisture) {
			m_room.m_moistureLoads.moistureLoad(h, t, m_moistureSourceRate);
			m_moistureSourceEnthalpyFlow = (C_VAPOR * T_room + H_EVAP) * m_moistureSourceRate;
		}
	}
	else {
		// This rate is per second, hence the factor 3600 for m_airChangeRate. At 0.5 1/h, 50 m3
		// and outdoor air 10 K colder than the room, the heat flow is about -84 W.
		const double n_a = din.currentAirChangeRate(T_room - 273.15, T_out - 273.15, t / 3600, m_room);
		m_naturalVentilationVaporFlow = 0;
		m_naturalVentilationHeatFlow = V * (((n_a * (T_out - T_room)) * C_AIR) * RHO_AIR);
		m_airChangeRate = n_a * 3600;
	}

	// solar radiation and window gains
	const ZAM::SolarRadiationModel & solar = m_climate.m_solarRadiationModel;
	m_windowSolarGain = 0;
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const RoomConstruction & rc = m_usedConstructions[i];
		if (rc.type != RoomConstruction::Outside) {
			m_absorbedSolarRadiation[i] = 0;
			m_globalRadiation[i] = 0;
			m_directRadiation[i] = 0;
			m_diffuseRadiation[i] = 0;
			m_windowSolarGains[i] = 0;
			m_incidenceAngles[i] = -180;
			m_windowGValues[i] = -1;
			continue;
		}
		double I_dir, I_dif, angle;
		solar.radiationLoad(rc.m_surfaceId, I_dir, I_dif, angle);
		m_incidenceAngles[i] = angle / DEG2RAD;
		const double G = I_dir + I_dif;
		// Without radiation the shading control and the window curve are not evaluated.
		if (G < 1e-20) {
			m_absorbedSolarRadiation[i] = 0;
			m_globalRadiation[i] = 0;
			m_directRadiation[i] = 0;
			m_diffuseRadiation[i] = 0;
			m_windowSolarGains[i] = 0;
			m_windowGValues[i] = 0;
			continue;
		}
		m_globalRadiation[i] = G;
		m_directRadiation[i] = I_dir;
		m_diffuseRadiation[i] = I_dif;
		m_absorbedSolarRadiation[i] = G * rc.ad;
		if (rc.m_windowType == nullptr) {
			m_windowSolarGains[i] = 0;
			m_windowGValues[i] = -1;
			continue;
		}
		const WindowType & wt = *rc.m_windowType;
		double F = 1;
		if (rc.m_shadingType != nullptr) {
			// Control type 3 hands shading back to the user's control model even while the
			// assessment is active.
			if (assessment && din.ShadingControlType != 3)
				F = din.shadingFactor(*rc.m_shadingType, t / 3600, G, rc.orientation, rc.inclination);
			else
				F = m_room.m_shadingControlModel.shadingFactor(*rc.m_shadingType, h, t, G, rc.orientation, rc.inclination);
		}
		// The curve gives a factor on g for the beam's angle of incidence; without a curve, g
		// holds for all angles. The diffuse part below is always weighted with the plain g.
		const double g_angle = wt.RelativeSHGC.m_x.empty() ? wt.g : wt.RelativeSHGC.value(m_incidenceAngles[i]) * wt.g;
		const double b = rc.AF * wt.f;
		// With AF = 2 m2, f = 0.7, g = 0.6, a curve factor of 0.9, no shading, 300 W/m2 direct and
		// 100 W/m2 diffuse: 1.4 * 0.54 * 300 + 1.4 * 0.6 * 100 = 310.8 W.
		const double gain = (b * g_angle * F * I_dir) + (b * wt.g * F * I_dif);
		m_windowGValues[i] = g_angle;
		m_windowSolarGains[i] = gain;
		m_windowSolarGain += gain;
	}

	// window transmission and exchange at the inside surfaces
	m_windowTransmissionLoad = 0;
	m_wallConvectionLoad = 0;
	m_wallVaporFlow = 0;
	m_wallVaporEnthalpyFlow = 0;
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const RoomConstruction & rc = m_usedConstructions[i];
		const ConstructionSolver & cs = m_constructionSolvers[i];
		// A window id whose type was not resolved is refused here as well.
		if ((rc.m_windowType != nullptr || rc.windowId != 0) && rc.type != RoomConstruction::Outside)
			throw OLM::Exception("Cannot have window in inside construction!", FUNC_ID);
		if (rc.m_windowType != nullptr) {
			m_windowTransmissionLoads[i] = rc.m_windowType->U * rc.AF * (T_out - T_room);
			m_windowTransmissionLoad += m_windowTransmissionLoads[i];
		}
		else
			m_windowTransmissionLoads[i] = 0;
		const double T_si = cs.insideSurfaceTemperature();
		const double q = (1 / rc.R_ui) * (T_room - T_si) * rc.AW;
		m_wallConvectiveFluxes[i] = q;
		// The flux counts as positive into the wall, so the room air receives it with the opposite
		// sign. The vapour sums below follow the same rule.
		m_wallConvectionLoad -= q;
		if (moisture) {
			const double p_si = cs.insideSurfaceVaporPressure();
			const double g = (m_roomVaporPressure - p_si) * rc.beta_i;
			m_wallVaporFluxes[i] = g * rc.AW;
			// The vapour carries the temperature of the side it leaves: room air when it enters
			// the wall, the surface when it comes out.
			const double T_h = (g > 0) ? T_room : cs.insideSurfaceTemperature();
			m_wallVaporEnthalpyFluxes[i] = g * rc.AW * (C_VAPOR * T_h + H_EVAP);
			m_wallVaporFlow -= m_wallVaporFluxes[i];
			m_wallVaporEnthalpyFlow -= m_wallVaporEnthalpyFluxes[i];
		}
	}

	// radiant gains of the inside surfaces
	for (unsigned int i = 0; i < m_constructionCount; ++i)
		m_radiantGains[i] = m_heatingRadiantShares[i] * m_heatingLoad + m_solarRadiantShares[i] * m_windowSolarGain;

	// mean surface and operative temperature
	double S = 0;
	double area = 0;
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const RoomConstruction & rc = m_usedConstructions[i];
		double A_F = 0;
		m_windowSurfaceTemperatures[i] = 0;
		if (rc.type == RoomConstruction::Outside && rc.m_windowType != nullptr) {
			A_F = rc.AF;
			// The temperature drop across the inner surface resistance is the share U * R_ui of
			// the whole difference. With U = 1.3, R_ui = 0.13, 20 °C inside and -10 °C outside,
			// the pane is at 20 - 0.169 * 30 = 14.93 °C.
			m_windowSurfaceTemperatures[i] = rc.m_windowType->U * rc.R_ui * (T_out - T_room) + T_room;
		}
		S += A_F * m_windowSurfaceTemperatures[i];
		S += m_constructionSolvers[i].insideSurfaceTemperature() * rc.AW;
		area = (A_F + area) + rc.AW;
	}
	m_meanSurfaceTemperature = S / area;
	m_operativeTemperature = (m_meanSurfaceTemperature + T_room) * 0.5;
}


void BramveldeModel::computeDivergences() {
	// GammaHC and GammaRad pick the parts of heating and solar gain that go straight to the room
	// air. The radiant shares were applied to the same full loads in updateLoads().
	const double H = m_heatingLoad * m_room.GammaHC;
	const double W = m_windowSolarGain * m_room.GammaRad;
	if (m_room.MoistureBalanceEnabled) {
		m_ydot[m_n - 2] = H + m_coolingLoad + m_dehumidificationEnthalpyFlow + m_mechanicalVentilationHeatFlow + W
				+ m_equipmentLoad + m_personLoad + m_naturalVentilationHeatFlow + m_moistureSourceEnthalpyFlow
				+ m_windowTransmissionLoad + m_wallConvectionLoad + m_wallVaporEnthalpyFlow + m_externalHeatLoad;
		m_ydot[m_n - 1] = m_naturalVentilationVaporFlow + m_mechanicalVentilationVaporFlow + m_dehumidificationVaporFlow
				+ m_moistureSourceRate + m_wallVaporFlow + m_externalMoistureLoad;
	}
	else {
		// Without the moisture balance the room node has this one value, and the vapour enthalpy
		// terms drop out.
		m_ydot[m_n - 1] = H + m_coolingLoad + m_mechanicalVentilationHeatFlow + W + m_equipmentLoad + m_personLoad
				+ m_naturalVentilationHeatFlow + m_windowTransmissionLoad + m_wallConvectionLoad + m_externalHeatLoad;
	}
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const double A_W = m_usedConstructions[i].AW;
		const unsigned int offset = m_constructionOffsets[i] * m_nEq;
		// The solvers work per square metre of wall, so the flows in W and kg/s are divided by the
		// wall area, which must not be zero. The absorbed radiation is already per square metre.
		m_constructionSolvers[i].computeDivergences(m_wallConvectiveFluxes[i] / A_W, m_radiantGains[i] / A_W,
													m_wallVaporFluxes[i] / A_W, m_absorbedSolarRadiation[i],
													m_outsideTemperature, m_roomTemperature, m_outsideVaporPressure,
													m_roomVaporPressure, &m_ydot[offset]);
	}
}

} // namespace BV
