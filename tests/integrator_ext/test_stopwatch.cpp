// Solver stopwatch: interval bookkeeping and the reset by a successful CVodeInit.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include <CVTimer.h>
#include <CVTimerHooks.h>

namespace {

void sleepMs(int ms) {
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int zeroRhs(realtype, N_Vector, N_Vector ydot, void *) {
	N_VConst(0, ydot);
	return 0;
}

void resetAll() {
	for (int i = 0; i < CV_TIMER_SLOTS; ++i)
		CVTimerResetTotal(i);
}

} // namespace

TEST(CVTimer, StopAddsIntervalOnceAndSecondStopAddsNothing) {
	resetAll();
	CVTimerStart(3);
	sleepMs(5);
	double dt = CVTimerStop(3);
	EXPECT_GE(dt, 0.004);
	EXPECT_LT(dt, 5.0);
	EXPECT_DOUBLE_EQ(CVTimerGetTotal(3), dt);
	// a second stop returns the same interval and adds nothing
	sleepMs(2);
	EXPECT_EQ(CVTimerStop(3), dt);
	EXPECT_DOUBLE_EQ(CVTimerGetTotal(3), dt);
	// the next interval accumulates
	CVTimerStart(3);
	sleepMs(2);
	double dt2 = CVTimerStop(3);
	EXPECT_DOUBLE_EQ(CVTimerGetTotal(3), dt + dt2);
	CVTimerResetTotal(3);
	EXPECT_EQ(CVTimerGetTotal(3), 0);
}

TEST(CVTimer, RestartDropsUnfinishedIntervalAndSlotsNest) {
	resetAll();
	CVTimerStart(1);
	CVTimerStart(2);
	sleepMs(20);
	CVTimerStart(2); // restart: the 20 ms so far are lost for slot 2
	sleepMs(2);
	CVTimerStop(2);
	CVTimerStop(1);
	EXPECT_GE(CVTimerGetTotal(1), 0.02);
	EXPECT_LT(CVTimerGetTotal(2), 0.02);
	EXPECT_GT(CVTimerGetTotal(2), 0);
	// the inner interval lies inside the outer one
	EXPECT_GT(CVTimerGetTotal(1), CVTimerGetTotal(2));
}

TEST(CVTimer, StopOfNeverStartedSlotAddsNothing) {
	EXPECT_EQ(CVTimerStop(23), 0);
	EXPECT_EQ(CVTimerGetTotal(23), 0);
}

TEST(CVTimer, SuccessfulCVodeInitResetsAllTotalsFailedOneKeepsThem) {
	SUNContext ctx = nullptr;
	ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0);
	N_Vector y = N_VNew_Serial(3, ctx);
	N_VConst(1, y);
	void * mem = CVodeCreate(CV_BDF, ctx);
	ASSERT_NE(mem, nullptr);

	for (int slot : {0, 5, 10}) {
		CVTimerStart(slot);
		sleepMs(1);
		CVTimerStop(slot);
	}
	const double t5 = CVTimerGetTotal(5);
	ASSERT_GT(t5, 0);
	// a failing CVodeInit (no initial vector) leaves the totals untouched
	EXPECT_NE(CVTimerCVodeInit(mem, zeroRhs, 0, nullptr), CV_SUCCESS);
	EXPECT_EQ(CVTimerGetTotal(5), t5);
	// a successful one resets all of them
	EXPECT_EQ(CVTimerCVodeInit(mem, zeroRhs, 0, y), CV_SUCCESS);
	for (int i = 0; i < CV_TIMER_SLOTS; ++i)
		EXPECT_EQ(CVTimerGetTotal(i), 0) << "slot " << i;

	CVodeFree(&mem);
	N_VDestroy(y);
	SUNContext_Free(&ctx);
}
