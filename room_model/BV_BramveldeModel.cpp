#include "BV_BramveldeModel.h"

#include <QStringList>

#include <OLM_CSVReader.h>
#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>
#include <OLM_UnitVector.h>

#include <ZAM_ClimateDataLoader.h>

#include "BV_ConstructionType.h"
#include "BV_Database.h"
#include "BV_ProjectReader.h"
#include "BV_ShadingType.h"
#include "BV_ValueRange.h"
#include "BV_WindowType.h"

namespace BV {

namespace {

/*! Degrees to radians, the factor used throughout the climate library and the room model. */
const double DEG2RAD = 0.01745329252;
// 365 days of 86400 s, the length of the climate cycle; a leap day is not covered.
const double SECONDS_PER_YEAR = 31536000;
// Gas constant of water vapour in J/(kg K), used to turn vapour pressure into density.
const double R_VAPOR = 461.89;

} // namespace


// The outside air starts at 278.15 K (5 °C) and 50 % relative humidity, everything else at zero.
// There are no equations (m_n = 0) until init has run.
BramveldeModel::BramveldeModel() :
	m_constructionCount(0),
	m_totalWallArea(0),
	m_n(0),
	m_nEq(0),
	m_t(0),
	m_hourOfYear(0),
	m_outsideTemperature(278.15),
	m_outsideRelativeHumidity(0.5),
	m_externalHeatLoad(0),
	m_externalMoistureLoad(0),
	m_outsideVaporPressure(0),
	m_outsideSaturationPressure(0),
	m_outsideVaporDensity(0),
	m_roomTemperature(0),
	m_operativeTemperature(0),
	m_meanSurfaceTemperature(0),
	m_roomRelativeHumidity(0),
	m_roomVaporPressure(0),
	m_roomVaporDensity(0),
	m_dryAirDensity(0),
	m_heatingLoad(0),
	m_coolingLoad(0),
	m_dehumidificationVaporFlow(0),
	m_mechanicalVentilationHeatFlow(0),
	m_mechanicalVentilationVaporFlow(0),
	m_personLoad(0),
	m_equipmentLoad(0),
	m_naturalVentilationHeatFlow(0),
	m_naturalVentilationVaporFlow(0),
	m_moistureSourceEnthalpyFlow(0),
	m_moistureSourceRate(0),
	m_airChangeRate(0),
	m_dehumidificationPower(0),
	m_dehumidificationEnthalpyFlow(0),
	m_coolingCoilPower(0),
	m_supplyFlowRate(0),
	m_occupancy(0),
	m_windowSolarGain(0),
	m_windowTransmissionLoad(0),
	m_wallConvectionLoad(0),
	m_wallVaporFlow(0),
	m_wallVaporEnthalpyFlow(0)
{
}


BramveldeModel::~BramveldeModel() {
}


void BramveldeModel::readProject(const QString & projectFile, Database & db) {
	// The qualification is needed because the member of the same name hides the free function.
	BV::readProject(projectFile, m_room, db);
}


void BramveldeModel::initClimate(const QString & baseDir, const QString & userDir) {
	const char * const FUNC_ID = "[BramveldeModel::initClimate]";
	// Set before parsing and loading, so both run with the project's moisture setting.
	m_climate.m_moistureBalanceEnabled = m_room.MoistureBalanceEnabled;
	m_climate.parseClimateDataDir(baseDir, userDir);
	// The location must match a key exactly, including case; otherwise the run stops before any
	// load is tried.
	if (!m_climate.climateDataFileKeys().contains(m_room.ClimateLocation, Qt::CaseSensitive))
		throw OLM::Exception(OLM::FormatText("Missing climate data for location '%1'.")
							 .addArg(m_room.ClimateLocation.toUtf8().toStdString()), FUNC_ID);
	if (!m_climate.loadClimateData(m_room.ClimateLocation))
		throw OLM::Exception("Climata data initialization failed.", FUNC_ID);
	ZAM::SolarRadiationModel & solar = m_climate.m_solarRadiationModel;
	// The loader's coordinates are read only after a successful load, and they are converted from
	// degrees: 52 becomes about 0.9076 rad.
	solar.m_latitude = solar.m_loader.m_latitude * DEG2RAD;
	solar.m_longitude = solar.m_loader.m_longitude * DEG2RAD;
}


void BramveldeModel::init(const Database & database) {
	const char * const FUNC_ID = "[BramveldeModel::init]";

	const double V = m_room.volume();
	if (!(V > 0))
		throw OLM::Exception("Room volume must not be negative or zero.", FUNC_ID);
	// project values whose possible range needs several values: their refusals name the project
	// file, as those of the reader do
	const std::string projectFile = m_room.m_projectFile.toUtf8().toStdString();
	auto inProjectFile = [&](const OLM::Exception & ex) {
		return OLM::Exception(ex, OLM::FormatText("Invalid value in project file '%1'.").addArg(projectFile), FUNC_ID);
	};
	try {
		// flows and loads whose possible size depends on the room's size
		m_room.m_mechanicalVentilationModel.m_scheduleVentilationRates.checkValues(flowRateRange(V),
			ownerText("mechanical ventilation model", m_room.m_mechanicalVentilationModel.m_name), FUNC_ID);
		m_room.m_userLoads.m_scheduleOccupancy.checkValues(occupancyRange(m_room.Area),
			ownerText("user loads", m_room.m_userLoads.m_name), FUNC_ID);
		m_room.m_moistureLoads.m_scheduleMoistureLoad.checkValues(moistureLoadRange(m_room.Area),
			ownerText("moisture loads", m_room.m_moistureLoads.m_name), FUNC_ID);
	}
	catch (OLM::Exception & ex) {
		throw inProjectFile(ex);
	}

	ZAM::SolarRadiationModel & solar = m_climate.m_solarRadiationModel;
	solar.m_albedo = m_room.Albedo;
	solar.addSurface(0, 0); // the horizontal surface gets id 0

	m_totalWallArea = 0;
	m_usedConstructions.clear();
	m_constructionSolvers.clear();
	m_constructionOffsets.clear();

	// copies of the used constructions, corrected where the boundary type excludes a window
	for (unsigned int j = 0; j < m_room.m_constructions.size(); ++j) {
		if (m_room.m_constructions[j].constructionId == 0)
			continue;
		m_usedConstructions.push_back(m_room.m_constructions[j]);
		RoomConstruction & rc = m_usedConstructions.back();
		if (rc.type == RoomConstruction::Inside || rc.type == RoomConstruction::FixedTemperature) {
			if (rc.windowId != 0)
				OLM::postMessage(OLM::FormatText("Warning: Window specified for inside/floor construction #%1. "
												 "Window type and area set to zero!").addArg(j),
								 OLM::MT_Warning, FUNC_ID, 1);
			rc.windowId = 0;
			rc.AW = rc.AW + rc.AF;
			rc.AF = 0;
		}
		if (rc.type == RoomConstruction::Outside)
			rc.m_surfaceId = static_cast<unsigned int>(solar.addSurface(rc.orientation * DEG2RAD, rc.inclination * DEG2RAD));
		if (rc.AW < 1e-8)
			rc.AW = 1e-8;
		if (rc.ad < 0)
			throw OLM::Exception(OLM::FormatText("Adsorption coefficient of wall #%1 is negative but must be >= 0!").addArg(j), FUNC_ID);
		if (rc.R_ue <= 0)
			throw OLM::Exception(OLM::FormatText("Convective heat transfer coefficient R_ue of wall #%1 is negative or zero "
												 "but must be > 0!").addArg(j), FUNC_ID);
		if (rc.R_ui <= 0)
			throw OLM::Exception(OLM::FormatText("Convective heat transfer coefficient R_ui of wall #%1 is negative or zero "
												 "but must be > 0!").addArg(j), FUNC_ID);
	}

	m_constructionCount = static_cast<unsigned int>(m_usedConstructions.size());
	OLM::postMessage(OLM::FormatText("%1 constructions defined.\n").addArg(m_constructionCount), OLM::MT_Progress, FUNC_ID, 1);
	// without a used construction the mean surface temperature and the room node's coupling to
	// the walls are undefined
	if (m_constructionCount == 0)
		throw OLM::Exception("The room has no construction that references a construction type; "
							 "at least one is required.", FUNC_ID);

	// the solvers keep pointers to the copies: reserve so that appending never moves them
	m_constructionSolvers.reserve(m_constructionCount);
	m_n = 0; // counts nodes until the room node is added
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		RoomConstruction & rc = m_usedConstructions[i];
		const ConstructionType * ct = database.constructionType(rc.constructionId);
		if (ct == nullptr)
			throw OLM::Exception(OLM::FormatText("Construction type with Id '%1' not defined.").addArg(rc.constructionId), FUNC_ID);
		OLM::postMessage(OLM::FormatText("Initializing construction #%1.\n").addArg(i), OLM::MT_Progress, FUNC_ID, 1);
		rc.m_constructionType = ct;

		rc.m_windowType = nullptr;
		if (rc.windowId != 0) {
			rc.m_windowType = database.windowType(rc.windowId);
			if (rc.m_windowType == nullptr)
				throw OLM::Exception(OLM::FormatText("Window type with Id '%1' not defined.").addArg(rc.windowId), FUNC_ID);
			// the window's inside surface temperature U*R_ui*(T_out - T_room) + T_room lies between the
			// two air temperatures only when U*R_ui < 1
			const double UR = rc.m_windowType->U*rc.R_ui;
			if (!(UR < 1))
				throw inProjectFile(OLM::Exception(OLM::FormatText("Invalid window in construction #%1: U*R_ui = %2 with U '%3' W/m2K "
																   "of window type with Id '%4' and R_ui '%5' m2K/W, expected U*R_ui < 1.")
												   .addArg(i).addArg(UR).addArg(rc.m_windowType->U).addArg(rc.windowId).addArg(rc.R_ui), FUNC_ID));
		}

		rc.m_shadingType = nullptr;
		if (rc.shadingTypeId != 0) {
			if (rc.m_windowType != nullptr) {
				rc.m_shadingType = database.shadingType(rc.shadingTypeId);
				if (rc.m_shadingType == nullptr)
					throw OLM::Exception(OLM::FormatText("Shading type with Id '%1' not defined.").addArg(rc.shadingTypeId), FUNC_ID);
			}
			else {
				OLM::postMessage(OLM::FormatText("Shading type (Id '%1') defined for construction #%2, but this construction "
												 "has no window. Ignoring shading type.").addArg(rc.shadingTypeId).addArg(i),
								 OLM::MT_Warning, FUNC_ID, -1);
			}
		}

		if (rc.type == RoomConstruction::FixedTemperature && rc.zoneTCCD.isValid())
			loadZoneTemperatureSpline(rc);
		else
			rc.m_zoneTSpline.clear();

		ConstructionSolver solver;
		try {
			solver.init(m_room.MoistureBalanceEnabled, rc, database.m_materials);
		}
		catch (OLM::Exception & ex) {
			throw OLM::Exception(ex, OLM::FormatText("Error initializing construction with Id '%1'.").addArg(rc.constructionId), FUNC_ID);
		}
		m_constructionSolvers.push_back(solver);
		m_constructionOffsets.push_back(m_n);
		m_n += m_constructionSolvers.back().m_elementCount;
		m_totalWallArea += rc.AW;
	}

