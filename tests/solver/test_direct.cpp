/*
 * Checks the dense, band and block-tridiagonal direct solvers in two roles: building and solving I
 * - gamma*J themselves under the implicit Euler integrator, and handing the work to CVODE's own
 * linear solver modules. A linear model with a known matrix counts right-hand side evaluations,
 * which shows whether Jacobian columns are grouped as the structure allows. Under CVODE,
 * trajectories are compared with the dense solver and the closed-form solution. Further tests
 * cover refused set-ups, warnings, the statistics file, the metrics and the band solver's saved
 * state, which is written and read directly after the integrator's section.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CVTimer.h>
#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESDense.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! Structure of a Jacobian: which entries (i, j) may be non-zero. */
enum Structure { Full, Band, BTridiag };

/*! y' = A*y with a fixed matrix A whose non-zeros follow a structure; counts evaluations. */
class StructuredLinearModel : public TRELVO::ModelInterface {
public:
	// p1 and p2 depend on the structure: upper and lower bandwidth for Band, block count and block
	// size for BTridiag, unused for Full. The matrix is stored row by row, and entries outside the
	// structure stay exactly 0.
	StructuredLinearModel(unsigned int n, Structure s, unsigned int p1, unsigned int p2) : m_n(n), m_A(n*n, 0.0), m_y(n, 0.0), m_y0(n, 1.0) {
		// deterministic, diagonally not dominant values in (-1, 1)
		unsigned int seed = 12345;
		// Unsigned arithmetic wraps around by definition, so each run gets the same matrix. The
		// remainder lies in 0 to 20000: 0 gives -1, 10000 gives 0 and 20000 gives 1.
		auto next = [&seed]() { seed = seed*1103515245u + 12345u; return ((seed >> 8) % 20001)/10000.0 - 1.0; };
		for (unsigned int i = 0; i < n; ++i)
			for (unsigned int j = 0; j < n; ++j)
				if (inStructure(s, i, j, p1, p2))
					m_A[i*n + j] = next();
	}
	static bool inStructure(Structure s, unsigned int i, unsigned int j, unsigned int p1, unsigned int p2) {
		switch (s) {
			case Full: return true;
			// Both tests add instead of subtracting, because i - p2 would wrap around in unsigned
			// arithmetic near the first row. With mu = 2 and ml = 1, entry (0, 2) is inside the
			// band and entry (2, 0) is outside.
			case Band: return (j <= i + p1) && (i <= j + p2);		// p1 = mu, p2 = ml
			case BTridiag: {										// p1 = nBlocks, p2 = blockSize
				// Block indices are made signed so that bi - bj and nb - 3 can become negative.
				const int bi = static_cast<int>(i/p2), bj = static_cast<int>(j/p2), nb = static_cast<int>(p1);
				// Besides the three diagonals, the first block row reaches the third block and the
				// last one reaches the third block from the end. With six blocks these extras are
				// (0, 2) and (5, 3).
				return std::abs(bi - bj) <= 1 || (bi == 0 && bj == 2) || (bi == nb - 1 && bj == nb - 3);
			}
		}
		return false;
	}
	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1e-3; }
	double tEnd() const override { return 1e30; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double * y) override { m_y.assign(y, y + m_n); return CalculationSuccess; }
	// Works on the state stored by the last setY, so setY has to come first. The counter also
	// includes calls made by a test itself, which is why the matrix test resets it before setup.
	CalculationResult ydot(double * ydot) override {
		++m_nYdot;
		for (unsigned int i = 0; i < m_n; ++i) {
			ydot[i] = 0;
			for (unsigned int j = 0; j < m_n; ++j)
				ydot[i] += m_A[i*m_n + j]*m_y[j];
		}
		return CalculationSuccess;
	}
	unsigned int		m_n;
	std::vector<double>	m_A;
	std::vector<double>	m_y;
	std::vector<double>	m_y0;
	unsigned int		m_nYdot = 0;
};

