#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OLM_Exception.h"
#include "OLM_LinearSpline.h"
#include "OLM_MessageHandler.h"

namespace {

// Records the messages posted while it is the current handler.
class RecordingHandler : public OLM::MessageHandler {
public:
	struct Msg { std::string text; int type; std::string location; int verbosity; };

	RecordingHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~RecordingHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }

	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override {
		m_msgs.push_back(Msg{msg, type, location ? location : "", verbosity});
	}

	std::vector<std::string> texts() const {
		std::vector<std::string> t;
		for (const Msg& m : m_msgs)
			t.push_back(m.text);
		return t;
	}

	std::vector<Msg> m_msgs;
};

OLM::LinearSpline makeSpline(const std::vector<double>& x, const std::vector<double>& y, int method = 0) {
	OLM::LinearSpline s;
	s.setValues(x, y);
	s.m_extrapolationMethod = method;
	return s;
}

} // namespace


TEST(LinearSpline, interpolatesAndExtrapolates) {
	// y = 10 x on [0, 2], a table of a second line with different slopes
	struct Case { double x; double constant; double linear; };
	const Case cases[] = {
		{0.5, 5, 5}, {1, 10, 10}, {0, 0, 0}, {2, 20, 20}, {1.75, 17.5, 17.5},
		{-1, 0, -10}, {3, 20, 30}, {-1e6, 0, -1e7}
	};
	const OLM::LinearSpline c = makeSpline({0, 1, 2}, {0, 10, 20}, 0);
	const OLM::LinearSpline l = makeSpline({0, 1, 2}, {0, 10, 20}, 1);
	EXPECT_TRUE(c.m_valid);
	for (const Case& k : cases) {
		EXPECT_DOUBLE_EQ(c.value(k.x), k.constant) << k.x;
		EXPECT_DOUBLE_EQ(l.value(k.x), k.linear) << k.x;
	}

	// uneven intervals: the slope of each end interval is continued
	const OLM::LinearSpline u = makeSpline({-2, 0, 5}, {4, 0, 10}, 1);
	EXPECT_DOUBLE_EQ(u.value(-3), 6);
	EXPECT_DOUBLE_EQ(u.value(-1), 2);
	EXPECT_DOUBLE_EQ(u.value(2.5), 5);
	EXPECT_DOUBLE_EQ(u.value(6), 12);

	// table points are returned exactly
	const std::vector<double> x = {0.1, 0.7, 1.3}, y = {0.3, 1.0/3, 2.0/7};
	const OLM::LinearSpline e = makeSpline(x, y);
	for (std::size_t i = 0; i < x.size(); ++i)
		EXPECT_EQ(e.value(x[i]), y[i]);

	const OLM::LinearSpline one = makeSpline({5}, {7}, 1);
	EXPECT_TRUE(one.m_valid);
	for (double v : {-100.0, 5.0, 1e9})
		EXPECT_EQ(one.value(v), 7);

	EXPECT_TRUE(std::isnan(c.value(std::numeric_limits<double>::quiet_NaN())));

	// infinite arguments: the end value, or the end slope continued to infinity
	const double inf = std::numeric_limits<double>::infinity();
	const OLM::LinearSpline flat = makeSpline({0, 1, 2}, {3, 5, 5}, 1);
	EXPECT_EQ(flat.value(inf), 5);
	EXPECT_EQ(flat.value(-inf), -inf);
	EXPECT_EQ(c.value(inf), 20);
	EXPECT_EQ(c.value(-inf), 0);
	EXPECT_EQ(l.value(inf), inf);
	const OLM::LinearSpline flatStart = makeSpline({0, 1}, {4, 4}, 1);
	EXPECT_EQ(flatStart.value(-inf), 4);
}


TEST(LinearSpline, duplicateXValues) {
	struct Case {
		std::vector<double> x, y;
		std::vector<double> xOut, yOut;
		std::vector<std::string> warnings;
	};
	const Case cases[] = {
		// a run in the middle: the first y of the run is kept
		{{0, 1, 1, 1, 2}, {0, 5, 6, 7, 9}, {0, 1, 2}, {0, 5, 9},
		 {"Duplicate x-value 1 found (and skipped).", "Skipped a total of 2 values because of duplicate x-values."}},
		// a run at the end: the last y of the run wins
		{{0, 1, 1}, {0, 5, 6}, {0, 1}, {0, 6},
		 {"Duplicate x-value 1 found (and skipped).",
		  "Duplicate x-value found at the end. End y value 6 copied to the new spline (old y value: 5.",
		  "Skipped a total of 1 values because of duplicate x-values."}},
		// a run at the start, then another run: one warning per run
		{{0.5, 0.5, 2, 2.5, 2.5, 3}, {1, 2, 3, 4, 5, 6}, {0.5, 2, 2.5, 3}, {1, 3, 4, 6},
		 {"Duplicate x-value 0.5 found (and skipped).", "Duplicate x-value 2.5 found (and skipped).",
		  "Skipped a total of 2 values because of duplicate x-values."}},
		// a run at the end with equal y values: nothing to replace
		{{0, 1, 1}, {0, 5, 5}, {0, 1}, {0, 5},
		 {"Duplicate x-value 1 found (and skipped).", "Skipped a total of 1 values because of duplicate x-values."}},
		{{0, 1}, {3, 4}, {0, 1}, {3, 4}, {}}
	};
	for (const Case& c : cases) {
		RecordingHandler rec;
		OLM::LinearSpline s;
		s.setValues(c.x, c.y);
		EXPECT_TRUE(s.m_valid);
		EXPECT_EQ(s.m_x, c.xOut);
		EXPECT_EQ(s.m_y, c.yOut);
		EXPECT_EQ(rec.texts(), c.warnings);
		for (const RecordingHandler::Msg& m : rec.m_msgs) {
			EXPECT_EQ(m.type, OLM::MT_Warning);
			EXPECT_EQ(m.location, "[LinearSpline::eliminateConsecutive]");
			EXPECT_EQ(m.verbosity, 3);
		}
	}
}


