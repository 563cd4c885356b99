// Tests of the CVODE integrator against independent references: the closed-form solution of the
// linear heat chain and published values of the Robertson kinetics problem.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nvector/nvector_serial.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! Collects all messages while installed. */
class CaptureHandler : public OLM::MessageHandler {
public:
	// One captured message; a null location is stored as an empty string, so tests can compare it
	// without a null check.
	struct Msg {
		std::string text;
		int type;
		std::string location;
		int verbosity;
	};
	// Installing happens on construction and the destructor goes back to the default handler, not
	// to one installed before, so two of these objects should not overlap. Tests declare theirs
	// ahead of the integrator: it is then destroyed last and still receives what the integrator's
	// destructor may report.
	CaptureHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~CaptureHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char * location, int verbosity) override {
		m_msgs.push_back(Msg{msg, type, location ? location : "", verbosity});
	}
	// Counts messages that contain the text, not occurrences: a message holding it twice adds one.
	unsigned int count(const std::string & text) const {
		unsigned int c = 0;
		for (const Msg & m : m_msgs)
			if (m.text.find(text) != std::string::npos)
				++c;
		return c;
	}
	std::vector<Msg> m_msgs;
};

// Largest absolute deviation over the entries of ref; y must hold at least ref.size() values.
double maxAbsError(const double * y, const std::vector<double> & ref) {
	double e = 0;
	for (size_t i = 0; i < ref.size(); ++i)
		e = std::max(e, std::fabs(y[i] - ref[i]));
	return e;
}

/*! Robertson kinetics: stiff three-species reaction system. */
class RobertsonModel : public TRELVO::ModelInterface {
public:
	unsigned int n() const override { return 3; }
	double * y0() override { return m_y0; }
	double t0() const override { return 0; }
	double dt0() const override { return 1e-6; }
	double tEnd() const override { return 1e12; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double * y) override { m_y[0] = y[0]; m_y[1] = y[1]; m_y[2] = y[2]; return CalculationSuccess; }
	// The first and third rates are computed first and the second is their negated sum, so the
	// three rates add up to zero and the total amount keeps its start value of 1. The assignment
	// to yd[1] therefore has to stay last.
	CalculationResult ydot(double * yd) override {
		yd[0] = -0.04 * m_y[0] + 1e4 * m_y[1] * m_y[2];
		yd[2] = 3e7 * m_y[1] * m_y[1];
		yd[1] = -yd[0] - yd[2];
		return CalculationSuccess;
	}
	double m_y0[3] = {1, 0, 0};
	double m_y[3] = {1, 0, 0};
};

/*! Steps until t() reaches tOut (using a stop time), returns false on a failed step. */
bool integrateTo(TRELVO::IntegratorSundialsCVODE & integ, double tOut) {
	// With the stop time set, the last step is shortened to end on tOut, so callers can test t()
	// == tOut exactly. The value stays in m_stopTime after the return: stepping further needs a
	// later stop time or 0. If t() is already at tOut, no step is made.
	integ.m_stopTime = tOut;
	while (integ.t() < tOut) {
		if (integ.step() != 1)
			return false;
	}
	return true;
}

} // namespace


// *** Heat chain with each linear-solver set-up ***

