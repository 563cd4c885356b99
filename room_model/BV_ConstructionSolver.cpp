/*
 * Computes transient heat conduction and, optionally, vapour diffusion through a layered
 * construction with finite volumes. init() checks the layers, builds the mesh with its per-element
 * constants and then checks the materials. The integrator's states are energy density and moisture
 * content: setInitialConditions() makes them from temperature and humidity, and updateStates()
 * turns them back into the profiles that computeDivergences() and the surface getters read.
 * updateStates() must therefore run first for each new state vector. Construction and materials
 * are held by pointer and must outlive the solver.
 */
#include "BV_ConstructionSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCoreApplication>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ConstructionType.h"
#include "BV_Material.h"
#include "BV_MeshGenerator.h"
#include "BV_RoomConstruction.h"

namespace BV {

namespace {

/*! Gas constant of water vapour [J/(kg K)]. */
const double R_VAPOR = 461.89;
/*! Vapour diffusion coefficient of air [m2/s] at the reference temperature. */
const double D_AIR = 2.662e-5;
/*! Reference temperature of the vapour permeability of air [K]. */
const double T_REF_DIFFUSION = 296.15;
/*! Width of the melting range of a phase-change material [K]. */
const double PCM_RANGE = 3;
/*! Offset C -> K. */
const double C_TO_K = 273.15;

/*! Upper limit of the width of the outermost element of a layer [m]. */
const double MAX_OUTER_DX = 0.0022;
/*! Largest element count tried for one layer before it is accepted. */
const int MAX_LAYER_ELEMENTS = 100;

std::string materialName(const Material & m) {
	return m.name().toStdString();
}

/*! Lowe's sixth-order polynomial [Pa] at t = T - 273.15 (coefficients in hPa), innermost first. */
double lowePolynomial(const double (&c)[7], double T) {
	// Horner evaluation in Celsius; at T = 273.15 K only c[0] remains, which gives 100 * 6.1078 =
	// 610.78 Pa over water.
	const double t = T - 273.15;
	return 100 * (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * (c[5] + t * c[6]))))));
}

const double OVER_WATER[7] = {6.107799961, 0.4436518521, 0.01428945805, 0.0002650648471, 3.031240396e-6,
							  2.034080948e-8, 6.136820929e-11};
const double OVER_ICE[7] = {6.109177956, 0.503469897, 0.01886013408, 0.0004176223716, 5.82472028e-6,
							4.838803174e-8, 1.838826904e-10};

} // namespace


double saturationPressure(double T) {
	// a NaN temperature stays visible instead of falling through to the low-temperature value
	if (std::isnan(T))
		return T;
	// The polynomials are evaluated only between 130 K and 373 K; outside that range fixed
	// pressures are returned, so a stray iterate of the integrator cannot drive the sixth-order
	// terms to absurd values.
	const double Tc = std::max(T, 124.6);
	if (Tc >= 273.1269)
		return (Tc > 373.0) ? 109347.0 : lowePolynomial(OVER_WATER, Tc);
	if (Tc >= 130.0)
		return lowePolynomial(OVER_ICE, Tc);
	return 1.35e-15;
}


QString ConstructionSolver::tr(const char * text) {
	return QCoreApplication::translate("ConstructionSolver", text);
}


