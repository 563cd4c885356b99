#include "BV_BramveldeModelInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_StringUtils.h>

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBiCGStab.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_LESInterfaceIterative.h>
#include <TRELVO_LESKLU.h>
#include <TRELVO_PrecondBand.h>
#include <TRELVO_PrecondILU.h>

namespace BV {

namespace {

const double SECONDS_PER_YEAR = 31536000;

} // namespace


// Null pointers mean "not built yet"; lesInterface() tests m_lesSolver for this.
BramveldeModelInterface::BramveldeModelInterface() :
	m_lesSolver(nullptr),
	m_jacobian(nullptr),
	m_preconditioner(nullptr)
{
}


BramveldeModelInterface::~BramveldeModelInterface() {
	// the components go before the integrators, which may still refer to them
	delete m_lesSolver;
	// Either of these may still be null, for example with the Dense solver; deleting a null
	// pointer does nothing.
	delete m_preconditioner;
	delete m_jacobian;
}


// The base class goes first, since the element offsets and m_n used below come from it. The
// integrator name must be set before this call, as the tolerances are written to the integrator
// selected at this point.
void BramveldeModelInterface::init(const Database & database) {
	const char * const FUNC_ID = "[BramveldeModelInterface::init]";
	BramveldeModel::init(database);

	m_outputManager.m_model = this;
	m_outputManager.init();

	TRELVO::IntegratorInterface * integrator = integratorInterface();
	// Compares addresses, so the settings go to exactly the object that integratorInterface()
	// hands out.
	if (integrator == &m_integratorImplicitEuler) {
		m_integratorImplicitEuler.m_dtMax = 3600;
		m_integratorImplicitEuler.m_relTol = 1e-5;
		m_integratorImplicitEuler.m_absTol = 1e-6;
		m_integratorImplicitEuler.m_nonlinConvCoef = 0.05;
	}
	else {
		m_integratorCVODE.m_maxStep = 3600;
		m_integratorCVODE.m_minStep = 1e-6;
		m_integratorCVODE.m_relTol = 1e-6;
		m_integratorCVODE.m_absTol = 1e-6;
		m_integratorCVODE.m_nonlinConvCoef = 0.01;
	}

	// unknowns per construction, in construction order
	std::string list = "[";
	for (unsigned int i = 0; i < m_constructionCount; ++i) {
		unsigned int count;
		// The next offset ends a construction; the last one ends where the room node begins. With
		// two values per node, offsets 0 and 10 and m_n = 38, the counts are 20 and 38 - 2 - 20 =
		// 16.
		if (i + 1 < m_constructionCount)
			count = (m_constructionOffsets[i + 1] - m_constructionOffsets[i]) * m_nEq;
		else
			count = m_n - m_nEq - m_constructionOffsets[i] * m_nEq;
		if (i > 0)
			list += ",";
		list += OLM::val2string(count);
	}
	list += "]";
	OLM::postMessage(OLM::FormatText("Unknowns in walls = '%1'.\n").addArg(list), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Total number of unknowns = '%1'.\n").addArg(m_n), OLM::MT_Progress, FUNC_ID, 1);

	// the assessment's air change is known from the start, never its placeholder
	DIN4108_2Assessment & din = m_room.m_din4108_2Assessment;
	if (din.Active) {
		// Brings the outdoor temperature to m_t before the air change is derived from it.
		updateClimate();
		din.initAirChangeRate(m_roomTemperature - 273.15, m_outsideTemperature - 273.15, m_t / 3600, m_room);
	}
}


double BramveldeModelInterface::tEnd() const {
	if (m_room.CyclicTwoYearSimulation)
		return 2 * SECONDS_PER_YEAR;
	return m_room.SimulationEndTime;
}


// Stores the time, derives the hour of the year and refreshes what depends on time alone. The
// loads stay those of the last state until setY() runs.
TRELVO::ModelInterface::CalculationResult BramveldeModelInterface::setTime(double t) {
	// Checked before anything is stored, so the model keeps its previous time on failure.
	if (!std::isfinite(t)) {
		OLM::postMessage(OLM::FormatText("Invalid model time %1 (not a finite number).").addArg(t),
						 OLM::MT_Error, "[BramveldeModelInterface::setTime]", OLM::VL_Always);
		return CalculationAbort;
	}
	m_t = t;
	// fold into the 365-day year by the remainder of the division, which is exact and takes one
	// step for any finite time; negative times are folded as well, so that the hour of the year
	// always lies in 0..8759
	double tf = std::fmod(t, SECONDS_PER_YEAR);
	if (tf < 0)
		tf += SECONDS_PER_YEAR;
	if (!(tf < SECONDS_PER_YEAR)) // tiny negative times round up to a full year
		tf = 0;
	// m_t itself stays unfolded. Two hours into the second year, t = 31543200 s folds to 7200 s
	// and gives hour 2.
	m_hourOfYear = std::min(std::floor(tf / 3600), 8759.0);
	updateClimate();

	DIN4108_2Assessment & din = m_room.m_din4108_2Assessment;
	// The room temperature is still that of the last evaluated state, while the outdoor
	// temperature already belongs to t.
	if (din.Active)
		din.updateAirChangeRateAtFirstTime(m_roomTemperature - 273.15, m_outsideTemperature - 273.15, t, tf, m_room);
	return CalculationSuccess;
}


// Runs the full evaluation for a trial state at the time given by the last setTime(). It leaves
// the control slopes alone; otherwise the derivatives would depend on how many iterates the
// integrator tried.
TRELVO::ModelInterface::CalculationResult BramveldeModelInterface::setY(const double * y) {
	// a state that is not a finite number (a diverging Newton iterate) is not evaluated: the
	// integrator retries with a smaller step, and the model keeps its last evaluation
	for (unsigned int i = 0; i < m_n; ++i)
		if (!std::isfinite(y[i]))
			return CalculationRecoverableError;
	// std::copy must not write to the start of its own source range, so copying the vector onto
	// itself is skipped.
	if (y != m_y.data()) // the initial outputs are written from y0(), the model's own vector
		std::copy(y, y + m_n, m_y.begin());
	// The order matters: the loads need the decoded temperatures, and the derivatives need the
	// loads.
	updateStates();
	updateLoads();
	computeDivergences();
	return CalculationSuccess;
}


// Hands out the result of the last successful setY() without computing anything.
TRELVO::ModelInterface::CalculationResult BramveldeModelInterface::ydot(double * ydot) {
	std::copy(m_ydot.begin(), m_ydot.end(), ydot);
	return CalculationSuccess;
}


// Works with the temperatures of the latest evaluation, so both callers run setTime() and setY()
// first.
void BramveldeModelInterface::updateAssessmentAirChange(double t) {
	m_room.m_din4108_2Assessment.updateAirChangeRateWhenDue(m_roomTemperature - 273.15, m_outsideTemperature - 273.15,
															t, m_room);
}


void BramveldeModelInterface::evaluateOrThrow(double t, const double * y, const char * location) {
	if (setTime(t) != CalculationSuccess)
		throw OLM::Exception(OLM::FormatText("Cannot evaluate the model at time %1: the time is not a finite number.")
							 .addArg(t), location);
	if (setY(y) != CalculationSuccess)
		throw OLM::Exception(OLM::FormatText("Cannot evaluate the model at time %1: a state is not a finite number.")
							 .addArg(t), location);
}


void BramveldeModelInterface::stepCompleted(double t, const double * y) {
	evaluateOrThrow(t, y, "[BramveldeModelInterface::stepCompleted]");
	m_outputManager.integrateFluxes(t);
	DIN4108_2Assessment & din = m_room.m_din4108_2Assessment;
	if (din.Active) {
		din.adjustHeatingSlope(m_roomTemperature, m_heatingLoad);
		if (din.PassiveCooling)
			din.adjustCoolingSlope(m_roomTemperature, m_coolingLoad);
		updateAssessmentAirChange(t);
	}
	else {
		const unsigned int hour = static_cast<unsigned int>(m_hourOfYear);
		m_room.m_heatingModel.adjustSlope(hour, t, m_roomTemperature, m_heatingLoad);
		m_room.m_coolingModel.adjustSlope(hour, t, m_roomTemperature, m_coolingLoad);
	}
}


void BramveldeModelInterface::writeOutputs(double t, const double * y) {
	evaluateOrThrow(t, y, "[BramveldeModelInterface::writeOutputs]");
	if (m_room.m_din4108_2Assessment.Active)
		updateAssessmentAirChange(t);
	m_outputManager.appendOutputs();
}


// Builds the solver with its Jacobian and preconditioner on the first call and returns the same
// object afterwards, so later changes of the names have no effect. The caller must not delete the
// result.
TRELVO::LESInterface * BramveldeModelInterface::lesInterface() {
	const char * const FUNC_ID = "[BramveldeModelInterface::lesInterface]";
	if (m_lesSolver != nullptr)
		return m_lesSolver;

	// built into holders first, so that a failure leaves no half-made set of components
	std::unique_ptr<TRELVO::LESInterface> les;
	std::unique_ptr<TRELVO::JacobianInterface> jacobian;
	std::unique_ptr<TRELVO::PrecondInterface> precond;
	const bool moisture = (m_nEq == 2);
	const std::string & name = m_lesSolverName;

	auto makeSparseJacobian = [&]() {
		// The pattern must be composed first: its column count is the number of nonzeros passed
		// on.
		composeJacobianPattern();
		jacobian.reset(new TRELVO::JacobianSparseCSR(m_n, static_cast<unsigned int>(m_jacobianColumns.size()),
													 m_jacobianRowStarts.data(), m_jacobianColumns.data()));
	};

	// Dense, BTridiag and Band create neither Jacobian nor preconditioner, so the accessors return
	// null for them.
	if (OLM::equalsIgnoreCase(name, "Dense")) {
		OLM::postMessage("Using Dense LES solver.\n", OLM::MT_Progress, FUNC_ID, 1);
		les.reset(new TRELVO::LESDense);
	}
	else if (OLM::equalsIgnoreCase(name, "BTridiag")) {
		if (moisture) {
			OLM::postMessage("Using block-tridiagonal LES solver (block size 2).\n", OLM::MT_Progress, FUNC_ID, 1);
			// One block per node: m_n = 38 gives 19 blocks of size 2.
			les.reset(new TRELVO::LESBTridiag(m_n / 2, 2));
		}
		else {
			OLM::postMessage("Using tridiagonal LES solver.\n", OLM::MT_Progress, FUNC_ID, 1);
			les.reset(new TRELVO::LESBTridiag(m_n, 1));
		}
	}
	else if (OLM::equalsIgnoreCase(name, "Band")) {
		if (moisture) {
			OLM::postMessage("Using banded LES solver (half-bandwidth 3).\n", OLM::MT_Progress, FUNC_ID, 1);
			// With two values per node, the first value of node i (row 2i) reaches the second
			// value of node i + 1 (column 2i + 3), hence 3. With one value per node the neighbour
			// is 1 away.
			les.reset(new TRELVO::LESBand(3, 3));
		}
		else {
			OLM::postMessage("Using banded LES solver (half-bandwidth 1).\n", OLM::MT_Progress, FUNC_ID, 1);
			les.reset(new TRELVO::LESBand(1, 1));
		}
	}
	else if (OLM::equalsIgnoreCase(name, "GMRES") || OLM::equalsIgnoreCase(name, "BiCGStab")) {
		makeSparseJacobian();

		const std::string & pcName = m_preconditionerName;
		// An empty name selects ILU.
		if (pcName.empty() || OLM::equalsIgnoreCase(pcName, "ILU")) {
			precond.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::Right));
			OLM::postMessage("Using ILU preconditioner.\n", OLM::MT_Progress, FUNC_ID, 1);
		}
		else {
			std::string keyword = pcName;
			unsigned int halfBandwidth = moisture ? 3 : 1;
			const std::size_t open = keyword.find('(');
			if (open != std::string::npos) {
				// "Band(5)" gives half-bandwidth 5 and the keyword "Band"; plain "Band" keeps the
				// default. Without a closing parenthesis the keyword keeps its "(" and is refused
				// below.
				const std::size_t close = keyword.find(')', open);
				if (close != std::string::npos) {
					halfBandwidth = OLM::string2val<unsigned int>(keyword.substr(open + 1, close - open - 1));
					keyword = keyword.substr(0, open);
				}
			}
			if (!OLM::equalsIgnoreCase(keyword, "band"))
				throw OLM::Exception("Unknown or unsupported preconditioner selected.", FUNC_ID);
			precond.reset(new TRELVO::PrecondBand(halfBandwidth, halfBandwidth, TRELVO::PrecondInterface::Right));
			OLM::postMessage(OLM::FormatText("Using Band preconditioner (half-bandwidth %1).\n").addArg(halfBandwidth),
							 OLM::MT_Progress, FUNC_ID, 1);
		}

		TRELVO::LESInterfaceIterative * iterative;
		if (OLM::equalsIgnoreCase(name, "GMRES")) {
			OLM::postMessage("Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", OLM::MT_Progress, FUNC_ID, 1);
			iterative = new TRELVO::LESGMRES;
		}
		else {
			OLM::postMessage("Using iterative BiCGStab (Krylow subspace dimension = 10) LES solver.\n", OLM::MT_Progress, FUNC_ID, 1);
			iterative = new TRELVO::LESBiCGStab;
		}
		// The holder takes ownership; the plain pointer is kept just to reach the iterative
		// settings.
		les.reset(iterative);
		iterative->m_epsLin = 0.05;
		iterative->m_maxKrylovDim = 10;
	}
	else {
		// Any name not matched above, an empty one included, ends up here.
		OLM::postMessage("Using KLU sparse LES solver.\n", OLM::MT_Progress, FUNC_ID, 1);
		les.reset(new TRELVO::LESKLU);
		makeSparseJacobian();
	}