/*! An integrator that is neither CVODE nor the implicit Euler. */
class OtherIntegrator : public TRELVO::IntegratorInterface {
public:
	const char * identifier() const override { return "other"; }
	void init(TRELVO::ModelInterface *, double, const double *, TRELVO::LESInterface *, TRELVO::PrecondInterface *,
			  TRELVO::JacobianInterface *) override {}
	int step() override { return -1; }
	double t() const override { return 0; }
	double dt() const override { return 0; }
	const double * y_out(double) override { return nullptr; }
};

} // namespace


// *** Difference-quotient matrices under the implicit Euler integrator ***

struct MatrixCase {
	const char *	name;
	Structure		structure;
	unsigned int	n;
	// Upper bandwidth or number of blocks, passed alike to the model and to create; p2 is the
	// lower bandwidth or the block size.
	unsigned int	p1;
	unsigned int	p2;
	// Right-hand side evaluations that one setup may use for its difference quotients.
	unsigned int	expectedEvals;
	// A plain function pointer, which the lambdas below convert to because they capture nothing.
	// The caller owns the returned solver.
	TRELVO::LESInterfaceDirect * (*create)(unsigned int p1, unsigned int p2);
};

class DirectSolverMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(DirectSolverMatrix, SolvesWithIMinusGammaJUsingGroupedEvaluations) {
	const MatrixCase & c = GetParam();
	StructuredLinearModel model(c.n, c.structure, c.p1, c.p2);
	std::unique_ptr<TRELVO::LESInterfaceDirect> les(c.create(c.p1, c.p2));
	TRELVO::IntegratorImplicitEuler euler;
	// The integrator itself is never initialised or stepped; it is passed in so that the solver
	// takes its implicit Euler path.
	les->init(&model, &euler, nullptr, nullptr);

	std::vector<double> y(c.n), ydot(c.n);
	for (unsigned int i = 0; i < c.n; ++i)
		y[i] = 0.5 + 0.1*i;
	// setup gets a state and the derivative belonging to it. The counter is cleared afterwards, so
	// that this evaluation is not charged to setup.
	model.setY(y.data());
	model.ydot(ydot.data());
	model.m_nYdot = 0;
	const double gamma = 0.7;
	EXPECT_EQ(les->setup(y.data(), ydot.data(), nullptr, gamma), 0);
	EXPECT_EQ(model.m_nYdot, c.expectedEvals);
	EXPECT_EQ(les->m_nRHSEvals, c.expectedEvals);
	EXPECT_EQ(les->m_nJacEvals, 1u);

	// x = M^-1 b, checked by multiplying with the exact I - gamma*A
	std::vector<double> b(c.n), x(c.n);
	// solve works in place, so x starts as a copy of the right-hand side and b is kept for the
	// check.
	for (unsigned int i = 0; i < c.n; ++i)
		b[i] = x[i] = std::cos(1.0 + i);
	les->solve(x.data());
	for (unsigned int i = 0; i < c.n; ++i) {
		// Row i of (I - gamma*A)*x. The model is linear, so difference quotients approximate A
		// without truncation error and a tight tolerance is possible.
		double Mx = x[i];
		for (unsigned int j = 0; j < c.n; ++j)
			Mx -= gamma*model.m_A[i*c.n + j]*x[j];
		EXPECT_NEAR(Mx, b[i], 1e-6) << "row " << i;
	}
}

