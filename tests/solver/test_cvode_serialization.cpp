// FMU-state section of the CVODE integrator: write, read back, continue identically.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <CVStateSerialization.h>
#include <CVTimer.h>
#include <OLM_Exception.h>
#include <OLM_FormatText.h>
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
	// CVODE's time tn in the record (BDF, scalar tolerance): magic and version, uround, three
	// kinds, both tolerances, 6 + 4 vector items, tstopset, tstop, five integers, six doubles
	const size_t tnPos = 8 + 8 + 12 + 8 + 8 + 10 * (8 + 8 * N) + 4 + 8 + 20 + 6 * 8;
	double tn = 0;
	std::memcpy(&tn, m_state.data() + tnPos, 8);
	ASSERT_EQ(tn, t);
	auto bytesOf = [](double v) { return std::vector<char>(reinterpret_cast<const char *>(&v), reinterpret_cast<const char *>(&v) + 8); };
	struct Corruption { const char * name; size_t pos; std::vector<char> bytes; } cases[] = {
		{"magic", 0, {0, 0, 0, 0}},
		{"version", 4, {2, 0, 0, 0}},
		{"vector length", vecPos, {char(N + 1), 0, 0, 0, 0, 0, 0, 0}},
		{"state NaN", vecPos + 8, std::vector<char>(reinterpret_cast<const char *>(&nan), reinterpret_cast<const char *>(&nan) + 8)},
		{"time NaN", m_state.size() - 16, std::vector<char>(reinterpret_cast<const char *>(&nan), reinterpret_cast<const char *>(&nan) + 8)},
		// CVODE's time far from the integrator's: the next step would never reach the interval end
		{"CVODE time before the start", tnPos, bytesOf(-1e12)},
		{"integrator time far after CVODE's", m_state.size() - 16, bytesOf(4.6e14)},
		{"CVODE time one step off", tnPos, bytesOf(t + m_integ.dt())},
		{"both times before the start", tnPos, bytesOf(-5)},
	};
	for (const Corruption & c : cases) {
		std::vector<char> bad = m_state;
		std::memcpy(bad.data() + c.pos, c.bytes.data(), c.bytes.size());
		if (std::string(c.name) == "both times before the start")
			std::memcpy(bad.data() + m_state.size() - 16, c.bytes.data(), 8);
		void * p = bad.data();
		EXPECT_THROW(m_integ.deserialize(p), OLM::Exception) << c.name;
		EXPECT_EQ(m_integ.t(), t) << c.name;
		EXPECT_EQ(std::vector<double>(m_integ.y_out(t), m_integ.y_out(t) + N), y) << c.name;
	}
	// still usable afterwards
	EXPECT_EQ(m_integ.step(), 1);
}

// What the user sees when a state's integrator section holds values no integration of this
// integrator can have: the message names the field, and the integrator stays as it was.
TEST_F(CVODESerialization, RefusalNamesTheField) {
	const double t = m_integ.t();
	std::vector<double> y(m_integ.y_out(t), m_integ.y_out(t) + N);
	// positions in the record (BDF, scalar tolerance): magic and version, uround, three kinds,
	// reltol at 28, abstol at 36, 6 + 4 vector items from 44, tstopset, tstop, then q, qprime,
	// next_q, qwait and L
	const size_t zn0 = 44 + 8;
	const size_t q = 44 + 10 * (8 + 8 * N) + 12;
	const size_t vecPos = m_state.size() - 16 - 8 * N - 8;
	auto put = [](std::vector<char> & b, size_t pos, auto v) { std::memcpy(b.data() + pos, &v, sizeof(v)); };
	struct Case { const char * field; std::function<void(std::vector<char> &)> edit; } cases[] = {
		{ "q", [&](std::vector<char> & b) { put(b, q, std::int32_t(2147483647)); } },
		{ "qwait", [&](std::vector<char> & b) { put(b, q + 12, std::int32_t(-2147483647 - 1)); } },
		{ "next_q", [&](std::vector<char> & b) { put(b, q + 8, std::int32_t(-1)); } },
		{ "reltol", [&](std::vector<char> & b) { put(b, 28, std::numeric_limits<double>::infinity()); } },
		{ "reltol", [&](std::vector<char> & b) { put(b, 28, 1e300); } },
		{ "abstol", [&](std::vector<char> & b) { put(b, 36, 1e-3); } },
		// CVODE's solution negated, the stored solution left as it was
		{ "zn[0]", [&](std::vector<char> & b) {
			for (unsigned int i = 0; i < N; ++i) {
				double v;
				std::memcpy(&v, b.data() + zn0 + 8 * i, 8);
				put(b, zn0 + 8 * i, -v);
			} } },
		// the stored solution changed, CVODE's left as it was
		{ "zn[0]", [&](std::vector<char> & b) { put(b, vecPos + 8 + 8 * 5, y[5] + 0.5); } },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.field);
		std::vector<char> bad = m_state;
		c.edit(bad);
		void * p = bad.data();
		try {
			m_integ.deserialize(p);
			ADD_FAILURE() << "accepted";
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(std::string(ex.what()), "Invalid integrator data: CVODE integrator record does not match this "
					  "integrator's set-up or its time " + OLM::FormatText("%1").addArg(t).text() + " (field '"
					  + c.field + "').");
		}
		EXPECT_EQ(m_integ.t(), t);
		EXPECT_EQ(std::vector<double>(m_integ.y_out(t), m_integ.y_out(t) + N), y);
	}
	// the state as written is taken
	void * p = m_state.data();
	EXPECT_NO_THROW(m_integ.deserialize(p));
	EXPECT_EQ(m_integ.step(), 1);
}


