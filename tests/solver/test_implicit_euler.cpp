#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CVTimer.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESGMRES.h>

#include "support_HeatChainModel.h"

namespace {

/*! Keeps the iteration table and the warnings out of the console; records the warning texts. */
class QuietHandler : public OLM::MessageHandler {
public:
	QuietHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~QuietHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char * location, int) override {
		if (type == OLM::MT_Warning)
			m_warnings.push_back(msg);
		if (type == OLM::MT_Progress && std::string(location) == "[IntegratorImplicitEuler::writeMetrics]")
			m_metrics.push_back(msg);
		if (type == OLM::MT_Progress && std::string(location) == "[IntegratorImplicitEuler::writeIterationStats]")
			m_table.push_back(msg);
	}
	std::vector<std::string> m_warnings;
	std::vector<std::string> m_metrics;
	std::vector<std::string> m_table;
};

/*! y' = A*y + c for a small full matrix A; records the model calls and can fail on request. */
class LinearModel : public TRELVO::ModelInterface {
public:
	LinearModel(std::vector<double> A, std::vector<double> c, std::vector<double> y0) :
		m_A(A), m_c(c), m_y0(y0), m_y(y0) {}
	unsigned int n() const override { return static_cast<unsigned int>(m_y0.size()); }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return m_dt0; }
	double tEnd() const override { return 1e30; }
	CalculationResult setTime(double t) override {
		m_t = t;
		m_setTimes.push_back(t);
		m_setYSinceSetTime = 0;
		return CalculationSuccess;
	}
	CalculationResult setY(const double * y) override {
		m_y.assign(y, y + n());
		if (m_setYSinceSetTime++ == 0)
			m_firstYAfterSetTime.push_back(m_y);
		return CalculationSuccess;
	}
	CalculationResult ydot(double * ydot) override {
		const unsigned int N = n();
		for (unsigned int i = 0; i < N; ++i) {
			ydot[i] = m_c[i];
			for (unsigned int j = 0; j < N; ++j)
				ydot[i] += m_A[i*N + j]*m_y[j];
		}
		++m_nYdot;
		if (m_failAtYdot != 0 && m_nYdot >= m_failAtYdot)
			return static_cast<CalculationResult>(m_failResult);
		return CalculationSuccess;
	}

	std::vector<double>					m_A;
	std::vector<double>					m_c;
	std::vector<double>					m_y0;
	std::vector<double>					m_y;
	double								m_t = 0;
	double								m_dt0 = 1e-3;
	std::vector<double>					m_setTimes;
	std::vector<std::vector<double> >	m_firstYAfterSetTime;
	unsigned int						m_setYSinceSetTime = 0;
	unsigned int						m_nYdot = 0;
	unsigned int						m_failAtYdot = 0;
	int									m_failResult = 2;
};

/*! The dense solver, recording the gamma (step size) of every set-up. */
class RecordingDense : public TRELVO::LESDense {
public:
	int setup(const double * y, const double * ydot, const double * residuals, double gamma) override {
		m_gammas.push_back(gamma);
		return TRELVO::LESDense::setup(y, ydot, residuals, gamma);
	}
	std::vector<double> m_gammas;
};

/*! A small linear model integrated by the implicit Euler integrator with the dense solver; the
	integrator's settings are made before start().
*/
class ImplicitEulerLinear : public ::testing::Test {
protected:
	LinearModel & start(std::vector<double> A, std::vector<double> c, std::vector<double> y0, double dt0,
						double t0 = 0)
	{
		m_model.reset(new LinearModel(A, c, y0));
		m_model->m_dt0 = dt0;
		integ.init(m_model.get(), t0, m_model->y0(), &les, nullptr, nullptr);
		return *m_model;
	}
	QuietHandler						quiet;
	std::unique_ptr<LinearModel>		m_model;
	RecordingDense						les;
	TRELVO::IntegratorImplicitEuler		integ;
};

double maxError(const double * y, const std::vector<double> & ref) {
	double e = 0;
	for (std::size_t i = 0; i < ref.size(); ++i)
		e = std::max(e, std::fabs(y[i] - ref[i]));
	return e;
}

} // namespace


// *** Accuracy with each supported linear solver ***

