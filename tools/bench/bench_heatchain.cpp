// Benchmark: integrates the heat chain for every registered linear-solver configuration (with CVODE
// or the implicit Euler integrator) and several sizes, and prints a table of counters and wall time.
//
//   bench_heatchain [--sizes 100,1000,10000] [--tend 1e7] [--config <name>]

#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESKLU.h>
#include <TRELVO_LESInterfaceDirect.h>
#include <TRELVO_LESInterfaceIterative.h>

#include "BenchHeatChain.h"
#include "BenchRegistry.h"

namespace {

/*! Keeps the solvers' progress messages off the table; errors are still shown. */
class QuietHandler : public OLM::MessageHandler {
public:
	// Installed for the lifetime of the object. run() creates one per run, so an error text never
	// carries over from the previous configuration.
	QuietHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~QuietHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	// Each error replaces the one before; run() adds the last one to its message when a step
	// fails. A null location becomes an empty string.
	void writeMessage(const std::string & msg, int type, const char * location, int) override {
		if (type == OLM::MT_Error)
			m_lastError = std::string(location ? location : "") + " " + msg;
	}
	std::string m_lastError;
};

// The whole text must be one number: "1e4" gives 10000, while an empty text, "100x" or a trailing
// blank is refused because reading fails or stops before the end. The classic locale keeps the
// decimal point independent of the user's settings.
bool parseNumber(const std::string & s, double & v) {
	std::istringstream in(s);
	in.imbue(std::locale::classic());
	in >> v;
	return !in.fail() && in.eof();
}

/*! Key=value lines of the integrator's metrics. */
std::map<std::string, std::string> parseMetrics(const std::string & text) {
	std::map<std::string, std::string> m;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		// Splits at the first equals sign, so a value may contain further ones. Lines without the
		// sign are skipped, and a repeated key keeps its last value.
		std::size_t pos = line.find('=');
		if (pos != std::string::npos)
			m[line.substr(0, pos)] = line.substr(pos + 1);
	}
	return m;
}

// The counters are kept as text because they are only printed: the integrator's come straight from
// its metrics, and "-" stands for a counter the configuration lacks. The result counts as failed
// until run() has reached its end.
struct Result {
	bool		ok = false;
	std::string	error;
	std::string	steps, rhsEvals, setups, newtonIters;
	std::string	jacRhsEvals, jacSetups = "-", linIters = "-";
	unsigned long long modelRhsEvals = 0;
	double		wallTime = 0;
	double		maxDeviation = 0;
};

/*! The integrator of a configuration with the settings of the benchmark. */
std::unique_ptr<TRELVO::IntegratorErrorControlled> createIntegrator(Bench::Integrator kind) {
	std::unique_ptr<TRELVO::IntegratorErrorControlled> integ;
	if (kind == Bench::Integrator::ImplicitEuler) {
		TRELVO::IntegratorImplicitEuler * euler = new TRELVO::IntegratorImplicitEuler;
		// The same step limit as for CVODE below; the table's heading states 3600 s for both
		// integrators.
		euler->m_dtMax = 3600;
		integ.reset(euler);
	}
	else {
		// the settings the room model uses
		TRELVO::IntegratorSundialsCVODE * cvode = new TRELVO::IntegratorSundialsCVODE;
		cvode->m_minStep = 1e-6;
		cvode->m_maxStep = 3600;
		cvode->m_nonlinConvCoef = 0.01;
		integ.reset(cvode);
	}
	// Set through the common base class, so both integrators work with the tolerances the heading
	// prints.
	integ->m_relTol = 1e-6;
	integ->m_absTol = 1e-6;
	return integ;
}