// Columns that share no row can be disturbed together. A band needs min(mu + ml + 1, n)
// evaluations: 4 for widths 2 and 1, but 2 for widths 1 and 1 with n = 2. Block-tridiagonal needs
// 3*blockSize, so 6 blocks of 2 take 6 and 4 blocks of 3 take 9. The extra corner blocks cost
// nothing more, since blocks 0, 1 and 2 already fall into different groups.
INSTANTIATE_TEST_SUITE_P(Solvers, DirectSolverMatrix, ::testing::Values(
	MatrixCase{"Dense", Full, 7, 0, 0, 7, [](unsigned int, unsigned int) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESDense; }},
	MatrixCase{"Band21", Band, 9, 2, 1, 4, [](unsigned int mu, unsigned int ml) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(mu, ml); }},
	MatrixCase{"Band11n2", Band, 2, 1, 1, 2, [](unsigned int mu, unsigned int ml) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(mu, ml); }},
	MatrixCase{"BandWiderThanMatrix", Band, 3, 5, 4, 3, [](unsigned int mu, unsigned int ml) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(mu, ml); }},
	MatrixCase{"BTridiag6x2", BTridiag, 12, 6, 2, 6, [](unsigned int nb, unsigned int bs) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBTridiag(nb, bs); }},
	MatrixCase{"BTridiag4x3", BTridiag, 12, 4, 3, 9, [](unsigned int nb, unsigned int bs) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBTridiag(nb, bs); }},
	MatrixCase{"BTridiag9x1", BTridiag, 9, 9, 1, 3, [](unsigned int nb, unsigned int bs) -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBTridiag(nb, bs); }}),
	[](const ::testing::TestParamInfo<MatrixCase> & info) { return std::string(info.param.name); });


// *** Under CVODE ***

struct CVODECase {
	const char *	name;
	unsigned int	rhsPerJacobian;
	// Whether timer slot 4 grows during the integration. The same flag selects the expected result
	// of calling setup directly: 0 if set, -1 if not.
	bool			timesFactorization;
	TRELVO::LESInterfaceDirect * (*create)();
};

class DirectSolverCVODE : public ::testing::TestWithParam<CVODECase> {};

TEST_P(DirectSolverCVODE, FollowsDenseTrajectoryAndCountsGroupedEvaluations) {
	WarningCapture capture;
	const unsigned int N = 12;
	// The lambda returns void because ASSERT_EQ leaves its function with a plain return; a failed
	// step therefore ends only the lambda.
	auto integrate = [N](TRELVO::LESInterface * les, std::vector<double> & yEnd, TRELVO::IntegratorSundialsCVODE & integ,
						 HeatChainModel & model) {
		integ.m_relTol = 1e-7;
		integ.m_absTol = 1e-9;
		integ.init(&model, 0, model.y0(), les, nullptr, nullptr);
		integ.m_stopTime = 2.0;
		while (integ.t() < 2.0)
			ASSERT_EQ(integ.step(), 1);
		yEnd.assign(integ.y_out(2.0), integ.y_out(2.0) + N);
	};
	HeatChainModel modelRef(N, 3.0, 0.0), model(N, 3.0, 0.0);
	TRELVO::LESDense dense;
	TRELVO::IntegratorSundialsCVODE integRef, integ;
	std::vector<double> yRef, y;
	// The dense reference has to run first. Initialising the second integrator clears the global
	// timers, so the slots read below belong to the solver under test; otherwise the factorisation
	// time of the dense run would spoil the check for 0.
	integrate(&dense, yRef, integRef, modelRef);

	std::unique_ptr<TRELVO::LESInterfaceDirect> les(GetParam().create());
	integrate(les.get(), y, integ, model);
	const std::vector<double> exact = model.exact(2.0);
	for (unsigned int i = 0; i < N; ++i) {
		EXPECT_NEAR(y[i], yRef[i], 1e-5) << i;
		EXPECT_NEAR(y[i], exact[i], 1e-5) << i;
	}
	// Brings the solver's counters up to date before they are read; during the integration CVODE
	// does the counting.
	les->updateStatistics();
	ASSERT_GT(les->m_nJacEvals, 0u);
	EXPECT_EQ(les->m_nRHSEvals, les->m_nJacEvals*GetParam().rhsPerJacobian);
	EXPECT_GT(CVTimerGetTotal(3), 0.0);
	if (GetParam().timesFactorization)
		EXPECT_GT(CVTimerGetTotal(4), 0.0);
	else
		EXPECT_EQ(CVTimerGetTotal(4), 0.0);

	// CVODE solves itself: the object's own set-up and solve leave everything alone
	std::vector<double> b(N, 2.5);
	EXPECT_EQ(les->setup(b.data(), b.data(), nullptr, 1.0), GetParam().timesFactorization ? 0 : -1);
	if (GetParam().timesFactorization) {
		les->solve(b.data());
		EXPECT_EQ(b, std::vector<double>(N, 2.5));
	}
	// The streamed front() is evaluated only when the expectation fails, that is when the list has
	// an entry.
	EXPECT_TRUE(capture.m_messages.empty()) << capture.m_messages.front();
}

