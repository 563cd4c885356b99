// Values that no room can have are refused with a message naming the value, where it is and the
// accepted range; values at the edge of each range are accepted and simulated.

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;

namespace {

/*! A room with every kind of model, schedule and database item; each {Key} is a value of the cases. */
const char * const TEMPLATE = R"(<?xml version="1.0" encoding="UTF-8"?>
<RoomModelProject Version="1.0"><Room>
<Geometry><Height>{Height}</Height><Area>{Area}</Area><Constructions>
<RoomConstruction><constructionId>1</constructionId><windowId>1</windowId><shadingTypeId>1</shadingTypeId>
<type>Outside</type><orientation>180</orientation><inclination>90</inclination><AW>{AW}</AW><AF>{AF}</AF>
<R_ue>0.04</R_ue><R_ui>{R_ui}</R_ui><ad>{ad}</ad><beta_i>{beta_i}</beta_i><beta_e>2e-7</beta_e></RoomConstruction>
<RoomConstruction><constructionId>2</constructionId><type>FixedTemperature</type><AW>40</AW>
<zoneT>{zoneT}</zoneT><zoneRH>{zoneRH}</zoneRH></RoomConstruction>
</Constructions></Geometry>
<ClimateLocation>climate.epw</ClimateLocation>
<HeatingModel name="h" modelType="SIMPLE"><MaxPower>2000</MaxPower>
<ScheduleSetPoints type="CONSTANT"><ConstantValue>{HeatingSetPoint}</ConstantValue></ScheduleSetPoints></HeatingModel>
<CoolingModel name="c" modelType="SIMPLE"><MaxPower>2000</MaxPower>
<ScheduleSetPoints type="DAILY_SEASONAL"><SummerSchedule>{CoolingSetPoint}</SummerSchedule></ScheduleSetPoints>
<ScheduleHumiditySetPoints type="CONSTANT"><ConstantValue>{HumiditySetPoint}</ConstantValue></ScheduleHumiditySetPoints>
<LinearSpline name="MaxPowerCurve"><X unit="C">20 30</X><Y unit="W">{PowerCurve} 1000</Y></LinearSpline></CoolingModel>
<MechanicalVentilationModel name="m" modelType="MECHANICAL_VENTILATION"><SupplyTemperature>{SupplyTemperature}</SupplyTemperature>
<HeatRecoveryEfficiency>0.5</HeatRecoveryEfficiency><HeatRecoverySetpoint>{HeatRecoverySetpoint}</HeatRecoverySetpoint>
<ScheduleVentilationRates type="DATLINEAR"><LinearSpline name="DatLinear"><X unit="h">0 24</X><Y unit="m3/h">{FlowRate} 10</Y></LinearSpline>
</ScheduleVentilationRates></MechanicalVentilationModel>
<NaturalVentilationModel name="n" modelType="SIMPLE"><BaseAirChangeRate>{BaseAirChangeRate}</BaseAirChangeRate>
<MinTRoom>{MinTRoom}</MinTRoom>
<ScheduleAirChangeRates type="CONSTANT"><ConstantValue>{AirChangeRate}</ConstantValue></ScheduleAirChangeRates></NaturalVentilationModel>
<MoistureLoads name="ml"><ScheduleMoistureLoad type="CONSTANT"><ConstantValue>{MoistureLoad}</ConstantValue></ScheduleMoistureLoad></MoistureLoads>
<UserLoads name="u"><PersonLoad>{PersonLoad}</PersonLoad>
<ScheduleOccupancy type="CONSTANT"><ConstantValue>{Occupancy}</ConstantValue></ScheduleOccupancy>
<ScheduleEquipmentLoad type="DAILY_WEEK"><WeekDaySchedule>{Equipment}</WeekDaySchedule></ScheduleEquipmentLoad></UserLoads>
<ShadingControlModel name="s" modelType="SCHEDULED">
<ScheduleShadingDegree type="CONSTANT"><ConstantValue>{ShadingDegree}</ConstantValue></ScheduleShadingDegree></ShadingControlModel>
<SimulationParameters><MoistureBalanceEnabled>{Moisture}</MoistureBalanceEnabled><OutputTimeSteps>600</OutputTimeSteps>
<SimulationEndTime>86400</SimulationEndTime><TInitial>{TInitial}</TInitial><RHInitial>{RHInitial}</RHInitial>
<Albedo>{Albedo}</Albedo><GammaHC>{GammaHC}</GammaHC><GammaRad>{GammaRad}</GammaRad>
<AdditionalMassHeatCapacity>{AdditionalMassHeatCapacity}</AdditionalMassHeatCapacity>
<AdditionalMass>{AdditionalMass}</AdditionalMass></SimulationParameters>
</Room>
<EmbeddedDataBase>
<Materials>
<Material id="1" name="en:m1" lambda="{lambda}" rho="{rho}" cT="{cT}" mu="10" w80="5" wsat="200" HPCM="{HPCM}" TPCMLow="{TPCMLow}"/>
<Material id="2" name="en:m2" lambda="2" rho="2400" cT="1000" mu="80" w80="20" wsat="150"/>
</Materials>
<ConstructionTypes>
<ConstructionType id="1" name="en:c1"><Layers><Layer materialId="1" d="{d}"/><Layer materialId="2" d="0.1"/></Layers></ConstructionType>
<ConstructionType id="2" name="en:c2"><Layers><Layer materialId="2" d="0.15"/></Layers></ConstructionType>
</ConstructionTypes>
<WindowTypes><WindowType id="1" name="en:w" f="{f}" g="{g}" U="{U}"><LinearSpline name="RelativeSHGC">
<X unit="Deg">0 90</X><Y unit="%">{RelativeSHGC} 0</Y></LinearSpline></WindowType></WindowTypes>
<ShadingTypes><ShadingType id="1" name="en:s" z="{z}"/></ShadingTypes>
</EmbeddedDataBase>
</RoomModelProject>
)";