	// Nothing can throw from here on, so all three members are set together.
	m_jacobian = jacobian.release();
	m_preconditioner = precond.release();
	m_lesSolver = les.release();
	return m_lesSolver;
}


// This comparison is case-sensitive, unlike those of the solver names, and every other name
// selects CVODE. The returned object is a member and must not be deleted.
TRELVO::IntegratorInterface * BramveldeModelInterface::integratorInterface() {
	if (m_integratorName == "ImplicitEuler")
		return &m_integratorImplicitEuler;
	return &m_integratorCVODE;
}


TRELVO::PrecondInterface * BramveldeModelInterface::preconditionerInterface() {
	// Triggers the build if needed, so the integrator may ask for the components in any order. The
	// result stays null unless GMRES or BiCGStab is selected.
	lesInterface();
	return m_preconditioner;
}


TRELVO::JacobianInterface * BramveldeModelInterface::jacobianInterface() {
	// Builds on demand as well; the result is null for solvers that get no sparse pattern.
	lesInterface();
	return m_jacobian;
}


// Returns the first multiple of the output step after t, never t itself: with a step of 3600 s,
// both 3600 and 7199.99999999995 are treated as reached, giving 7200 and 10800. The output step
// must not be zero.
double BramveldeModelInterface::nextOutputTime(double t) {
	const double dt = m_room.OutputTimeSteps;
	double next = std::trunc((t + 1e-10) / dt) + 1;
	// the output counter is an unsigned 32-bit number; outside its range (no valid model time)
	// the count is used as it is, instead of a conversion without defined result
	if (next >= 0 && next <= 4294967295.0)
		next = static_cast<double>(static_cast<std::uint32_t>(next));
	return next * dt;
}