// N is 12, so the dense solver needs 12 evaluations per Jacobian and widths 3 and 2 need 3 + 2 + 1
// = 6. Widths of 2^30 have to be limited to the matrix size, giving 12 again; their sum, 2^31, no
// longer fits a signed 32-bit integer.
INSTANTIATE_TEST_SUITE_P(Solvers, DirectSolverCVODE, ::testing::Values(
	CVODECase{"Dense", 12, true, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESDense; }},
	CVODECase{"Band", 3, true, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(1, 1); }},
	CVODECase{"BandWide", 6, true, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(3, 2); }},
	CVODECase{"BandBeyondMatrix", 12, true, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBand(1u << 30, 1u << 30); }},
	CVODECase{"BTridiag", 6, false, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBTridiag(6, 2); }},
	CVODECase{"BTridiagScalar", 3, false, []() -> TRELVO::LESInterfaceDirect * { return new TRELVO::LESBTridiag(12, 1); }}),
	[](const ::testing::TestParamInfo<CVODECase> & info) { return std::string(info.param.name); });


// *** Refusals ***

TEST(DirectSolver, RefusesOtherIntegratorsAndUnusableStructures) {
	WarningCapture capture;
	HeatChainModel model(12, 1.0);
	OtherIntegrator other;
	// The texts are compared exactly, including their differences in spelling and the full stop
	// that ends only the third.
	struct { TRELVO::LESInterface * les; const char * text; } cases[] = {
		{new TRELVO::LESDense, "Error initialising Dense linear solver: solver is only defined for CVODE, IDA or implicit Euler integrator"},
		{new TRELVO::LESBand(1, 1), "Error initializing Band linear solver: solver is only defined for CVODE, IDA or implicit Euler integrator"},
		{new TRELVO::LESBTridiag(6, 2), "Error initializing BlockTridiag linear solver: solver is only defined for CVODE, IDA or implicit Euler integrator."},
	};
	for (auto & c : cases) {
		// Takes over the raw pointer from the table, so the solver is freed whether or not init
		// throws.
		std::unique_ptr<TRELVO::LESInterface> les(c.les);
		try {
			les->init(&model, &other, nullptr, nullptr);
			ADD_FAILURE() << "no exception for " << c.text;
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(std::string(ex.what()), c.text);
		}
	}

	TRELVO::LESBand band(1, 1);
	TRELVO::IntegratorImplicitEuler euler;
	try {
		// The integrator is an accepted one here, so the refusal can only come from the null
		// model.
		band.init(nullptr, &euler, nullptr, nullptr);
		ADD_FAILURE() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ(std::string(ex.what()), "Missing model.");
	}

	// block structures that do not cover the 12 unknowns with at least four blocks
	const unsigned int shapes[][2] = {{5, 2}, {3, 4}, {12, 0}, {0, 12}};
	// 5 blocks of 2 cover only 10 unknowns, 3 blocks of 4 cover all 12 but are too few, and the
	// last two shapes have a zero size or count. Each shape is tried under both integrators,
	// because the refusal takes a different path.
	for (const auto & s : shapes) {
		TRELVO::LESBTridiag bt(s[0], s[1]);
		EXPECT_THROW(bt.init(&model, &euler, nullptr, nullptr), OLM::Exception) << s[0] << "x" << s[1];
		TRELVO::IntegratorSundialsCVODE cvode;
		try {
			cvode.init(&model, 0, model.y0(), &bt, nullptr, nullptr);
			ADD_FAILURE() << "no exception for " << s[0] << "x" << s[1];
		}
		catch (OLM::Exception & ex) {
			EXPECT_NE(std::string(ex.what()).find("Error initializing linear equation solver."), std::string::npos) << ex.what();
		}
		ASSERT_FALSE(capture.m_messages.empty());
		// Messages pile up over the shapes, so only the latest one is looked at.
		EXPECT_EQ(capture.m_messages.back(), "CVBTridiag init error (wrong input?)");
	}
}


