// The room model as a model of the solver framework: evaluation order, hour of the year, the node
// pattern of the Jacobian, output times, end time and the solver components chosen by keyword.

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBiCGStab.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_LESKLU.h>
#include <TRELVO_PrecondBand.h>
#include <TRELVO_PrecondILU.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;
using BV::BramveldeModelInterface;

namespace {

/*! A model interface whose members describe 'elements' constructions without running init. */
void describeNodes(BramveldeModelInterface & m, const std::vector<unsigned int> & elements,
				   const std::vector<BV::RoomConstruction::BoundaryType> & types, unsigned int b)
{
	// Both vectors are replaced as a whole and the offsets are cleared, so a test can describe a
	// second layout on the same interface without remains of the first.
	m.m_constructionSolvers.assign(elements.size(), BV::ConstructionSolver());
	m.m_usedConstructions.assign(elements.size(), BV::RoomConstruction());
	m.m_constructionOffsets.clear();
	unsigned int nodes = 0;
	for (std::size_t k = 0; k < elements.size(); ++k) {
		m.m_constructionSolvers[k].m_elementCount = elements[k];
		m.m_usedConstructions[k].type = types[k];
		// The offset is taken before the count is added, so it is the construction's first node:
		// counts 5, 3 and 6 give the offsets 0, 5 and 8.
		m.m_constructionOffsets.push_back(nodes);
		nodes += elements[k];
	}
	m.m_constructionCount = static_cast<unsigned int>(elements.size());
	m.m_nEq = b;
	// The room is one more node after all elements, each node carrying b unknowns: four elements
	// with b = 2 give (4 + 1) * 2 = 10.
	m.m_n = (nodes + 1) * b;
}

/*! Columns of each row of the composed pattern. */
std::vector<std::vector<unsigned int> > rows(const BramveldeModelInterface & m) {
	std::vector<std::vector<unsigned int> > r;
	// Row i spans the column entries from start i up to, but not including, start i + 1. Comparing
	// i + 1 with the size also keeps the loop from running when the row starts are empty.
	for (std::size_t i = 0; i + 1 < m.m_jacobianRowStarts.size(); ++i)
		r.emplace_back(m.m_jacobianColumns.begin() + m.m_jacobianRowStarts[i],
					   m.m_jacobianColumns.begin() + m.m_jacobianRowStarts[i + 1]);
	return r;
}

/*! Expands a node pattern to b x b blocks. */
std::vector<std::vector<unsigned int> > expand(const std::vector<std::vector<unsigned int> > & nodeRows, unsigned int b) {
	std::vector<std::vector<unsigned int> > r;
	for (const std::vector<unsigned int> & nr : nodeRows)
		for (unsigned int i = 0; i < b; ++i) {
			// The b rows of a node share the same columns: node row {0, 1} with b = 2 becomes {0,
			// 1, 2, 3} twice. Ascending node columns stay ascending after the expansion.
			std::vector<unsigned int> cols;
			for (unsigned int c : nr)
				for (unsigned int j = 0; j < b; ++j)
					cols.push_back(c * b + j);
			r.push_back(cols);
		}
	return r;
}

} // namespace


TEST(ModelInterfacePattern, oneConstructionOfFourElements) {
	using RC = BV::RoomConstruction;
	// b = 1 is the energy balance alone, b = 2 adds the moisture balance, so each node coupling
	// becomes a 2 x 2 block.
	for (unsigned int b : { 1u, 2u }) {
		SCOPED_TRACE(b);
		BramveldeModelInterface m;
		describeNodes(m, { 4 }, { RC::Outside }, b);
		m.composeJacobianPattern();
		// the room node couples with the last two elements both ways: the pattern stays symmetric,
		// which the sparse Jacobian needs without a transposed index
		EXPECT_EQ(expand({ {0, 1}, {0, 1, 2}, {1, 2, 3, 4}, {2, 3, 4}, {2, 3, 4} }, b), rows(m));
		// The row starts hold one entry more than there are rows, the last one closing the final
		// row.
		EXPECT_EQ(m.m_n, m.m_jacobianRowStarts.size() - 1);

		// An Inside construction also touches the room air with its outer face. Compared with the
		// pattern above, row 0 gains column 4 and the room row gains column 0. Composing again on
		// the same object also shows that the old pattern is replaced and not extended.
		describeNodes(m, { 4 }, { RC::Inside }, b);
		m.composeJacobianPattern();
		EXPECT_EQ(expand({ {0, 1, 4}, {0, 1, 2}, {1, 2, 3, 4}, {2, 3, 4}, {0, 2, 3, 4} }, b), rows(m));
	}
}