struct LESCase {
	// The name appears in failure messages and becomes the last part of the test's name.
	const char *		name;
	CVODETestLES::Kind	kind;
	bool				withPrecond;
	bool				withJacobian;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name; without
// it, the raw bytes of the struct would be shown.
void PrintTo(const LESCase & c, std::ostream * os) { *os << c.name; }

class CVODEHeatChain : public ::testing::TestWithParam<LESCase> {};

// Runs the same problem through each linear-solver set-up, so a wrong solution in one case points
// to that set-up and not to the model.
TEST_P(CVODEHeatChain, MatchesClosedFormSolution) {
	const LESCase & c = GetParam();
	CaptureHandler capture;
	const unsigned int n = 20;
	const double a = 50; // stiffness ratio ~ 160, fastest mode decays in 5 ms
	HeatChainModel model(n, a, 0.5, 1, 0);
	CVODETestLES les(c.kind, 1);
	HeatChainJacobian jac(n, a);
	HeatChainJacobiPrecond prec(a);

	TRELVO::IntegratorSundialsCVODE integ;
	// The tolerances limit the error of a single step, while the comparison sees the error
	// accumulated over all steps. The bound of 2e-6 therefore leaves a factor of 20 above the
	// relative tolerance.
	integ.m_relTol = 1e-7;
	integ.m_absTol = 1e-9;
	integ.init(&model, 0, model.y0(), &les, c.withPrecond ? &prec : nullptr, c.withJacobian ? &jac : nullptr);

	// compare at the steps' ends and at interpolated times inside the last step
	for (double tOut : {0.001, 0.01, 0.1, 0.5, 2.0}) {
		// The integrator is not set up again between the output times; each one continues from the
		// previous, so the list has to be ascending.
		ASSERT_TRUE(integrateTo(integ, tOut)) << c.name;
		EXPECT_EQ(integ.t(), tOut);
		EXPECT_LT(maxAbsError(integ.y_out(integ.t()), model.exact(tOut)), 2e-6) << c.name << " t=" << tOut;
		// Half a step back from the end lies inside the last step, where y_out() has to
		// interpolate instead of returning the solution at the step's end.
		double tMid = integ.t() - 0.5 * integ.dt();
		EXPECT_LT(maxAbsError(integ.y_out(tMid), model.exact(tMid)), 2e-6) << c.name << " t=" << tMid;
	}
	// The result alone would not show whether the optional components took part, since the solver
	// may reach the same accuracy without them. The call counters prove that they were used.
	if (c.withPrecond) {
		EXPECT_GT(prec.m_nSolves, 0u);
	}
	if (c.withJacobian) {
		EXPECT_GT(jac.m_nJacTimesVec, 0u);
	}
	EXPECT_EQ(capture.count("Error"), 0u);
}

// The lambda turns the case name into a part of the test name; googletest requires these to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LESSetups, CVODEHeatChain, ::testing::Values(
	LESCase{"Dense", CVODETestLES::Dense, false, false},
	LESCase{"DenseOwnJacobian", CVODETestLES::DenseJac, false, false},
	LESCase{"Band", CVODETestLES::Band, false, false},
	LESCase{"SPGMR", CVODETestLES::SPGMR, false, false},
	LESCase{"SPGMRPrecJac", CVODETestLES::SPGMR, true, true},
	LESCase{"SPBCGSPrec", CVODETestLES::SPBCGS, true, false}
), [](const ::testing::TestParamInfo<LESCase> & info) { return std::string(info.param.name); });


// *** Robertson kinetics ***

TEST(CVODERobertson, MatchesPublishedReferenceValues) {
	CaptureHandler capture;
	RobertsonModel model;
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_relTol = 1e-8;
	// The second species needs a much smaller absolute tolerance than the others: it is about 9e-6
	// at t = 40 and falls to about 8e-14 at t = 1e11. With 1e-12 there, the tolerance would be
	// larger than the value itself and its error would go unchecked.
	integ.m_absTolVec = {1e-12, 1e-16, 1e-12};
	// Larger than the last output time of 1e11, so this limit does not hold back the growth of the
	// steps over the eleven decades of time.
	integ.m_maxStep = 1e12;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);

	// reference values of the problem at t = 40 and t = 1e11 (Hairer/Wanner test set)
	ASSERT_TRUE(integrateTo(integ, 40));
	const double * y = integ.y_out(40);
	EXPECT_NEAR(y[0], 0.7158270687193, 1e-6);
	EXPECT_NEAR(y[1], 9.185534764557e-06, 1e-10);
	EXPECT_NEAR(y[2], 0.2841637457458, 1e-6);

	ASSERT_TRUE(integrateTo(integ, 1e11));
	y = integ.y_out(1e11);
	// The bounds follow the size of each value: 1e-11 on 2.1e-8 is about 5e-4 relative and 1e-16
	// on 8.3e-14 about 1.2e-3. A common bound such as 1e-6 would accept zero for both.
	EXPECT_NEAR(y[0], 0.2083340149701255e-07, 1e-11);
	EXPECT_NEAR(y[1], 0.8333360770334713e-13, 1e-16);
	EXPECT_NEAR(y[2], 0.9999999791665050, 1e-8);
}


// *** Stepping, interpolation and stop time ***

class CVODEStepping : public ::testing::Test {
protected:
	// Sets the tolerances only. Each test calls init() itself, so it can first change settings or
	// choose another start time.
	void SetUp() override {
		m_integ.m_relTol = 1e-7;
		m_integ.m_absTol = 1e-9;
	}
	void init() {
		m_integ.init(&m_model, m_model.t0(), m_model.y0(), &m_les, nullptr, nullptr);
	}
	// The order of these members matters: destruction runs backwards, so the integrator goes
	// first, while the solver component and the model it was given still exist, and the message
	// handler goes last.
	CaptureHandler					m_capture;
	HeatChainModel					m_model{10, 20, 0.5, 1, 0};
	CVODETestLES					m_les{CVODETestLES::Dense};
	TRELVO::IntegratorSundialsCVODE	m_integ;
};