// Inserts one entry into the compressed row storage, keeping the columns of each row sorted and
// free of duplicates. The binary search relies on that order.
void BramveldeModelInterface::addJacobianPatternEntry(unsigned int row, unsigned int column) {
	const std::vector<unsigned int>::iterator first = m_jacobianColumns.begin() + m_jacobianRowStarts[row];
	const std::vector<unsigned int>::iterator last = m_jacobianColumns.begin() + m_jacobianRowStarts[row + 1];
	const std::vector<unsigned int>::iterator pos = std::lower_bound(first, last, column);
	if (pos != last && *pos == column)
		return;
	m_jacobianColumns.insert(pos, column);
	// Every later row starts one place further on: inserting into row 0 turns the starts 0, 1, 2
	// into 0, 2, 3.
	for (std::size_t r = row + 1; r < m_jacobianRowStarts.size(); ++r)
		++m_jacobianRowStarts[r];
}


// Couples all values of node i with all values of node j, which makes four entries with the
// moisture balance and one without.
void BramveldeModelInterface::addJacobianPatternBlock(unsigned int i, unsigned int j) {
	for (unsigned int r = 0; r < m_nEq; ++r)
		for (unsigned int c = 0; c < m_nEq; ++c)
			addJacobianPatternEntry(i * m_nEq + r, j * m_nEq + c);
}


