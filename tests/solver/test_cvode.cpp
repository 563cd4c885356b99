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
	struct Msg {
		std::string text;
		int type;
		std::string location;
		int verbosity;
	};
	CaptureHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~CaptureHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char * location, int verbosity) override {
		m_msgs.push_back(Msg{msg, type, location ? location : "", verbosity});
	}
	unsigned int count(const std::string & text) const {
		unsigned int c = 0;
		for (const Msg & m : m_msgs)
			if (m.text.find(text) != std::string::npos)
				++c;
		return c;
	}
	std::vector<Msg> m_msgs;
};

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
	const char *		name;
	CVODETestLES::Kind	kind;
	bool				withPrecond;
	bool				withJacobian;
};

class CVODEHeatChain : public ::testing::TestWithParam<LESCase> {};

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
	integ.m_relTol = 1e-7;
	integ.m_absTol = 1e-9;
	integ.init(&model, 0, model.y0(), &les, c.withPrecond ? &prec : nullptr, c.withJacobian ? &jac : nullptr);

	// compare at the steps' ends and at interpolated times inside the last step
	for (double tOut : {0.001, 0.01, 0.1, 0.5, 2.0}) {
		ASSERT_TRUE(integrateTo(integ, tOut)) << c.name;
		EXPECT_EQ(integ.t(), tOut);
		EXPECT_LT(maxAbsError(integ.y_out(integ.t()), model.exact(tOut)), 2e-6) << c.name << " t=" << tOut;
		double tMid = integ.t() - 0.5 * integ.dt();
		EXPECT_LT(maxAbsError(integ.y_out(tMid), model.exact(tMid)), 2e-6) << c.name << " t=" << tMid;
	}
	if (c.withPrecond) {
		EXPECT_GT(prec.m_nSolves, 0u);
	}
	if (c.withJacobian) {
		EXPECT_GT(jac.m_nJacTimesVec, 0u);
	}
	EXPECT_EQ(capture.count("Error"), 0u);
}

INSTANTIATE_TEST_SUITE_P(LESSetups, CVODEHeatChain, ::testing::Values(
	LESCase{"Dense", CVODETestLES::Dense, false, false},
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
	integ.m_absTolVec = {1e-12, 1e-16, 1e-12};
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
	EXPECT_NEAR(y[0], 0.2083340149701255e-07, 1e-11);
	EXPECT_NEAR(y[1], 0.8333360770334713e-13, 1e-16);
	EXPECT_NEAR(y[2], 0.9999999791665050, 1e-8);
}