TEST_F(CVODEStepping, YOutAtCurrentTimeIsTheSolutionItself) {
	init();
	const double * sol = NV_DATA_S(m_integ.solutionVector());
	// Compares addresses, not values: at the current time y_out() must hand out the solution
	// vector's own storage without a copy. The check is repeated after two steps.
	EXPECT_EQ(m_integ.y_out(m_integ.t()), sol);
	EXPECT_EQ(m_integ.y_out(0)[3], 0.5); // before the first step: y0 itself
	ASSERT_EQ(m_integ.step(), 1);
	ASSERT_EQ(m_integ.step(), 1);
	EXPECT_EQ(m_integ.y_out(m_integ.t()), sol);
	// inside the last step: interpolated into separate storage
	double tMid = m_integ.t() - 0.25 * m_integ.dt();
	const double * yMid = m_integ.y_out(tMid);
	EXPECT_NE(yMid, sol);
	EXPECT_LT(maxAbsError(yMid, m_model.exact(tMid)), 1e-6);
}

TEST_F(CVODEStepping, YOutOutsideLastStepThrows) {
	init();
	ASSERT_EQ(m_integ.step(), 1);
	ASSERT_EQ(m_integ.step(), 1);
	// One time lies after the last step and one before its start. The extra 1.0 is far larger than
	// any rounding allowance at the ends of the step, so neither time can be accepted as nearly
	// inside.
	for (double t : {m_integ.t() + 1.0, m_integ.t() - 2.0 * m_integ.dt() - 1.0}) {
		try {
			m_integ.y_out(t);
			// Reached only if y_out() returned normally; FAIL() then leaves the test function.
			FAIL() << "no exception at t=" << t;
		}
		catch (OLM::Exception & ex) {
			EXPECT_STREQ(ex.what(), "Cannot interpolate values.");
			EXPECT_EQ(ex.messageStack().back().location, "[IntegratorSundialsCVODE::y_out]");
		}
	}
}

TEST_F(CVODEStepping, StepsEndExactlyOnStopTimeAndNeverPassIt) {
	init();
	for (double stop : {0.0123, 0.05, 0.3}) {
		m_integ.m_stopTime = stop;
		double tPrev = m_integ.t();
		int res;
		// The loop ends on a failed step, on reaching the stop time or on passing it. The check of
		// res afterwards rules out the first and the exact comparison of t() the last. Inside the
		// loop, time must grow with each step.
		while ((res = m_integ.step()) == 1 && m_integ.t() < stop) {
			EXPECT_GT(m_integ.t(), tPrev);
			tPrev = m_integ.t();
		}
		ASSERT_EQ(res, 1);
		EXPECT_EQ(m_integ.t(), stop);
		EXPECT_LT(maxAbsError(m_integ.y_out(stop), m_model.exact(stop)), 1e-6);
	}
	// a further step with the same stop time stays on it
	ASSERT_EQ(m_integ.step(), 1);
	EXPECT_EQ(m_integ.t(), 0.3);
}

TEST_F(CVODEStepping, StopTimeZeroMeansNone) {
	// starting before 0: a stop time of 0 would end a step on t = 0
	m_integ.m_stopTime = 0;
	// Calls the integrator directly, since the fixture's init() would start at the model's t0() of
	// 0 and the stop time could not be told from the start.
	m_integ.init(&m_model, -0.05, m_model.y0(), &m_les, nullptr, nullptr);
	bool landedOnZero = false;
	while (m_integ.t() < 0.05) {
		ASSERT_EQ(m_integ.step(), 1);
		// An exact comparison is enough: a step shortened to a stop time ends on precisely that
		// value, while a freely chosen step practically never hits 0.0 by chance.
		landedOnZero |= (m_integ.t() == 0);
	}
	EXPECT_FALSE(landedOnZero);
}

TEST_F(CVODEStepping, InvalidStopTimesFailTheStep) {
	init();
	ASSERT_TRUE(integrateTo(m_integ, 0.1));
	// Copies the number, because the pointer from y_out() refers to storage of the integrator that
	// a step may overwrite.
	const double yBefore = m_integ.y_out(0.1)[2];
	// behind the current time, and not a number
	for (double stop : {0.05, std::numeric_limits<double>::quiet_NaN()}) {
		// Drops earlier messages, so that the last one checked below comes from this step.
		m_capture.m_msgs.clear();
		// Comparisons with NaN are false, so a test for a stop time behind the current time would
		// not catch it by itself; hence it is a case of its own.
		m_integ.m_stopTime = stop;
		EXPECT_EQ(m_integ.step(), -1);
		EXPECT_EQ(m_integ.t(), 0.1);
		EXPECT_EQ(m_integ.y_out(0.1)[2], yBefore);
		ASSERT_FALSE(m_capture.m_msgs.empty());
		EXPECT_EQ(m_capture.m_msgs.back().type, OLM::MT_Error);
	}
}