	++m_n; // the room node
	OLM::postMessage("Setting constructions finished.\n", OLM::MT_Progress, FUNC_ID, 1);
	if (m_room.MoistureBalanceEnabled) {
		OLM::postMessage("Moisture balance enabled.\n", OLM::MT_Progress, FUNC_ID, 1);
		m_nEq = 2;
	}
	else
		m_nEq = 1;
	m_n *= m_nEq;

	const std::size_t nc = m_constructionCount;
	m_windowSolarGains.assign(nc, 0);
	m_incidenceAngles.assign(nc, 0);
	m_windowGValues.assign(nc, 0);
	m_windowTransmissionLoads.assign(nc, 0);
	m_radiantGains.assign(nc, 0);
	m_wallConvectiveFluxes.assign(nc, 0);
	m_wallVaporFluxes.assign(nc, 0);
	m_wallVaporEnthalpyFluxes.assign(nc, 0);
	m_windowSurfaceTemperatures.assign(nc, 0);
	m_directRadiation.assign(nc, 0);
	m_diffuseRadiation.assign(nc, 0);
	m_globalRadiation.assign(nc, 0);
	m_absorbedSolarRadiation.assign(nc, 0);
	m_heatingRadiantShares.assign(nc, 0);
	m_solarRadiantShares.assign(nc, 0);

	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		const double a = m_usedConstructions[i].AW / m_totalWallArea;
		m_heatingRadiantShares[i] = (1 - m_room.GammaHC) * a;
		m_solarRadiantShares[i] = (1 - m_room.GammaRad) * a;
	}

	m_y.assign(m_n, 0);
	m_ydot.assign(m_n, 0);

	// initial room state
	const double T = m_room.TInitial + 273.15;
	m_roomTemperature = T;
	m_t = 0;
	const double mc = m_room.AdditionalMass * m_room.AdditionalMassHeatCapacity;
	if (m_room.MoistureBalanceEnabled) {
		const double pv = saturationPressure(T) * m_room.RHInitial;
		const double rhoV = pv / (T * R_VAPOR);
		m_y[m_n - 2] = mc * T + V * ((rhoV * 2050 + 1.205 * 1006) * T + rhoV * 3.08e6);
		m_y[m_n - 1] = V * rhoV;
	}
	else {
		m_y[m_n - 1] = (mc + V * 1.205 * 1006) * T;
	}
	for (unsigned int i = 0; i < m_constructionCount; ++i)
		m_constructionSolvers[i].setInitialConditions(T, m_room.RHInitial, &m_y[m_constructionOffsets[i] * m_nEq]);

	OLM::postMessage("Initial conditions calculated.\n", OLM::MT_Progress, FUNC_ID, 1);
	m_externalHeatLoad = 0;
	m_externalMoistureLoad = 0;
}