const std::map<std::string, std::string> DEFAULTS = {
	{"Height", "2.5"}, {"Area", "20"}, {"AW", "12"}, {"AF", "3"}, {"R_ui", "0.13"}, {"ad", "0.6"}, {"beta_i", "3e-8"},
	{"zoneT", "18"}, {"zoneRH", "50"}, {"HeatingSetPoint", "20"}, {"CoolingSetPoint", "26"}, {"HumiditySetPoint", "60"},
	{"PowerCurve", "1000"}, {"SupplyTemperature", "16"}, {"HeatRecoverySetpoint", "22"}, {"FlowRate", "30"},
	{"BaseAirChangeRate", "0.5"}, {"MinTRoom", "23"}, {"AirChangeRate", "0.5"}, {"MoistureLoad", "50"},
	{"PersonLoad", "80"}, {"Occupancy", "1"}, {"Equipment", "5"}, {"ShadingDegree", "0.5"}, {"Moisture", "true"},
	{"TInitial", "20"}, {"RHInitial", "50"}, {"Albedo", "0.2"}, {"GammaHC", "1"}, {"GammaRad", "1"},
	{"AdditionalMassHeatCapacity", "1000"}, {"AdditionalMass", "0"}, {"lambda", "0.8"}, {"rho", "1600"}, {"cT", "1000"},
	{"HPCM", "0"}, {"TPCMLow", "23"}, {"d", "0.2"}, {"f", "0.7"}, {"g", "0.6"}, {"U", "1.3"}, {"RelativeSHGC", "100"},
	{"z", "0.3"}
};

std::string projectText(const std::map<std::string, std::string> & values) {
	std::string s = TEMPLATE;
	for (const auto & kv : DEFAULTS) {
		const std::string key = "{" + kv.first + "}";
		const auto it = values.find(kv.first);
		const std::string & value = it != values.end() ? it->second : kv.second;
		for (std::size_t pos = s.find(key); pos != std::string::npos; pos = s.find(key, pos + value.size()))
			s.replace(pos, key.size(), value);
	}
	return s;
}

/*! One value of the project (by its key in the template) and what becomes of it. */
struct RangeCase {
	const char *	key;
	const char *	value;
	/*! The refusal the user sees (contained in the innermost record), empty when accepted. */
	const char *	refusal;
};