void ConstructionSolver::init(bool moistureBalanceEnabled, const RoomConstruction & construction,
							  const std::map<unsigned int, Material> & materials)
{
	const char * const FUNC_ID = "[ConstructionSolver::init]";
	// Both members are set before the checks because checkLayers() reads the construction and
	// checkMaterials() reads the moisture flag.
	m_construction = &construction;
	m_moistureBalanceEnabled = moistureBalanceEnabled;

	// the mesh needs at least one layer of positive width
	checkLayers();

	try {
		mesh(materials);
		double minDx = std::numeric_limits<double>::max();
		double maxDx = 0;
		for (const Element & e : m_elements) {
			minDx = std::min(minDx, e.dx);
			maxDx = std::max(maxDx, e.dx);
		}
		OLM::postMessage(OLM::FormatText("  Mesh generated, n = %1, min_dx = %2 m, max_dx = %3\n")
						 .addArg(m_elementCount).addArg(minDx).addArg(maxDx), OLM::MT_Progress, FUNC_ID, 1);
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, tr("Error during mesh generation.").toStdString(), FUNC_ID);
	}

	// the divergences divide by lambda, rho * cT and, with the moisture balance, mu
	checkMaterials();

	if (m_moistureBalanceEnabled) {
		const ConstructionType & ct = *m_construction->m_constructionType;
		// Both directions are needed: setInitialConditions() uses the sorption isotherm to get
		// moisture content from humidity, and updateStates() uses the inverse to get back.
		for (unsigned int id : ct.m_materialIds) {
			const Material & m = materials.at(id); // mesh() has found every id
			if (!m.m_sorptionIsotherm.m_valid || !m.m_inverseSorptionIsotherm.m_valid)
				throw OLM::Exception(OLM::FormatText(tr("Material '%1' not parametrized for moisture calculation.").toStdString())
									 .addArg(materialName(m)), FUNC_ID);
		}
	}
}


void ConstructionSolver::checkLayers() const {
	const char * const FUNC_ID = "[ConstructionSolver::init]";
	const ConstructionType * ct = m_construction->m_constructionType;
	if (ct == nullptr)
		throw OLM::Exception(tr("The construction references no construction type.").toStdString(), FUNC_ID);
	if (ct->m_d.empty())
		throw OLM::Exception(OLM::FormatText(tr("Construction type with Id '%1' has no layers.").toStdString())
							 .addArg(ct->m_id), FUNC_ID);
	if (ct->m_d.size() != ct->m_materialIds.size())
		throw OLM::Exception(OLM::FormatText(tr("Construction type with Id '%1' has %2 layer widths but %3 layer materials.").toStdString())
							 .addArg(ct->m_id).addArg(static_cast<unsigned int>(ct->m_d.size()))
							 .addArg(static_cast<unsigned int>(ct->m_materialIds.size())), FUNC_ID);
	for (std::size_t i = 0; i < ct->m_d.size(); ++i) {
		const double d = ct->m_d[i];
		// Written as a negation so that NaN is rejected too, since any comparison with NaN is
		// false; isfinite() then catches infinity.
		if (!(d > 0) || !std::isfinite(d))
			throw OLM::Exception(OLM::FormatText(tr("Layer #%1 of construction type with Id '%2' has an invalid width of %3 m, "
													"the width must be > 0.").toStdString())
								 .addArg(static_cast<unsigned int>(i + 1)).addArg(ct->m_id).addArg(d), FUNC_ID);
	}
}