TEST(DirectSolver, WarnsAboutIgnoredPreconditionerAndJacobian) {
	WarningCapture capture;
	HeatChainModel model(12, 1.0);
	HeatChainJacobiPrecond precond(1.0);
	HeatChainJacobian jacobian(12, 1.0);
	TRELVO::IntegratorImplicitEuler euler;
	TRELVO::LESDense dense;
	TRELVO::LESBand band(1, 1);
	TRELVO::LESBTridiag bt(6, 2);
	dense.init(&model, &euler, &precond, &jacobian);
	band.init(&model, &euler, &precond, &jacobian);
	bt.init(&model, &euler, &precond, &jacobian);
	const std::vector<std::string> expected = {
		"LESDense solver is chosen: Preconditioner will be ignored.",
		"LESBand linear solver is chosen: Preconditioner will be ignored.",
		"LESBand linear solver is chosen: Jacobian will be ignored.",
		"LESBTridiag solver is chosen: Preconditioner will be ignored."};
	// The list follows the order of the init calls: one message from dense, two from band, one
	// from block-tridiagonal. Exact equality also shows that only the band solver warns about the
	// Jacobian.
	EXPECT_EQ(capture.m_messages, expected);
}


// *** Statistics ***

TEST(DirectSolver, StatisticsRowsLineUpUnderHeader) {
	char tmpl[] = "/tmp/les_direct_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const std::string dir = tmpl;
	StructuredLinearModel model(8, Full, 0, 0);
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler euler;
	les.init(&model, &euler, nullptr, nullptr);
	les.writeStatisticsHeader(dir, false);
	std::vector<double> y(8, 1.0), ydot(8, 0.0);
	les.setup(y.data(), ydot.data(), nullptr, 0.1);
	les.writeStatistics(12.5);
	les.setup(y.data(), ydot.data(), nullptr, 0.1);
	les.writeStatistics(1234567.25);
	// Reopens the file for appending. The next row follows without a new setup, so the file ends
	// up with one header and three rows.
	les.writeStatisticsHeader(dir, true);
	les.writeStatistics(1234568);

	// The solver still has the file open, so the last row can be read here only if writeStatistics
	// flushes it.
	std::ifstream in(dir + "/LES_direct_stats.tsv");
	std::vector<std::string> lines;
	for (std::string l; std::getline(in, l);)
		lines.push_back(l);
	// Cleaning up before the assertions keeps a failure from leaving the folder behind; the lines
	// are already in memory.
	std::remove((dir + "/LES_direct_stats.tsv").c_str());
	std::remove(dir.c_str());
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[0], std::string(20, ' ') + "Time\t   NJacEvals\t    NRhsEvals");
	// Second row: two setups of 8 evaluations each give 16. The time takes 18 characters with its
	// 10 decimals, and 7 blanks fill it up to 25.
	EXPECT_EQ(lines[2], std::string(7, ' ') + "1234567.2500000000\t" + std::string(12, ' ') + "2\t" + std::string(11, ' ') + "16");
	// three tab-separated fields of 25, 13 and 13 characters, like the captions with their tabs
	for (std::size_t r = 1; r < lines.size(); ++r) {
		std::vector<std::string> f;
		std::istringstream s(lines[r]);
		for (std::string x; std::getline(s, x, '\t');)
			f.push_back(x);
		ASSERT_EQ(f.size(), 3u) << lines[r];
		EXPECT_EQ(f[0].size(), 25u);
		EXPECT_EQ(f[1].size(), 13u);
		EXPECT_EQ(f[2].size(), 13u);
	}
}