/*! Reads the components' counters into r. Jacobian set-ups come from the direct solvers' Jacobian
	counter; the coloured sparse Jacobian keeps none, but each of its set-ups costs one evaluation
	per colour, so its evaluation count gives them. Linear iterations exist for Krylov solvers only.
*/
void readComponentCounters(Bench::Components & comps, Result & r) {
	// Has to come before the solver's counters are read below, so that they are up to date.
	comps.les->updateStatistics();
	// the sparse direct solver evaluates nothing itself: its counter holds the Jacobian fills,
	// whose evaluations are the sparse Jacobian's
	unsigned long long jacRhs = dynamic_cast<const TRELVO::LESKLU *>(comps.les.get()) == nullptr
			? comps.les->m_nRHSEvals : 0;
	if (comps.jacobian)
		jacRhs += comps.jacobian->nRHSEvals();
	if (comps.precond)
		jacRhs += comps.precond->nRHSEvals();
	r.jacRhsEvals = std::to_string(jacRhs);

	const TRELVO::LESInterfaceDirect * direct = dynamic_cast<const TRELVO::LESInterfaceDirect *>(comps.les.get());
	const TRELVO::JacobianSparseCSR * sparse = dynamic_cast<const TRELVO::JacobianSparseCSR *>(comps.jacobian.get());
	// A direct solver's own counter takes precedence, even if a sparse Jacobian is present.
	// Otherwise the evaluations are divided by the number of colours: 30 evaluations with three
	// colours are 10 set-ups. The check for empty colour groups prevents a division by zero.
	if (direct != nullptr)
		r.jacSetups = std::to_string(direct->m_nJacEvals);
	else if (sparse != nullptr && !sparse->colorGroups().empty())
		r.jacSetups = std::to_string(sparse->nRHSEvals() / sparse->colorGroups().size());

	const TRELVO::LESInterfaceIterative * krylov = dynamic_cast<const TRELVO::LESInterfaceIterative *>(comps.les.get());
	if (krylov != nullptr)
		r.linIters = std::to_string(krylov->m_nLinIters);
}

// Integrates the chain once with newly created components and gathers the counters. Failures are
// returned in the error text instead of being thrown, so the caller can go on with the next size.
Result run(const Bench::Configuration & config, unsigned int n, double tEnd) {
	Result r;
	// Declared outside the try block, so it still receives messages while the integrator, the
	// components and the model are destroyed, also after an exception.
	QuietHandler quiet;
	try {
		Bench::HeatChain model(n, tEnd);
		Bench::Components comps = config.create(model);
		// destroyed before the components: the CVODE memory refers to their solver objects
		std::unique_ptr<TRELVO::IntegratorErrorControlled> integ = createIntegrator(config.integrator);

		// The time covers the integrator's init and all steps, but not the creation of the model
		// and the components, nor the evaluation of the counters afterwards.
		auto start = std::chrono::steady_clock::now();
		integ->init(&model, model.t0(), model.y0(), comps.les.get(), comps.precond.get(), comps.jacobian.get());
		integ->m_stopTime = tEnd;
		while (integ->t() < tEnd) {
			// Any return value other than 1 ends the run. The result keeps ok = false and tells
			// the time reached together with the last solver error.
			if (integ->step() != 1) {
				r.error = "step failed at t=" + std::to_string(integ->t()) + ": " + quiet.m_lastError;
				return r;
			}
		}
		r.wallTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

		// The metrics are available as text only, so they are written to a string and taken apart
		// again. The classic locale keeps digit grouping out of the numbers.
		std::ostringstream metrics;
		metrics.imbue(std::locale::classic());
		integ->writeMetrics(tEnd, &metrics);
		std::map<std::string, std::string> m = parseMetrics(metrics.str());
		// A key missing from the metrics yields an empty string and thus a blank column, not an
		// error.
		r.steps = m["IntegratorSteps"];
		r.rhsEvals = m["IntegratorFunctionEvals"];
		r.setups = m["IntegratorLESSetup"];
		r.newtonIters = m["IntegratorLESSolve"];
		readComponentCounters(comps, r);
		r.modelRhsEvals = model.nYdot();
		// The chain should be close to its linear profile at the end, so the largest distance from
		// it shows whether a configuration reached a sensible solution. With a short --tend the
		// chain is still warming or cooling, and the value is large for that reason alone.
		const double * y = integ->y_out(integ->t());
		for (unsigned int i = 0; i < n; ++i)
			r.maxDeviation = std::max(r.maxDeviation, std::fabs(y[i] - model.steadyState(i)));
		r.ok = true;
	}
	catch (OLM::Exception & ex) {
		r.error = ex.what();
	}
	catch (std::exception & ex) {
		r.error = ex.what();
	}
	return r;
}

} // namespace


