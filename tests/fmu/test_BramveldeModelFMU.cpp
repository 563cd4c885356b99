// The model adapter on the sample project: its first evaluation, the Model Exchange refresh that
// recomputes only what changed, the input mapping, and failed completed steps.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

#include <BV_BramveldeModelFMU.h>

namespace {

namespace fs = std::filesystem;

const std::string RESOURCES = BV_SOURCE_DIR "/resources";
const std::string CLIMATE = "climate/DEU_Mannheim_TRY_average_year.epw";

/*! Message handler that keeps the model's progress messages out of the test output. */
class QuietHandler : public OLM::MessageHandler {
public:
	QuietHandler() : m_previous(OLM::MessageRouter::instance().m_currentHandler) {
		m_consoleLevel = 0;
		m_logLevel = 0;
		OLM::MessageRouter::instance().installHandler(this);
	}
	~QuietHandler() override { OLM::MessageRouter::instance().installHandler(m_previous); }
	void writeMessage(const std::string &, int, const char *, int) override {}
	OLM::MessageHandler * m_previous;
};

/*! A resource folder with the sample project, changed by text replacements, and its climate file. */
class SampleResources {
public:
	SampleResources() {
		std::random_device rd;
		for (;;) {
			m_dir = fs::temp_directory_path() / ("bv_adapter_test_" + std::to_string(rd()));
			if (fs::create_directory(m_dir))
				break;
		}
		fs::create_directories(m_dir / "climate");
		fs::copy_file(RESOURCES + "/" + CLIMATE, m_dir / CLIMATE);
		std::ifstream in(RESOURCES + "/bramvelde_project.rmxml", std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		m_project = s.str();
	}
	~SampleResources() {
		std::error_code ec;
		fs::remove_all(m_dir, ec);
	}
	/*! Replaces the one occurrence of `from` by `to`; false when `from` is not found. */
	bool replace(const std::string & from, const std::string & to) {
		const std::size_t pos = m_project.find(from);
		if (pos == std::string::npos)
			return false;
		m_project.replace(pos, from.size(), to);
		return true;
	}
	/*! Writes the project and initialises an adapter on it. */
	std::unique_ptr<BV::BramveldeModelFMU> initialised() {
		std::ofstream(m_dir / "bramvelde_project.rmxml", std::ios::binary) << m_project;
		std::unique_ptr<BV::BramveldeModelFMU> m(new BV::BramveldeModelFMU);
		m->init(OLM::Path((m_dir / "bramvelde_project.rmxml").string()), OLM::Path(m_dir.string()));
		return m;
	}
	fs::path	m_dir;
	std::string	m_project;
};

/*! The five quantities that the first evaluation does not apply. */
std::vector<double> controllerPowers(const BV::BramveldeModelFMU & m) {
	return { m.m_heatingLoad, m.m_coolingLoad, m.m_mechanicalVentilationHeatFlow, m.m_dehumidificationPower,
			 m.m_coolingCoilPower };
}

const double SENTINEL = -12345.5;

} // namespace


TEST(BramveldeModelFMU, firstEvaluationAppliesNoControllerPower) {
	QuietHandler quiet;
	struct Case {
		const char *						what;
		std::vector<std::pair<std::string, std::string> > changes;
		std::vector<bool>					active;		// which of the five powers the controllers compute
	};
	const Case cases[] = {
		{ "cold room: heating", { { "<TInitial>20</TInitial>", "<TInitial>10</TInitial>" } },
		  { true, false, false, false, false } },
		{ "hot humid room: cooling, dehumidification, supply-air cooling with its coil",
		  { { "<TInitial>20</TInitial>", "<TInitial>30</TInitial>" },
			{ "<RHInitial>50</RHInitial>", "<RHInitial>60.1</RHInitial>" },
			{ "<MoistureBalanceEnabled>false", "<MoistureBalanceEnabled>true" },
			{ "modelType=\"MECHANICAL_VENTILATION\">", "modelType=\"MECHANICAL_VENTILATION_COOLING\">"
			  "<ScheduleSetPoints type=\"CONSTANT\"><ConstantValue>20</ConstantValue></ScheduleSetPoints>" },
			{ "<SupplyTemperature>16</SupplyTemperature>", "<SupplyTemperature>-10</SupplyTemperature>" } },
		  { false, true, true, true, true } },
	};
	for (const Case & c : cases) {
		SampleResources res;
		for (const auto & ch : c.changes)
			ASSERT_TRUE(res.replace(ch.first, ch.second)) << ch.first;
		std::unique_ptr<BV::BramveldeModelFMU> m = res.initialised();
		EXPECT_EQ(std::vector<double>(5, 0.0), controllerPowers(*m)) << c.what;
		const std::vector<double> ydot0 = m->m_ydot;

		// the same evaluation computes the loads; with them set to 0 the derivatives are the first ones
		m->updateLoads();
		const std::vector<double> powers = controllerPowers(*m);
		for (unsigned int k = 0; k < 5; ++k)
			EXPECT_EQ(c.active[k], powers[k] != 0) << c.what << ", power " << k << ": " << powers[k];
		m->computeDivergences();
		EXPECT_NE(ydot0, m->m_ydot) << c.what;
		m->m_heatingLoad = m->m_coolingLoad = m->m_mechanicalVentilationHeatFlow = 0;
		m->m_dehumidificationPower = m->m_coolingCoilPower = 0;
		m->computeDivergences();
		EXPECT_EQ(ydot0, m->m_ydot) << c.what;
	}
}


TEST(BramveldeModelFMU, refreshRecomputesOnlyWhatChanged) {
	QuietHandler quiet;
	SampleResources res;
	std::unique_ptr<BV::BramveldeModelFMU> mp = res.initialised();
	BV::BramveldeModelFMU & m = *mp;
	const unsigned int n = m.n();
	std::vector<double> y(m.y0(), m.y0() + n);
	const double t0 = m.m_t;
	const double T_room = m.m_roomTemperature;

	// same time, same states, inputs not changed: nothing is recomputed
	m.m_windowSolarGain = SENTINEL;
	m.m_outsideTemperature = SENTINEL;
	m.m_ydot[0] = SENTINEL;
	m.setTimeAndStates(t0, y.data(), false);
	EXPECT_EQ(SENTINEL, m.m_windowSolarGain);
	EXPECT_EQ(SENTINEL, m.m_outsideTemperature);
	EXPECT_EQ(SENTINEL, m.m_ydot[0]);

	// changed inputs alone count like a new time: climate, loads and derivatives, no states
	m.m_roomTemperature = T_room + 5;
	m.setTimeAndStates(t0, y.data(), true);
	EXPECT_NE(SENTINEL, m.m_outsideTemperature);
	EXPECT_NE(SENTINEL, m.m_ydot[0]);
	EXPECT_EQ(T_room + 5, m.m_roomTemperature);

	// a new time at noon of 11 April: climate, loads and derivatives follow, the states are not
	// recomputed (the room temperature keeps what was set) and the hour of the year stays
	const double t = 2411 * 3600.0 + 3600;
	const double hour = m.m_hourOfYear;
	m.m_ydot[0] = SENTINEL;
	m.setTimeAndStates(t, y.data(), false);
	EXPECT_EQ(t, m.m_t);
	EXPECT_EQ(t, m.m_climate.m_t);
	EXPECT_GT(m.m_windowSolarGain, 10);		// the sun is on the south window
	EXPECT_NE(SENTINEL, m.m_ydot[0]);
	EXPECT_EQ(T_room + 5, m.m_roomTemperature);
	EXPECT_EQ(hour, m.m_hourOfYear);
	EXPECT_EQ(y, m.m_y);

	// a changed state: states, loads and derivatives
	std::vector<double> y2 = y;
	y2[n - 1] *= 1.001;
	m.setTimeAndStates(t, y2.data(), false);
	EXPECT_EQ(y2, m.m_y);
	EXPECT_NEAR(T_room * 1.001, m.m_roomTemperature, 1e-6 * T_room);

	// a NaN state counts as changed every time, also when the model holds the same NaN
	std::vector<double> yNaN = y2;
	yNaN[3] = std::numeric_limits<double>::quiet_NaN();
	m.setTimeAndStates(t, yNaN.data(), false);
	ASSERT_TRUE(std::isnan(m.m_y[3]));
	for (int round = 0; round < 2; ++round) {
		m.m_roomTemperature = SENTINEL;
		m.m_ydot[0] = SENTINEL;
		m.setTimeAndStates(t, yNaN.data(), false);
		EXPECT_NE(SENTINEL, m.m_roomTemperature) << round;
		EXPECT_NE(SENTINEL, m.m_ydot[0]) << round;
	}
}


TEST(BramveldeModelFMU, moistureInputsByInterfaceDefinitionAndMoistureBalance) {
	QuietHandler quiet;
	struct Case {
		const char *	what;
		int				interfaceDefinition;
		bool			moisture;
		bool			moistureInputs;
	};
	const Case cases[] = {
		{ "16, moisture balance on",  16, true,  true  },
		{ "32, moisture balance on",  32, true,  true  },
		{ "16, moisture balance off", 16, false, false },
		{ "0, moisture balance on",    0, true,  false },
	};
	for (const Case & c : cases) {
		SampleResources res;
		ASSERT_TRUE(res.replace("<InterfaceDefinition>0</InterfaceDefinition>",
								"<InterfaceDefinition>" + std::to_string(c.interfaceDefinition) + "</InterfaceDefinition>"));
		if (c.moisture) {
			ASSERT_TRUE(res.replace("<MoistureBalanceEnabled>false", "<MoistureBalanceEnabled>true"));
		}
		std::unique_ptr<BV::BramveldeModelFMU> m = res.initialised();
		EXPECT_EQ(c.moistureInputs, m->m_moistureInputs) << c.what;

		const std::vector<double> ydot0 = m->m_ydot;
		const unsigned int energy = m->n() - (c.moisture ? 2 : 1);
		m->m_externalMoistureLoad = SENTINEL;
		const double u[5] = { 100, 20, 3e-4, 5, 4e-5 };
		for (unsigned int k = 0; k < 5; ++k)
			m->m_inputs[k] = u[k];
		m->applyInputs();
		const double heat = c.moistureInputs ? 100 + 20 + 5 : 100 + 20;
		EXPECT_EQ(heat, m->m_externalHeatLoad) << c.what;
		if (c.moistureInputs)
			EXPECT_EQ(4e-5 + 3e-4, m->m_externalMoistureLoad) << c.what;
		else
			EXPECT_EQ(SENTINEL, m->m_externalMoistureLoad) << c.what;
		// the derivatives take the loads at once; only the room's change
		EXPECT_NEAR(ydot0[energy] + heat, m->m_ydot[energy], 1e-9 * (1 + std::fabs(ydot0[energy]))) << c.what;
		if (c.moistureInputs) {
			EXPECT_NEAR(ydot0.back() + 3.4e-4, m->m_ydot.back(), 1e-15) << c.what;
		}
		for (unsigned int i = 0; i < energy; ++i)
			ASSERT_EQ(ydot0[i], m->m_ydot[i]) << c.what << ", state " << i;

		// the Model Exchange refresh writes the same mapping when the inputs changed
		m->m_externalHeatLoad = 0;
		m->setTimeAndStates(m->m_t, m->m_y.data(), true);
		EXPECT_EQ(heat, m->m_externalHeatLoad) << c.what;
	}
}


TEST(BramveldeModelFMU, failedCompletedStepReachesTheCaller) {
	QuietHandler quiet;
	SampleResources res;
	std::unique_ptr<BV::BramveldeModelFMU> m = res.initialised();
	std::vector<double> y(m->y0(), m->y0() + m->n());
	m->completedIntegratorStep(60, y.data());
	EXPECT_EQ(60, m->m_outputManager.m_tStepCompleted);
	y[0] = std::numeric_limits<double>::infinity();
	EXPECT_THROW(m->completedIntegratorStep(120, y.data()), OLM::Exception);
	EXPECT_EQ(60, m->m_outputManager.m_tStepCompleted);
}