TEST(DirectSolver, MetricsReportCountersOfCVODEModule) {
	/*! Records the progress messages of the metrics. */
	struct MetricsHandler : public OLM::MessageHandler {
		MetricsHandler() { OLM::MessageRouter::instance().installHandler(this); }
		~MetricsHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
		void writeMessage(const std::string & msg, int type, const char * location, int) override {
			if (type == OLM::MT_Progress && std::string(location) == "[LESInterfaceDirect::writeMetrics]")
				m_lines.push_back(msg);
		}
		std::vector<std::string> m_lines;
	} handler;
	HeatChainModel model(8, 2.0, 0.0);
	TRELVO::LESBand les(1, 1);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	integ.m_stopTime = 1.0;
	while (integ.t() < 1.0)
		ASSERT_EQ(integ.step(), 1);
	long int setups = 0, nje = 0, nfeDQ = 0;
	// Reference values straight from CVODE, read after the last step so that they match what
	// writeMetrics reports next.
	CVodeGetNumLinSolvSetups(integ.cvodeMem(), &setups);
	CVodeGetNumJacEvals(integ.cvodeMem(), &nje);
	CVodeGetNumLinRhsEvals(integ.cvodeMem(), &nfeDQ);
	ASSERT_GT(nje, 0);

	std::ostringstream metrics;
	les.writeMetrics(1.0, &metrics);
	ASSERT_EQ(handler.m_lines.size(), 3u);
	// The count is right-aligned in 8 characters: 37 would get 6 blanks in front.
	EXPECT_EQ(handler.m_lines[0], "LES: Jacobian matrix evaluations           =                          "
			  + std::string(8 - std::to_string(nje).size(), ' ') + std::to_string(nje) + "\n");
	// rfind with position 0 matches only at the start of the text. The rest of these lines holds
	// measured times that differ from run to run, so just the fixed beginning is compared.
	EXPECT_EQ(handler.m_lines[1].rfind("LES: Matrix factorization                  = ", 0), 0u);
	EXPECT_EQ(handler.m_lines[2].rfind("LES: Function evaluation (Jacobian gen.)   = ", 0), 0u);
	const std::string tail = std::to_string(nfeDQ) + "\n";
	EXPECT_EQ(handler.m_lines[2].substr(handler.m_lines[2].size() - tail.size()), tail);
	const std::string text = metrics.str();
	for (const std::string & key : {"LESSetups=" + std::to_string(setups) + "\n", "LESJacEvals=" + std::to_string(nje) + "\n",
									"LESRHSEvals=" + std::to_string(nfeDQ) + "\n"})
		EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
	EXPECT_EQ(text.rfind("LESSetups=", 0), 0u);
	EXPECT_NE(text.find("LESTimeJacEvals="), std::string::npos);
	EXPECT_NE(text.find("LESTimeRHSEvals="), std::string::npos);
}


// *** FMU-state section of the band solver ***

class BandSolverState : public ::testing::Test {
protected:
	static constexpr unsigned int N = 10;
	void SetUp() override {
		m_integ.m_relTol = 1e-6;
		m_integ.m_absTol = 1e-8;
		m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr);
	}
	// Returns time and states of each step; traces are later compared with ==, so a restored run
	// has to agree to the last bit.
	std::vector<double> takeSteps(unsigned int count) {
		std::vector<double> trace;
		for (unsigned int i = 0; i < count; ++i) {
			EXPECT_EQ(m_integ.step(), 1);
			trace.push_back(m_integ.t());
			trace.insert(trace.end(), m_integ.y_out(m_integ.t()), m_integ.y_out(m_integ.t()) + N);
		}
		return trace;
	}
	// The pointer moves on through both calls, so the solver's section starts where the
	// integrator's ends. Reading back has to keep this order. The final check ties the announced
	// sizes to the bytes really written.
	std::vector<char> saveState() {
		std::vector<char> buf(m_integ.serializationSize() + m_les.serializationSize());
		void * p = buf.data();
		m_integ.serialize(p);
		m_les.serialize(p);
		EXPECT_EQ(static_cast<char *>(p) - buf.data(), static_cast<std::ptrdiff_t>(buf.size()));
		return buf;
	}
	WarningCapture					m_capture;
	HeatChainModel					m_model{N, 30, 0.5};
	TRELVO::LESBand					m_les{1, 1};
	TRELVO::IntegratorSundialsCVODE	m_integ;
};

