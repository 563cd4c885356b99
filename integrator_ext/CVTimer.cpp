#include "CVTimer.h"

#include <chrono>
#include <cstdint>

namespace {

// Counter readings in nanoseconds of the monotonic clock.
std::int64_t	g_start[CV_TIMER_SLOTS];
std::int64_t	g_stop[CV_TIMER_SLOTS];
double			g_last[CV_TIMER_SLOTS];
double			g_total[CV_TIMER_SLOTS];
bool			g_running[CV_TIMER_SLOTS];
std::int64_t	g_frequency = 0;

inline std::int64_t counterNow() {
	return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
			std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

extern "C" {

void CVTimerStart(CVTimerSlot slot) {
	if (g_frequency == 0)
		g_frequency = 1000000000; // the counter counts nanoseconds
	g_start[slot] = counterNow();
	g_last[slot] = 0;
	g_running[slot] = true;
}

double CVTimerStop(CVTimerSlot slot) {
	if (g_last[slot] != 0)
		return g_last[slot];
	// a stop on a slot that was never started has no interval to measure
	if (g_frequency == 0 || g_start[slot] == 0)
		return 0;
	g_running[slot] = false;
	g_stop[slot] = counterNow();
	g_last[slot] = static_cast<double>(g_stop[slot] - g_start[slot]) / static_cast<double>(g_frequency);
	g_total[slot] += g_last[slot];
	return g_last[slot];
}

int CVTimerRunning(CVTimerSlot slot) {
	return g_running[slot] ? 1 : 0;
}

double CVTimerGetTotal(CVTimerSlot slot) {
	return g_total[slot];
}

void CVTimerResetTotal(CVTimerSlot slot) {
	g_total[slot] = 0;
}

} // extern "C"