TEST_F(CVODEStepping, ReinitStartsAgainFromNewStartValues) {
	init();
	ASSERT_TRUE(integrateTo(m_integ, 0.2));
	// A different start value gives a solution that still differs at t = 0.1: the slowest mode has
	// an eigenvalue of about -1.62 and has decayed only to 85 %. Leftovers of the first run would
	// therefore show in the comparison.
	HeatChainModel other(10, 20, 0.2, 1, 0);
	// integrateTo() left 0.2 here; it is cleared so that the new set-up begins without a stop
	// time.
	m_integ.m_stopTime = 0;
	m_integ.init(&other, 0, other.y0(), &m_les, nullptr, nullptr);
	EXPECT_EQ(m_integ.t(), 0);
	ASSERT_TRUE(integrateTo(m_integ, 0.1));
	EXPECT_LT(maxAbsError(m_integ.y_out(0.1), other.exact(0.1)), 1e-6);
}


// The SUNDIALS context outlives every object the solver components made with it: it is created
// once and kept across repeated and failed set-ups, so a component that frees its objects made
// for the previous set-up still finds their context alive.
TEST_F(CVODEStepping, SunContextIsKeptAcrossSetUps) {
	init();
	_SUNContext * const ctx = m_integ.sunContext();
	ASSERT_NE(ctx, nullptr);
	m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr);
	EXPECT_EQ(m_integ.sunContext(), ctx);
	// Three tolerances for ten states.
	m_integ.m_absTolVec.assign(3, 1e-8); // the wrong size: this set-up fails
	EXPECT_THROW(m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr), OLM::Exception);
	EXPECT_EQ(m_integ.sunContext(), ctx);
	m_integ.m_absTolVec.clear();
	m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr);
	EXPECT_EQ(m_integ.sunContext(), ctx);
	// Keeping the context is not enough: after the failed set-up, the next valid one must also
	// give an integrator that can step.
	EXPECT_TRUE(integrateTo(m_integ, 0.1));
}


// *** Tolerances ***

/*! Heat chain whose model supplies the error weights (relative 1e-7, absolute 1e-9). */
class WeightedHeatChain : public HeatChainModel {
public:
	WeightedHeatChain() : HeatChainModel(10, 20, 0.5, 1, 0) {}
	bool hasErrorWeightsFunction() override { return true; }
	// A weight is the reciprocal of the permitted error of its state. The counter is raised before
	// the comparison, so m_badAfterCalls = 0 spoils the first call and 10 spoils calls from the
	// eleventh on.
	int calculateErrorWeights(const double * y, double * w) override {
		++m_nCalls;
		for (unsigned int i = 0; i < m_n; ++i)
			w[i] = 1.0 / (1e-7 * std::fabs(y[i]) + 1e-9);
		if (m_nCalls > m_badAfterCalls)
			w[3] = m_badWeight;
		// Reports success even with a spoiled weight, so the integrator has to find it by checking
		// the values itself.
		return 0;
	}
	unsigned int	m_nCalls = 0;
	unsigned int	m_badAfterCalls = 1000000;
	double			m_badWeight = 0;
};

TEST(CVODETolerances, ErrorWeightFunctionOfTheModelIsUsed) {
	CaptureHandler capture;
	WeightedHeatChain model;
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	// One entry for ten states would also be refused by init() if the vector were consulted.
	integ.m_absTolVec = {1.0}; // ignored: the model's weights take precedence
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	ASSERT_TRUE(integrateTo(integ, 0.2));
	EXPECT_GT(model.m_nCalls, 0u);
	EXPECT_LT(maxAbsError(integ.y_out(0.2), model.exact(0.2)), 1e-6);
}

TEST(CVODETolerances, InvalidErrorWeightsOfTheModelFailTheStep) {
	// weights that would switch off or spoil the error test, at the first step and later on
	for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
		for (unsigned int badAfter : {0u, 10u}) {
			CaptureHandler capture;
			WeightedHeatChain model;
			model.m_badWeight = bad;
			model.m_badAfterCalls = badAfter;
			CVODETestLES les(CVODETestLES::Dense);
			TRELVO::IntegratorSundialsCVODE integ;
			integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
			int res = 1;
			double tLast = 0;
			// tLast is updated only after a successful step. If the first step fails, it stays at
			// the start time 0. The limit of 1000 steps ends the loop should the bad weight never
			// be noticed.
			for (int i = 0; i < 1000 && (res = integ.step()) == 1; ++i)
				tLast = integ.t();
			EXPECT_EQ(res, -1) << bad << " after " << badAfter;
			EXPECT_EQ(integ.t(), tLast);
			// Exactly one message: the weight's own report must not be repeated by retries.
			// CVODE's error follows separately.
			EXPECT_EQ(capture.count("Invalid error weight"), 1u) << bad << " after " << badAfter;
			EXPECT_GE(capture.count("Error in CVODE Integrator module 'CVODE'"), 1u) << bad << " after " << badAfter;
		}
	}
}