std::ostream & operator<<(std::ostream & o, const RangeCase & c) {
	return o << c.key << "=" << c.value;
}

const char * const ACCEPTED = "";

/*! Each value seen in bad projects, and the values on both sides of each range's bounds. */
const RangeCase CASES[] = {
	// temperatures: above -273.15 C and below 1000 C
	{"TInitial", "-500", "Invalid TInitial '-500' in simulation parameters, expected a temperature > -273.15 and < 1000 in [C]."},
	{"TInitial", "-273.15", "Invalid TInitial '-273.15' in simulation parameters, expected a temperature > -273.15 and < 1000 in [C]."},
	{"TInitial", "-273", ACCEPTED},
	{"TInitial", "999", ACCEPTED},
	{"TInitial", "1000", "Invalid TInitial '1000' in simulation parameters, expected a temperature > -273.15 and < 1000 in [C]."},
	{"TInitial", "1e400", "Invalid TInitial '1e400' in simulation parameters, expected a temperature > -273.15 and < 1000 in [C]."},
	{"zoneT", "-273.15", "Invalid zoneT '-273.15' in room construction #1, expected a temperature > -273.15 and < 1000 in [C]."},
	{"zoneT", "-273", ACCEPTED},
	{"zoneT", "999", ACCEPTED},
	{"zoneT", "1000", "Invalid zoneT '1000' in room construction #1, expected a temperature > -273.15 and < 1000 in [C]."},
	{"HeatingSetPoint", "-273.15", "Invalid ConstantValue '-273.15' in schedule 'ScheduleSetPoints' of heating model 'h', "
								   "expected a temperature > -273.15 and < 1000 in [C]."},
	{"HeatingSetPoint", "999", ACCEPTED},
	{"CoolingSetPoint", "1000", "Invalid SummerSchedule value '1000' at hour 0 in schedule 'ScheduleSetPoints' of cooling model 'c', "
								"expected a temperature > -273.15 and < 1000 in [C]."},
	{"CoolingSetPoint", "-273", ACCEPTED},
	{"HeatRecoverySetpoint", "-273.15", "Invalid HeatRecoverySetpoint '-273.15' in mechanical ventilation model 'm', "
										"expected a temperature > -273.15 and < 1000 in [C]."},
	{"HeatRecoverySetpoint", "999", ACCEPTED},
	{"SupplyTemperature", "1000", "Invalid SupplyTemperature '1000' in mechanical ventilation model 'm', "
								  "expected a temperature > -273.15 and < 1000 in [C]."},
	{"SupplyTemperature", "999", ACCEPTED},
	{"SupplyTemperature", "-500", ACCEPTED},	// replaced by -100 C
	{"MinTRoom", "1000", "Invalid MinTRoom '1000' in natural ventilation model 'n', expected a temperature > -273.15 and < 1000 in [C]."},
	{"TPCMLow", "-1e300", "Invalid TPCMLow '-1e300' in material with id '1', expected a temperature > -273.15 and < 1000 in [C]."},
	{"TPCMLow", "-273.15", "Invalid TPCMLow '-273.15' in material with id '1', expected a temperature > -273.15 and < 1000 in [C]."},
	{"TPCMLow", "999", ACCEPTED},

	// shares and fractions: within [0, 1]
	{"GammaHC", "-500", "Invalid GammaHC '-500' in simulation parameters, expected a share within [0, 1] in [---]."},
	{"GammaHC", "-0.001", "Invalid GammaHC '-0.001' in simulation parameters, expected a share within [0, 1] in [---]."},
	{"GammaHC", "0", ACCEPTED},
	{"GammaHC", "1.001", "Invalid GammaHC '1.001' in simulation parameters, expected a share within [0, 1] in [---]."},
	{"GammaRad", "1.001", "Invalid GammaRad '1.001' in simulation parameters, expected a share within [0, 1] in [---]."},
	{"GammaRad", "0", ACCEPTED},
	{"Albedo", "-0.001", "Invalid Albedo '-0.001' in simulation parameters, expected a share within [0, 1] in [---]."},
	{"Albedo", "1", ACCEPTED},
	{"ad", "1.001", "Invalid ad '1.001' in room construction #0, expected an absorptance <= 1 in [---]."},
	{"ad", "1", ACCEPTED},
	{"ad", "0", ACCEPTED},
	{"ad", "-0.001", "Adsorption coefficient of wall #0 is negative but must be >= 0!"},
	{"g", "4294967295", "Invalid g '4294967295' in window type with id '1', expected a share within [0, 1] in [---]."},
	{"g", "-0.001", "Invalid g '-0.001' in window type with id '1', expected a share within [0, 1] in [---]."},
	{"g", "1", ACCEPTED},
	{"f", "1.001", "Invalid f '1.001' in window type with id '1', expected a share within [0, 1] in [---]."},
	{"f", "0", ACCEPTED},
	{"z", "1.001", "Invalid z '1.001' in shading type with id '1', expected a share within [0, 1] in [---]."},
	{"z", "0", ACCEPTED},
	{"ShadingDegree", "1.001", "Invalid ConstantValue '1.001' in schedule 'ScheduleShadingDegree' of shading control model 's', "
							   "expected a share within [0, 1] in [---]."},
	{"ShadingDegree", "0", ACCEPTED},
	{"RelativeSHGC", "-0.001", "Invalid RelativeSHGC value '-0.001' at 0 Deg in window type with id '1', expected a factor >= 0 in [%]."},
	{"RelativeSHGC", "0", ACCEPTED},
	{"RelativeSHGC", "150", ACCEPTED},	// the curve is relative: above 100 % stays allowed

	// relative humidities
	{"RHInitial", "-0.001", "Invalid RHInitial '-0.001' in simulation parameters, expected a relative humidity within [0, 100] in [%]."},
	{"RHInitial", "100", ACCEPTED},
	{"RHInitial", "100.001", "Invalid RHInitial '100.001' in simulation parameters, expected a relative humidity within [0, 100] in [%]."},
	{"zoneRH", "100.001", "Invalid zoneRH '100.001' in room construction #1, expected a relative humidity within [0, 100] in [%]."},
	{"zoneRH", "0", ACCEPTED},
	{"HumiditySetPoint", "-0.001", "Invalid ConstantValue '-0.001' in schedule 'ScheduleHumiditySetPoints' of cooling model 'c', "
								   "expected a relative humidity >= 0 in [%]."},
	{"HumiditySetPoint", "0", ACCEPTED},

	// geometry
	{"Area", "1e300", "Invalid Area '1e+300' in room geometry, expected an area >= 0 and <= 1e6 in [m2]."},
	{"Area", "1e6", ACCEPTED},
	{"Area", "1.000001e6", "Invalid Area '1000001' in room geometry, expected an area >= 0 and <= 1e6 in [m2]."},
	{"Area", "0", "Invalid room geometry: 'Height' (2.5 m) and 'Area' (0 m2) must be > 0."},
	{"Height", "1000", ACCEPTED},
	{"Height", "1000.01", "Invalid Height '1000.01' in room geometry, expected a height > 0 and <= 1000 in [m]."},
	{"AF", "-500", "Invalid AF '-500' in room construction #0, expected an area >= 0 and <= 1e6 in [m2]."},
	{"AF", "-0.001", "Invalid AF '-0.001' in room construction #0, expected an area >= 0 and <= 1e6 in [m2]."},
	{"AF", "0", ACCEPTED},
	{"AW", "1e6", ACCEPTED},
	{"AW", "1.00001e6", "Invalid AW '1.00001e6' in room construction #0, expected an area >= 0 and <= 1e6 in [m2]."},
	{"d", "1e300", "Invalid d '1e300' of layer #1 in construction type with id '1', expected a layer width > 0 and <= 10 in [m]."},
	{"d", "10", ACCEPTED},
	{"d", "10.001", "Invalid d '10.001' of layer #1 in construction type with id '1', expected a layer width > 0 and <= 10 in [m]."},
	{"d", "0", "Invalid layer thickness d in construction type with id '1', value must be > 0."},

	// masses, heat capacities, materials
	{"AdditionalMass", "-500", "Invalid AdditionalMass '-500' in simulation parameters, expected a mass >= 0 and <= 1e9 in [kg]."},
	{"AdditionalMass", "1e9", ACCEPTED},
	{"AdditionalMass", "1.0001e9", "Invalid AdditionalMass '1.0001e9' in simulation parameters, expected a mass >= 0 and <= 1e9 in [kg]."},
	{"AdditionalMassHeatCapacity", "-1", "Invalid AdditionalMassHeatCapacity '-1' in simulation parameters, "
										 "expected a specific heat capacity >= 0 and <= 1e5 in [J/kgK]."},
	{"AdditionalMassHeatCapacity", "1e5", ACCEPTED},
	{"lambda", "1e4", ACCEPTED},
	{"lambda", "1.0001e4", "Invalid lambda '1.0001e4' in material with id '1', expected a thermal conductivity > 0 and <= 1e4 in [W/mK]."},
	{"lambda", "0", "Invalid value for attribute 'lambda' of material with id '1', value must be > 0."},
	{"rho", "1e5", ACCEPTED},
	{"rho", "1.0001e5", "Invalid rho '1.0001e5' in material with id '1', expected a density > 0 and <= 1e5 in [kg/m3]."},
	{"cT", "1e5", ACCEPTED},
	{"cT", "1.0001e5", "Invalid cT '1.0001e5' in material with id '1', expected a specific heat capacity >= 0 and <= 1e5 in [J/kgK]."},
	{"HPCM", "1e7", ACCEPTED},
	{"HPCM", "1.0001e7", "Invalid HPCM '1.0001e7' in material with id '1', expected a latent heat >= 0 and <= 1e7 in [J/kg]."},
	{"beta_i", "-1e-12", "Invalid beta_i '-1e-12' in room construction #0, expected a vapour transfer coefficient >= 0 in [s/m]."},
	{"beta_i", "0", ACCEPTED},

	// windows: U not negative, U*R_ui below 1
	{"U", "-0.001", "Invalid U '-0.001' in window type with id '1', expected a thermal transmittance >= 0 in [W/m2K]."},
	{"U", "0", ACCEPTED},
	{"R_ui", "720", "Invalid window in construction #0: U*R_ui = 936 with U '1.3' W/m2K of window type with Id '1' and "
					"R_ui '720' m2K/W, expected U*R_ui < 1."},
	{"R_ui", "0.7693", "Invalid window in construction #0: U*R_ui = 1.00009 with U '1.3' W/m2K of window type with Id '1' and "
					   "R_ui '0.7693' m2K/W, expected U*R_ui < 1."},
	{"R_ui", "0.769", ACCEPTED},

	// loads, air-change and flow rates
	{"PersonLoad", "-1e6", "Invalid PersonLoad '-1e6' in user loads 'u', expected a heat load per person >= 0 and <= 1e4 in [W]."},
	{"PersonLoad", "-0.001", "Invalid PersonLoad '-0.001' in user loads 'u', expected a heat load per person >= 0 and <= 1e4 in [W]."},
	{"PersonLoad", "0", ACCEPTED},
	{"PersonLoad", "1e4", ACCEPTED},
	{"PersonLoad", "10001", "Invalid PersonLoad '10001' in user loads 'u', expected a heat load per person >= 0 and <= 1e4 in [W]."},
	{"Equipment", "-1e9", "Invalid WeekDaySchedule value '-1000000000' at hour 0 in schedule 'ScheduleEquipmentLoad' of user loads 'u', "
						  "expected an equipment load within [-1e3, 1e4] in [W/m2]."},
	{"Equipment", "-1000", ACCEPTED},
	{"Equipment", "-1000.1", "Invalid WeekDaySchedule value '-1000.1' at hour 0 in schedule 'ScheduleEquipmentLoad' of user loads 'u', "
							 "expected an equipment load within [-1e3, 1e4] in [W/m2]."},
	{"Equipment", "1e4", ACCEPTED},
	{"Equipment", "10000.1", "Invalid WeekDaySchedule value '10000.1' at hour 0 in schedule 'ScheduleEquipmentLoad' of user loads 'u', "
							 "expected an equipment load within [-1e3, 1e4] in [W/m2]."},
	{"Occupancy", "-0.001", "Invalid ConstantValue '-0.001' in schedule 'ScheduleOccupancy' of user loads 'u', "
							"expected an occupancy >= 0 and <= 200 persons (10 per m2 of the floor area of 20 m2)."},
	{"Occupancy", "200", ACCEPTED},
	{"Occupancy", "200.1", "Invalid ConstantValue '200.1' in schedule 'ScheduleOccupancy' of user loads 'u', "
						   "expected an occupancy >= 0 and <= 200 persons (10 per m2 of the floor area of 20 m2)."},
	{"MoistureLoad", "-2000", ACCEPTED},
	{"MoistureLoad", "-2000.1", "Invalid ConstantValue '-2000.1' in schedule 'ScheduleMoistureLoad' of moisture loads 'ml', expected "
								"a moisture load within [-2000, 200000] in [g/h] (-100 to 10000 g/h per m2 of the floor area of 20 m2)."},
	{"MoistureLoad", "2e5", ACCEPTED},
	{"MoistureLoad", "200001", "Invalid ConstantValue '200001' in schedule 'ScheduleMoistureLoad' of moisture loads 'ml', expected "
							   "a moisture load within [-2000, 200000] in [g/h] (-100 to 10000 g/h per m2 of the floor area of 20 m2)."},
	{"AirChangeRate", "-90", "Invalid ConstantValue '-90' in schedule 'ScheduleAirChangeRates' of natural ventilation model 'n', "
							 "expected an air-change rate >= 0 and <= 1000 in [1/h]."},
	{"AirChangeRate", "0", ACCEPTED},
	{"AirChangeRate", "1000", ACCEPTED},
	{"AirChangeRate", "1000.01", "Invalid ConstantValue '1000.01' in schedule 'ScheduleAirChangeRates' of natural ventilation model 'n', "
								 "expected an air-change rate >= 0 and <= 1000 in [1/h]."},
	{"BaseAirChangeRate", "-0.001", "Invalid BaseAirChangeRate '-0.001' in natural ventilation model 'n', "
									"expected an air-change rate >= 0 and <= 1000 in [1/h]."},
	{"FlowRate", "-0.001", "Invalid DatLinear value '-0.001' at 0 s in schedule 'ScheduleVentilationRates' of mechanical ventilation "
						   "model 'm', expected a flow rate >= 0 and <= 50000 in [m3/h] (1000 air changes per hour of the room volume of 50 m3)."},
	{"FlowRate", "50000", ACCEPTED},
	{"FlowRate", "50001", "Invalid DatLinear value '50001' at 0 s in schedule 'ScheduleVentilationRates' of mechanical ventilation "
						  "model 'm', expected a flow rate >= 0 and <= 50000 in [m3/h] (1000 air changes per hour of the room volume of 50 m3)."},
	{"PowerCurve", "-1", "Invalid MaxPowerCurve value '-1' at 293.15 K in cooling model 'c', expected a power >= 0 in [W]."},
	{"PowerCurve", "0", ACCEPTED},
};