// Walks the elements, so it has to follow mesh(). By then mesh() has already divided by lambda and
// mu, which does not throw in floating point; bad values are reported here, before the balances
// use the results.
void ConstructionSolver::checkMaterials() const {
	const char * const FUNC_ID = "[ConstructionSolver::init]";
	const ConstructionType & ct = *m_construction->m_constructionType;
	const Material * previous = nullptr;
	for (const Element & e : m_elements) {
		const Material & m = *e.material;
		if (&m == previous)
			continue; // the elements of one layer share their material
		previous = &m;
		const char * const NAMES[] = { "lambda", "rho", "cT" };
		const double values[] = { m.lambda, m.rho, m.cT };
		for (int i = 0; i < 3; ++i) {
			if (!(values[i] > 0) || !std::isfinite(values[i]))
				throw OLM::Exception(OLM::FormatText(tr("Invalid value %1 for parameter '%2' of material with Id '%3' in construction type "
														"with Id '%4', the value must be > 0.").toStdString())
									 .addArg(values[i]).addArg(NAMES[i]).addArg(m.m_id).addArg(ct.m_id), FUNC_ID);
		}
		if (!(m.HPCM >= 0) || !std::isfinite(m.HPCM))
			throw OLM::Exception(OLM::FormatText(tr("Invalid latent heat 'HPCM' of %1 J/kg of material with Id '%2' in construction type "
													"with Id '%3', the value must be >= 0 (0 for no phase change).").toStdString())
								 .addArg(m.HPCM).addArg(m.m_id).addArg(ct.m_id), FUNC_ID);
		// The melting temperature matters only with latent heat, as the energy conversions ignore
		// m_TPCM where the latent heat is zero; other materials may leave it undefined.
		if (m.HPCM != 0 && !std::isfinite(m.TPCMLow))
			throw OLM::Exception(OLM::FormatText(tr("Invalid melting temperature 'TPCMLow' of %1 C of material with Id '%2' in construction type "
													"with Id '%3'.").toStdString())
								 .addArg(m.TPCMLow).addArg(m.m_id).addArg(ct.m_id), FUNC_ID);
		if (m_moistureBalanceEnabled && (!(m.mu > 0) || !std::isfinite(m.mu)))
			throw OLM::Exception(OLM::FormatText(tr("Invalid value %1 for parameter 'mu' of material with Id '%2' in construction type "
													"with Id '%3', the value must be > 0 with the moisture balance enabled.").toStdString())
								 .addArg(m.mu).addArg(m.m_id).addArg(ct.m_id), FUNC_ID);
	}
}