TEST_F(BandSolverState, SizeKnownBeforeFirstStep) {
	// n, ml, mu, smu, jacDQ as i32; the iteration matrix and the saved Jacobian as blocks of
	// n*(smu+ml+1) doubles with their length; two pivot arrays of n i32; four counters
	const std::size_t ldata = N*(2 + 1 + 1);
	// For N = 10 the factor 4 is smu + ml + 1 with smu = mu + ml = 2, the extra diagonal taking
	// the fill-in from row exchanges. Each block holds 40 doubles plus its length, 328 bytes, and
	// the section is 20 + 656 + 80 + 16 = 772 bytes.
	EXPECT_EQ(m_les.serializationSize(), 5*4 + 2*(8 + 8*ldata) + 2*4*N + 4*4);
	takeSteps(3);
	// The size may not change with stepping, so a buffer can be allocated as soon as init is done.
	EXPECT_EQ(m_les.serializationSize(), 5*4 + 2*(8 + 8*ldata) + 2*4*N + 4*4);
	// without CVODE there is no section
	TRELVO::LESBand other(1, 1);
	TRELVO::IntegratorImplicitEuler euler;
	other.init(&m_model, &euler, nullptr, nullptr);
	EXPECT_EQ(other.serializationSize(), 0u);
}

TEST_F(BandSolverState, RoundTripIsBitExactAndRestoredIntegrationTakesSameSteps) {
	takeSteps(20);
	const std::vector<char> state = saveState();
	const std::vector<double> reference = takeSteps(25);
	long int njeBefore = 0;
	m_les.updateStatistics();
	// Despite its name, this is the count after the 25 reference steps. The repeated steps reach
	// the same number only if the section restores the counters too; otherwise they would add to
	// the higher count.
	njeBefore = m_les.m_nJacEvals;

	// The cast is needed because deserialize takes a non-const pointer by reference. The buffer
	// has to stay as it is, since it is compared with newly written bytes below.
	void * p = const_cast<char *>(state.data());
	m_integ.deserialize(p);
	m_les.deserialize(p);
	EXPECT_EQ(static_cast<const char *>(p) - state.data(), static_cast<std::ptrdiff_t>(state.size()));
	// written again at once: the same bytes
	EXPECT_EQ(saveState(), state);
	EXPECT_EQ(takeSteps(25), reference);
	m_les.updateStatistics();
	EXPECT_EQ(static_cast<long int>(m_les.m_nJacEvals), njeBefore);
}

TEST_F(BandSolverState, SectionOfOtherBandwidthIsRefused) {
	takeSteps(5);
	std::vector<char> section(m_les.serializationSize());
	void * p = section.data();
	m_les.serialize(p);
	// a band solver with other widths cannot read it, and reports this as an exception
	HeatChainModel model(N, 30, 0.5);
	TRELVO::LESBand wide(2, 2);
	TRELVO::IntegratorSundialsCVODE integ;
	// A full CVODE set-up is needed, because without CVODE the solver has no section and the
	// widths would not be what is tested. Widths 2 and 2 need 4 + 2 + 1 = 7 values per column
	// instead of 4.
	integ.init(&model, 0, model.y0(), &wide, nullptr, nullptr);
	p = section.data();
	EXPECT_THROW(wide.deserialize(p), OLM::Exception);
	// A refused section leaves the read position at its start, so the caller can tell that nothing
	// was consumed.
	EXPECT_EQ(p, static_cast<void *>(section.data()));
}