TEST(ModelInterfacePattern, severalConstructionsSortedUniqueAndComplete) {
	using RC = BV::RoomConstruction;
	BramveldeModelInterface m;
	// This gives 5 + 3 + 6 = 14 elements and the room as node 14. The types differ on purpose: of
	// the three constructions, the Inside one alone couples its first element with the room.
	describeNodes(m, { 5, 3, 6 }, { RC::Outside, RC::Inside, RC::FixedTemperature }, 2);
	m.composeJacobianPattern();
	// reference: the set of node couplings, built independently
	const unsigned int room = 14;
	std::vector<std::set<unsigned int> > ref(15);
	// First node and element count of each construction, written out by hand so that the reference
	// does not rely on the offsets in the model.
	const unsigned int f[] = { 0, 5, 8 }, e[] = { 5, 3, 6 };
	for (unsigned int i = 0; i < 15; ++i)
		ref[i].insert(i);
	for (int k = 0; k < 3; ++k) {
		// The loop stops one short of the construction's end, so neighbouring constructions are
		// not coupled with each other: there is no entry between nodes 4 and 5 or between 7 and 8.
		for (unsigned int j = f[k]; j + 1 < f[k] + e[k]; ++j) {
			ref[j].insert(j + 1);
			ref[j + 1].insert(j);
		}
		// The last two elements of each construction couple with the room, here nodes 3 and 4, 6
		// and 7, 12 and 13.
		for (unsigned int j = f[k] + e[k] - 2; j < f[k] + e[k]; ++j) {
			ref[room].insert(j);
			ref[j].insert(room);
		}
	}
	// Node 5 is the first element of the Inside construction. With three elements, all of its
	// nodes are thereby coupled with the room.
	ref[5].insert(room);
	ref[room].insert(5);
	std::vector<std::vector<unsigned int> > nodeRows;
	for (const std::set<unsigned int> & s : ref)
		nodeRows.emplace_back(s.begin(), s.end());
	EXPECT_EQ(expand(nodeRows, 2), rows(m));
	// entries in any order give the same sorted, unique rows
	m.addJacobianPatternEntry(3, 2);
	// Row 28 is the first row of the room node (14 * 2), whose smallest column so far is 6, from
	// node 3. Column 0 is new there, so it has to land at the front and lengthen the row by
	// exactly one.
	m.addJacobianPatternEntry(28, 0);
	EXPECT_EQ(0u, rows(m)[28].front());
	EXPECT_EQ(expand(nodeRows, 2)[28].size() + 1, rows(m)[28].size());
}


TEST(ModelInterface, nextOutputTimeAndEndTime) {
	BramveldeModelInterface m;
	m.m_room.OutputTimeSteps = 3600;
	// The next output lies strictly after t, with a small tolerance: 5e-11 s before 3600 counts as
	// having reached it and gives 7200, while 1e-7 s before still gives 3600. Without the
	// tolerance, rounding in the integrator's time could request the same output twice.
	const struct { double t, next; } cases[] = {
		{ 0, 3600 }, { 1800, 3600 }, { 3600, 7200 }, { 3600 - 5e-11, 7200 }, { 3600 - 1e-7, 3600 },
		{ 31536000, 31539600 },
	};
	for (const auto & c : cases)
		EXPECT_EQ(c.next, m.nextOutputTime(c.t)) << c.t;
	m.m_room.OutputTimeSteps = 900;
	EXPECT_EQ(900, m.nextOutputTime(0));
	EXPECT_EQ(1800, m.nextOutputTime(900));

	m.m_room.SimulationEndTime = 86400;
	m.m_room.CyclicTwoYearSimulation = false;
	EXPECT_EQ(86400, m.tEnd());
	m.m_room.CyclicTwoYearSimulation = true;
	// The cyclic run covers two years of 8760 hours, 2 * 31536000 s, and overrides the end time of
	// 86400 s that is still set.
	EXPECT_EQ(63072000, m.tEnd());
	EXPECT_EQ(0, m.t0());
	EXPECT_EQ(1, m.dt0());
}


