// The evaluation of the room model (setTime, setY, ydot) runs thousands of times per simulated day
// and must not allocate: this executable counts every allocation through operator new.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"

namespace {
std::atomic<unsigned long> g_allocations(0);
}

void * operator new(std::size_t size) {
	++g_allocations;
	if (void * p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}
void * operator new[](std::size_t size) {
	++g_allocations;
	if (void * p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}
void operator delete(void * p) noexcept { std::free(p); }
void operator delete[](void * p) noexcept { std::free(p); }
void operator delete(void * p, std::size_t) noexcept { std::free(p); }
void operator delete[](void * p, std::size_t) noexcept { std::free(p); }

using namespace RoomTest;

TEST(ModelInterfaceAllocations, evaluationAllocatesNothing) {
	for (bool moisture : { false, true }) {
		SCOPED_TRACE(moisture ? "moisture balance" : "energy only");
		LoadedModel lm;
		lm.model.readProject(BV_SOURCE_DIR "/resources/bramvelde_project.rmxml", lm.db);
		lm.model.m_room.MoistureBalanceEnabled = moisture;
		lm.model.initClimate(BV_SOURCE_DIR "/resources", QString());
		lm.model.init(lm.db);
		BV::BramveldeModelInterface & m = lm.model;
		std::vector<double> y(m.y0(), m.y0() + m.n());
		std::vector<double> ydot(m.n());
		// a warm state, at day and night, on week days and week ends, in summer and winter
		y[m.n() - (moisture ? 2 : 1)] *= 1.02;
		m.setTime(0);
		m.setY(y.data());
		const unsigned long before = g_allocations;
		for (double t = 0; t < 31536000; t += 86400 * 7 + 3 * 3600 + 17) {
			m.setTime(t);
			m.setY(y.data());
			m.ydot(ydot.data());
		}
		EXPECT_EQ(before, g_allocations.load());
	}
}
