#ifndef BV_BramveldeModelH
#define BV_BramveldeModelH

#include <vector>

#include <QString>

#include "BV_Climate.h"
#include "BV_ConstructionSolver.h"
#include "BV_Room.h"
#include "BV_RoomConstruction.h"

namespace BV {

class Database;

/*! The room model: the project data of the room, the climate, one construction solver per used
	construction (a room construction that references a construction type), the state vector and
	its derivatives, and every intermediate result of an evaluation.

	State vector layout: the mesh elements of every used construction, construction by
	construction and within a construction from the outer to the inside surface, then the room-air
	node. Each node holds m_nEq values: an element its energy density [J/m3] (and moisture content
	[kg/m3]), the room node the energy of the room air with the additional mass [J] (and the vapour
	mass of the room air [kg]).

	One evaluation runs updateClimate() (after m_t and m_hourOfYear were set), updateStates() (after
	m_y was set), updateLoads() and computeDivergences(), in this order. None of them allocates.
*/
class BramveldeModel {
public:
	BramveldeModel();
	virtual ~BramveldeModel();

	/*! Reads the project file into m_room and merges its embedded database into 'db'. */
	void readProject(const QString & projectFile, Database & db);

	/*! Builds the climate catalogue of baseDir (and userDir, when not empty) and loads the room's
		climate file. Throws OLM::Exception when the location is not catalogued or cannot be loaded.
	*/
	void initClimate(const QString & baseDir, const QString & userDir);

	/*! Sets up solar surfaces, constructions, windows and shading, zone-temperature curves,
		construction solvers, the state vector and its initial values. Throws OLM::Exception.
	*/
	void init(const Database & database);

	/*! Outdoor states and zone temperatures at m_t. */
	void updateClimate();
	/*! Room and construction states from m_y. */
	void updateStates();
	/*! Every load term and per-construction result. */
	void updateLoads();
	/*! Fills m_ydot. */
	void computeDivergences();

	// *** project data, climate and construction solvers ***

	Room								m_room;
	Climate								m_climate;
	/*! One solver per used construction. */
	std::vector<ConstructionSolver>		m_constructionSolvers;
	/*! Node index of the first element of each used construction. */
	std::vector<unsigned int>			m_constructionOffsets;
	/*! Number of used constructions. */
	unsigned int						m_constructionCount;
	/*! Copies of the used room constructions with resolved types and solar surface ids. */
	std::vector<RoomConstruction>		m_usedConstructions;
	/*! Share of the heating load reaching each construction as radiation [-]. */
	std::vector<double>					m_heatingRadiantShares;
	/*! Share of the window solar gain reaching each construction as radiation [-]. */
	std::vector<double>					m_solarRadiantShares;
	/*! Sum of the wall areas of the used constructions [m2]. */
	double								m_totalWallArea;
	/*! Number of state values. */
	unsigned int						m_n;
	/*! Values per node: 2 with the moisture balance, else 1. */
	unsigned int						m_nEq;
	/*! Model time [s]. */
	double								m_t;
	/*! Whole hour of the year of m_t [h]. */
	double								m_hourOfYear;
	/*! Outdoor air temperature [K]. */
	double								m_outsideTemperature;
	/*! Outdoor relative humidity [fraction]. */
	double								m_outsideRelativeHumidity;
	/*! Heat added to the room air from outside the model [W]. */
	double								m_externalHeatLoad;
	/*! Vapour added to the room air from outside the model [kg/s]. */
	double								m_externalMoistureLoad;
	/*! State vector. */
	std::vector<double>					m_y;
	/*! Time derivatives of the states. */
	std::vector<double>					m_ydot;

	// *** room and outdoor states ***