TEST(ModelInterface, integratorKeywordIsExact) {
	BramveldeModelInterface m;
	// CVODE is the default and also the fallback for a name that does not match, such as one with
	// a different initial letter. The name is looked up on each call, so it can still be changed
	// after the first one, unlike the linear solver's keyword.
	EXPECT_EQ(&m.m_integratorCVODE, m.integratorInterface());
	m.m_integratorName = "implicitEuler";
	EXPECT_EQ(&m.m_integratorCVODE, m.integratorInterface());
	m.m_integratorName = "ImplicitEuler";
	EXPECT_EQ(&m.m_integratorImplicitEuler, m.integratorInterface());
}


/*! A small project: one Outside wall with a window, one Inside wall; 5 C outdoors, no sun. */
class ModelInterfaceEvaluation : public ::testing::Test {
protected:
	void SetUp() override {
		writeText(m_dir.file("climate.epw"), epwText([](std::size_t) { return 5.0; }, 60));
		Construction wall;
		wall.AW = 12;
		wall.AF = 3;
		wall.windowId = 1;
		Construction inside;
		inside.type = "Inside";
		inside.constructionId = 2;
		inside.AW = 20;
		m_project.constructions = { wall, inside };
		m_project.equipmentLoad = 10;
		m_project.airChangeRate = 0.5;
	}
	std::unique_ptr<LoadedModel> load(bool moisture = false) {
		m_project.moisture = moisture;
		writeText(m_dir.file("project.rmxml"), m_project.xml());
		std::unique_ptr<LoadedModel> lm(new LoadedModel);
		lm->load(m_dir.file("project.rmxml"), m_dir.m_path);
		return lm;
	}
	/*! The project with ideal heating, 5 K below its set point of 20 C at the start. */
	std::unique_ptr<LoadedModel> loadHeatedBelowSetPoint() {
		m_project.heating = true;
		m_project.heatingSetPoint = 20;
		m_project.heatingMaxPower = 1e6;
		m_project.TInitial = 15;
		return load();
	}
	TempFolder	m_dir;
	Project		m_project;
};