struct HeatChainCase {
	const char * name;
	TRELVO::LESInterface * (*create)();
};

class ImplicitEulerHeatChain : public ::testing::TestWithParam<HeatChainCase> {};

TEST_P(ImplicitEulerHeatChain, ReachesClosedFormSolutionAtStopTimes) {
	QuietHandler quiet;
	// 12 nodes between 1 and 0, starting from 0; stiffness ratio about 60
	HeatChainModel model(12, 2.0, 0.0);
	model.m_dt0 = 1e-3;
	std::unique_ptr<TRELVO::LESInterface> les(GetParam().create());
	TRELVO::IntegratorImplicitEuler integ;
	integ.m_relTol = 1e-5;
	integ.m_absTol = 1e-7;
	integ.init(&model, 0, model.y0(), les.get(), nullptr, nullptr);

	// the same integration with the dense solver
	HeatChainModel modelDense(12, 2.0, 0.0);
	modelDense.m_dt0 = 1e-3;
	TRELVO::LESDense dense;
	TRELVO::IntegratorImplicitEuler integDense;
	integDense.m_relTol = 1e-5;
	integDense.m_absTol = 1e-7;
	integDense.init(&modelDense, 0, modelDense.y0(), &dense, nullptr, nullptr);

	// the first-order error estimate |y - yPred|/2 bounds the local error by the tolerance; with
	// about a thousand steps the global error stays well below 1e-3 of a unit temperature step
	const double stops[] = {0.5, 2.0, 10.0};
	for (double stop : stops) {
		integ.m_stopTime = stop;
		while (integ.t() < stop)
			ASSERT_EQ(integ.step(), 1);
		ASSERT_EQ(integ.t(), stop);
		EXPECT_LT(maxError(integ.y_out(stop), model.exact(stop)), 5e-4) << "t = " << stop;
		integDense.m_stopTime = stop;
		while (integDense.t() < stop)
			ASSERT_EQ(integDense.step(), 1);
		const double * yd = integDense.y_out(stop);
		EXPECT_LT(maxError(integ.y_out(stop), std::vector<double>(yd, yd + 12)), 1e-5) << "t = " << stop;
	}
	// no model evaluation beyond the last stop time
	EXPECT_LE(model.m_t, 10.0);
	EXPECT_GT(integ.m_nSteps, 20u);
}

INSTANTIATE_TEST_SUITE_P(Solvers, ImplicitEulerHeatChain, ::testing::Values(
	HeatChainCase{"Dense", []() -> TRELVO::LESInterface * { return new TRELVO::LESDense; }},
	HeatChainCase{"Band", []() -> TRELVO::LESInterface * { return new TRELVO::LESBand(1, 1); }},
	HeatChainCase{"BTridiag", []() -> TRELVO::LESInterface * { return new TRELVO::LESBTridiag(6, 2); }},
	HeatChainCase{"BTridiagScalar", []() -> TRELVO::LESInterface * { return new TRELVO::LESBTridiag(12, 1); }},
	HeatChainCase{"GMRES", []() -> TRELVO::LESInterface * { return new TRELVO::LESGMRES; }}),
	[](const ::testing::TestParamInfo<HeatChainCase> & info) { return std::string(info.param.name); });


// *** Step control ***

TEST_F(ImplicitEulerLinear, FirstPredictorUsesSlopeAtStartThenSlopeOfLastStep) {
	// y' = -y + 2
	LinearModel & model = start({-1.0}, {2.0}, {1.0}, 0.01);
	model.m_firstYAfterSetTime.clear();
	ASSERT_EQ(integ.step(), 1);
	// predictor y0 + dt*f(0, y0) = 1 + 0.01*1
	ASSERT_FALSE(model.m_firstYAfterSetTime.empty());
	EXPECT_DOUBLE_EQ(model.m_firstYAfterSetTime[0][0], 1.01);

	const double y1 = integ.y_out(integ.t())[0];
	const double dt1 = integ.dt();
	// backward Euler for a linear equation: y1 = (y0 + dt*2)/(1 + dt)
	EXPECT_NEAR(y1, (1 + dt1*2)/(1 + dt1), 1e-12);
	model.m_firstYAfterSetTime.clear();
	ASSERT_EQ(integ.step(), 1);
	// second predictor: y1 + dt2*(y1 - y0)/dt1
	EXPECT_NEAR(model.m_firstYAfterSetTime[0][0], y1 + integ.dt()*(y1 - 1.0)/dt1, 1e-12);
}


