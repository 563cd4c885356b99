// Stopwatch slots filled by a CVODE integration, for each kind of linear-solver set-up.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <CVTimer.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_PrecondBand.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

struct SlotCase {
	const char *		name;
	CVODETestLES::Kind	kind;
	bool				withPrecond;
	bool				withJacobian;
	std::set<int>		growing; // all other slots stay 0
	/*! The library's band preconditioner (it evaluates the right-hand side itself). */
	bool				libraryBandPrecond = false;
};

void PrintTo(const SlotCase & c, std::ostream * os) { *os << c.name; }

} // namespace

class CVODEStopwatch : public ::testing::TestWithParam<SlotCase> {};

TEST_P(CVODEStopwatch, IntegrationFillsTheSlotsOfItsSetUp) {
	const SlotCase & c = GetParam();
	SilentHandler silent;
	// something on the clock from before: init must clear it
	for (int i = 0; i < CV_TIMER_SLOTS; ++i) {
		CVTimerStart(i);
		CVTimerStop(i);
	}
	HeatChainModel model(30, 50, 0.5);
	CVODETestLES les(c.kind, 1);
	HeatChainJacobian jac(30, 50);
	HeatChainJacobiPrecond prec(50);
	TRELVO::PrecondBand bandPrec(1, 1, TRELVO::PrecondInterface::Left);
	TRELVO::PrecondInterface * precond = c.libraryBandPrecond ? static_cast<TRELVO::PrecondInterface *>(&bandPrec) : &prec;
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &les, c.withPrecond ? precond : nullptr, c.withJacobian ? &jac : nullptr);
	for (int i = 0; i < CV_TIMER_SLOTS; ++i)
		EXPECT_EQ(CVTimerGetTotal(i), 0) << "slot " << i << " after init";

	integ.m_stopTime = 2.0;
	while (integ.t() < 2.0)
		ASSERT_EQ(integ.step(), 1);

	for (int i = 0; i < CV_TIMER_SLOTS; ++i) {
		if (c.growing.count(i))
			EXPECT_GT(CVTimerGetTotal(i), 0) << c.name << " slot " << i;
		else
			EXPECT_EQ(CVTimerGetTotal(i), 0) << c.name << " slot " << i;
	}
	// nesting: Jacobian work lies inside the linear set-ups, Krylov products inside the solves
	EXPECT_GE(CVTimerGetTotal(1), CVTimerGetTotal(3));
	EXPECT_GE(CVTimerGetTotal(2), CVTimerGetTotal(6));
}

INSTANTIATE_TEST_SUITE_P(Setups, CVODEStopwatch, ::testing::Values(
	// rhs, setup, solve, Jacobian, factorisation, difference-quotient Jacobian evaluations
	SlotCase{"Dense", CVODETestLES::Dense, false, false, {0, 1, 2, 3, 4, 5}},
	SlotCase{"Band", CVODETestLES::Band, false, false, {0, 1, 2, 3, 4, 5}},
	// the system's own Jacobian function: timed as Jacobian evaluation, no difference quotients
	SlotCase{"DenseOwnJacobian", CVODETestLES::DenseJac, false, false, {0, 1, 2, 3, 4}},
	// matrix-free without preconditioner: no set-up at all; products by difference quotients
	SlotCase{"SPGMR", CVODETestLES::SPGMR, false, false, {0, 2, 6, 7}},
	// own J*v replaces the difference-quotient product
	SlotCase{"SPGMRPrecJac", CVODETestLES::SPGMR, true, true, {0, 1, 2, 3, 6, 8, 10}},
	SlotCase{"SPBCGSPrec", CVODETestLES::SPBCGS, true, false, {0, 1, 2, 6, 7, 8, 10}},
	// the library's band preconditioner: its set-up and solves in their slots, its difference
	// quotients with the other difference-quotient evaluations
	SlotCase{"SPGMRLibraryBandPrec", CVODETestLES::SPGMR, true, false, {0, 1, 2, 5, 6, 7, 8, 10}, true}
), [](const ::testing::TestParamInfo<SlotCase> & info) { return std::string(info.param.name); });