TEST_F(ModelInterfaceEvaluation, setTimeSetYYdotInOrder) {
	std::unique_ptr<LoadedModel> lm = load();
	BramveldeModelInterface & m = lm->model;
	const unsigned int n = m.n();
	std::vector<double> y(m.y0(), m.y0() + n);
	// the room 2 K warmer than the walls (elements at 20 C)
	const double V = 50, T0 = 293.15, Troom = T0 + 2;
	// The room's unknown is an energy, not a temperature: volume * air density * heat capacity *
	// T. In the energy-only model it is the last entry of y.
	y[n - 1] = V * 1.205 * 1006 * Troom;
	ASSERT_EQ(BramveldeModelInterface::CalculationSuccess, m.setTime(7200));
	ASSERT_EQ(BramveldeModelInterface::CalculationSuccess, m.setY(y.data()));
	// NaN compares unequal to everything, itself included, so an entry that ydot left unwritten
	// would fail the checks below, at the latest the comparison of the whole vectors.
	std::vector<double> ydot(n, std::numeric_limits<double>::quiet_NaN());
	ASSERT_EQ(BramveldeModelInterface::CalculationSuccess, m.ydot(ydot.data()));

	EXPECT_EQ(7200, m.m_t);
	EXPECT_EQ(2, m.m_hourOfYear);
	EXPECT_NEAR(Troom, m.m_roomTemperature, 1e-9);
	EXPECT_NEAR(278.15, m.m_outsideTemperature, 1e-9);
	// room balance from the inputs: window, ventilation, equipment, convection to both walls
	const double Tout = 278.15;
	// With Tout - Troom = -17 K this is about -66.3 W for the window, -143.1 W for ventilation,
	// +200 W for equipment and -492.3 W for convection into the walls, in total about -501.7 W.
	const double expected = 1.3 * 3 * (Tout - Troom) + V * 0.5 / 3600 * 1006 * 1.205 * (Tout - Troom) + 10 * 20
			- (12 + 20) / 0.13 * (Troom - T0);
	EXPECT_NEAR(expected, ydot[n - 1], 1e-9 * std::fabs(expected));
	// outer element of the Outside wall: the film flux over half the extrapolation, into its width
	const BV::ConstructionSolver & cs = m.m_constructionSolvers[0];
	const double dx0 = cs.m_elements[0].dx;
	const double qFilm = (Tout - T0) / 0.04;
	// All elements of the wall have the same temperature, so no heat flows between them and the
	// extrapolated surface is at T0 too. The film flux of -15 K / 0.04 = -375 W/m2 is then the
	// only term of this element.
	EXPECT_NEAR(qFilm / dx0, ydot[0], 1e-9 * std::fabs(qFilm / dx0));
	// outer element of the Inside wall sees the room air
	const unsigned int f = m.m_constructionOffsets[1];
	// The node offset serves directly as an index into ydot because there is one unknown per node
	// here; with the moisture balance it would have to be multiplied by 2.
	EXPECT_NEAR((Troom - T0) / 0.13 / m.m_constructionSolvers[1].m_elements[0].dx, ydot[f], 1e-6);

	// a state that is not a number is not evaluated: recoverable, the derivatives stay
	std::vector<double> bad = y;
	bad[3] = std::numeric_limits<double>::quiet_NaN();
	EXPECT_EQ(BramveldeModelInterface::CalculationRecoverableError, m.setY(bad.data()));
	bad[3] = std::numeric_limits<double>::infinity();
	EXPECT_EQ(BramveldeModelInterface::CalculationRecoverableError, m.setY(bad.data()));
	// Starts as zeros, so the comparison holds only if ydot delivers the derivatives of the last
	// accepted state again.
	std::vector<double> ydot2(n);
	m.ydot(ydot2.data());
	EXPECT_EQ(ydot, ydot2);

	// a second setY at the same time changes the derivatives with the states only
	y[n - 1] = V * 1.205 * 1006 * T0;
	m.setY(y.data());
	m.ydot(ydot.data());
	// The room is now as warm as the walls, so convection drops out: -58.5 W - 126.3 W + 200 W
	// leaves about 15.2 W.
	EXPECT_NEAR(1.3 * 3 * (Tout - T0) + V * 0.5 / 3600 * 1006 * 1.205 * (Tout - T0) + 200, ydot[n - 1], 1e-6);
	EXPECT_NEAR(0, ydot[f], 1e-9);
}