void BramveldeModel::loadZoneTemperatureSpline(RoomConstruction & rc) {
	const char * const FUNC_ID = "[BramveldeModel::init]";
	const std::string name = rc.zoneTCCD.utf8();
	try {
		// a table column may be selected by a suffix "?n": the file itself is the path without it
		OLM::Path file;
		unsigned int column = 1;
		const bool hasColumn = OLM::CSVReader::extractColumnIndex(rc.zoneTCCD, file, column);
		OLM::Path p = file;
		if (!p.exists()) {
			p = OLM::Path(m_room.m_projectFile.toUtf8().toStdString()).parentPath();
			p /= file;
			if (!p.exists())
				throw OLM::Exception(OLM::FormatText("Referenced climate data file '%1' does not exists.").addArg(name), FUNC_ID);
		}

		std::vector<double> timePoints;
		std::vector<double> values;
		std::string comment;
		std::string quantity;
		std::string errorLine;
		OLM::Unit unit;
		int res;
		const std::string ext = p.extension();
		if (OLM::equalsIgnoreCase(ext, "ccd"))
			res = ZAM::ClimateDataLoader::readCCDFile(p, timePoints, values, comment, quantity, unit, errorLine);
		else if (OLM::equalsIgnoreCase(ext, "tsv")) {
			std::string withColumn = p.utf8();
			if (hasColumn)
				withColumn += "?" + OLM::val2string(column);
			res = ZAM::ClimateDataLoader::readTSVFile(withColumn, timePoints, values, quantity, unit, errorLine);
		}
		else
			throw OLM::Exception(OLM::FormatText("Unsupported format of climate data file '%1'.").addArg(name), FUNC_ID);
		if (res != ZAM::ClimateDataLoader::RR_Success)
			throw OLM::Exception(ZAM::ClimateDataLoader::errorCodeMessage(res, p, errorLine), FUNC_ID);

		if (comment.empty())
			OLM::postMessage(OLM::FormatText("Read climate data from file '%1'\n").addArg(name), OLM::MT_Progress, FUNC_ID, 1);
		else
			OLM::postMessage(OLM::FormatText("Read climate data from file '%1'\n-----\n%2-----\n").addArg(name).addArg(comment),
							 OLM::MT_Progress, FUNC_ID, 1);

		ZAM::ClimateDataLoader::checkForValidCyclicData(timePoints);

		OLM::UnitVector uv;
		uv.m_unit = unit;
		uv.m_data.swap(values);
		uv.convert(OLM::Unit("K"));
		values.swap(uv.m_data);
		// the zone's temperatures as those of the project file: above absolute zero, below 1000 C
		for (std::size_t k = 0; k < values.size(); ++k)
			TEMPERATURE_RANGE.check(values[k] - 273.15, "zone temperature", OLM::FormatText("at %1 s in file '%2'")
									.addArg(timePoints[k], 0, 'f', 0).addArg(name).text(), FUNC_ID);

		OLM::LinearSpline & spline = rc.m_zoneTSpline;
		spline.setValues(timePoints, values);
		if (!spline.m_valid) {
			std::string errmsg;
			spline.makeSpline(errmsg);
			throw OLM::Exception(errmsg, FUNC_ID);
		}
		const double c0 = ZAM::ClimateDataLoader::cyclicSplineValue(spline, 0);
		if (timePoints.front() != 0) {
			timePoints.insert(timePoints.begin(), 0.0);
			values.insert(values.begin(), c0);
		}
		if (timePoints.back() != SECONDS_PER_YEAR) {
			timePoints.push_back(SECONDS_PER_YEAR);
			values.push_back(c0);
		}
		spline.setValues(timePoints, values);
		if (!spline.m_valid) {
			std::string errmsg;
			spline.makeSpline(errmsg);
			throw OLM::Exception(errmsg, FUNC_ID);
		}
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, OLM::FormatText("Error reading temperature spline from CCD file '%1' and for construction "
												 "with ID %2.").addArg(name).addArg(rc.constructionId), FUNC_ID);
	}
}

} // namespace BV
