// FMU-state section of the CVODE integrator: write, read back, continue identically.

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <CVTimer.h>
#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! Time and states after each of k steps. */
std::vector<double> takeSteps(TRELVO::IntegratorSundialsCVODE & integ, unsigned int n, int k) {
	std::vector<double> trace;
	for (int i = 0; i < k; ++i) {
		EXPECT_EQ(integ.step(), 1);
		trace.push_back(integ.t());
		trace.push_back(integ.dt());
		const double * y = integ.y_out(integ.t());
		trace.insert(trace.end(), y, y + n);
	}
	return trace;
}

} // namespace

// Matrix-free Krylov set-up without preconditioner: the integrator section alone holds the whole
// state of the integration, so a restored integration must continue bit for bit.
class CVODESerialization : public ::testing::Test {
protected:
	static const unsigned int N = 12;
	/*! A set-up that never stepped, configured as the one that wrote m_state. */
	struct Fresh {
		Fresh() {
			integ.m_relTol = 1e-6;
			integ.m_absTol = 1e-8;
			integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
		}
		HeatChainModel					model{N, 30, 0.5};
		CVODETestLES					les{CVODETestLES::SPGMR};
		TRELVO::IntegratorSundialsCVODE	integ;
	};
	void SetUp() override {
		m_integ.m_relTol = 1e-6;
		m_integ.m_absTol = 1e-8;
		m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr);
		m_integ.m_stopTime = 0.05;
		while (m_integ.t() < 0.05)
			ASSERT_EQ(m_integ.step(), 1);
		m_integ.m_stopTime = 0;
		ASSERT_EQ(m_integ.step(), 1); // not on a stop time
		m_state.resize(m_integ.serializationSize());
		void * p = m_state.data();
		m_integ.serialize(p);
		ASSERT_EQ(static_cast<char *>(p) - m_state.data(), static_cast<std::ptrdiff_t>(m_state.size()));
	}
	SilentHandler					m_silent;
	HeatChainModel					m_model{N, 30, 0.5};
	CVODETestLES					m_les{CVODETestLES::SPGMR};
	TRELVO::IntegratorSundialsCVODE	m_integ;
	std::vector<char>				m_state;
};

TEST_F(CVODESerialization, SectionSizeFollowsRecordLayout) {
	// BDF integrator record with scalar tolerances (760 + 80 N), the solution vector item
	// (8 + 8 N), time and step size
	EXPECT_EQ(m_state.size(), 760 + 80 * N + 8 + 8 * N + 16);
	// the record starts with its magic number
	const unsigned char magic[4] = {0x32, 0x49, 0x4D, 0x46};
	EXPECT_EQ(std::memcmp(m_state.data(), magic, 4), 0);
}

TEST_F(CVODESerialization, RestoredIntegrationContinuesIdentically) {
	const double t = m_integ.t();
	const double dt = m_integ.dt();
	std::vector<double> y(m_integ.y_out(t), m_integ.y_out(t) + N);
	std::vector<double> reference = takeSteps(m_integ, N, 15);

	// back into the same integrator, which stepped on meanwhile
	double totals[CV_TIMER_SLOTS];
	for (int i = 0; i < CV_TIMER_SLOTS; ++i)
		totals[i] = CVTimerGetTotal(i);
	void * p = m_state.data();
	m_integ.deserialize(p);
	EXPECT_EQ(static_cast<char *>(p) - m_state.data(), static_cast<std::ptrdiff_t>(m_state.size()));
	for (int i = 0; i < CV_TIMER_SLOTS; ++i)
		EXPECT_EQ(CVTimerGetTotal(i), totals[i]) << "slot " << i;
	EXPECT_EQ(m_integ.t(), t);
	EXPECT_EQ(m_integ.dt(), dt);
	EXPECT_EQ(std::vector<double>(m_integ.y_out(t), m_integ.y_out(t) + N), y);
	EXPECT_EQ(takeSteps(m_integ, N, 15), reference);

	// into a second integrator set up the same way that never stepped
	Fresh second;
	p = m_state.data();
	second.integ.deserialize(p);
	EXPECT_EQ(second.integ.t(), t);
	EXPECT_EQ(takeSteps(second.integ, N, 15), reference);
}

TEST_F(CVODESerialization, CorruptSectionIsRefusedAndChangesNothing) {
	const double t = m_integ.t();
	std::vector<double> y(m_integ.y_out(t), m_integ.y_out(t) + N);
	const size_t vecPos = m_state.size() - 16 - 8 * N - 8;
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Corruption { const char * name; size_t pos; std::vector<char> bytes; } cases[] = {
		{"magic", 0, {0, 0, 0, 0}},
		{"version", 4, {2, 0, 0, 0}},
		{"vector length", vecPos, {char(N + 1), 0, 0, 0, 0, 0, 0, 0}},
		{"state NaN", vecPos + 8, std::vector<char>(reinterpret_cast<const char *>(&nan), reinterpret_cast<const char *>(&nan) + 8)},
		{"time NaN", m_state.size() - 16, std::vector<char>(reinterpret_cast<const char *>(&nan), reinterpret_cast<const char *>(&nan) + 8)},
	};
	for (const Corruption & c : cases) {
		std::vector<char> bad = m_state;
		std::memcpy(bad.data() + c.pos, c.bytes.data(), c.bytes.size());
		void * p = bad.data();
		EXPECT_THROW(m_integ.deserialize(p), OLM::Exception) << c.name;
		EXPECT_EQ(m_integ.t(), t) << c.name;
		EXPECT_EQ(std::vector<double>(m_integ.y_out(t), m_integ.y_out(t) + N), y) << c.name;
	}
	// still usable afterwards
	EXPECT_EQ(m_integ.step(), 1);
}

TEST_F(CVODESerialization, ChangedBytesAreRefusedOrLeaveASteppableIntegrator) {
	// a fixed-seed set of byte changes anywhere in the section, each read into a fresh integrator
	std::mt19937 rng(4711);
	for (int k = 0; k < 300; ++k) {
		std::vector<char> bad = m_state;
		const size_t pos = rng() % bad.size();
		bad[pos] = static_cast<char>(bad[pos] ^ static_cast<char>(1 + rng() % 255));
		Fresh fresh;
		TRELVO::IntegratorSundialsCVODE & integ = fresh.integ;
		void * p = bad.data();
		try {
			integ.deserialize(p);
		}
		catch (OLM::Exception &) {
			// refused: nothing read, nothing changed
			EXPECT_EQ(p, static_cast<void *>(bad.data())) << "byte " << pos;
			EXPECT_EQ(integ.t(), 0) << "byte " << pos;
			EXPECT_EQ(integ.y_out(0)[0], 0.5) << "byte " << pos;
			continue;
		}
		// accepted (a change CVODE's record cannot tell from a valid state): the whole section was
		// read, and the integrator steps on or fails cleanly
		EXPECT_EQ(static_cast<char *>(p) - bad.data(), static_cast<std::ptrdiff_t>(bad.size())) << "byte " << pos;
		EXPECT_TRUE(std::isfinite(integ.t())) << "byte " << pos;
		for (int i = 0; i < 5; ++i) {
			const int res = integ.step();
			if (res != 1) {
				EXPECT_EQ(res, -1) << "byte " << pos;
				break;
			}
		}
	}
}