TEST(CVODETolerances, PerStateTolerancesSelectAccuracy) {
	CaptureHandler capture;
	// tight per-state tolerances while the scalar absolute tolerance stays at its loose default
	HeatChainModel model(10, 20, 0.5, 1, 0);
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_relTol = 1e-9;
	integ.m_absTolVec.assign(10, 1e-11);
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	ASSERT_TRUE(integrateTo(integ, 0.2));
	// A hundred times tighter than the bound used elsewhere for a relative tolerance of 1e-7, to
	// match the tighter settings here.
	EXPECT_LT(maxAbsError(integ.y_out(0.2), model.exact(0.2)), 1e-8);
}

TEST(CVODETolerances, AbsTolVectorOfWrongLengthIsRefused) {
	CaptureHandler capture;
	HeatChainModel model(10, 20);
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	// Besides one too few and one too many for the ten states, length 1 is tried: it must not be
	// taken as a single tolerance for all states.
	for (size_t len : {1u, 9u, 11u}) {
		integ.m_absTolVec.assign(len, 1e-6);
		try {
			integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
			FAIL() << "accepted length " << len;
		}
		catch (OLM::Exception & ex) {
			EXPECT_STREQ(ex.what(), "Invalid size of absTolVec.");
			EXPECT_EQ(ex.messageStack().back().location, "[IntegratorSundialsCVODE::init]");
		}
		// A refused set-up leaves no CVODE memory behind. The same integrator is used for the next
		// length, so refusals must not build on each other.
		EXPECT_EQ(integ.cvodeMem(), nullptr);
	}
}


// *** Model results ***

/*! Heat chain whose setY() or ydot() fails after a given time. */
class FailingHeatChain : public HeatChainModel {
public:
	FailingHeatChain() : HeatChainModel(10, 20, 0.5, 1, 0) {}
	// The base class runs first, so the state is stored and the call counted even when the
	// evaluation is then reported as failed. Failures start once the stored time passes m_tFail or
	// the call count passes m_failAfterEvals, and stop after m_maxFailures of them. The time test
	// relies on setTime() having been called before setY().
	CalculationResult setY(const double * y) override {
		HeatChainModel::setY(y);
		if ((m_t > m_tFail || m_nSetY > m_failAfterEvals) && m_nFailures < m_maxFailures) {
			++m_nFailures;
			return static_cast<CalculationResult>(m_result);
		}
		return CalculationSuccess;
	}
	CalculationResult ydot(double * yd) override {
		// Throwing depends on the time alone; the failure counters of setY() play no part here.
		if (m_throw && m_t > m_tFail)
			throw OLM::Exception("broken model", "[FailingHeatChain::ydot]");
		return HeatChainModel::ydot(yd);
	}
	double			m_tFail = 0.05;
	// The default of a million is meant to be out of reach, so this trigger is off unless a test
	// lowers it.
	unsigned int	m_failAfterEvals = 1000000;
	// An int and not the enumeration, so that a case can also return a number outside the named
	// results.
	int				m_result = CalculationRecoverableError;
	unsigned int	m_maxFailures = 1000000;
	unsigned int	m_nFailures = 0;
	bool			m_throw = false;
};

TEST(CVODEModelResults, RecoverableErrorsAreWarnedAndRetried) {
	CaptureHandler capture;
	FailingHeatChain model;
	// After three failures the model works again. Retries that still reach beyond t = 0.05 use
	// these up, and the integration can then go on to 0.2.
	model.m_maxFailures = 3;
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_relTol = 1e-7;
	integ.m_absTol = 1e-9;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	ASSERT_TRUE(integrateTo(integ, 0.2));
	EXPECT_EQ(model.m_nFailures, 3u);
	// one warning per failed evaluation
	EXPECT_EQ(capture.count("setY() function (in physical model) returned with 'recoverable error' at time t="), 3u);
	for (const CaptureHandler::Msg & m : capture.m_msgs) {
		if (m.text.find("recoverable error") != std::string::npos) {
			EXPECT_EQ(m.type, OLM::MT_Warning);
			EXPECT_EQ(m.verbosity, 2);
			EXPECT_EQ(m.location, "[IntegratorSundialsCVODE_f]");
		}
	}
	EXPECT_LT(maxAbsError(integ.y_out(0.2), model.exact(0.2)), 1e-6);
}

struct FailureCase {
	const char *	name;
	int				result;
	bool			throws;
	// Number of setY() calls after which evaluations fail regardless of the time; 1000000 leaves
	// only the time limit.
	unsigned int	failAfterEvals;
};