class ProjectValueRange : public ::testing::TestWithParam<RangeCase> {
protected:
	/*! Writes the project with the case's value, reads it and initialises the model. */
	void load(const RangeCase & c) {
		writeText(m_dir.file("climate.epw"), epwText([](std::size_t k) { return 5 + 5 * std::sin(k * 0.2618); }, 70,
													 [](std::size_t k) { return (k % 24 > 8 && k % 24 < 16) ? 600.0 : 0.0; },
													 [](std::size_t k) { return (k % 24 > 7 && k % 24 < 17) ? 100.0 : 0.0; }));
		writeText(m_dir.file("project.rmxml"), projectText({{c.key, c.value}}));
		m_lm.reset(new LoadedModel);
		m_lm->load(m_dir.file("project.rmxml"), m_dir.m_path);
	}

	CapturingHandler				m_quiet;
	TempFolder						m_dir;
	std::unique_ptr<LoadedModel>	m_lm;
};

} // namespace


TEST_P(ProjectValueRange, IsRefusedWithItsRangeOrAcceptedAndSimulated) {
	const RangeCase & c = GetParam();
	if (*c.refusal != '\0') {
		try {
			load(c);
			FAIL() << "accepted";
		}
		catch (OLM::Exception & ex) {
			const std::vector<std::string> records = recordTexts(ex);
			ASSERT_FALSE(records.empty());
			// database items add the position of the item to their message, the readers and the
			// initialisation the project file
			EXPECT_NE(std::string::npos, records.front().find(c.refusal)) << records.front();
			// (the initialisation's own message for a negative absorptance stands alone, as before)
			const bool earlierInitMessage = std::string(c.refusal).find("Adsorption coefficient") == 0;
			if (!earlierInitMessage) {
				EXPECT_NE(std::string::npos, records.back().find(m_dir.file("project.rmxml"))) << records.back();
			}
		}
		return;
	}

	ASSERT_NO_THROW(load(c));
	BV::BramveldeModelInterface & model = m_lm->model;
	model.m_lesSolverName = "GMRES";
	Driver driver(model);
	bool sound = true;
	auto check = [&](double) {
		for (double v : model.m_y)
			sound = sound && std::isfinite(v);
		sound = sound && std::isfinite(model.m_roomTemperature) && model.m_roomTemperature > 0
				&& std::isfinite(model.m_heatingLoad) && std::isfinite(model.m_windowSolarGain);
	};
	driver.onOutput = check;
	driver.onStep = [&](double, double t) { check(t); };
	ASSERT_NO_THROW(driver.start());
	// into the daytime with sun, loads and controllers acting
	ASSERT_NO_THROW(driver.integrateTo(12 * 3600.0));
	EXPECT_TRUE(sound) << "room air " << model.m_roomTemperature << " K";
	EXPECT_GT(driver.m_steps, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectValueRange, ::testing::ValuesIn(CASES),
	[](const ::testing::TestParamInfo<RangeCase> & i) {
		std::string name = std::string(i.param.key) + "_" + i.param.value;
		for (char & ch : name)
			if (!std::isalnum(static_cast<unsigned char>(ch)))
				ch = '_';
		return name + "_" + std::to_string(i.index);
	});



TEST(ZoneTemperatureFile, ATemperatureBelowAbsoluteZeroIsRefusedAtItsTimePoint) {
	struct Case { const char * value; const char * refusal; };
	const Case cases[] = {
		{"-273.15", "Invalid zone temperature '-273.15' at 15768000 s in file 'zone.tsv', "
					"expected a temperature > -273.15 and < 1000 in [C]."},
		{"1000", "Invalid zone temperature '1000' at 15768000 s in file 'zone.tsv', expected a temperature > -273.15 and < 1000 in [C]."},
		{"-273", ""},
		{"999", ""},
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.value);
		CapturingHandler quiet;
		TempFolder dir;
		writeText(dir.file("climate.epw"), epwText([](std::size_t) { return 5.0; }, 70));
		writeText(dir.file("zone.tsv"), std::string("Time [h]\tT [C]\n0\t18\n4380\t") + c.value + "\n8000\t18\n");
		std::string text = projectText({});
		const std::string zoneT = "<zoneT>18</zoneT>";
		text.replace(text.find(zoneT), zoneT.size(), zoneT + "<zoneTCCD>zone.tsv</zoneTCCD>");
		writeText(dir.file("project.rmxml"), text);
		LoadedModel lm;
		if (*c.refusal == '\0') {
			EXPECT_NO_THROW(lm.load(dir.file("project.rmxml"), dir.m_path));
			continue;
		}
		try {
			lm.load(dir.file("project.rmxml"), dir.m_path);
			ADD_FAILURE() << "accepted";
		}
		catch (OLM::Exception & ex) {
			const std::vector<std::string> records = recordTexts(ex);
			EXPECT_EQ(c.refusal, records.front());
			EXPECT_EQ("Error reading temperature spline from CCD file 'zone.tsv' and for construction with ID 2.", records.back());
		}
	}
}
