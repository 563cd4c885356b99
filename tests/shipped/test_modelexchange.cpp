// Model Exchange of the shipped package, integrated by the master's implicit Euler method, against
// Co-Simulation (CVODE inside the FMU) over a month of the sample project: the room air
// temperature agrees hour by hour.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_FMULibrary.h"
#include "BVM_ImplicitEuler.h"
#include "InstanceDataCommon.h"
#include "ShippedFMU.h"

using namespace shipped;

namespace {

const double HOUR = 3600;
const double DAY = 86400;

/*! A Model Exchange instance of the shipped library in continuous-time mode with its states. */
struct ModelExchangeInstance {
	ModelExchangeInstance(const std::string& root, double stopTime) : lib(library()) {
		c = startInstance(lib, logger, "me", root, true, stopTime);
		if (c == nullptr)
			return;
		fmi2EventInfo info{};
		info.newDiscreteStatesNeeded = fmi2True;
		for (int k = 0; k < 10 && info.newDiscreteStatesNeeded == fmi2True; ++k)
			EXPECT_EQ(lib.newDiscreteStates(c, &info), fmi2OK) << logger.all();
		EXPECT_EQ(lib.enterContinuousTimeMode(c), fmi2OK) << logger.all();
		y.assign(numberOfStates(), 0);
		EXPECT_EQ(lib.getContinuousStates(c, y.data(), y.size()), fmi2OK) << logger.all();
	}
	~ModelExchangeInstance() {
		if (c != nullptr)
			lib.freeInstance(c);
	}
	bool derivatives(double t, const std::vector<double>& x, std::vector<double>& xdot) {
		xdot.resize(x.size());
		return lib.setTime(c, t) == fmi2OK && lib.setContinuousStates(c, x.data(), x.size()) == fmi2OK
			   && lib.getDerivatives(c, xdot.data(), xdot.size()) == fmi2OK;
	}
	bool completed(double t, const std::vector<double>& x) {
		fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
		return lib.setTime(c, t) == fmi2OK && lib.setContinuousStates(c, x.data(), x.size()) == fmi2OK
			   && lib.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminate) == fmi2OK && terminate == fmi2False;
	}

	BVM::FMULibrary&	lib;
	Logger				logger;
	fmi2Component		c = nullptr;
	std::vector<double>	y;
};

} // namespace