// Places the elements layer by layer from the outside (x = 0) to the inside, then sizes the
// profiles and precomputes the coefficients that the balances read at each evaluation. Changed
// widths or material values take effect only after meshing again.
void ConstructionSolver::mesh(const std::map<unsigned int, Material> & materials) {
	const char * const FUNC_ID = "[ConstructionSolver::mesh]";
	if (m_construction == nullptr || m_construction->m_constructionType == nullptr)
		throw OLM::Exception(tr("The construction references no construction type.").toStdString(), FUNC_ID);
	const ConstructionType & ct = *m_construction->m_constructionType;
	if (ct.m_d.empty() || ct.m_d.size() != ct.m_materialIds.size())
		throw OLM::Exception(OLM::FormatText(tr("Construction type with Id '%1' has no layers.").toStdString())
							 .addArg(ct.m_id), FUNC_ID);

	const MeshGenerator generator(2, 2.0, 1.0);
	m_elementCount = 0;
	m_elements.clear();
	double x = 0;
	double dMin = 1000.0;
	std::vector<double> dx, xc;
	for (std::size_t i = 0; i < ct.m_d.size(); ++i) {
		const double d = ct.m_d[i];
		if (d > 1.0 || d < 0.001)
			OLM::postMessage(OLM::FormatText("Layer #%1 has a width of %2 m, which may be an input error.")
							 .addArg(static_cast<unsigned int>(i + 1)).addArg(d), OLM::MT_Warning, FUNC_ID, OLM::VL_Always);
		// the fewest elements whose outermost element is narrow enough
		int N = 3;
		// Starts at three elements, so the surface extrapolation finds the two elements it needs
		// on either side. If the outermost element stays wider than 2.2 mm, the loop ends at N =
		// 101 and that width is accepted.
		for (;; ++N) {
			generator.generate(N, x, x + d, dx, xc);
			if (dx[0] <= MAX_OUTER_DX || N > MAX_LAYER_ELEMENTS)
				break;
		}
		dMin = std::min(dMin, dx[0]);

		std::map<unsigned int, Material>::const_iterator it = materials.find(ct.m_materialIds[i]);
		if (it == materials.end())
			throw OLM::Exception(OLM::FormatText(tr("Material with Id '%1' not defined.").toStdString())
								 .addArg(ct.m_materialIds[i]), FUNC_ID);

		for (int j = 0; j < N; ++j) {
			Element e;
			// m_elementCount still holds the count of the previous layers here, so indices run on
			// across layers; it is raised after the loop.
			e.index = m_elementCount + static_cast<std::uint32_t>(j);
			e.dx = dx[static_cast<std::size_t>(j)];
			e.x = xc[static_cast<std::size_t>(j)];
			// Points into the caller's map. Adding materials later keeps the pointer valid, but
			// erasing this one or destroying the map does not.
			e.material = &it->second;
			m_elements.push_back(e);
		}
		m_elementCount += static_cast<std::uint32_t>(N);
		x = x + d;
	}
	m_thickness = x;

	const std::size_t n = m_elementCount;
	m_T.assign(n, 0.0);
	m_RH.assign(n, 0.0);
	m_pv.assign(n, 0.0);
	// Fluxes live on the n + 1 faces: face k lies between elements k-1 and k, and faces 0 and n
	// are the outer and inner surfaces.
	m_q.assign(n + 1, 0.0);
	m_g.assign(n + 1, 0.0);

	// Half the outer element's width over the distance between the first two centres, the halves
	// cancelling. Widths of 2 mm and 4 mm give 1/3, so centre temperatures of 280 K and 283 K
	// extrapolate to 280 - 3/3 = 279 K at the surface.
	m_outsideExtrapolationWeight = m_elements[0].dx / (m_elements[1].dx + m_elements[0].dx);
	m_insideExtrapolationWeight = m_elements[n-1].dx / (m_elements[n-2].dx + m_elements[n-1].dx);

	// constants of the balances, evaluated once in the form the balances use them
	m_rhoCT.assign(n, 0.0);
	m_latentHeat.assign(n, 0.0);
	m_TPCM.assign(n, 0.0);
	m_dx.assign(n, 0.0);
	m_hasLatentHeat = false;
	// Entries 0 and n of the three face arrays stay zero and are not used, because the surface
	// fluxes come from the boundary conditions.
	m_heatResistance.assign(n + 1, 0.0);
	m_vaporPermeability.assign(n + 1, 0.0);
	m_centreDistance.assign(n + 1, 0.0);
	for (std::size_t k = 0; k < n; ++k) {
		const Material & m = *m_elements[k].material;
		m_rhoCT[k] = m.cT * m.rho;
		m_latentHeat[k] = m.HPCM * m.rho;
		m_TPCM[k] = m.TPCMLow + C_TO_K;
		m_dx[k] = m_elements[k].dx;
		if (m_latentHeat[k] != 0)
			m_hasLatentHeat = true;
	}
	for (std::size_t k = 1; k < n; ++k) {
		// For two 10 mm elements with lambda 0.04 and 0.5 the resistance is 0.5 * (0.25 + 0.02) =
		// 0.135 m2K/W, dominated by the insulating side as it should be at a layer boundary.
		const Element & left = m_elements[k-1];
		const Element & right = m_elements[k];
		// two half-element resistances in series
		m_heatResistance[k] = 0.5 * (right.dx / right.material->lambda + left.dx / left.material->lambda);
		// vapour permeability of still air divided by the width-weighted mean mu of both elements
		const double s = left.dx + right.dx;
		// Widths of 2 mm and 6 mm with mu 10 and 50 give (0.02 + 0.3) / 0.008 = 40.
		const double muAvg = (left.dx * left.material->mu + right.dx * right.material->mu) / s;
		m_vaporPermeability[k] = D_AIR / (muAvg * R_VAPOR * T_REF_DIFFUSION);
		m_centreDistance[k] = 0.5 * s;
	}

	OLM::postMessage(OLM::FormatText("  Min DX = %1 m\n").addArg(dMin), OLM::MT_Progress, FUNC_ID, 3);
}


