/*
 * Models a chain of nodes whose neighbours beyond both ends are held at zero, and records the
 * calls it receives so tests can check them. init must run first, because it reads the size and
 * allocates the states and derivatives. New times, states or inputs then lead to
 * computeDivergences, whose stored result ydot only copies out. The linear solver parts are built
 * together when one of their getters is first called.
 */
#include "TestHeatChainAdapter.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_LESKLU.h>
#include <TRELVO_PrecondILU.h>

// A comparison with NaN is false, so setY does not abort until a test assigns a real time limit.
TestHeatChainAdapter::TestHeatChainAdapter() :
	m_failAfter(std::numeric_limits<double>::quiet_NaN())
{
}


// Resetting here runs before the members' own destruction, so the order does not depend on how
// they are declared.
TestHeatChainAdapter::~TestHeatChainAdapter() {
	// the components the model made go before the integrator, as in the room model
	m_precond.reset();
	m_jacobian.reset();
	m_les.reset();
}


// Reads "key=value" lines. Lines without "=" are skipped, an unknown key throws, and a key that is
// absent leaves its member as it was.
void TestHeatChainAdapter::init(const OLM::Path& projectFile, const OLM::Path& resourceDir) {
	const char* const FUNC_ID = "[TestHeatChainAdapter::init]";
	// Recorded before the file is opened, so a failed initialisation appears in the list as well.
	m_calls.push_back("init " + resourceDir.utf8());
	std::ifstream in(projectFile.utf8());
	if (!in)
		throw OLM::Exception(OLM::FormatText("Cannot open project file '%1'.").addArg(projectFile), FUNC_ID);
	bool invalidInitialState = false;
	std::string line;
	while (std::getline(in, line)) {
		const std::size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		const std::string key = OLM::trimmedCopy(line.substr(0, eq));
		const std::string value = OLM::trimmedCopy(line.substr(eq + 1));
		if (key == "n")
			m_n = OLM::string2val<unsigned int>(value);
		else if (key == "a")
			m_a = OLM::string2val<double>(value);
		else if (key == "c")
			m_c = OLM::string2val<double>(value);
		else if (key == "outputStep")
			m_outputStep = OLM::string2val<double>(value);
		else if (key == "les")
			m_lesSolverName = value;
		else if (key == "failingComponents")
			m_failingComponents = (value == "1");
		else if (key == "invalidInitialState")
			invalidInitialState = (value == "1");
		else
			throw OLM::Exception(OLM::FormatText("Unknown key '%1' in project file.").addArg(key), FUNC_ID);
	}
	// Written as a negated comparison so that a NaN output step is rejected too.
	if (m_n < 2 || !(m_outputStep > 0))
		throw OLM::Exception("Invalid model size or output step.", FUNC_ID);
	m_y.resize(m_n);
	const double pi = 3.14159265358979323846;
	// Half a sine wave that would reach zero one node beyond each end. With 10 nodes the first
	// value is sin(pi/11), about 0.282. exact() relies on this shape, so both must change
	// together.
	for (unsigned int i = 0; i < m_n; ++i)
		m_y[i] = std::sin((i + 1) * pi / (m_n + 1));
	// With 10 nodes this hits index 5, and the NaN spreads to the derivatives of nodes 4, 5 and 6.
	if (invalidInitialState)
		m_y[m_n / 2] = std::numeric_limits<double>::quiet_NaN();
	m_ydot.assign(m_n, 0);
	m_t = 0;
	computeDivergences();
	m_integrator.m_relTol = 1e-8;
	m_integrator.m_absTol = 1e-10;
	m_integrator.m_maxStep = 1e6;
}


// setReal changes only m_input. The value reaches the derivatives here, or in setTimeAndStates
// when the time or the inputs changed.
void TestHeatChainAdapter::applyInputs() {
	m_calls.push_back("applyInputs " + OLM::val2string(m_input));
	m_u = m_input;
	computeDivergences();
}


void TestHeatChainAdapter::setTimeAndStates(double t, const double* y, bool inputsChanged) {
	const bool changed = inputsChanged || t != m_t;
	if (changed) {
		m_t = t;
		m_u = m_input;
	}
	for (unsigned int i = 0; i < m_n; ++i) {
		if (!(y[i] == m_y[i])) { // a NaN on either side counts as different
			// One differing value is enough to copy the whole vector. The return avoids a second
			// calculation below, which serves a new time or input with equal states. If nothing
			// changed, neither counter moves.
			m_y.assign(y, y + m_n);
			++m_stateUpdates;
			computeDivergences();
			return;
		}
	}
	if (changed)
		computeDivergences();
}


// Only stores the time. The derivatives stay those of the old time until setY is called.
TRELVO::ModelInterface::CalculationResult TestHeatChainAdapter::setTime(double t) {
	m_t = t;
	return CalculationSuccess;
}


