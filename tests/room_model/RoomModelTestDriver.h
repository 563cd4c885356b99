#ifndef RoomModelTestDriverH
#define RoomModelTestDriverH

// Header-only helpers of the room model tests: a temporary folder, synthetic climate files and
// projects, and a driver that integrates the model as the FMI layer's Co-Simulation loop does.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "EpwCalendar.h"

#include <OLM_Exception.h>

#include <TRELVO_IntegratorErrorControlled.h>
#include <TRELVO_IntegratorInterface.h>

#include <BV_BramveldeModelInterface.h>
#include <BV_Database.h>

namespace RoomTest {

/*! A fresh folder below the system's temporary folder, removed with its contents. */
class TempFolder {
public:
	TempFolder() {
		std::random_device rd;
		std::filesystem::path base = std::filesystem::temp_directory_path();
		for (;;) {
			std::filesystem::path p = base / ("bv_room_test_" + std::to_string(rd()));
			if (std::filesystem::create_directory(p)) {
				m_path = p.string();
				break;
			}
		}
	}
	~TempFolder() {
		std::error_code ec;
		std::filesystem::remove_all(m_path, ec);
	}
	std::string file(const std::string & name) const { return m_path + "/" + name; }
	std::string m_path;
};

inline void writeText(const std::string & path, const std::string & text) {
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary);
	out << text;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

inline std::string num(double v) {
	std::ostringstream s;
	s.imbue(std::locale::classic());
	s.precision(17);
	s << v;
	return s.str();
}

/*! An EPW year of 8760 hourly rows; temperature [C] per hour index, relative humidity [%], and
	direct normal and diffuse horizontal radiation [W/m2] per hour index (0 = none). */
inline std::string epwText(const std::function<double(std::size_t)> & temperature, double rh,
						   const std::function<double(std::size_t)> & dni = nullptr,
						   const std::function<double(std::size_t)> & dhi = nullptr,
						   double latitude = 49.5, double longitude = 8.5)
{
	std::string s = "LOCATION,Testcity,ST,TST,SRC,123456," + num(latitude) + "," + num(longitude) + ",1.0,100.0\n"
			"DESIGN CONDITIONS,0\nTYPICAL/EXTREME PERIODS,0\nGROUND TEMPERATURES,0\n"
			"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0\nCOMMENTS 1,synthetic\nCOMMENTS 2,synthetic\n"
			"DATA PERIODS,1,1,Data,Monday, 1/ 1,12/31\n";
	for (std::size_t k = 0; k < 8760; ++k) {
		const double T = temperature(k);
		const double beam = dni ? dni(k) : 0.0;
		const double diff = dhi ? dhi(k) : 0.0;
		s += "2005," + epwCalendarFields(k) + ",0,?9?9," + num(T) + ",2.0," + num(rh) + ",100000,0,0,300,0," + num(beam) + ","
				+ num(diff) + ",0,0,0,0,180,2.5,10,10,999.0,999,9,999999999,14,0.0850,0,88,0.200,0.0,0.0\n";
	}
	return s;
}

/*! One room construction of a synthetic project. */
struct Construction {
	unsigned int	constructionId = 1;
	unsigned int	windowId = 0;
	unsigned int	shadingTypeId = 0;
	std::string		type = "Outside";
	double			orientation = 180;
	double			inclination = 90;
	double			AW = 10;
	double			AF = 0;
	double			R_ue = 0.04;
	double			R_ui = 0.13;
	double			ad = 0.6;
	std::string		zoneTCCD;
	double			zoneT = 18;
};

/*! One layer: material id and thickness [m]. */
struct Layer {
	unsigned int	materialId;
	double			d;
};

/*! A synthetic project: a room without any load, control or ventilation unless set. */
struct Project {
	double							height = 2.5;
	double							area = 20;
	std::vector<Construction>		constructions;
	/*! Materials: id, lambda, rho, cT. */
	struct Material { unsigned int id; double lambda, rho, cT; };
	std::vector<Material>			materials = { {1, 0.04, 50, 1000}, {2, 2.0, 2400, 1000}, {3, 0.8, 1600, 1000} };
	/*! Construction types: id and layers. */
	std::vector<std::pair<unsigned int, std::vector<Layer> > >	constructionTypes =
		{ {1, { {3, 0.01}, {1, 0.1}, {2, 0.15}, {3, 0.01} } }, {2, { {3, 0.0125}, {1, 0.05}, {3, 0.0125} } } };
	/*! Window type 1: f, g, U. */
	double							windowF = 0.7, windowG = 0.6, windowU = 1.3;
	double							equipmentLoad = 0;	// [W/m2]
	double							airChangeRate = 0;	// [1/h]
	bool							heating = false;
	double							heatingSetPoint = 20;
	double							heatingMaxPower = 3000;
	double							TInitial = 20;
	double							additionalMass = 0;
	double							gammaHC = 1;
	double							gammaRad = 1;
	bool							moisture = false;
	double							endTime = 31536000;
	bool							cyclic = false;
	std::string						climateLocation = "climate.epw";
	/*! Extra XML inserted into the Room element (replaces nothing). */
	std::string						extraRoomXml;