TEST_F(ImplicitEulerLinear, ExactPredictionGrowsStepTenfoldUpToMaximum) {
	// y' = 1: the predictor is exact, the error estimate 0 (eta = 1e6)
	integ.m_dtMax = 50;
	start({0.0}, {1.0}, {0.0}, 1e-3);
	const double expected[] = {1e-3, 1e-2, 1e-1, 1, 10, 50, 50};
	for (double dt : expected) {
		ASSERT_EQ(integ.step(), 1);
		EXPECT_NEAR(integ.dt(), dt, dt*1e-12);
	}
	EXPECT_NEAR(integ.y_out(integ.t())[0], integ.t(), 1e-9);
	EXPECT_EQ(integ.m_nErrTestFails, 0u);
}


TEST_F(ImplicitEulerLinear, SmallGrowthKeepsStepWhileMatrixIsYoung) {
	// y' = -y: error norm of a step near 0.1 gives a growth factor below 1.5, so the step stays
	integ.m_relTol = 1e-4;
	integ.m_absTol = 1e-4;
	start({-1.0}, {0.0}, {1.0}, 0.02);
	ASSERT_EQ(integ.step(), 1);
	const double dt = integ.dt();
	ASSERT_EQ(integ.step(), 1);
	// either kept exactly (factor below 1.5 with fewer than 20 reuses) or grown by at least 1.5
	EXPECT_TRUE(integ.dt() == dt || integ.dt() >= 1.5*dt) << integ.dt() << " after " << dt;
}


TEST_F(ImplicitEulerLinear, ErrorTestFailureShrinksAndBlocksGrowthWithinStep) {
	// y' = -y with a first step far too large for the tolerance
	integ.m_relTol = 1e-6;
	integ.m_absTol = 1e-8;
	start({-1.0}, {0.0}, {1.0}, 1.0);
	ASSERT_EQ(integ.step(), 1);
	EXPECT_GT(integ.m_nErrTestFails, 0u);
	const double dtAccepted = integ.dt();
	EXPECT_LT(dtAccepted, 0.2*1.0 + 1e-15);
	// the accepted step must not grow the next one
	const unsigned int failsBefore = integ.m_nErrTestFails;
	ASSERT_EQ(integ.step(), 1);
	if (integ.m_nErrTestFails == failsBefore)
		EXPECT_EQ(integ.dt(), dtAccepted);
	else
		EXPECT_LT(integ.dt(), dtAccepted);
	EXPECT_NE(std::find_if(quiet.m_warnings.begin(), quiet.m_warnings.end(), [](const std::string & w) {
		return w.rfind("Error test failed with |err| = ", 0) == 0; }), quiet.m_warnings.end());
}


TEST_F(ImplicitEulerLinear, LargePredictorResidualHalvesStepBeforeNewton) {
	// y' = -1e4*y with dt0 = 1: the predictor's residual norm is about 1e8
	integ.m_relTol = 1e-4;
	integ.m_absTol = 1.0;
	LinearModel & model = start({-1e4}, {0.0}, {1.0}, 1.0);
	model.m_setTimes.clear();
	ASSERT_EQ(integ.step(), 1);
	ASSERT_GE(model.m_setTimes.size(), 2u);
	EXPECT_EQ(model.m_setTimes[0], 1.0);
	EXPECT_EQ(model.m_setTimes[1], 0.5);
	ASSERT_FALSE(quiet.m_warnings.empty());
	EXPECT_EQ(quiet.m_warnings[0].rfind("Reducing time step, residual of extrapolation was  ", 0), 0u);
	// the halvings happened without Newton iterations: the first setup used a step of at most 0.5
	EXPECT_LE(integ.dtJacobian(), 0.5);
}


// *** Matrix reuse ***

struct JacModeCase {
	int				mode;
	bool			rebuildEveryAttempt;
};