TEST_F(ModelInterfaceEvaluation, hourOfYearAndInvalidTimes) {
	std::unique_ptr<LoadedModel> lm = load();
	BramveldeModelInterface & m = lm->model;
	// Times are folded into a year of 31536000 s, negative ones from its end: -3601 s becomes
	// 31532399 s, hour 8758. The value -1e-300 is the delicate one, since adding a year to it
	// rounds to exactly 31536000, which would be hour 8760 but has to give 0.
	const struct { double t, hour; } cases[] = {
		{ 0, 0 }, { 3599.9, 0 }, { 31536000, 0 }, { 63071999, 8759 }, { 31536000.0 * 1e6 + 7200, 2 },
		{ 1e300, -1 }, // any hour of the year, in range
		{ -1, 8759 }, { -3600, 8759 }, { -3601, 8758 }, { -31536000, 0 }, { -1e-300, 0 },
	};
	for (const auto & c : cases) {
		SCOPED_TRACE(c.t);
		ASSERT_EQ(BramveldeModelInterface::CalculationSuccess, m.setTime(c.t));
		EXPECT_EQ(c.t, m.m_t);
		// A negative expected hour means that the exact value is left open; the range is still
		// checked below.
		if (c.hour >= 0) {
			EXPECT_EQ(c.hour, m.m_hourOfYear);
		}
		EXPECT_GE(m.m_hourOfYear, 0);
		EXPECT_LE(m.m_hourOfYear, 8759);
		// the evaluation runs with the folded hour (schedules refuse hours outside the year)
		EXPECT_EQ(BramveldeModelInterface::CalculationSuccess, m.setY(m.y0()));
	}
	// not a finite number: abort with an error message, the model time is kept
	m.setTime(3600);
	for (double t : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
					  std::numeric_limits<double>::quiet_NaN() }) {
		// A new handler for each time, so the count of one error belongs to this call alone.
		CapturingHandler h;
		EXPECT_EQ(BramveldeModelInterface::CalculationAbort, m.setTime(t));
		ASSERT_EQ(1u, h.ofType(OLM::MT_Error).size());
		EXPECT_NE(std::string::npos, h.ofType(OLM::MT_Error)[0].text.find("not a finite number"));
		EXPECT_EQ(3600, m.m_t);
		EXPECT_EQ(1, m.m_hourOfYear);
	}
}