// Collects which states influence each other. For one Outside construction with three elements and
// one value per node this gives 4 diagonal, 4 neighbour and 4 room entries, 12 in total.
void BramveldeModelInterface::composeJacobianPattern() {
	const unsigned int b = m_nEq;
	const unsigned int nodes = m_n / b;
	const unsigned int room = nodes - 1;
	m_jacobianColumns.clear();
	// All rows start out empty, as the insertion needs valid start positions for every row.
	m_jacobianRowStarts.assign(nodes * b + 1, 0);

	for (unsigned int i = 0; i < nodes; ++i)
		addJacobianPatternBlock(i, i);

	for (unsigned int k = 0; k < m_constructionSolvers.size(); ++k) {
		const unsigned int f = m_constructionOffsets[k];
		const unsigned int e = m_constructionSolvers[k].m_elementCount;
		// Without elements, f + e - 1 would point at a node of another construction or wrap around
		// below zero.
		if (e == 0)
			continue;
		for (unsigned int j = f; j < f + e; ++j) {
			if (j > f)
				addJacobianPatternBlock(j, j - 1);
			if (j < f + e - 1)
				addJacobianPatternBlock(j, j + 1);
		}
		// The outer side of an Inside construction faces the same room, so its first element is
		// coupled with the room node too.
		if (m_usedConstructions[k].type == RoomConstruction::Inside) {
			addJacobianPatternBlock(f, room);
			addJacobianPatternBlock(room, f);
		}
		// the room air sees the inside surface, which is extrapolated from the last two elements;
		// the pattern is kept symmetric, as the sparse Jacobian requires without a transposed index
		addJacobianPatternBlock(room, f + e - 1);
		addJacobianPatternBlock(f + e - 1, room);
		// A single element has no second-to-last one; f + e - 2 would then lie outside this
		// construction.
		if (e > 1) {
			addJacobianPatternBlock(room, f + e - 2);
			addJacobianPatternBlock(f + e - 2, room);
		}
	}
}

} // namespace BV
