// The master's Model Exchange run: the FMU provides derivatives, the master integrates them with
// its own stiff method (implicit Euler with a difference-quotient Jacobian) and reports every
// completed step.

#include "BVM_CoSimulationRun.h"

#include <chrono>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "BVM_FMULibrary.h"
#include "BVM_ImplicitEuler.h"
#include "BVM_ModelDescription.h"
#include "BVM_StatesFile.h"

namespace BVM {

int CoSimulationRun::runModelExchange(const RunSettings& settings, FMULibrary& lib, const ModelDescription& md,
									  const std::string& resources, double start, double stop, double step)
{
	const unsigned int n = md.m_numberOfContinuousStates;
	if (md.m_modelExchangeIdentifier.empty())
		throw std::runtime_error("The FMU offers no Model Exchange interface.");
	if (n == 0)
		throw std::runtime_error("The model description declares no continuous states.");

	StatesFile states(settings.statesFile);
	auto writeStates = [&](double t, const std::vector<double>& y) { states.write(t, y); };

	const fmi2CallbackFunctions callbacks{&CoSimulationRun::logger, &std::calloc, &std::free, nullptr, this};
	fmi2Component c = lib.instantiate(md.m_modelExchangeIdentifier.c_str(), fmi2ModelExchange, md.m_guid.c_str(),
									  resources.c_str(), &callbacks, fmi2False, settings.loggingOn ? fmi2True : fmi2False);
	if (c == nullptr) {
		m_err << "bvmaster: fmi2Instantiate failed." << std::endl;
		return 1;
	}
	m_out << "FMU " << md.m_modelName << " (" << md.m_modelExchangeIdentifier << ", Model Exchange, " << n << " states), "
		  << numberText(start) << " s to " << numberText(stop) << " s, communication step " << numberText(step) << " s" << std::endl;

	const auto wallStart = std::chrono::steady_clock::now();
	double t = start;
	bool ok = check(lib.setupExperiment(c, md.m_hasTolerance ? fmi2True : fmi2False, md.m_tolerance, start, fmi2True, stop),
					"fmi2SetupExperiment");
	if (ok && settings.hasResultsRoot) {
		const fmi2String root = settings.resultsRoot.c_str();
		ok = check(lib.setString(c, &VR_RESULTS_ROOT_PATH, 1, &root), "fmi2SetString");
	}
	ok = ok && check(lib.enterInitializationMode(c), "fmi2EnterInitializationMode");
	ok = ok && check(lib.exitInitializationMode(c), "fmi2ExitInitializationMode");
	const bool initialized = ok;
	// the FMU has no events: one event iteration, then continuous time
	if (ok) {
		fmi2EventInfo info{};
		info.newDiscreteStatesNeeded = fmi2True;
		for (int k = 0; ok && info.newDiscreteStatesNeeded == fmi2True && k < 100; ++k)
			ok = check(lib.newDiscreteStates(c, &info), "fmi2NewDiscreteStates");
		ok = ok && check(lib.enterContinuousTimeMode(c), "fmi2EnterContinuousTimeMode");
	}
	std::vector<double> y(n, 0.0);
	ok = ok && check(lib.getContinuousStates(c, y.data(), n), "fmi2GetContinuousStates");

	ImplicitEuler::Rhs rhs = [&](double tt, const std::vector<double>& yy, std::vector<double>& ydot) {
		ydot.resize(n);
		return check(lib.setTime(c, tt), "fmi2SetTime") && check(lib.setContinuousStates(c, yy.data(), n), "fmi2SetContinuousStates")
			   && check(lib.getDerivatives(c, ydot.data(), n), "fmi2GetDerivatives");
	};
	const double relTol = settings.hasTolerance ? settings.tolerance : (md.m_hasTolerance ? 0.1 * md.m_tolerance : 1e-5);
	ImplicitEuler integrator(n, rhs, relTol, relTol, step);
	ImplicitEuler::StepDone done = [&](double tt, const std::vector<double>& yy) {
		fmi2Boolean enterEventMode = fmi2False, terminateSimulation = fmi2False;
		return check(lib.setTime(c, tt), "fmi2SetTime") && check(lib.setContinuousStates(c, yy.data(), n), "fmi2SetContinuousStates")
			   && check(lib.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation), "fmi2CompletedIntegratorStep")
			   && terminateSimulation == fmi2False;
	};
	if (ok) {
		writeStates(t, y);
		for (unsigned long k = 1; ok && t < stop; ++k) {
			double tNext = start + static_cast<double>(k) * step;
			if (tNext > stop || stop - tNext < 1e-9 * step)
				tNext = stop;
			ok = integrator.advance(t, y, tNext, done);
			if (!ok) {
				endProgressLine();
				m_err << "bvmaster: Model Exchange integration stopped at t = " << numberText(t) << " s: " << integrator.m_error << std::endl;
				m_failed = true;
				break;
			}
			writeStates(t, y);
			showProgress(t, start, stop, t >= stop);
		}
	}
	if (ok)
		check(lib.terminate(c), "fmi2Terminate");
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
	if (!m_fatal)
		lib.freeInstance(c);
	if (!initialized)
		return 1;

	std::ostringstream summary;
	summary.imbue(std::locale::classic());
	summary << "Implicit Euler: " << integrator.m_steps << " steps (" << integrator.m_rejectedSteps << " rejected), "
			<< integrator.m_rhsEvals << " derivative evaluations, " << integrator.m_jacobianEvals << " Jacobians, "
			<< integrator.m_factorizations << " factorizations\n";
	summary << runSummary(start, t, wall);
	m_out << summary.str() << std::endl;
	if (m_failed)
		m_err << "bvmaster: the run failed." << std::endl;
	return m_failed ? 1 : 0;
}

} // namespace BVM