int main(int argc, char * argv[]) {
	std::vector<unsigned int> sizes = {100, 1000, 10000};
	double tEnd = 1e7;
	std::string only;
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		// An option given as the last argument without a value matches none of the branches and
		// ends with the usage text.
		if (arg == "--sizes" && i + 1 < argc) {
			// The given list replaces the default sizes rather than extending them.
			sizes.clear();
			std::istringstream in(argv[++i]);
			std::string item;
			while (std::getline(in, item, ',')) {
				double v;
				// The range is checked before the conversion below, since converting a negative or
				// too large double to unsigned int is undefined.
				if (!parseNumber(item, v) || v < 1 || v > 1e8) {
					std::cerr << "Invalid size '" << item << "'." << std::endl;
					return 1;
				}
				sizes.push_back(static_cast<unsigned int>(v));
			}
		}
		else if (arg == "--tend" && i + 1 < argc) {
			// Written as a negation so that NaN, for which every comparison is false, would be
			// refused as well.
			if (!parseNumber(argv[++i], tEnd) || !(tEnd > 0) || !std::isfinite(tEnd)) {
				std::cerr << "Invalid end time '" << argv[i] << "'." << std::endl;
				return 1;
			}
		}
		else if (arg == "--config" && i + 1 < argc) {
			only = argv[++i];
		}
		else {
			std::cerr << "Usage: bench_heatchain [--sizes 100,1000,10000] [--tend 1e7] [--config <name>]" << std::endl;
			return 1;
		}
	}

	const std::vector<Bench::Configuration> & configs = Bench::configurations();
	if (configs.empty()) {
		std::cout << "No linear-solver configurations registered." << std::endl;
		return 0;
	}

	std::cout.imbue(std::locale::classic());
	std::cout << "Heat chain, t = 0 ... " << tEnd << " s, relTol = absTol = 1e-6, largest step 3600 s\n";
	// The sum of the column widths below; adjust it when a column is added or resized.
	const int lineWidth = 133;
	// CVODE rows first, then implicit Euler, each in registration order
	for (Bench::Integrator integrator : {Bench::Integrator::CVODE, Bench::Integrator::ImplicitEuler}) {
		// The header waits for the first matching configuration, so an integrator without one
		// prints no empty table.
		bool headerDone = false;
		for (const Bench::Configuration & c : configs) {
			// The name must match exactly. Some names, such as "Dense", are registered for both
			// integrators, and --config then gives a row in each table.
			if (c.integrator != integrator || (!only.empty() && c.name != only))
				continue;
			if (!headerDone) {
				std::cout << "\n" << Bench::integratorName(integrator) << "\n";
				std::cout << std::left << std::setw(28) << "Configuration" << std::right
						  << std::setw(7) << "n"
						  << std::setw(8) << "Steps"
						  << std::setw(10) << "RhsInteg"
						  << std::setw(10) << "RhsJac"
						  << std::setw(10) << "RhsModel"
						  << std::setw(8) << "JacSet"
						  << std::setw(8) << "LSSet"
						  << std::setw(9) << "NIters"
						  << std::setw(10) << "LinIters"
						  << std::setw(11) << "Wall [s]"
						  << std::setw(14) << "max|y-ys|" << "\n";
				std::cout << std::string(lineWidth, '-') << "\n";
				headerDone = true;
			}
			for (unsigned int n : sizes) {
				std::cout << std::left << std::setw(28) << c.name << std::right << std::setw(7) << n;
				// The limit itself is still run: with a maximum of 1000, size 1000 is calculated
				// and 10000 is skipped.
				if (c.maxUnknowns != 0 && n > c.maxUnknowns) {
					std::cout << "   (skipped: this configuration runs up to " << c.maxUnknowns << " unknowns)\n";
					continue;
				}
				// Shows the name and size before the run starts, as a large size can take long.
				std::cout.flush();
				Result r = run(c, n, tEnd);
				// A failure only affects its own row; the other runs continue and the program
				// still returns 0.
				if (!r.ok) {
					std::cout << "   failed: " << r.error << "\n";
					continue;
				}
				// The width applies to one item only and is repeated for each column, whereas
				// fixed and scientific persist until defaultfloat resets them at the end of the
				// row.
				std::cout << std::setw(8) << r.steps
						  << std::setw(10) << r.rhsEvals
						  << std::setw(10) << r.jacRhsEvals
						  << std::setw(10) << r.modelRhsEvals
						  << std::setw(8) << r.jacSetups
						  << std::setw(8) << r.setups
						  << std::setw(9) << r.newtonIters
						  << std::setw(10) << r.linIters
						  << std::setw(11) << std::fixed << std::setprecision(3) << r.wallTime
						  << std::setw(14) << std::scientific << std::setprecision(2) << r.maxDeviation
						  << std::defaultfloat << "\n";
			}
		}
	}
	std::cout << "\nRhsInteg: right-hand-side evaluations of the integrator; RhsJac: those counted by the LES solver,\n"
				 "Jacobian and preconditioner (difference-quotient Jacobians and J*v products); RhsModel: all\n"
				 "evaluations as the model counts them (more than RhsInteg + RhsJac where a component keeps no count).\n"
				 "JacSet: Jacobian set-ups; LSSet: linear-solver set-ups; NIters: Newton iterations (one linear\n"
				 "solve each); LinIters: Krylov iterations; -: the configuration has no such counter.\n"
				 "max|y-ys|: largest deviation from the steady state at the end.\n";
	return 0;
}