void PrintTo(const FailureCase & c, std::ostream * os) { *os << c.name; }

class CVODEModelFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CVODEModelFailure, StepFailsAndStaysAtLastGoodStep) {
	const FailureCase & c = GetParam();
	CaptureHandler capture;
	FailingHeatChain model;
	model.m_result = c.result;
	model.m_throw = c.throws;
	model.m_failAfterEvals = c.failAfterEvals;
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	int res = 1;
	double tLast = 0;
	std::vector<double> yLast;
	// steps end on communication points: the last good step is a stop-time return
	for (int i = 0; i < 10000; ++i) {
		// Next multiple of 0.01 after the current time: t = 0.034 gives 3.4, rounded down to 3,
		// and so 0.04. At t = 0.03 the quotient may come out just below 3; the added 1e-9 lifts it
		// over, giving 0.04 again. Without it, the stop time could be the current time and the
		// loop would make no progress.
		integ.m_stopTime = (std::floor(integ.t() / 0.01 + 1e-9) + 1) * 0.01;
		if ((res = integ.step()) != 1)
			break;
		tLast = integ.t();
		// Copied, since the failing step that follows works on the integrator's own storage. The
		// comparison below needs the values from before it.
		yLast.assign(integ.y_out(tLast), integ.y_out(tLast) + 10);
	}
	ASSERT_EQ(res, -1) << c.name;
	EXPECT_EQ(integ.t(), tLast);
	// No evaluation beyond m_tFail succeeds, so no step can end there; the 1e-12 allows for
	// rounding in the multiples of 0.01.
	EXPECT_LE(tLast, model.m_tFail + 1e-12);
	EXPECT_EQ(std::vector<double>(integ.y_out(tLast), integ.y_out(tLast) + 10), yLast);
	EXPECT_GE(capture.count("Error in CVODE Integrator module 'CVODE', function 'CVode':"), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Results, CVODEModelFailure, ::testing::Values(
	FailureCase{"Abort", TRELVO::ModelInterface::CalculationAbort, false, 1000000},
	FailureCase{"OtherValue", 7, false, 1000000},
	// every evaluation fails from some point on: CVODE gives up after repeated retries
	FailureCase{"AlwaysRecoverable", TRELVO::ModelInterface::CalculationRecoverableError, false, 40},
	FailureCase{"Exception", 0, true, 1000000}
), [](const ::testing::TestParamInfo<FailureCase> & info) { return std::string(info.param.name); });


// *** Initialisation messages and errors ***

struct InitCase {
	const char *		name;
	CVODETestLES::Kind	kind;
	bool				withPrecond;
	bool				withJacobian;
	std::vector<std::string> messages; // progress messages in order
};

void PrintTo(const InitCase & c, std::ostream * os) { *os << c.name; }

class CVODEInitMessages : public ::testing::TestWithParam<InitCase> {};

TEST_P(CVODEInitMessages, ReportsSetUpInOrder) {
	const InitCase & c = GetParam();
	CaptureHandler capture;
	HeatChainModel model(10, 20);
	CVODETestLES les(c.kind);
	HeatChainJacobian jac(10, 20);
	HeatChainJacobiPrecond prec(20);
	TRELVO::IntegratorSundialsCVODE integ;
	// Gives the coefficient a value that init() reports, which adds the second message to each
	// expected list.
	integ.m_nonlinConvCoef = 0.01;
	integ.init(&model, 0, model.y0(), &les, c.withPrecond ? &prec : nullptr, c.withJacobian ? &jac : nullptr);
	std::vector<std::string> texts;
	for (const CaptureHandler::Msg & m : capture.m_msgs) {
		// Checked for each captured message, so a warning or error during the set-up fails the
		// test even before the texts are compared.
		EXPECT_EQ(m.type, OLM::MT_Progress) << m.text;
		EXPECT_EQ(m.location, "[IntegratorSundialsCVODE::init]");
		EXPECT_EQ(m.verbosity, 1);
		texts.push_back(m.text);
	}
	// Compares the whole list, so a missing, additional or reordered message is a failure.
	EXPECT_EQ(texts, c.messages);
	// the preconditioner is initialised only with a Krylov solver
	EXPECT_EQ(prec.m_model != nullptr, c.withPrecond && c.kind == CVODETestLES::SPGMR);
}

// The J*v message is expected only when a Krylov solver comes with a preconditioner, and its text
// depends on whether a Jacobian is given. That Jacobian is initialised ahead of the linear solver,
// the preconditioner after it. With a direct solver a preconditioner is passed but leaves no
// message.
INSTANTIATE_TEST_SUITE_P(Setups, CVODEInitMessages, ::testing::Values(
	InitCase{"KrylovAlone", CVODETestLES::SPGMR, false, false,
		{"Initializing CVODE integrator\n", "Setting NonlinConvCoef to 0.01.\n", "Initializing LES solver implementation\n"}},
	InitCase{"KrylovPrecond", CVODETestLES::SPGMR, true, false,
		{"Initializing CVODE integrator\n", "Setting NonlinConvCoef to 0.01.\n", "Initializing LES solver implementation\n",
		 "Using DQ-Approximation for J*v function.\n", "Initializing Preconditioner implementation\n"}},
	InitCase{"KrylovPrecondJacobian", CVODETestLES::SPGMR, true, true,
		{"Initializing CVODE integrator\n", "Setting NonlinConvCoef to 0.01.\n", "Initializing Jacobian implementation\n",
		 "Initializing LES solver implementation\n", "Registering own Jacobian implementation with J*v function.\n",
		 "Initializing Preconditioner implementation\n"}},
	InitCase{"DirectWithPrecond", CVODETestLES::Dense, true, false,
		{"Initializing CVODE integrator\n", "Setting NonlinConvCoef to 0.01.\n", "Initializing LES solver implementation\n"}}
), [](const ::testing::TestParamInfo<InitCase> & info) { return std::string(info.param.name); });

TEST(CVODEInit, InvalidArgumentsAreRefused) {
	CaptureHandler capture;
	HeatChainModel model(4, 20);
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	std::vector<double> yNaN(4, 0.0);
	// The NaN sits in the third entry, so checking just the first start value would not find it.
	yNaN[2] = std::numeric_limits<double>::quiet_NaN();
	// Each call spoils one argument and keeps the others valid, so a refusal can only come from
	// that argument.
	EXPECT_THROW(integ.init(&model, 0, model.y0(), nullptr, nullptr, nullptr), OLM::Exception);
	EXPECT_THROW(integ.init(nullptr, 0, model.y0(), &les, nullptr, nullptr), OLM::Exception);
	EXPECT_THROW(integ.init(&model, 0, nullptr, &les, nullptr, nullptr), OLM::Exception);
	EXPECT_THROW(integ.init(&model, 0, yNaN.data(), &les, nullptr, nullptr), OLM::Exception);
	EXPECT_THROW(integ.init(&model, std::numeric_limits<double>::infinity(), model.y0(), &les, nullptr, nullptr), OLM::Exception);
	EXPECT_EQ(integ.cvodeMem(), nullptr);
}

TEST(CVODEInit, SettingsThatAreNotNumbersAreRefused) {
	CaptureHandler capture;
	// Each function changes one setting, either of the integrator or, for the first step size, of
	// the model. The lambdas capture nothing and so convert to plain function pointers.
	struct { const char * name; void (*spoil)(TRELVO::IntegratorSundialsCVODE &, HeatChainModel &); } cases[] = {
		{"relTol NaN", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_relTol = std::nan(""); }},
		{"absTol inf", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_absTol = HUGE_VAL; }},
		{"absTolVec NaN", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_absTolVec = {1e-6, std::nan(""), 1e-6, 1e-6}; }},
		{"maxStep NaN", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_maxStep = std::nan(""); }},
		{"minStep NaN", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_minStep = std::nan(""); }},
		{"convCoef NaN", [](TRELVO::IntegratorSundialsCVODE & i, HeatChainModel &) { i.m_nonlinConvCoef = std::nan(""); }},
		{"dt0 NaN", [](TRELVO::IntegratorSundialsCVODE &, HeatChainModel & m) { m.m_dt0 = std::nan(""); }},
	};
	for (const auto & c : cases) {
		// Fresh objects for each case, so that an earlier spoiled setting cannot cause the
		// refusal.
		HeatChainModel model(4, 20);
		CVODETestLES les(CVODETestLES::Dense);
		TRELVO::IntegratorSundialsCVODE integ;
		c.spoil(integ, model);
		EXPECT_THROW(integ.init(&model, 0, model.y0(), &les, nullptr, nullptr), OLM::Exception) << c.name;
		EXPECT_EQ(integ.cvodeMem(), nullptr) << c.name;
	}
	// an unlimited largest step is a valid setting
	HeatChainModel model(4, 20);
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	// Infinity has to pass here although it is refused for the absolute tolerance, so one common
	// test for finite values would not do.
	integ.m_maxStep = std::numeric_limits<double>::infinity();
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	ASSERT_EQ(integ.step(), 1);
	EXPECT_THROW(integ.y_out(std::nan("")), OLM::Exception);
}