TEST(ModelExchange, AgreesWithCoSimulationOnTheRoomAirTemperatureOverAMonth) {
	const double days = 30;
	const unsigned int n = numberOfStates();
	ASSERT_GT(n, 1u);
	// the room node's energy is the last state when the moisture balance is off, as in the sample
	ASSERT_NE(readFile(packageFolder() + "/resources/bramvelde_project.rmxml").find("<MoistureBalanceEnabled>false</MoistureBalanceEnabled>"),
			  std::string::npos);

	// Co-Simulation: CVODE inside the FMU (relative and absolute tolerance 1e-6), hourly results
	TempDir csRoot;
	ASSERT_FALSE(runCoSimulation("cs", csRoot.path, days * DAY, HOUR).empty());
	const Table cs = readTable(resultsDir(csRoot.path) + "/room_states.tsv");
	const int k = cs.column("Room air temperature [C]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(cs.rows.size(), static_cast<std::size_t>(days * 24) + 1);

	// Model Exchange: implicit Euler of the master on the FMU's derivatives
	TempDir meRoot;
	ModelExchangeInstance me(meRoot.path, days * DAY);
	ASSERT_NE(me.c, nullptr);
	ASSERT_EQ(me.y.size(), n);
	EXPECT_NEAR(roomAirTemperature(me.y[n - 1]), cs.rows[0][k], 1e-9);
	// the master's default: a tenth of the model description's tolerance 1e-4
	const double relTol = 1e-5;
	BVM::ImplicitEuler integrator(n,
		[&](double t, const std::vector<double>& x, std::vector<double>& xdot) { return me.derivatives(t, x, xdot); },
		relTol, relTol, HOUR);
	const BVM::ImplicitEuler::StepDone done = [&](double t, const std::vector<double>& x) { return me.completed(t, x); };

	// The bounds follow from the tolerances. Implicit Euler is first order: a local error of 1e-5
	// relative to the room energy (about 2e8 J) is some 2 kJ, 0.003 K, per step, and CVODE at 1e-6
	// is far closer to the exact solution, so the difference is the master's integration error.
	// It is largest where the heating switches on at full power: 1500 W warm the room's 668 kJ/K
	// by 8 K per hour, so a switch a few minutes apart moves the room by up to a kelvin for an
	// hour (1.25 K at 7 h on day 29 with these tolerances; 0.26 K when the master runs at 1e-6).
	// The daily means, where these transients average out, agree within 0.11 K, the month's mean
	// difference is 0.06 K. A wrong energy, a lost load or derivatives of the wrong time would move
	// the room by kelvins within a day and its daily mean by far more than 0.2 K.
	const double hourBound = 1.5, dayBound = 0.2, monthBound = 0.1;
	double t = 0;
	double maxDiff = 0, meanDiff = 0, dayMe = 0, dayCs = 0;
	std::vector<double>& y = me.y;
	for (unsigned int h = 1; h <= static_cast<unsigned int>(days * 24); ++h) {
		ASSERT_TRUE(integrator.advance(t, y, h * HOUR, done)) << integrator.m_error << "\n" << me.logger.all();
		const double T = roomAirTemperature(y[n - 1]);
		const double diff = std::fabs(T - cs.rows[h][k]);
		EXPECT_LE(diff, hourBound) << "hour " << h << ": Model Exchange " << T << " C, Co-Simulation " << cs.rows[h][k] << " C";
		maxDiff = std::max(maxDiff, diff);
		meanDiff += diff / (days * 24);
		dayMe += T / 24;
		dayCs += cs.rows[h][k] / 24;
		if (h % 24 == 0) {
			EXPECT_NEAR(dayMe, dayCs, dayBound) << "mean of day " << h / 24;
			dayMe = dayCs = 0;
		}
	}
	EXPECT_LE(meanDiff, monthBound);
	std::printf("room air temperature, Model Exchange against Co-Simulation: largest difference %.4f K, mean %.4f K; "
				"%lu implicit Euler steps, %lu derivative evaluations\n", maxDiff, meanDiff, integrator.m_steps, integrator.m_rhsEvals);
	EXPECT_EQ(me.lib.terminate(me.c), fmi2OK) << me.logger.all();
}


TEST(ModelExchange, GetRealOfTheStatesAndDerivativesGivesTheRefreshedValues) {
	TempDir root;
	ModelExchangeInstance me(root.path, DAY);
	ASSERT_NE(me.c, nullptr);
	const unsigned int n = static_cast<unsigned int>(me.y.size());
	// a room a kelvin warmer than at the start, two hours in
	std::vector<double> x = me.y;
	x[n - 1] *= (roomAirTemperature(x[n - 1]) + 274.15) / (roomAirTemperature(x[n - 1]) + 273.15);
	std::vector<double> xdot;
	ASSERT_TRUE(me.derivatives(2 * HOUR, x, xdot)) << me.logger.all();
	std::vector<fmi2ValueReference> vr;
	for (unsigned int i = 0; i < n; ++i)
		vr.push_back(VR_CONTINUOUS_STATE_FIRST + i);
	for (unsigned int i = 0; i < n; ++i)
		vr.push_back(VR_DERIVATIVE_FIRST + i);
	std::vector<double> values(2 * n, -12345.0);
	ASSERT_EQ(me.lib.getReal(me.c, vr.data(), vr.size(), values.data()), fmi2OK) << me.logger.all();
	for (unsigned int i = 0; i < n; ++i) {
		EXPECT_EQ(values[i], x[i]) << "state " << i;
		EXPECT_EQ(values[n + i], xdot[i]) << "derivative " << i;
	}
	// a state set after the last refresh is refreshed before it is read
	x[n - 1] *= 1.001;
	ASSERT_EQ(me.lib.setContinuousStates(me.c, x.data(), n), fmi2OK);
	const fmi2ValueReference roomDerivative = VR_DERIVATIVE_FIRST + n - 1;
	double value = 0;
	ASSERT_EQ(me.lib.getReal(me.c, &roomDerivative, 1, &value), fmi2OK) << me.logger.all();
	ASSERT_TRUE(me.derivatives(2 * HOUR, x, xdot));
	EXPECT_EQ(value, xdot[n - 1]);
	EXPECT_NE(value, values[2 * n - 1]);
}


TEST(StateVariables, BothInterfacesGiveStatesAndDerivativesThatMatchTheResults) {
	// the declared variables x[i] and der(x[i]) in both interfaces: in Co-Simulation the
	// integrator's states (T = x[n] / heat capacity of the air node is the room air temperature of
	// the results) and the model's derivatives at them (the change of x[n] over the next second)
	const unsigned int n = numberOfStates();
	ASSERT_GT(n, 1u);
	std::vector<fmi2ValueReference> xs(n), ders(n);
	for (unsigned int i = 0; i < n; ++i) {
		xs[i] = VR_CONTINUOUS_STATE_FIRST + i;
		ders[i] = VR_DERIVATIVE_FIRST + i;
	}
	const fmi2ValueReference airNode = xs[n - 1], airNodeDerivative = ders[n - 1];
	const double NaN = std::nan("");
	auto allFinite = [](const std::vector<double>& v) {
		return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
	};

	TempDir root;
	BVM::FMULibrary& lib = library();
	Logger logger;
	const fmi2CallbackFunctions callbacks = logger.callbacks();
	fmi2Component cs = lib.instantiate("cs", fmi2CoSimulation, guid().c_str(), resourceLocation().c_str(), &callbacks, fmi2False, fmi2True);
	ASSERT_NE(cs, nullptr);
	const fmi2String rootText = root.path.c_str();
	const fmi2ValueReference vr42 = 42;
	ASSERT_EQ(lib.setupExperiment(cs, fmi2False, 0, 0, fmi2True, DAY), fmi2OK);
	ASSERT_EQ(lib.setString(cs, &vr42, 1, &rootText), fmi2OK);
	ASSERT_EQ(lib.enterInitializationMode(cs), fmi2OK) << logger.all();
	// in initialisation mode: the initial states and derivatives
	std::vector<double> x0(n, NaN), d0(n, NaN);
	ASSERT_EQ(lib.getReal(cs, xs.data(), n, x0.data()), fmi2OK) << logger.all();
	ASSERT_EQ(lib.getReal(cs, ders.data(), n, d0.data()), fmi2OK) << logger.all();
	EXPECT_TRUE(allFinite(x0));
	EXPECT_TRUE(allFinite(d0));
	ASSERT_EQ(lib.exitInitializationMode(cs), fmi2OK);

	std::vector<double> roomAir{roomAirTemperature(x0[n - 1])};
	double t = 0;
	for (int h = 1; h <= 6; ++h, t += HOUR) {
		ASSERT_EQ(lib.doStep(cs, t, HOUR, fmi2True), fmi2OK) << logger.all();
		double e = NaN;
		ASSERT_EQ(lib.getReal(cs, &airNode, 1, &e), fmi2OK);
		roomAir.push_back(roomAirTemperature(e));
	}
	// the derivatives every 10 s of a minute by Simpson's rule against the change of the state
	// over it (the integrator's tolerance allows a few J of the change)
	std::vector<double> e(7, NaN), de(7, NaN);
	for (int j = 0; j <= 6; ++j) {
		if (j > 0) {
			ASSERT_EQ(lib.doStep(cs, t, 10, fmi2True), fmi2OK) << logger.all();
			t += 10;
		}
		ASSERT_EQ(lib.getReal(cs, &airNode, 1, &e[j]), fmi2OK);
		ASSERT_EQ(lib.getReal(cs, &airNodeDerivative, 1, &de[j]), fmi2OK);
	}
	const double simpson = 10.0 / 3 * (de[0] + 4 * (de[1] + de[3] + de[5]) + 2 * (de[2] + de[4]) + de[6]);
	std::printf("room air node from 6 h on: der(x[n]) %.6g W to %.6g W, change over the minute %.6g J, by the derivatives %.6g J\n",
				de[0], de[6], e[6] - e[0], simpson);
	EXPECT_NEAR(e[6] - e[0], simpson, 1e-3 * std::fabs(simpson) + 10);
	EXPECT_EQ(lib.terminate(cs), fmi2OK) << logger.all();
	lib.freeInstance(cs);

	const Table states = readTable(resultsDir(root.path) + "/room_states.tsv");
	const int k = states.column("Room air temperature [C]");
	ASSERT_GT(k, 0);
	ASSERT_EQ(states.rows.size(), roomAir.size());
	for (std::size_t i = 0; i < roomAir.size(); ++i)
		EXPECT_NEAR(roomAir[i], states.rows[i][k], 1e-9) << "hour " << i;

	// Model Exchange: the same initial states through the same variables, and the derivatives at
	// them that the master integrates
	TempDir meRoot;
	ModelExchangeInstance me(meRoot.path, DAY);
	ASSERT_NE(me.c, nullptr);
	std::vector<double> x(n, NaN), dx(n, NaN), derivatives;
	ASSERT_EQ(lib.getReal(me.c, xs.data(), n, x.data()), fmi2OK);
	ASSERT_EQ(lib.getReal(me.c, ders.data(), n, dx.data()), fmi2OK);
	EXPECT_TRUE(x == x0);
	EXPECT_TRUE(x == me.y);
	ASSERT_TRUE(me.derivatives(0, x, derivatives)) << me.logger.all();
	EXPECT_TRUE(dx == derivatives);
	// no controller acts at the start (Model Exchange sets their first loads to 0): both
	// interfaces evaluate the same model at the same states
	for (unsigned int i = 0; i < n; ++i)
		EXPECT_EQ(d0[i], dx[i]) << "der(x[" << i + 1 << "])";
}


TEST(StateVariables, ReadingThemInCoSimulationChangesNoResult) {
	// the derivatives are a model evaluation at the integrator's states: the integrator's next step
	// evaluates the model afresh, so a master that reads every variable after every step gets the
	// run of one that reads none, byte for byte
	TempDir plainRoot, readingRoot;
	const std::vector<char> plain = runCoSimulation("plain", plainRoot.path, 6 * HOUR, 600);
	ASSERT_FALSE(plain.empty());

	const unsigned int n = numberOfStates();
	std::vector<fmi2ValueReference> vr;
	for (unsigned int i = 0; i < n; ++i) {
		vr.push_back(VR_CONTINUOUS_STATE_FIRST + i);
		vr.push_back(VR_DERIVATIVE_FIRST + i);
	}
	std::vector<double> values(vr.size());
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, "reading", readingRoot.path);
	ASSERT_NE(c, nullptr);
	for (double t = 0; t < 6 * HOUR; t += 600) {
		ASSERT_EQ(lib.getReal(c, vr.data(), vr.size(), values.data()), fmi2OK) << logger.all();
		ASSERT_EQ(lib.doStep(c, t, 600, fmi2True), fmi2OK) << logger.all();
	}
	ASSERT_EQ(lib.getReal(c, vr.data(), vr.size(), values.data()), fmi2OK) << logger.all();
	EXPECT_TRUE(serializedState(lib, c) == plain);
	EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
	lib.freeInstance(c);
	EXPECT_TRUE(folderContents(resultsDir(readingRoot.path)) == folderContents(resultsDir(plainRoot.path)));
}