	/*! [Pa] (moisture balance only) */
	double								m_outsideVaporPressure;
	/*! [Pa] (moisture balance only) */
	double								m_outsideSaturationPressure;
	/*! [kg/m3] (moisture balance only) */
	double								m_outsideVaporDensity;
	/*! [K] */
	double								m_roomTemperature;
	/*! (mean surface temperature + room temperature) / 2 [K] */
	double								m_operativeTemperature;
	/*! Area-weighted mean temperature of the inside surfaces and windows [K]. */
	double								m_meanSurfaceTemperature;
	/*! [fraction] (moisture balance only) */
	double								m_roomRelativeHumidity;
	/*! [Pa] (moisture balance only) */
	double								m_roomVaporPressure;
	/*! [kg/m3] (moisture balance only) */
	double								m_roomVaporDensity;
	/*! Density of the dry room air [kg/m3] (moisture balance only). */
	double								m_dryAirDensity;

	// *** load terms ***

	/*! [W] */
	double								m_heatingLoad;
	/*! [W], <= 0 */
	double								m_coolingLoad;
	/*! [kg/s], <= 0 */
	double								m_dehumidificationVaporFlow;
	/*! [W] */
	double								m_mechanicalVentilationHeatFlow;
	/*! [kg/s] */
	double								m_mechanicalVentilationVaporFlow;
	/*! [W] */
	double								m_personLoad;
	/*! [W] */
	double								m_equipmentLoad;
	/*! [W] */
	double								m_naturalVentilationHeatFlow;
	/*! [kg/s] */
	double								m_naturalVentilationVaporFlow;
	/*! [W] */
	double								m_moistureSourceEnthalpyFlow;
	/*! [kg/s] */
	double								m_moistureSourceRate;
	/*! [1/h] */
	double								m_airChangeRate;
	/*! [W] (output only) */
	double								m_dehumidificationPower;
	/*! [W] */
	double								m_dehumidificationEnthalpyFlow;
	/*! [W] (output only) */
	double								m_coolingCoilPower;
	/*! [m3/s] (output only) */
	double								m_supplyFlowRate;
	/*! [persons] */
	double								m_occupancy;

	// *** per-construction results ***

	/*! Solar gain through the construction's window [W]. */
	std::vector<double>					m_windowSolarGains;
	/*! Angle of incidence of the beam [Deg]; -180 for constructions that are not Outside. */
	std::vector<double>					m_incidenceAngles;
	/*! g value at the current angle; -1 without window or not Outside, 0 without radiation. */
	std::vector<double>					m_windowGValues;
	/*! U * AF * (T_out - T_room) [W]. */
	std::vector<double>					m_windowTransmissionLoads;
	/*! Radiant heating and solar gain reaching the inside surface [W]. */
	std::vector<double>					m_radiantGains;
	/*! Convective heat flow from the room air into the inside surface [W]. */
	std::vector<double>					m_wallConvectiveFluxes;
	/*! Vapour flow from the room air into the construction [kg/s]. */
	std::vector<double>					m_wallVaporFluxes;
	/*! Enthalpy carried by that vapour flow [W]. */
	std::vector<double>					m_wallVaporEnthalpyFluxes;
	/*! Inside surface temperature of the window [K] (0 without window). */
	std::vector<double>					m_windowSurfaceTemperatures;

	// *** sums ***

	/*! [W] */
	double								m_windowSolarGain;
	/*! [W] */
	double								m_windowTransmissionLoad;
	/*! Heat from all inside surfaces to the air [W]. */
	double								m_wallConvectionLoad;
	/*! Vapour from all inside surfaces to the air [kg/s]. */
	double								m_wallVaporFlow;
	/*! Enthalpy of that vapour [W]. */
	double								m_wallVaporEnthalpyFlow;

	// *** radiation per construction [W/m2], 0 for constructions that are not Outside ***

	std::vector<double>					m_directRadiation;
	std::vector<double>					m_diffuseRadiation;
	std::vector<double>					m_globalRadiation;
	std::vector<double>					m_absorbedSolarRadiation;

private:
	/*! Loads the zone-temperature curve of construction 'rc' into its m_zoneTSpline. */
	void loadZoneTemperatureSpline(RoomConstruction & rc);
};

} // namespace BV

#endif // BV_BramveldeModelH