TRELVO::ModelInterface::CalculationResult TestHeatChainAdapter::setY(const double* y) {
	// Aborts before anything is copied, so the previous states and derivatives stay in place.
	if (m_t > m_failAfter)
		return CalculationAbort;
	m_y.assign(y, y + m_n);
	++m_stateUpdates;
	computeDivergences();
	return CalculationSuccess;
}


TRELVO::ModelInterface::CalculationResult TestHeatChainAdapter::ydot(double* ydot) {
	std::copy(m_ydot.begin(), m_ydot.end(), ydot);
	return CalculationSuccess;
}


void TestHeatChainAdapter::computeDivergences() {
	++m_loadUpdates;
	for (unsigned int i = 0; i < m_n; ++i) {
		const double left = (i > 0) ? m_y[i - 1] : 0.0;
		const double right = (i + 1 < m_n) ? m_y[i + 1] : 0.0;
		m_ydot[i] = m_a * (left - 2 * m_y[i] + right) + m_u;
	}
	// Only the first node gets this term. It makes the derivatives depend on time, so a new time
	// needs a new calculation even with equal states.
	m_ydot[0] += m_c * m_t;
}


void TestHeatChainAdapter::writeOutputs(double t, const double* y) {
	m_outputs.push_back(Output{t, std::vector<double>(y, y + m_n)});
}


void TestHeatChainAdapter::stepCompleted(double t, const double* y) {
	(void)y;
	m_completedSteps.push_back(t);
}


// m_les is set last on each path and marks the work as done. After an exception it is still null,
// so the next getter call tries again.
void TestHeatChainAdapter::createComponents() {
	if (m_les)
		return;
	if (m_failingComponents)
		throw OLM::Exception("Cannot create the solver components.", "[TestHeatChainAdapter::lesInterface]");
	// This choice leaves the Jacobian and the preconditioner null, and their getters return that.
	if (OLM::equalsIgnoreCase(m_lesSolverName, "Dense")) {
		m_les.reset(new TRELVO::LESDense);
		return;
	}
	// Row starts and column indices of a tridiagonal matrix. For 3 nodes ja is 0 1 0 1 2 1 2 and
	// ia is 0 2 5 7.
	std::vector<unsigned int> ia(1, 0), ja;
	for (unsigned int i = 0; i < m_n; ++i) {
		if (i > 0)
			ja.push_back(i - 1);
		ja.push_back(i);
		if (i + 1 < m_n)
			ja.push_back(i + 1);
		ia.push_back(static_cast<unsigned int>(ja.size()));
	}
	m_jacobian.reset(new TRELVO::JacobianSparseCSR(m_n, static_cast<unsigned int>(ja.size()), ia.data(), ja.data()));
	// KLU factorises the coloured sparse Jacobian directly and takes no preconditioner
	if (OLM::equalsIgnoreCase(m_lesSolverName, "KLU")) {
		m_les.reset(new TRELVO::LESKLU);
		return;
	}
	// Reached for any name other than Dense and KLU, so GMRES is also what an unknown name gets.
	m_precond.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::Right));
	TRELVO::LESGMRES* gmres = new TRELVO::LESGMRES;
	gmres->m_maxKrylovDim = 10;
	gmres->m_epsLin = 0.05;
	m_les.reset(gmres);
}


// The adapter keeps ownership, so callers must not delete the pointer.
TRELVO::LESInterface* TestHeatChainAdapter::lesInterface() {
	createComponents();
	return m_les.get();
}


TRELVO::PrecondInterface* TestHeatChainAdapter::preconditionerInterface() {
	createComponents();
	return m_precond.get();
}


TRELVO::JacobianInterface* TestHeatChainAdapter::jacobianInterface() {
	createComponents();
	return m_jacobian.get();
}


// Gives the next multiple after t. The small offset counts a time just short of a multiple as
// having reached it: with a step of 10, both 10 and 10 - 5e-11 give 20.
double TestHeatChainAdapter::nextOutputTime(double t) {
	const double k = std::floor((t + 1e-10) / m_outputStep);
	return (k + 1) * m_outputStep;
}


// Other value references are ignored without an error.
void TestHeatChainAdapter::setReal(ValueReference vr, double value) {
	if (vr == VR_HEAT_SOURCE)
		m_input = value;
}


void TestHeatChainAdapter::startCommunicationInterval(double t) {
	m_calls.push_back("startCommunicationInterval " + OLM::val2string(t));
}


void TestHeatChainAdapter::endCommunicationInterval() {
	m_calls.push_back("endCommunicationInterval");
}


// Holds only without a heat source and with m_c zero. The initial sine then keeps its shape and
// decays at rate lambda, about -0.081 for 10 nodes and m_a = 1.
std::vector<double> TestHeatChainAdapter::exact(double t) const {
	const double pi = 3.14159265358979323846;
	const double s = std::sin(pi / (2.0 * (m_n + 1)));
	const double lambda = -4 * m_a * s * s;
	std::vector<double> y(m_n);
	for (unsigned int i = 0; i < m_n; ++i)
		y[i] = std::sin((i + 1) * pi / (m_n + 1)) * std::exp(lambda * t);
	return y;
}