// Fills y for a uniform temperature T [K] and humidity RH. With the moisture balance the states
// alternate, energy at 2k and moisture at 2k + 1; otherwise y holds energy alone. m_RH and m_pv
// are left to updateStates().
void ConstructionSolver::setInitialConditions(double T, double RH, double * y) {
	const std::size_t stride = m_moistureBalanceEnabled ? 2 : 1;
	for (std::size_t k = 0; k < m_elementCount; ++k) {
		double E = m_rhoCT[k] * T;
		// Latent heat is added in proportion to the progress through the 3 K melting range: a
		// material that starts melting at 296 K holds half of it at 297.5 K. updateStates()
		// inverts exactly this curve, so both must change together.
		if (m_latentHeat[k] != 0) {
			const double TPCM = m_TPCM[k];
			if (T > TPCM) {
				if (T < TPCM + PCM_RANGE)
					E += m_latentHeat[k] / PCM_RANGE * (T - TPCM);
				else
					E += m_latentHeat[k];
			}
		}
		y[k * stride] = E;
		m_T[k] = T;
	}
	if (m_moistureBalanceEnabled) {
		for (std::size_t k = 0; k < m_elementCount; ++k)
			y[k * 2 + 1] = m_elements[k].material->m_sorptionIsotherm.value(RH);
	}
}


void ConstructionSolver::updateStates(const double * y) {
	const std::size_t n = m_elementCount;
	const std::size_t stride = m_moistureBalanceEnabled ? 2 : 1;
	// Gives the same result as the general loop would with zero latent heat in every element.
	if (!m_hasLatentHeat) {
		// no melting range anywhere: T = E / (rho cT), one loop without branches that vectorises
		const double * rc = m_rhoCT.data();
		double * T = m_T.data();
		if (stride == 1) {
			for (std::size_t k = 0; k < n; ++k)
				T[k] = y[k] / rc[k];
		}
		else {
			for (std::size_t k = 0; k < n; ++k)
				T[k] = y[2 * k] / rc[k];
		}
	}
	else for (std::size_t k = 0; k < n; ++k) {
		const double E = y[k * stride];
		const double rc = m_rhoCT[k];
		const double L = m_latentHeat[k];
		double T;
		if (L == 0)
			T = E / rc;
		else {
			// inverse of the energy density with the latent heat spread over the melting range
			const double TPCM = m_TPCM[k];
			// Example with rc = 1e6, L = 3e7 and TPCM = 296 K: melting spans E = 296e6 to 329e6. E
			// = 312.5e6 lies inside, so T = 16.5e6 / 11e6 + 296 = 297.5 K. The branches meet at
			// both ends, which keeps T continuous in E.
			if (E <= TPCM * rc)
				T = E / rc;
			else {
				const double E3 = (TPCM + PCM_RANGE) * rc + L;
				if (E < E3)
					T = (E - TPCM * rc) / (rc + L / PCM_RANGE) + TPCM;
				else
					T = (E - E3) / rc + (TPCM + PCM_RANGE);
			}
		}
		m_T[k] = T;
	}
	if (m_moistureBalanceEnabled) {
		// Needs the temperatures of the loop above, because the saturation pressure is taken at
		// the new m_T.
		for (std::size_t k = 0; k < n; ++k) {
			m_RH[k] = m_elements[k].material->m_inverseSorptionIsotherm.value(y[2 * k + 1]);
			m_pv[k] = saturationPressure(m_T[k]) * m_RH[k];
		}
	}
}


