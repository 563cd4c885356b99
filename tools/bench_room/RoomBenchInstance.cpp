/*
 * Counts model evaluations and turns the state of a run into the texts shown in the benchmark
 * tables. setLinearSolverName() writes the configuration's keywords into the model, and setY()
 * counts while the run goes on. counters() then reads step and Newton counts from the integrator's
 * key=value report, and the remaining ones directly from the linear solver, Jacobian and
 * preconditioner objects, which must still exist at that moment.
 */
#include "RoomBenchInstance.h"

#include <locale>
#include <map>
#include <sstream>

#include <TRELVO_IntegratorInterface.h>
#include <TRELVO_JacobianInterface.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_LESInterfaceDirect.h>
#include <TRELVO_LESInterfaceIterative.h>
#include <TRELVO_PrecondInterface.h>

namespace RoomBench {

namespace {

/*! Key=value lines of an integrator's metrics. */
std::map<std::string, std::string> parseMetrics(const std::string & text) {
	std::map<std::string, std::string> m;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '=' are
		// skipped, and a repeated key keeps its last value.
		const std::size_t pos = line.find('=');
		if (pos != std::string::npos)
			m[line.substr(0, pos)] = line.substr(pos + 1);
	}
	return m;
}

std::string valueOrDash(const std::map<std::string, std::string> & m, const char * key) {
	const std::map<std::string, std::string>::const_iterator it = m.find(key);
	return it != m.end() ? it->second : std::string("-");
}

} // namespace


TRELVO::ModelInterface::CalculationResult CountingModel::setY(const double * y) {
	// Counted before the call, so an evaluation that fails is counted too.
	++m_nEvaluations;
	return BV::BramveldeModelFMU::setY(y);
}


void Instance::setLinearSolverName(const std::string &) {
	// Empty keywords are written as well and replace whatever the model held.
	m_model.m_lesSolverName = m_keywords.lesSolver;
	m_model.m_preconditionerName = m_keywords.preconditioner;
	m_model.m_integratorName = m_keywords.integrator;
}


Counters Instance::counters() {
	Counters c;
	c.modelEvals = m_model.m_nEvaluations;
	TRELVO::IntegratorInterface * integrator = m_model.integratorInterface();
	// Without an integrator only modelEvals is filled.
	if (integrator == nullptr)
		return c;

	std::ostringstream metrics;
	metrics.imbue(std::locale::classic());
	integrator->writeMetrics(integrator->t(), &metrics);
	const std::map<std::string, std::string> m = parseMetrics(metrics.str());
	c.steps = valueOrDash(m, "IntegratorSteps");
	c.rhsIntegrator = valueOrDash(m, "IntegratorFunctionEvals");
	c.newtonIters = valueOrDash(m, "IntegratorLESSolve");

	TRELVO::LESInterface * les = m_model.lesInterface();
	TRELVO::JacobianInterface * jacobian = m_model.jacobianInterface();
	TRELVO::PrecondInterface * precond = m_model.preconditionerInterface();
	c.jacobianEvals = "-";
	c.linearIters = "-";
	if (les == nullptr)
		return c;
	// Comes before the solver's counters are read below.
	les->updateStatistics();
	unsigned long long rhs = les->m_nRHSEvals;
	if (jacobian != nullptr)
		rhs += jacobian->nRHSEvals();
	if (precond != nullptr)
		rhs += precond->nRHSEvals();
	c.rhsSolver = std::to_string(rhs);

	// the direct solvers count their Jacobians; the coloured sparse Jacobian keeps no such count,
	// but every evaluation of it costs one right-hand side per colour
	const TRELVO::LESInterfaceDirect * direct = dynamic_cast<const TRELVO::LESInterfaceDirect *>(les);
	const TRELVO::JacobianSparseCSR * sparse = dynamic_cast<const TRELVO::JacobianSparseCSR *>(jacobian);
	// Integer division: 120 right-hand sides with 4 colours give 30 evaluations. The check for
	// empty groups prevents a division by zero, and a null jacobian makes the cast give null,
	// which leaves "-".
	if (direct != nullptr)
		c.jacobianEvals = std::to_string(direct->m_nJacEvals);
	else if (sparse != nullptr && !sparse->colorGroups().empty())
		c.jacobianEvals = std::to_string(sparse->nRHSEvals() / sparse->colorGroups().size());

	const TRELVO::LESInterfaceIterative * krylov = dynamic_cast<const TRELVO::LESInterfaceIterative *>(les);
	if (krylov != nullptr)
		c.linearIters = std::to_string(krylov->m_nLinIters);
	return c;
}

} // namespace RoomBench