TEST_F(ModelInterfaceEvaluation, solverComponentsByKeyword) {
	struct Case {
		const char * les;
		const char * precond;
		bool moisture;
		const char * lesMessage;	// empty: an exception with this text in precondMessage
		const char * precondMessage;
	};
	// Keywords are matched without regard to case. No preconditioner name means ILU, and an empty
	// or unknown solver name falls back to KLU, which ignores the preconditioner. The default
	// half-bandwidth follows the block size b as 2 * b - 1, since a node's first row reaches the
	// last column of its neighbour: 1 for energy only, 3 with moisture.
	const Case cases[] = {
		{ "GMRES", "", false, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using ILU preconditioner.\n" },
		{ "gmres", "ilu", true, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using ILU preconditioner.\n" },
		{ "BiCgStab", "ILU", false, "Using iterative BiCGStab (Krylow subspace dimension = 10) LES solver.\n", "Using ILU preconditioner.\n" },
		{ "GMRES", "band(5)", false, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using Band preconditioner (half-bandwidth 5).\n" },
		{ "GMRES", "Band(5)", true, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using Band preconditioner (half-bandwidth 5).\n" },
		{ "GMRES", "band", false, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using Band preconditioner (half-bandwidth 1).\n" },
		{ "GMRES", "band", true, "Using iterative GMRES (Krylow subspace dimension = 10) LES solver.\n", "Using Band preconditioner (half-bandwidth 3).\n" },
		{ "GMRES", "jacobi", false, "", "Unknown or unsupported preconditioner selected." },
		{ "GMRES", "band(x)", false, "", "Could not convert 'x' into value." },
		{ "Dense", "", false, "Using Dense LES solver.\n", "" },
		{ "band", "", false, "Using banded LES solver (half-bandwidth 1).\n", "" },
		{ "Band", "", true, "Using banded LES solver (half-bandwidth 3).\n", "" },
		{ "BTridiag", "", false, "Using tridiagonal LES solver.\n", "" },
		{ "btridiag", "", true, "Using block-tridiagonal LES solver (block size 2).\n", "" },
		{ "", "", false, "Using KLU sparse LES solver.\n", "" },
		{ "Superlu", "band", true, "Using KLU sparse LES solver.\n", "" },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(std::string(c.les) + " / " + c.precond + (c.moisture ? " / moisture" : ""));
		// Each case needs its own model, because the components are made at the first
		// lesInterface() call and then kept.
		std::unique_ptr<LoadedModel> lm = load(c.moisture);
		BramveldeModelInterface & m = lm->model;
		m.m_lesSolverName = c.les;
		m.m_preconditionerName = c.precond;
		CapturingHandler h;
		if (*c.lesMessage == 0) {
			try {
				m.lesInterface();
				FAIL() << "no exception";
			}
			catch (OLM::Exception & ex) {
				EXPECT_NE(std::string::npos, std::string(ex.what()).find(c.precondMessage)) << ex.what();
			}
			// A failed selection leaves neither a solver nor a Jacobian behind.
			EXPECT_EQ(nullptr, m.m_lesSolver);
			EXPECT_EQ(nullptr, m.m_jacobian);
			continue;
		}
		TRELVO::LESInterface * les = m.lesInterface();
		ASSERT_NE(nullptr, les);
		EXPECT_EQ(les, m.lesInterface());	// made once
		EXPECT_TRUE(h.has(OLM::MT_Progress, c.lesMessage));
		if (*c.precondMessage) {
			EXPECT_TRUE(h.has(OLM::MT_Progress, c.precondMessage));
		}
		const std::string les_ = c.les;
		const bool iterative = OLM::equalsIgnoreCase(les_, "GMRES") || OLM::equalsIgnoreCase(les_, "BiCGStab");
		// These solvers work without a separate Jacobian object. KLU is left out although it is a
		// direct method too, as it needs the sparse matrix like the iterative solvers.
		const bool direct = OLM::equalsIgnoreCase(les_, "Dense") || OLM::equalsIgnoreCase(les_, "Band")
				|| OLM::equalsIgnoreCase(les_, "BTridiag");
		if (iterative) {
			TRELVO::LESInterfaceIterative * it = dynamic_cast<TRELVO::LESInterfaceIterative *>(les);
			ASSERT_NE(nullptr, it);
			EXPECT_EQ(0.05, it->m_epsLin);
			EXPECT_EQ(10u, it->m_maxKrylovDim);
			// Comparing the two truth values checks both directions: GMRES gives a LESGMRES, and
			// BiCGStab must not.
			EXPECT_EQ(OLM::equalsIgnoreCase(les_, "GMRES"), dynamic_cast<TRELVO::LESGMRES *>(les) != nullptr);
			ASSERT_NE(nullptr, m.preconditionerInterface());
			const bool band = std::string(c.precondMessage).find("Band") != std::string::npos;
			EXPECT_EQ(band, dynamic_cast<TRELVO::PrecondBand *>(m.preconditionerInterface()) != nullptr);
			EXPECT_EQ(!band, dynamic_cast<TRELVO::PrecondILU *>(m.preconditionerInterface()) != nullptr);
			EXPECT_EQ(TRELVO::PrecondInterface::Right, m.preconditionerInterface()->precondType());
		}
		else {
			EXPECT_EQ(nullptr, m.preconditionerInterface());
		}
		if (direct) {
			EXPECT_EQ(nullptr, m.jacobianInterface());
			if (OLM::equalsIgnoreCase(les_, "Dense")) {
				EXPECT_NE(nullptr, dynamic_cast<TRELVO::LESDense *>(les));
			}
			else if (OLM::equalsIgnoreCase(les_, "Band")) {
				EXPECT_NE(nullptr, dynamic_cast<TRELVO::LESBand *>(les));
			}
			else {
				EXPECT_NE(nullptr, dynamic_cast<TRELVO::LESBTridiag *>(les));
			}
		}
		else {
			ASSERT_NE(nullptr, dynamic_cast<TRELVO::JacobianSparseCSR *>(m.jacobianInterface()));
			// The sparse Jacobian needs the composed pattern, with one row per unknown and the
			// closing entry.
			EXPECT_EQ(m.n() + 1, m.m_jacobianRowStarts.size());
			if (!iterative) {
				EXPECT_NE(nullptr, dynamic_cast<TRELVO::LESKLU *>(les));
			}
		}
		// later changes of the keywords have no effect
		m.m_lesSolverName = "Dense";
		EXPECT_EQ(les, m.lesInterface());
	}
}


TEST_F(ModelInterfaceEvaluation, initPostsUnknownsAndSetsIntegrators) {
	CapturingHandler h;
	std::unique_ptr<LoadedModel> lm = load();
	BramveldeModelInterface & m = lm->model;
	// The handler is created before load() because these messages are posted while the model is
	// loaded. The counts are read back from the mesh, so the test does not depend on its rules;
	// the extra unknown in the total is the room.
	const unsigned int e0 = m.m_constructionSolvers[0].m_elementCount, e1 = m.m_constructionSolvers[1].m_elementCount;
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Unknowns in walls = '[" + std::to_string(e0) + "," + std::to_string(e1) + "]'.\n"));
	EXPECT_TRUE(h.has(OLM::MT_Progress, "Total number of unknowns = '" + std::to_string(e0 + e1 + 1) + "'.\n"));
	EXPECT_EQ(3600, m.m_integratorCVODE.m_maxStep);
	EXPECT_EQ(1e-6, m.m_integratorCVODE.m_minStep);
	EXPECT_EQ(1e-6, m.m_integratorCVODE.m_relTol);
	EXPECT_EQ(1e-6, m.m_integratorCVODE.m_absTol);
	EXPECT_EQ(0.01, m.m_integratorCVODE.m_nonlinConvCoef);
}


TEST_F(ModelInterfaceEvaluation, assessmentAirChangeFromTheFirstEvaluation) {
	// The steps of load() are spelled out here because the assessment has to be switched on after
	// the project is read and before init().
	std::unique_ptr<LoadedModel> lm(new LoadedModel);
	writeText(m_dir.file("project.rmxml"), m_project.xml());
	lm->model.readProject(QString::fromStdString(m_dir.file("project.rmxml")), lm->db);
	lm->model.initClimate(QString::fromStdString(m_dir.m_path), QString());
	BV::DIN4108_2Assessment & din = lm->model.m_room.m_din4108_2Assessment;
	din.Active = true;
	din.Residential = true;
	lm->model.init(lm->db);
	BramveldeModelInterface & m = lm->model;
	// the adapter's first evaluation, before any setTime: the residential base rate 0.5 1/h
	m.updateClimate();
	m.updateStates();
	m.updateLoads();
	EXPECT_NEAR(0.5, m.m_airChangeRate, 1e-12);
	const double V = 50;
	// With 5 C outdoors and 20 C inside this is about -126.3 W.
	EXPECT_NEAR(V * 0.5 / 3600 * (m.m_outsideTemperature - m.m_roomTemperature) * 1006 * 1.205,
				m.m_naturalVentilationHeatFlow, 1e-9);
	EXPECT_LT(m.m_naturalVentilationHeatFlow, 0);	// 5 C outdoors, 20 C inside: a loss
	// -1 means that no update has been clocked yet; evaluating the loads alone does not start the
	// clock.
	EXPECT_EQ(-1, din.m_lastAirChangeUpdate);

	// the clock: the first setTime updates, then completed steps at most every 300 s
	m.setTime(100);
	EXPECT_EQ(100, din.m_lastAirChangeUpdate);
	// 350 - 100 = 250 s is too soon, 401 - 100 = 301 s is enough. Output times share the same
	// clock: 600 - 401 = 199 s changes nothing, 702 - 401 = 301 s updates.
	m.stepCompleted(350, m.y0());
	EXPECT_EQ(100, din.m_lastAirChangeUpdate);
	m.stepCompleted(401, m.y0());
	EXPECT_EQ(401, din.m_lastAirChangeUpdate);
	m.writeOutputs(600, m.y0());
	EXPECT_EQ(401, din.m_lastAirChangeUpdate);
	m.writeOutputs(702, m.y0());
	EXPECT_EQ(702, din.m_lastAirChangeUpdate);
}


TEST_F(ModelInterfaceEvaluation, drivenLikeTheFmiLayer) {
	std::unique_ptr<LoadedModel> lm = load();
	BramveldeModelInterface & m = lm->model;
	// Has to be set before the driver starts, as the first request for the linear solver fixes the
	// choice.
	m.m_lesSolverName = "GMRES";
	Driver d(m);
	std::vector<double> outputs;
	// Set before start() so that the output at time 0 is recorded as well.
	d.onOutput = [&](double t) { outputs.push_back(t); };
	d.start();
	d.integrateTo(3 * 3600.0);
	EXPECT_EQ((std::vector<double>{ 0, 3600, 7200, 10800 }), outputs);
	// every output time reached the hourly buffers, the first without an integral
	EXPECT_EQ(4u, m.m_outputManager.m_stateBuffers[0].size());
	EXPECT_EQ(4u, m.m_outputManager.m_integratedFluxBuffers[0].size());
	// The first state buffer holds the time in days: 3 h are 0.125 d.
	EXPECT_NEAR(3.0 / 24, m.m_outputManager.m_stateBuffers[0].back(), 1e-12);
	EXPECT_GT(d.m_steps, 3u);
}


TEST_F(ModelInterfaceEvaluation, completedStepsAdaptTheHeatingGain) {
	std::unique_ptr<LoadedModel> lm = loadHeatedBelowSetPoint();
	BramveldeModelInterface & m = lm->model;
	const double gain0 = m.m_room.m_heatingModel.m_gain;
	// 5 K below the set point with a load between 0 and the maximum: +20 % per completed step
	m.stepCompleted(60, m.y0());
	EXPECT_NEAR(5 * gain0, m.m_heatingLoad, 1e-6 * gain0);
	EXPECT_DOUBLE_EQ(1.2 * gain0, m.m_room.m_heatingModel.m_gain);
	m.stepCompleted(120, m.y0());
	EXPECT_DOUBLE_EQ(1.44 * gain0, m.m_room.m_heatingModel.m_gain);
	// the step's fluxes were integrated by the output buffers up to the step's end
	EXPECT_EQ(120, m.m_outputManager.m_tStepCompleted);
}


TEST_F(ModelInterfaceEvaluation, failedEvaluationStopsCompletedStepAndOutputs) {
	std::unique_ptr<LoadedModel> lm = loadHeatedBelowSetPoint();
	BramveldeModelInterface & m = lm->model;
	m.stepCompleted(60, m.y0());
	m.writeOutputs(60, m.y0());
	const double gain = m.m_room.m_heatingModel.m_gain;
	const std::size_t rows = m.m_outputManager.m_stateBuffers[0].size();
	const double heatingIntegral = m.m_outputManager.m_integratedFluxBuffers[0].back();

	std::vector<double> y(m.y0(), m.y0() + m.n());
	std::vector<double> bad = y;
	bad[bad.size() / 2] = std::numeric_limits<double>::quiet_NaN();
	struct Case {
		const char *	what;
		double			t;
		const double *	y;
		const char *	text;
	};
	const Case cases[] = {
		{ "NaN state", 120, bad.data(), "Cannot evaluate the model at time 120: a state is not a finite number." },
		{ "infinite time", std::numeric_limits<double>::infinity(), y.data(),
		  "Cannot evaluate the model at time inf: the time is not a finite number." },
	};
	for (const Case & c : cases) {
		CapturingHandler quiet;
		// both operations raise the failure to their caller, at their own location
		const std::pair<const char *, void (BramveldeModelInterface::*)(double, const double *)> operations[] = {
			{ "[BramveldeModelInterface::stepCompleted]", &BramveldeModelInterface::stepCompleted },
			{ "[BramveldeModelInterface::writeOutputs]", &BramveldeModelInterface::writeOutputs },
		};
		for (const auto & op : operations) {
			try {
				(m.*op.second)(c.t, c.y);
				ADD_FAILURE() << c.what << ": " << op.first << " went on";
			}
			catch (OLM::Exception & ex) {
				EXPECT_EQ(std::vector<std::string>{c.text}, recordTexts(ex)) << c.what;
				EXPECT_EQ(op.first, ex.messageStack().back().location) << c.what;
			}
		}
		// no gain adaptation, no flux integration, no output row with the earlier loads
		EXPECT_EQ(gain, m.m_room.m_heatingModel.m_gain) << c.what;
		EXPECT_EQ(60, m.m_outputManager.m_tStepCompleted) << c.what;
		EXPECT_EQ(rows, m.m_outputManager.m_stateBuffers[0].size()) << c.what;
		EXPECT_EQ(heatingIntegral, m.m_outputManager.m_integratedFluxBuffers[0].back()) << c.what;
	}
}