// Forms the face fluxes, counted positive from outside to inside, and from them the rate of change
// of each state. The inside arguments are positive when they enter the construction from the room,
// hence their change of sign at face n.
void ConstructionSolver::computeDivergences(double qConvInside, double qRadInside, double gInside, double qSolarAbsorbed,
											double T_out, double T_room, double pv_out, double pv_room, double * ydot)
{
	const std::size_t n = m_elementCount;
	const RoomConstruction & c = *m_construction;

	// outer surface
	const double Ts = m_T[0] - (m_T[1] - m_T[0]) * m_outsideExtrapolationWeight;
	double qFilm;
	double absorbed = 0;
	double g0 = 0;
	// The heat flux is driven by the extrapolated surface temperature, the vapour flux by the
	// pressure of the first element. With T_out = 273 K, Ts = 275 K and R_ue = 0.04 the film flux
	// is -50 W/m2, a loss to the outside. Solar absorption counts only for outside constructions.
	switch (c.type) {
		case RoomConstruction::Outside :
			qFilm = (T_out - Ts) * (1 / c.R_ue);
			absorbed = qSolarAbsorbed;
			if (m_moistureBalanceEnabled)
				g0 = (pv_out - m_pv[0]) * c.beta_e;
			break;
		case RoomConstruction::Inside :
			// the adjacent space has the room's conditions
			qFilm = (T_room - Ts) * (1 / c.R_ui);
			if (m_moistureBalanceEnabled)
				g0 = (pv_room - m_pv[0]) * c.beta_e;
			break;
		// The neighbouring zone has its own constant climate; zoneT is in K and zoneRH a fraction,
		// as their use with Ts and the saturation pressure requires.
		case RoomConstruction::FixedTemperature :
			qFilm = (c.zoneT - Ts) * (1 / c.R_ue);
			if (m_moistureBalanceEnabled)
				g0 = (saturationPressure(c.zoneT) * c.zoneRH - m_pv[0]) * c.beta_e;
			break;
		default :
			throw OLM::Exception("Invalid Construction Type!", "[ConstructionSolver::computeDivergences]");
	}
	m_outsideConvectiveFlux = qFilm;
	m_absorbedRadiation = absorbed;
	m_q[0] = absorbed + qFilm;

	// inside surface
	m_insideRadiantFlux = qRadInside;
	// Kept with the room-side sign, positive into the construction, whereas m_q[n] below takes the
	// outside-to-inside sign.
	m_insideConvectiveFlux = qConvInside;
	m_q[n] = -(qConvInside + qRadInside);

	// conduction between neighbouring element centres
	double * q = m_q.data();
	const double * T = m_T.data();
	const double * R = m_heatResistance.data();
	const double * dx = m_dx.data();
	for (std::size_t k = 1; k < n; ++k)
		q[k] = (T[k-1] - T[k]) / R[k];

	// Without moisture the vapour fluxes keep the zeros set by mesh().
	if (!m_moistureBalanceEnabled) {
		for (std::size_t k = 0; k < n; ++k)
			ydot[k] = (q[k] - q[k+1]) / dx[k];
		return;
	}

	m_outsideVaporFlux = g0;
	m_g[0] = g0;
	// Unlike the inside heat fluxes, this member carries the outside-to-inside sign of m_g.
	m_insideVaporFlux = -gInside;
	m_g[n] = -gInside;
	// vapour diffusion between neighbouring element centres
	for (std::size_t k = 1; k < n; ++k)
		m_g[k] = m_vaporPermeability[k] * (m_pv[k-1] - m_pv[k]) / m_centreDistance[k];

	const double * g = m_g.data();
	for (std::size_t k = 0; k < n; ++k) {
		// What leaves one element through a face enters the next, so the balance is conservative.
		// Fluxes of 10 in and 4 out over 2 mm give 3000 W/m3.
		ydot[2 * k] = (q[k] - q[k+1]) / dx[k];
		ydot[2 * k + 1] = (g[k] - g[k+1]) / dx[k];
	}
}


// Same extrapolation as for Ts in computeDivergences(); keep the two in step so that the reported
// temperature matches the one driving the flux.
double ConstructionSolver::outsideSurfaceTemperature() const {
	return m_T[0] - (m_T[1] - m_T[0]) * m_outsideExtrapolationWeight;
}


double ConstructionSolver::insideSurfaceTemperature() const {
	// Mirror image of the outer surface, using the last two elements.
	const std::size_t n = m_elementCount;
	return m_T[n-1] - (m_T[n-2] - m_T[n-1]) * m_insideExtrapolationWeight;
}


// Value at the centre of the innermost element, not extrapolated to the surface like the
// temperature; it stays 0 without the moisture balance.
double ConstructionSolver::insideSurfaceRelativeHumidity() const {
	return m_RH[m_elementCount - 1];
}


// Also the innermost element's value, and 0 without the moisture balance.
double ConstructionSolver::insideSurfaceVaporPressure() const {
	return m_pv[m_elementCount - 1];
}

} // namespace BV