	std::string xml() const {
		std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RoomModelProject Version=\"1.0\">\n<Room>\n"
				"<Geometry><Height>" + num(height) + "</Height><Area>" + num(area) + "</Area><Constructions>\n";
		for (const Construction & c : constructions) {
			s += "<RoomConstruction><constructionId>" + std::to_string(c.constructionId) + "</constructionId>"
					"<windowId>" + std::to_string(c.windowId) + "</windowId><shadingTypeId>" + std::to_string(c.shadingTypeId)
					+ "</shadingTypeId><type>" + c.type + "</type><orientation>" + num(c.orientation) + "</orientation>"
					"<inclination>" + num(c.inclination) + "</inclination><AW>" + num(c.AW) + "</AW><AF>" + num(c.AF)
					+ "</AF><R_ue>" + num(c.R_ue) + "</R_ue><R_ui>" + num(c.R_ui) + "</R_ui><ad>" + num(c.ad) + "</ad>"
					"<zoneT>" + num(c.zoneT) + "</zoneT>";
			if (!c.zoneTCCD.empty())
				s += "<zoneTCCD>" + c.zoneTCCD + "</zoneTCCD>";
			s += "</RoomConstruction>\n";
		}
		s += "</Constructions></Geometry>\n<ClimateLocation>" + climateLocation + "</ClimateLocation>\n";
		if (heating)
			s += "<HeatingModel name=\"h\" modelType=\"SIMPLE\"><MaxPower>" + num(heatingMaxPower) + "</MaxPower>"
					"<ScheduleSetPoints type=\"CONSTANT\"><ConstantValue>" + num(heatingSetPoint)
					+ "</ConstantValue></ScheduleSetPoints></HeatingModel>\n";
		else
			s += "<HeatingModel name=\"h\" modelType=\"NONE\"/>\n";
		s += "<CoolingModel name=\"c\" modelType=\"NONE\"/>\n"
				"<MechanicalVentilationModel name=\"m\" modelType=\"NONE\"/>\n";
		s += std::string("<NaturalVentilationModel name=\"n\" modelType=\"") + (airChangeRate > 0 ? "SIMPLE" : "NONE") + "\">"
				"<ScheduleAirChangeRates type=\"CONSTANT\"><ConstantValue>" + num(airChangeRate)
				+ "</ConstantValue></ScheduleAirChangeRates></NaturalVentilationModel>\n"
				"<MoistureLoads name=\"m\"><ScheduleMoistureLoad type=\"CONSTANT\"><ConstantValue>0</ConstantValue>"
				"</ScheduleMoistureLoad></MoistureLoads>\n"
				"<UserLoads name=\"u\"><PersonLoad>0</PersonLoad><ScheduleOccupancy type=\"CONSTANT\"><ConstantValue>0"
				"</ConstantValue></ScheduleOccupancy><ScheduleEquipmentLoad type=\"CONSTANT\"><ConstantValue>"
				+ num(equipmentLoad) + "</ConstantValue></ScheduleEquipmentLoad></UserLoads>\n"
				"<ShadingControlModel name=\"s\" modelType=\"CONSTANT\"/>\n" + extraRoomXml +
				"<SimulationParameters><MoistureBalanceEnabled>" + (moisture ? "true" : "false") + "</MoistureBalanceEnabled>"
				"<CyclicTwoYearSimulation>" + (cyclic ? "true" : "false") + "</CyclicTwoYearSimulation>"
				"<OutputTimeSteps>3600</OutputTimeSteps><SimulationEndTime>" + num(endTime) + "</SimulationEndTime>"
				"<TInitial>" + num(TInitial) + "</TInitial><RHInitial>50</RHInitial><Albedo>0.2</Albedo>"
				"<GammaHC>" + num(gammaHC) + "</GammaHC><GammaRad>" + num(gammaRad) + "</GammaRad>"
				"<AdditionalMassHeatCapacity>1000</AdditionalMassHeatCapacity><AdditionalMass>" + num(additionalMass)
				+ "</AdditionalMass><InterfaceDefinition>0</InterfaceDefinition></SimulationParameters>\n</Room>\n"
				"<EmbeddedDataBase>\n<Materials>\n";
		for (const Material & m : materials)
			s += "<Material id=\"" + std::to_string(m.id) + "\" category=\"1\" name=\"en:m" + std::to_string(m.id) + "\" lambda=\""
					+ num(m.lambda) + "\" rho=\"" + num(m.rho) + "\" cT=\"" + num(m.cT)
					+ "\" mu=\"10\" w80=\"5\" wsat=\"200\"/>\n";
		s += "</Materials>\n<ConstructionTypes>\n";
		for (const auto & ct : constructionTypes) {
			s += "<ConstructionType id=\"" + std::to_string(ct.first) + "\" name=\"en:c" + std::to_string(ct.first) + "\"><Layers>";
			for (const Layer & l : ct.second)
				s += "<Layer materialId=\"" + std::to_string(l.materialId) + "\" d=\"" + num(l.d) + "\"/>";
			s += "</Layers></ConstructionType>\n";
		}
		s += "</ConstructionTypes>\n<WindowTypes><WindowType id=\"1\" name=\"en:w\" f=\"" + num(windowF) + "\" g=\"" + num(windowG)
				+ "\" U=\"" + num(windowU) + "\"/></WindowTypes>\n"
				"<ShadingTypes><ShadingType id=\"1\" name=\"en:s\" z=\"0.25\"/></ShadingTypes>\n"
				"</EmbeddedDataBase>\n</RoomModelProject>\n";
		return s;
	}

