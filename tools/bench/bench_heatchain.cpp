// Benchmark: integrates the heat chain with the CVODE integrator for every registered
// linear-solver configuration and several sizes, and prints a table of counters and wall time.
//
//   bench_heatchain [--sizes 100,1000,10000] [--tend 1e7] [--config <name>]

#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>

#include "BenchHeatChain.h"
#include "BenchRegistry.h"

namespace {

/*! Keeps the solvers' progress messages off the table; errors are still shown. */
class QuietHandler : public OLM::MessageHandler {
public:
	QuietHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~QuietHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char * location, int) override {
		if (type == OLM::MT_Error)
			m_lastError = std::string(location ? location : "") + " " + msg;
	}
	std::string m_lastError;
};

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
		std::size_t pos = line.find('=');
		if (pos != std::string::npos)
			m[line.substr(0, pos)] = line.substr(pos + 1);
	}
	return m;
}

struct Result {
	bool		ok = false;
	std::string	error;
	std::string	steps, rhsEvals, setups, newtonIters;
	unsigned int componentRhsEvals = 0;
	double		wallTime = 0;
	double		maxDeviation = 0;
};

Result run(const Bench::Configuration & config, unsigned int n, double tEnd) {
	Result r;
	QuietHandler quiet;
	try {
		Bench::HeatChain model(n, tEnd);
		Bench::Components comps = config.create(model);
		TRELVO::IntegratorSundialsCVODE integ;
		// the settings the room model uses
		integ.m_relTol = 1e-6;
		integ.m_absTol = 1e-6;
		integ.m_minStep = 1e-6;
		integ.m_maxStep = 3600;
		integ.m_nonlinConvCoef = 0.01;

		auto start = std::chrono::steady_clock::now();
		integ.init(&model, model.t0(), model.y0(), comps.les.get(), comps.precond.get(), comps.jacobian.get());
		integ.m_stopTime = tEnd;
		while (integ.t() < tEnd) {
			if (integ.step() != 1) {
				r.error = "step failed at t=" + std::to_string(integ.t()) + ": " + quiet.m_lastError;
				return r;
			}
		}
		r.wallTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

		std::ostringstream metrics;
		metrics.imbue(std::locale::classic());
		integ.writeMetrics(tEnd, &metrics);
		std::map<std::string, std::string> m = parseMetrics(metrics.str());
		r.steps = m["IntegratorSteps"];
		r.rhsEvals = m["IntegratorFunctionEvals"];
		r.setups = m["IntegratorLESSetup"];
		r.newtonIters = m["IntegratorLESSolve"];
		comps.les->updateStatistics();
		r.componentRhsEvals = comps.les->m_nRHSEvals;
		if (comps.jacobian)
			r.componentRhsEvals += comps.jacobian->nRHSEvals();
		if (comps.precond)
			r.componentRhsEvals += comps.precond->nRHSEvals();
		const double * y = integ.y_out(integ.t());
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
		if (arg == "--sizes" && i + 1 < argc) {
			sizes.clear();
			std::istringstream in(argv[++i]);
			std::string item;
			while (std::getline(in, item, ',')) {
				double v;
				if (!parseNumber(item, v) || v < 1 || v > 1e8) {
					std::cerr << "Invalid size '" << item << "'." << std::endl;
					return 1;
				}
				sizes.push_back(static_cast<unsigned int>(v));
			}
		}
		else if (arg == "--tend" && i + 1 < argc) {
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
	std::cout << "Heat chain, CVODE, t = 0 ... " << tEnd << " s\n\n";
	std::cout << std::left << std::setw(28) << "Configuration" << std::right
			  << std::setw(8) << "n"
			  << std::setw(9) << "Steps"
			  << std::setw(11) << "RhsEvals"
			  << std::setw(11) << "CompRhs"
			  << std::setw(10) << "Setups"
			  << std::setw(10) << "NIters"
			  << std::setw(12) << "Wall [s]"
			  << std::setw(12) << "max|y-ys|" << "\n";
	std::cout << std::string(111, '-') << "\n";
	for (const Bench::Configuration & c : configs) {
		if (!only.empty() && c.name != only)
			continue;
		for (unsigned int n : sizes) {
			std::cout << std::left << std::setw(28) << c.name << std::right << std::setw(8) << n;
			if (c.maxUnknowns != 0 && n > c.maxUnknowns) {
				std::cout << "   (skipped: too large for this configuration)\n";
				continue;
			}
			std::cout.flush();
			Result r = run(c, n, tEnd);
			if (!r.ok) {
				std::cout << "   failed: " << r.error << "\n";
				continue;
			}
			std::cout << std::setw(9) << r.steps
					  << std::setw(11) << r.rhsEvals
					  << std::setw(11) << r.componentRhsEvals
					  << std::setw(10) << r.setups
					  << std::setw(10) << r.newtonIters
					  << std::setw(12) << std::fixed << std::setprecision(3) << r.wallTime
					  << std::setw(12) << std::scientific << std::setprecision(2) << r.maxDeviation
					  << std::defaultfloat << "\n";
		}
	}
	std::cout << "\nRhsEvals: integrator; CompRhs: spent by LES solver, Jacobian and preconditioner;\n"
				 "Setups: linear-solver set-ups; NIters: Newton iterations (one linear solve each);\n"
				 "max|y-ys|: largest deviation from the steady state at the end.\n";
	return 0;
}