// The history and work vectors that CVodeInit clones but nothing has written yet hold zeros, so
// that two equal integrations write equal bytes whatever the heap held before (a heap filled with
// a pattern, freed, and handed out again to the new integration's vectors).
TEST_F(CVODESerialization, EqualIntegrationsWriteEqualBytes) {
	auto dirtyHeap = [](unsigned char pattern) {
		std::vector<void *> blocks;
		for (int i = 0; i < 64; ++i) {
			for (std::size_t size : {std::size_t(8 * N), std::size_t(8 * N + 64)}) {
				void * b = std::malloc(size);
				std::memset(b, pattern, size);
				blocks.push_back(b);
			}
		}
		for (void * b : blocks)
			std::free(b);
	};
	auto stateOf = [](TRELVO::IntegratorSundialsCVODE & integ) {
		std::vector<char> bytes(integ.serializationSize());
		void * p = bytes.data();
		integ.serialize(p);
		return bytes;
	};
	dirtyHeap(0xa5);
	Fresh first;
	const std::vector<char> atStart = stateOf(first.integ);
	dirtyHeap(0x5a);
	Fresh second;
	EXPECT_TRUE(stateOf(second.integ) == atStart);
	// at the start only the first history vector holds something: y0
	const size_t zn1 = 8 + 8 + 12 + 8 + 8 + (8 + 8 * N);
	for (size_t k = zn1; k < zn1 + 9 * (8 + 8 * N); k += 8 + 8 * N) {
		std::vector<double> v(N, -1);
		std::memcpy(v.data(), atStart.data() + k + 8, 8 * N);
		EXPECT_EQ(v, std::vector<double>(N, 0.0)) << "vector item at " << k;
	}
	for (int i = 0; i < 5; ++i) {
		ASSERT_EQ(first.integ.step(), 1);
		ASSERT_EQ(second.integ.step(), 1);
	}
	EXPECT_TRUE(stateOf(first.integ) == stateOf(second.integ));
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


// With CVODE's difference-quotient Jacobian on a band module (timed by the stopwatch), the band
// record says that the difference quotient is in use, as the library's flag does without the
// stopwatch, and a record read back into the same set-up is accepted.
TEST(CVODEBandRecord, StoresTheDifferenceQuotientJacobianInUse) {
	SilentHandler silent;
	HeatChainModel model(10, 30, 0.5);
	CVODETestLES les(CVODETestLES::Band, 1);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &les, nullptr, nullptr);
	for (int i = 0; i < 10; ++i)
		ASSERT_EQ(integ.step(), 1);
	const int64_t size = CVDlsSerializationSize(integ.cvodeMem());
	ASSERT_GT(size, 20);
	std::vector<char> record(static_cast<std::size_t>(size));
	void * p = record.data();
	ASSERT_EQ(CVDlsSerialize(integ.cvodeMem(), &p), size);
	int32_t jacDQ = -1;
	std::memcpy(&jacDQ, record.data() + 16, 4);
	EXPECT_EQ(jacDQ, 1);
	void * q = record.data();
	EXPECT_EQ(CVDlsDeserialize(integ.cvodeMem(), &q), size);
	EXPECT_EQ(integ.step(), 1);
}
