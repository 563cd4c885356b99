#ifndef BV_ConstructionSolverH
#define BV_ConstructionSolverH

#include <cstdint>
#include <map>
#include <vector>

#include <QString>

namespace BV {

class Material;
class RoomConstruction;

/*! Saturation vapour pressure of water [Pa] at T [K]: over water from 273.1269 K, over ice below,
	109347 Pa above 373 K and 1.35e-15 Pa below 130 K (Lowe's sixth-order polynomials).
	A NaN temperature gives NaN.
*/
double saturationPressure(double T);


/*! One-dimensional transient heat conduction and, with the moisture balance, water-vapour
	diffusion through the material layers of one room construction, computed by finite volumes.

	The solver works on its own slice of the room model's state and derivative vectors: element k
	uses y[k] (energy density [J/m3]) or, with the moisture balance, y[2k] (energy density) and
	y[2k+1] (moisture content [kg/m3]). Element 0 lies at the outer surface, element n-1 at the
	inside surface. Fluxes are positive in the direction from the outer towards the inside surface.

	A value type: copies share the construction and material pointers, which the room model and
	its database own.
*/
class ConstructionSolver {
public:
	/*! One finite volume of the construction. */
	struct Element {
		/*! Position of the element within the construction, 0-based from the outer surface. */
		std::uint32_t		index = 0;
		/*! Element width [m]. */
		double				dx = 0;
		/*! Position of the element centre [m], measured from the outer surface. */
		double				x = 0;
		/*! Material of the element (points into the database's material map). */
		const Material *	material = nullptr;
	};

	/*! Stores the flag and the construction, builds and logs the mesh and checks the material
		parameters that the balances need. Throws OLM::Exception.
	*/
	void init(bool moistureBalanceEnabled, const RoomConstruction & construction,
			  const std::map<unsigned int, Material> & materials);

	/*! Builds the elements layer by layer. Throws OLM::Exception. */
	void mesh(const std::map<unsigned int, Material> & materials);

	/*! Writes the conserved quantities of every element for the uniform temperature T [K] and
		relative humidity RH [fraction] into the construction's slice y.
	*/
	void setInitialConditions(double T, double RH, double * y);

	/*! Reads the slice y and updates the element temperatures, relative humidities and vapour
		pressures.
	*/
	void updateStates(const double * y);

	/*! Computes the fluxes and writes the time derivatives into the slice ydot.
		\param qConvInside convective flux density from the room air into the inside surface [W/m2]
		\param qRadInside radiant flux density into the inside surface [W/m2]
		\param gInside vapour flux density from the room air into the inside surface [kg/(m2 s)]
		\param qSolarAbsorbed solar radiation absorbed at the outer surface [W/m2]
		\param T_out outdoor air temperature [K]
		\param T_room room air temperature [K]
		\param pv_out outdoor vapour pressure [Pa]
		\param pv_room room vapour pressure [Pa]
		Throws OLM::Exception for an unknown boundary type.
	*/
	void computeDivergences(double qConvInside, double qRadInside, double gInside, double qSolarAbsorbed,
							double T_out, double T_room, double pv_out, double pv_room, double * ydot);

	/*! Outer surface temperature [K], extrapolated from the two outermost element centres. */
	double outsideSurfaceTemperature() const;
	/*! Inside surface temperature [K], extrapolated from the two innermost element centres. */
	double insideSurfaceTemperature() const;
	/*! Relative humidity [fraction] of the innermost element (0 without the moisture balance). */
	double insideSurfaceRelativeHumidity() const;
	/*! Vapour pressure [Pa] of the innermost element (0 without the moisture balance). */
	double insideSurfaceVaporPressure() const;

	static QString tr(const char * text);

	/*! The moisture balance is computed (two state values per element). */
	bool						m_moistureBalanceEnabled = false;
	/*! Number of elements n. */
	std::uint32_t				m_elementCount = 0;
	/*! Total thickness [m]. */
	double						m_thickness = 0;
	/*! The room model's copy of the construction (not owned). */
	const RoomConstruction *	m_construction = nullptr;
	/*! The n elements, outer surface first. */
	std::vector<Element>		m_elements;
	/*! Element temperatures [K]. */
	std::vector<double>			m_T;
	/*! Element relative humidities [fraction] (moisture balance only). */
	std::vector<double>			m_RH;
	/*! Element vapour pressures [Pa] (moisture balance only). */
	std::vector<double>			m_pv;
	/*! Heat flux densities at the n+1 element interfaces [W/m2]. */
	std::vector<double>			m_q;
	/*! Vapour flux densities at the n+1 element interfaces [kg/(m2 s)] (moisture balance only). */
	std::vector<double>			m_g;
	/*! Flux through the outer surface film into the construction [W/m2]. */
	double						m_outsideConvectiveFlux = 0;
	/*! Convective flux density from the room air into the construction [W/m2]. */
	double						m_insideConvectiveFlux = 0;
	/*! Solar radiation absorbed at the outer surface [W/m2]. */
	double						m_absorbedRadiation = 0;
	/*! Radiant flux density into the construction at the inside surface [W/m2]. */
	double						m_insideRadiantFlux = 0;
	/*! Vapour flux density into the construction at the outer surface [kg/(m2 s)]. */
	double						m_outsideVaporFlux = 0;
	/*! Vapour flux density from the construction into the room [kg/(m2 s)]. */
	double						m_insideVaporFlux = 0;
	/*! dx0 / (dx0 + dx1), weight of the outer surface extrapolation. */
	double						m_outsideExtrapolationWeight = 0;
	/*! dx(n-1) / (dx(n-2) + dx(n-1)), weight of the inside surface extrapolation. */
	double						m_insideExtrapolationWeight = 0;

private:
	/*! Refuses a construction whose layers the balances cannot compute (init only). */
	void checkLayers() const;
	/*! Refuses material parameters that the balances cannot compute with (init only). */
	void checkMaterials() const;

	// Per-element material constants, in element order (filled by mesh())
	/*! cT * rho [J/(m3 K)]. */
	std::vector<double>			m_rhoCT;
	/*! HPCM * rho [J/m3]; 0 for materials without phase change. */
	std::vector<double>			m_latentHeat;
	/*! Start of the melting range TPCMLow + 273.15 [K]. */
	std::vector<double>			m_TPCM;
	/*! Some element has a latent heat (without, the temperatures need no melting-range test). */
	bool						m_hasLatentHeat = false;
	/*! Element widths [m] (the dx of m_elements, contiguous for the divergence loops). */
	std::vector<double>			m_dx;
	// Per-interface values, index k = interface between elements k-1 and k (k = 1 .. n-1; 0 and n unused)
	/*! Thermal resistance between the two element centres, 0.5 (dx[k]/lambda[k] + dx[k-1]/lambda[k-1]) [m2 K/W]. */
	std::vector<double>			m_heatResistance;
	/*! Vapour permeability with the width-weighted mean mu of both elements [kg/(m s Pa)]. */
	std::vector<double>			m_vaporPermeability;
	/*! Distance between the two element centres, 0.5 (dx[k-1] + dx[k]) [m]. */
	std::vector<double>			m_centreDistance;
};

} // namespace BV

#endif // BV_ConstructionSolverH