TEST(LinearSpline, invalidTables) {
	{
		RecordingHandler rec;
		OLM::LinearSpline s;
		s.setValues({0, 2, 1}, {0, 1, 2});
		EXPECT_FALSE(s.m_valid);
		EXPECT_EQ(s.m_x, (std::vector<double>{0, 2, 1}));	// the cleaned points are kept
		ASSERT_EQ(rec.m_msgs.size(), 1u);
		EXPECT_EQ(rec.m_msgs[0].text, "Error while makeSpline in setValues. "
				  "X values are not strictly monotonic increasing (at position/index 1).");
		EXPECT_EQ(rec.m_msgs[0].location, "[LinearSpline::setValues]");
		EXPECT_THROW(s.value(0.5), OLM::Exception);

		std::string err;
		EXPECT_FALSE(s.makeSpline(err));
		EXPECT_EQ(err, "X values are not strictly monotonic increasing (at position/index 1).");
	}
	{
		// NaN and infinite table values give an invalid spline instead of NaN slopes
		RecordingHandler rec;
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		for (const auto& t : {std::make_pair(std::vector<double>{0, nan, 2}, std::vector<double>{0, 1, 2}),
							  std::make_pair(std::vector<double>{0, 1, inf}, std::vector<double>{0, 1, 2}),
							  std::make_pair(std::vector<double>{0, 1, 2}, std::vector<double>{0, nan, 2})}) {
			OLM::LinearSpline s;
			s.setValues(t.first, t.second);
			EXPECT_FALSE(s.m_valid);
			EXPECT_THROW(s.value(1), OLM::Exception);
		}
	}

	OLM::LinearSpline s = makeSpline({0, 1}, {1, 2}, 1);
	try {
		s.setValues({0, 1}, {0, 1, 2});
		FAIL();
	}
	catch (OLM::Exception& ex) {
		EXPECT_EQ(std::string(ex.what()), "X and Y vector size mismatch.");
		EXPECT_EQ(ex.messageStack().back().location, "[LinearSpline::setValues]");
	}
	EXPECT_THROW(s.setValues({}, {}), OLM::Exception);
	// unchanged by the failed calls
	EXPECT_TRUE(s.m_valid);
	EXPECT_EQ(s.m_extrapolationMethod, 1);
	EXPECT_DOUBLE_EQ(s.value(2), 3);
	// a successful build resets the extrapolation method
	s.setValues({0, 1}, {1, 2});
	EXPECT_EQ(s.m_extrapolationMethod, 0);
	EXPECT_DOUBLE_EQ(s.value(2), 2);
}


TEST(LinearSpline, emptyOrUnbuiltSplineThrows) {
	OLM::LinearSpline empty;
	EXPECT_THROW(empty.value(0), OLM::Exception);

	OLM::LinearSpline s = makeSpline({0, 1, 2}, {0, 1, 4});
	s.clear();
	EXPECT_FALSE(s.m_valid);
	EXPECT_TRUE(s.m_x.empty());
	EXPECT_THROW(s.value(1), OLM::Exception);

	// points assigned but not built
	const std::vector<double> x = {0, 1}, y = {2, 3};
	s.assignValues(x.begin(), x.end(), y.begin());
	EXPECT_FALSE(s.m_valid);
	EXPECT_THROW(s.value(0.5), OLM::Exception);
	std::string err;
	ASSERT_TRUE(s.makeSpline(err));
	EXPECT_DOUBLE_EQ(s.value(0.5), 2.5);

	s.m_extrapolationMethod = 2;
	EXPECT_THROW(s.value(0.5), OLM::Exception);
	s.m_extrapolationMethod = 0;

	// fields changed after the build
	s.m_y.pop_back();
	EXPECT_THROW(s.value(0.5), OLM::Exception);
	EXPECT_FALSE(s.makeSpline(err));
	EXPECT_EQ(err, "Invalid vector dimensions.");
}