	/*! Thermal transmittance of construction type 'id' for the given surface resistances. */
	double U(unsigned int id, double R_ue, double R_ui) const {
		double R = R_ue + R_ui;
		for (const auto & ct : constructionTypes) {
			if (ct.first != id)
				continue;
			for (const Layer & l : ct.second)
				for (const Material & m : materials)
					if (m.id == l.materialId)
						R += l.d / m.lambda;
		}
		return 1 / R;
	}
};

/*! A model read from files and initialised; the model's folder holds the project and the climate. */
struct LoadedModel {
	BV::Database					db;
	BV::BramveldeModelInterface		model;

	/*! Reads the project, the climate catalogue of resourceDir and initialises the model. */
	void load(const std::string & projectFile, const std::string & resourceDir) {
		model.readProject(QString::fromStdString(projectFile), db);
		model.initClimate(QString::fromStdString(resourceDir), QString());
		model.init(db);
	}
};

/*! Integrates a model interface as the FMI layer does in Co-Simulation: outputs of the initial state
	once, then integrator steps with step-completed notifications and outputs at the scheduled times.
*/
class Driver {
public:
	explicit Driver(BV::BramveldeModelInterface & model) : m_model(model) {}

	/*! Creates the solver components and initialises the integrator at t0 with y0. */
	void start() {
		m_integrator = m_model.integratorInterface();
		m_integrator->init(&m_model, m_model.t0(), m_model.y0(), m_model.lesInterface(),
						   m_model.preconditionerInterface(), m_model.jacobianInterface());
		m_model.writeOutputs(m_model.t0(), m_model.y0());
		m_tOut = m_model.nextOutputTime(m_model.t0());
		if (onOutput)
			onOutput(m_model.t0());
	}

	/*! Steps to tEnd; calls onStep after every completed step (with the step's start and end) and
		onOutput after every output. */
	void integrateTo(double tEnd) {
		TRELVO::IntegratorErrorControlled * ec = dynamic_cast<TRELVO::IntegratorErrorControlled *>(m_integrator);
		if (ec != nullptr)
			ec->m_stopTime = tEnd;
		double t = m_integrator->t();
		while (tEnd > t) {
			const double tLast = t;
			if (m_integrator->step() != 1)
				throw OLM::Exception("Integrator step failed!", "[Driver::integrateTo]");
			t = m_integrator->t();
			++m_steps;
			if (onStep)
				onStep(tLast, t);
			m_model.stepCompleted(t, m_integrator->y_out(t));
			while (t >= m_tOut) {
				m_model.writeOutputs(m_tOut, m_integrator->y_out(m_tOut));
				if (onOutput)
					onOutput(m_tOut);
				m_tOut = m_model.nextOutputTime(m_tOut);
			}
		}
	}

	BV::BramveldeModelInterface &				m_model;
	TRELVO::IntegratorInterface *				m_integrator = nullptr;
	double										m_tOut = 0;
	unsigned int								m_steps = 0;
	std::function<void(double)>					onOutput;
	std::function<void(double, double)>			onStep;
};

} // namespace RoomTest

#endif // RoomModelTestDriverH