TEST(CVODEErrorHandler, WarningsAndErrorsOfCVODEBecomeMessages) {
	CaptureHandler capture;
	// far from t = 0 the first step is below the time's resolution: CVODE warns (positive code)
	HeatChainModel model(4, 20);
	CVODETestLES les(CVODETestLES::Dense);
	TRELVO::IntegratorSundialsCVODE integ;
	// Near 1e15 neighbouring doubles are 0.125 apart, so adding the model's first step of 1e-4
	// leaves the time unchanged, which CVODE warns about.
	integ.init(&model, 1e15, model.y0(), &les, nullptr, nullptr);
	// The result is ignored: only the warning matters, not whether the step succeeds.
	integ.step();
	// a stop time behind the current time is refused (negative code)
	integ.m_stopTime = 1;
	EXPECT_EQ(integ.step(), -1);

	const std::string warning = "CVODE Integrator module 'CVODE', function 'CVode': Internal t = ";
	const std::string error = "Error in CVODE Integrator module 'CVODE', function 'CVodeSetStopTime':\n";
	unsigned int nWarnings = 0, nErrors = 0;
	for (const CaptureHandler::Msg & m : capture.m_msgs) {
		// Skips messages from elsewhere, such as the progress reports of init().
		if (m.location != "[CVErrHandlerFn_f]")
			continue;
		EXPECT_EQ(m.verbosity, -1) << m.text;
		// Compares only the beginning, because the numbers that follow depend on the step.
		if (m.text.compare(0, warning.size(), warning) == 0) {
			++nWarnings;
			EXPECT_EQ(m.type, OLM::MT_Warning);
			EXPECT_EQ(m.text.back(), '\n');
		}
		else if (m.text.compare(0, error.size(), error) == 0) {
			++nErrors;
			EXPECT_EQ(m.type, OLM::MT_Error);
			EXPECT_GT(m.text.size(), error.size()); // CVODE's own text follows
		}
		else {
			ADD_FAILURE() << "unexpected message: " << m.text;
		}
	}
	// CVODE may repeat its warning, so only a minimum is required, while the single refused stop
	// time must give exactly one error.
	EXPECT_GE(nWarnings, 1u);
	EXPECT_EQ(nErrors, 1u);
}