class ImplicitEulerJacobianMode : public ::testing::TestWithParam<JacModeCase> {};

TEST_P(ImplicitEulerJacobianMode, RebuildsAsModeDemands) {
	QuietHandler quiet;
	// linear chain at a constant step size (dtMax = dt0)
	HeatChainModel model(6, 1.0, 0.0);
	model.m_dt0 = 0.01;
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	integ.m_dtMax = 0.01;
	integ.m_relTol = 1e-3;
	integ.m_absTol = 1e-3;
	integ.m_jacUpdateMode = GetParam().mode;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	for (int i = 0; i < 300; ++i)
		ASSERT_EQ(integ.step(), 1);
	EXPECT_EQ(les.m_nJacEvals, integ.m_nJacUpdates);
	if (GetParam().rebuildEveryAttempt)
		EXPECT_GE(integ.m_nJacUpdates, 300u);
	else
		// unchanged step size: one matrix for all 300 steps, even beyond 200 reuses
		EXPECT_EQ(integ.m_nJacUpdates, 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ImplicitEulerJacobianMode, ::testing::Values(
	JacModeCase{0, false}, JacModeCase{1, true}, JacModeCase{3, true}));


TEST_F(ImplicitEulerLinear, StepSizeChangeAboveFactor13RebuildsMatrix) {
	// y' = 1 lets the step grow tenfold every step: every step needs a new matrix
	start({0.0}, {1.0}, {0.0}, 1e-3);
	for (int i = 0; i < 4; ++i)
		ASSERT_EQ(integ.step(), 1);
	EXPECT_EQ(integ.m_nJacUpdates, 4u);
	EXPECT_EQ(integ.dtJacobian(), integ.dt());
}


struct ManySolvesCase {
	unsigned int	stepsBefore;	// steps at the constant step size 0.01
	bool			rebuild;		// a step size change by 1.2 then rebuilds the matrix
};

class ImplicitEulerManySolves : public ImplicitEulerLinear, public ::testing::WithParamInterface<ManySolvesCase> {};

TEST_P(ImplicitEulerManySolves, SmallStepChangeRebuildsOnlyAfterMoreThan200Solves) {
	integ.m_dtMax = 0.01;
	integ.m_relTol = 1e-3;
	integ.m_absTol = 1e-3;
	start({-1.0}, {0.0}, {1.0}, 0.01);
	for (unsigned int i = 0; i < GetParam().stepsBefore; ++i)
		ASSERT_EQ(integ.step(), 1);
	ASSERT_EQ(les.m_gammas, std::vector<double>(1, 0.01));
	// the step may now grow by 1.2, within the factor 1.3 of the matrix's step size
	integ.m_dtMax = 0.012;
	ASSERT_EQ(integ.step(), 1);
	ASSERT_EQ(integ.step(), 1);
	EXPECT_DOUBLE_EQ(integ.dt(), 0.012);
	EXPECT_EQ(les.m_gammas.size(), GetParam().rebuild ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImplicitEulerManySolves, ::testing::Values(
	ManySolvesCase{100, false}, ManySolvesCase{250, true}));


TEST_F(ImplicitEulerLinear, NewtonFailureWithOldMatrixRetriesSameStepWithNewMatrix) {
	// y' = -y at a constant step reuses the first matrix
	integ.m_dtMax = 0.01;
	integ.m_relTol = 1e-3;
	integ.m_absTol = 1e-3;
	LinearModel & model = start({-1.0}, {0.0}, {1.0}, 0.01);
	for (int i = 0; i < 5; ++i)
		ASSERT_EQ(integ.step(), 1);
	ASSERT_EQ(les.m_gammas.size(), 1u);
	// the model turns stiff: the old matrix I + 0.01 makes the Newton iteration diverge
	model.m_A[0] = -1000;
	const double t = integ.t();
	const double y = integ.y_out(t)[0];
	ASSERT_EQ(integ.step(), 1);
	EXPECT_GE(integ.m_nDivergences, 1u);
	EXPECT_NE(std::find(quiet.m_warnings.begin(), quiet.m_warnings.end(),
						"Diverging (delta t ratio = 1), residual/delta norms have become too large!"), quiet.m_warnings.end());
	// the retry builds the matrix anew at the step size that failed
	ASSERT_GE(les.m_gammas.size(), 2u);
	EXPECT_EQ(les.m_gammas[1], 0.01);
	// backward Euler of the stiff equation over the accepted step
	EXPECT_NEAR(integ.y_out(integ.t())[0], y/(1 + 1000*(integ.t() - t)), 1e-12);
}


// *** Failures ***

class ImplicitEulerModelResult : public ImplicitEulerLinear, public ::testing::WithParamInterface<int> {};

TEST_P(ImplicitEulerModelResult, EveryResultOtherThan0And1Aborts) {
	LinearModel & model = start({-1.0}, {0.0}, {1.0}, 1e-3);
	ASSERT_EQ(integ.step(), 1);
	model.m_failAtYdot = model.m_nYdot + 1;
	model.m_failResult = GetParam();
	if (GetParam() == 1) {
		// recoverable results are passed over
		EXPECT_EQ(integ.step(), 1);
		EXPECT_EQ(integ.step(), 1);
		return;
	}
	try {
		integ.step();
		FAIL() << "no exception for result " << GetParam();
	}
	catch (OLM::Exception & ex) {
		EXPECT_NE(std::string(ex.what()).find("Aborting simulation (signaled from within model)."), std::string::npos) << ex.what();
	}
}

INSTANTIATE_TEST_SUITE_P(Results, ImplicitEulerModelResult, ::testing::Values(1, 2, 3, -1));


TEST(ImplicitEuler, FailedStepLeavesLastAcceptedSolution) {
	QuietHandler quiet;
	// two identical integrations; one model aborts in the middle of a step
	auto makeModel = []() { return LinearModel({-2.0, 1.0, 1.0, -2.0}, {1.0, 0.0}, {0.0, 1.0}); };
	LinearModel ref = makeModel(), failing = makeModel();
	TRELVO::LESDense lesRef, lesFail;
	TRELVO::IntegratorImplicitEuler a, b;
	a.init(&ref, 0, ref.y0(), &lesRef, nullptr, nullptr);
	b.init(&failing, 0, failing.y0(), &lesFail, nullptr, nullptr);
	for (int i = 0; i < 5; ++i) {
		ASSERT_EQ(a.step(), 1);
		ASSERT_EQ(b.step(), 1);
	}
	const double t = b.t();
	const std::vector<double> y(b.y_out(t), b.y_out(t) + 2);
	const double yMid = b.y_out(t - 0.5*b.dt())[0];
	// abort at the predictor's evaluation of the next step: m_y then holds the predicted iterate
	failing.m_failAtYdot = failing.m_nYdot + 1;
	EXPECT_THROW(b.step(), OLM::Exception);
	failing.m_failAtYdot = 0;
	EXPECT_EQ(b.t(), t);
	EXPECT_EQ(b.y_out(t)[0], y[0]);
	EXPECT_EQ(b.y_out(t)[1], y[1]);
	EXPECT_EQ(b.y_out(t - 0.5*b.dt())[0], yMid);
	// integration continues from the accepted solution as if nothing had happened
	for (int i = 0; i < 5; ++i) {
		ASSERT_EQ(a.step(), 1);
		ASSERT_EQ(b.step(), 1);
	}
	EXPECT_NEAR(b.t(), a.t(), 1e-12*a.t());
	EXPECT_NEAR(b.y_out(b.t())[0], a.y_out(a.t())[0], 1e-9);
	EXPECT_NEAR(b.y_out(b.t())[1], a.y_out(a.t())[1], 1e-9);
}


TEST_F(ImplicitEulerLinear, StepIsShortenedToEndOnStopTime) {
	// y' = -y + 2 from 1, exact solution 2 - exp(-t)
	integ.m_relTol = 1e-2;
	integ.m_absTol = 1e-2;
	LinearModel & model = start({-1.0}, {2.0}, {1.0}, 0.3);
	integ.m_stopTime = 0.1;
	ASSERT_EQ(integ.step(), 1);
	EXPECT_EQ(integ.t(), 0.1);
	EXPECT_NEAR(integ.dt(), 0.1, 1e-15);
	// the model was never evaluated beyond the stop time
	for (double t : model.m_setTimes)
		EXPECT_LE(t, 0.1);
	// one backward-Euler step of size 0.1
	EXPECT_NEAR(integ.y_out(0.1)[0], (1 + 0.1*2)/1.1, 1e-12);
	// a stop time that is not ahead is refused
	EXPECT_THROW(integ.step(), OLM::Exception);
}


TEST_F(ImplicitEulerLinear, ShortenedStepNeitherShrinksNorInflatesPlannedStep) {
	// y' = 1: every step is exact and would grow tenfold
	integ.m_dtMax = 1e6;
	start({0.0}, {1.0}, {0.0}, 1.0);
	ASSERT_EQ(integ.step(), 1);			// dt 1, next planned 10
	integ.m_stopTime = 1.5;
	ASSERT_EQ(integ.step(), 1);			// planned 10, shortened to 0.5
	EXPECT_EQ(integ.t(), 1.5);
	EXPECT_DOUBLE_EQ(integ.dt(), 0.5);
	// the next step takes the planned 10: a remainder of 0.5 neither collapses it nor is a reason
	// to plan beyond it
	integ.m_stopTime = 1000;
	ASSERT_EQ(integ.step(), 1);
	EXPECT_DOUBLE_EQ(integ.dt(), 10.0);
	EXPECT_NEAR(integ.y_out(integ.t())[0], integ.t(), 1e-9);
}


struct InitErrorCase {
	const char *	expected;
	void (*prepare)(LinearModel &, TRELVO::IntegratorImplicitEuler &, bool & withLES);
};

class ImplicitEulerInitError : public ::testing::TestWithParam<InitErrorCase> {};

TEST_P(ImplicitEulerInitError, ThrowsWithText) {
	QuietHandler quiet;
	LinearModel model({-1.0, 0.0, 0.0, -1.0}, {0.0, 0.0}, {1.0, 1.0});
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	bool withLES = true;
	GetParam().prepare(model, integ, withLES);
	try {
		integ.init(&model, 0, model.y0(), withLES ? &les : nullptr, nullptr, nullptr);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_NE(std::string(ex.what()).find(GetParam().expected), std::string::npos) << ex.what();
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, ImplicitEulerInitError, ::testing::Values(
	InitErrorCase{"Expected valid pointer to LES-solver object.",
				  [](LinearModel &, TRELVO::IntegratorImplicitEuler &, bool & withLES) { withLES = false; }},
	InitErrorCase{"Invalid size of absTolVec.",
				  [](LinearModel &, TRELVO::IntegratorImplicitEuler & i, bool &) { i.m_absTolVec = {1e-6}; }},
	InitErrorCase{"Error initializing the model in ydot(): failed setting the initial states.",
				  [](LinearModel & m, TRELVO::IntegratorImplicitEuler &, bool &) { m.m_failAtYdot = 1; m.m_failResult = 1; }},
	InitErrorCase{"Invalid initial state",
				  [](LinearModel & m, TRELVO::IntegratorImplicitEuler &, bool &) { m.m_y0[1] = std::nan(""); }}));


TEST(ImplicitEuler, SpoiledEvaluationsEndInAcceptedStepsOrExceptionsFromAcceptedState) {
	QuietHandler quiet;
	/*! Heat chain whose evaluations are spoiled at fixed-seed random calls: a derivative that is
		not a number, infinite or huge, or a result other than success. */
	struct SpoiledChain : public HeatChainModel {
		SpoiledChain() : HeatChainModel(8, 4.0, 0.0) { m_dt0 = 1e-3; }
		CalculationResult ydot(double * ydot) override {
			HeatChainModel::ydot(ydot);
			m_seed = m_seed*1103515245u + 12345u;
			const unsigned int r = (m_seed >> 8) % 100;
			const double bad[] = {std::nan(""), INFINITY, -INFINITY, 1e300};
			if (r < 4)
				ydot[r % 8] = bad[r];
			else if (r == 4)
				return CalculationRecoverableError;
			else if (r == 5 && m_allowAbort)
				return static_cast<CalculationResult>(7);
			return CalculationSuccess;
		}
		unsigned int	m_seed = 4711;
		bool			m_allowAbort = false;
	} model;
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	integ.m_relTol = 1e-4;
	integ.m_absTol = 1e-6;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	model.m_allowAbort = true;
	unsigned int accepted = 0, thrown = 0;
	for (int i = 0; i < 300; ++i) {
		const double t = integ.t();
		const std::vector<double> y(integ.y_out(t), integ.y_out(t) + 8);
		try {
			ASSERT_EQ(integ.step(), 1);
			++accepted;
			ASSERT_GT(integ.t(), t);
			for (unsigned int k = 0; k < 8; ++k)
				ASSERT_TRUE(std::isfinite(integ.y_out(integ.t())[k])) << "step " << i;
		}
		catch (OLM::Exception &) {
			++thrown;
			ASSERT_EQ(integ.t(), t);
			ASSERT_EQ(std::vector<double>(integ.y_out(t), integ.y_out(t) + 8), y);
		}
	}
	EXPECT_GT(accepted, 100u);
	EXPECT_GT(thrown, 0u);
	// the spoiled values never reach an accepted solution: it stays near the closed form
	const std::vector<double> exact = model.exact(integ.t());
	for (unsigned int k = 0; k < 8; ++k)
		EXPECT_NEAR(integ.y_out(integ.t())[k], exact[k], 2e-3) << k;
}


TEST_F(ImplicitEulerLinear, DerivativeNotANumberEndsInRoundingError) {
	LinearModel & model = start({-1.0}, {0.0}, {1.0}, 1e-3, 1000);
	model.m_c[0] = std::nan("");
	try {
		integ.step();
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_NE(std::string(ex.what()).find("Time step too small (rounding errors occur)."), std::string::npos) << ex.what();
	}
	EXPECT_EQ(integ.t(), 1000);
	EXPECT_EQ(integ.y_out(1000)[0], 1.0);
}


TEST_F(ImplicitEulerLinear, OutputInterpolatesInsideLastStepAndHoldsAfterIt) {
	start({-1.0}, {0.0}, {1.0}, 1e-3);
	// before the first step there is only the initial state
	EXPECT_EQ(integ.y_out(-1.0)[0], 1.0);
	ASSERT_EQ(integ.step(), 1);
	ASSERT_EQ(integ.step(), 1);
	const double t = integ.t(), dt = integ.dt();
	const double y1 = integ.y_out(t)[0];
	const double y0 = integ.y_out(t - dt)[0];
	EXPECT_DOUBLE_EQ(integ.y_out(t - 0.5*dt)[0], 0.5*(y0 + y1));
	EXPECT_EQ(integ.y_out(t + 100)[0], y1);
}


// *** Statistics ***

class ImplicitEulerStatistics : public ::testing::Test {
protected:
	void SetUp() override {
		char tmpl[] = "/tmp/ie_stats_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		m_dir = tmpl;
	}
	void TearDown() override {
		std::remove((m_dir + "/integrator_ImplicitEuler_stats.tsv").c_str());
		std::remove(m_dir.c_str());
	}
	std::string m_dir;
};

TEST_F(ImplicitEulerStatistics, FileAndMetrics) {
	QuietHandler quiet;
	HeatChainModel model(6, 1.0, 0.0);
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	integ.writeStatisticsHeader(m_dir, false);
	for (int i = 0; i < 3; ++i) {
		ASSERT_EQ(integ.step(), 1);
		integ.writeStatistics();
	}
	integ.writeStatisticsHeader(m_dir, true);		// restart: appends, no header
	integ.writeStatistics();

	std::ifstream in(m_dir + "/integrator_ImplicitEuler_stats.tsv");
	std::vector<std::string> lines;
	for (std::string l; std::getline(in, l);)
		lines.push_back(l);
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(lines[0], std::string(17, ' ') + "Time [s]\t     Steps\t  RhsEvals\t  NJacEvals\t  NIters\t"
			  "  NDiverged\t NConvFails\t  NErrFails\t  StepSize [s]");
	for (std::size_t r = 1; r < lines.size(); ++r) {
		EXPECT_EQ(lines[r].size(), lines[0].size()) << lines[r];
		std::vector<std::string> f;
		std::istringstream s(lines[r]);
		for (std::string x; std::getline(s, x, '\t');)
			f.push_back(x);
		ASSERT_EQ(f.size(), 9u);
		EXPECT_EQ(std::stoul(f[1]), r < 4 ? r : 3);
	}
	EXPECT_EQ(lines[1].substr(lines[1].size() - 14), "      0.000100") << lines[1];

	// the iteration table: a header before the very first row, fields left-aligned in their widths
	ASSERT_FALSE(quiet.m_table.empty());
	const std::string header = "Steps TIters t_{n+1}    dt         NIters NItJac NStepsJac    JacCurrent   "
							   "ResNorm     CRateRes    DeltaNorm   CRateDelta    \n";
	EXPECT_EQ(quiet.m_table[0].substr(0, header.size()), header);
	const std::string row = quiet.m_table[0].substr(header.size());
	EXPECT_EQ(row.substr(0, 13), "0     0      ");
	EXPECT_EQ(row.substr(6 + 7 + 11, 11), "0.0001     ");
	EXPECT_EQ(row.substr(6 + 7 + 11 + 11 + 7 + 7 + 13, 13), "true         ");
	EXPECT_EQ(row.size(), 6u + 7 + 11 + 11 + 7 + 7 + 13 + 13 + 12 + 12 + 12 + 14 + 1);
	for (std::size_t i = 1; i < quiet.m_table.size(); ++i)
		EXPECT_EQ(quiet.m_table[i].find("Steps "), std::string::npos) << i;

	std::ostringstream metrics;
	integ.writeMetrics(10, &metrics);
	EXPECT_EQ(quiet.m_metrics.size(), 7u);
	std::vector<std::string> keys;
	std::istringstream ms(metrics.str());
	for (std::string l; std::getline(ms, l);)
		keys.push_back(l.substr(0, l.find('=')));
	const std::vector<std::string> expected = {"IntegratorSteps", "IntegratorNewtonConvFails", "IntegratorErrorTestFails",
		"IntegratorFunctionEvals", "IntegratorTimeFunctionEvals", "IntegratorLESSetup", "IntegratorTimeLESSetup",
		"IntegratorLESSolve", "IntegratorTimeLESSolve"};
	EXPECT_EQ(keys, expected);
	EXPECT_NE(metrics.str().find("IntegratorSteps=3\n"), std::string::npos);
	EXPECT_NE(metrics.str().find("IntegratorFunctionEvals=" + std::to_string(integ.m_nRhsEvals) + "\n"), std::string::npos);
}


TEST(ImplicitEuler, SecondInitBuildsNewMatrixBeforeFirstSolve) {
	QuietHandler quiet;
	HeatChainModel model(6, 1.0, 0.0);
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	for (int i = 0; i < 5; ++i)
		ASSERT_EQ(integ.step(), 1);
	// the solver's matrix is replaced by the second init; the first step must build it anew
	// instead of solving with an empty matrix (the counters keep counting)
	const unsigned int setups = integ.m_nJacUpdates;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	ASSERT_EQ(integ.step(), 1);
	EXPECT_EQ(integ.m_nJacUpdates, setups + 1);
	EXPECT_NEAR(integ.y_out(integ.t())[0], model.exact(integ.t())[0], 1e-4);
}


TEST(ImplicitEuler, InitResetsStopwatchAndStepsTimeTheirSlots) {
	QuietHandler quiet;
	CVTimerStart(20);
	for (volatile int i = 0; i < 100000; ++i) {}
	CVTimerStop(20);
	ASSERT_GT(CVTimerGetTotal(20), 0.0);
	HeatChainModel model(6, 1.0, 0.0);
	TRELVO::LESDense les;
	TRELVO::IntegratorImplicitEuler integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	EXPECT_EQ(CVTimerGetTotal(20), 0.0);
	for (int i = 0; i < 20; ++i)
		ASSERT_EQ(integ.step(), 1);
	// right-hand sides of the Newton iteration, LES set-ups and solves
	EXPECT_GT(CVTimerGetTotal(0), 0.0);
	EXPECT_GT(CVTimerGetTotal(1), 0.0);
	EXPECT_GT(CVTimerGetTotal(2), 0.0);
}