TEST(CVODEInit, NotInitialisedIntegratorFailsCleanly) {
	CaptureHandler capture;
	TRELVO::IntegratorSundialsCVODE integ;
	EXPECT_EQ(integ.step(), -1);
	EXPECT_THROW(integ.y_out(0), OLM::Exception);
	EXPECT_EQ(integ.serializationSize(), 0u);
	// A null cursor is enough, since both calls have to throw before reading or writing through
	// it.
	void * p = nullptr;
	EXPECT_THROW(integ.serialize(p), OLM::Exception);
	EXPECT_THROW(integ.deserialize(p), OLM::Exception);
}


// *** Krylov preconditioner set-up ***

TEST(CVODEPrecondSetup, FailedJacobianSetupIsReportedAtOnce) {
	// By the SUNDIALS convention a positive result is recoverable and a negative one is not. Both
	// must end the step with -1 here.
	for (int jacResult : {1, -1}) {
		CaptureHandler capture;
		HeatChainModel model(10, 20, 0.5);
		CVODETestLES les(CVODETestLES::SPGMR);
		HeatChainJacobian jac(10, 20);
		jac.m_setupResult = jacResult;
		HeatChainJacobiPrecond prec(20);
		TRELVO::IntegratorSundialsCVODE integ;
		integ.init(&model, 0, model.y0(), &les, &prec, &jac);
		int res = 1;
		// The limit only bounds the loop; the checks below require that not even the first step
		// succeeds, as the time must still be 0.
		for (int i = 0; i < 100 && (res = integ.step()) == 1; ++i) {}
		EXPECT_EQ(res, -1) << jacResult;
		EXPECT_GE(jac.m_nSetups, 1u);
		// the preconditioner was never built from the failed Jacobian
		EXPECT_EQ(prec.m_nSetups, 0u) << jacResult;
		EXPECT_EQ(integ.t(), 0);
	}
}

TEST(CVODEPrecondSetup, JacobianRegeneratedOnlyWhenCVODEAsks) {
	CaptureHandler capture;
	HeatChainModel model(10, 20, 0.5);
	CVODETestLES les(CVODETestLES::SPGMR);
	HeatChainJacobian jac(10, 20);
	HeatChainJacobiPrecond prec(20);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &les, &prec, &jac);
	ASSERT_TRUE(integrateTo(integ, 1.0));
	// every preconditioner set-up, Jacobian set-ups only when CVODE has no usable Jacobian data
	EXPECT_GE(prec.m_nSetups, jac.m_nSetups);
	// CVODE also asks for a new preconditioner when just the step size or order has changed, and
	// then lets the saved Jacobian data be reused. Jacobian set-ups can thus be fewer than
	// preconditioner set-ups, but at least one is needed to begin with.
	EXPECT_GE(jac.m_nSetups, 1u);
}
