// Statistics file and metrics of the CVODE integrator.

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cvode/cvode.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

// Collects the progress messages of writeMetrics so that the tests can compare them with expected
// text. The constructor makes this object the current message handler and the destructor brings
// the default one back, so it has to live as long as messages are to be recorded.
class CaptureHandler : public OLM::MessageHandler {
public:
	CaptureHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~CaptureHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char * location, int) override {
		// A null location becomes an empty string first, because building a std::string from a
		// null pointer is undefined.
		if (std::string(location ? location : "") == "[IntegratorSundialsCVODE::writeMetrics]" && type == OLM::MT_Progress)
			m_metrics.push_back(msg);
	}
	std::vector<std::string> m_metrics;
};

std::vector<std::string> readLines(const std::string & fname) {
	std::ifstream in(fname);
	std::vector<std::string> lines;
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

// An empty field between two tabs is kept, so a, tab, tab, b gives three fields, while a tab at
// the very end of the line adds none.
std::vector<std::string> splitTabs(const std::string & line) {
	std::vector<std::string> fields;
	std::istringstream in(line);
	std::string f;
	while (std::getline(in, f, '\t'))
		fields.push_back(f);
	return fields;
}

} // namespace

class CVODEStatistics : public ::testing::Test {
protected:
	void SetUp() override {
		// mkdtemp writes the final name over the X characters, so the template has to be a
		// writable array and not a pointer to a literal.
		char tmpl[] = "/tmp/cvode_stats_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		m_dir = tmpl;
		m_integ.init(&m_model, 0, m_model.y0(), &m_les, nullptr, nullptr);
	}
	void TearDown() override {
		// The file goes first, since std::remove deletes a directory only when it is empty.
		std::remove((m_dir + "/integrator_cvode_stats.tsv").c_str());
		std::remove(m_dir.c_str());
	}
	// Declared first, so the handler is installed before the integrator is built and still there
	// when it is destroyed.
	CaptureHandler					m_capture;
	std::string						m_dir;
	HeatChainModel					m_model{10, 20, 0.5};
	CVODETestLES					m_les{CVODETestLES::Dense};
	TRELVO::IntegratorSundialsCVODE	m_integ;
};

TEST_F(CVODEStatistics, FileHasHeaderAndOneRowPerCallAfterFirstStep) {
	m_integ.writeStatisticsHeader(m_dir, false);
	m_integ.writeStatistics(); // before the first step: nothing
	for (int i = 0; i < 3; ++i) {
		ASSERT_EQ(m_integ.step(), 1);
		m_integ.writeStatistics();
	}
	m_integ.writeStatisticsHeader(m_dir, true); // reopen for appending: no second header
	ASSERT_EQ(m_integ.step(), 1);
	m_integ.writeStatistics();
	m_integ.writeStatisticsHeader(m_dir, true); // flush and close the previous stream

	std::vector<std::string> lines = readLines(m_dir + "/integrator_cvode_stats.tsv");
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(lines[0], "                 Time [s]\t     Steps\t  RhsEvals\t LinSetups\t  NIters\t NConvFails\t"
						"  NErrFails\t Order\t  StepSize [s]");
	// Lengths of the nine captions above without their tabs: "Time [s]" after 17 blanks makes 25.
	// The rows need the same widths to line up.
	const int widths[] = {25, 10, 10, 10, 8, 11, 11, 6, 14};
	for (size_t r = 1; r < lines.size(); ++r) {
		std::vector<std::string> f = splitTabs(lines[r]);
		ASSERT_EQ(f.size(), 9u) << lines[r];
		for (size_t c = 0; c < 9; ++c)
			EXPECT_EQ(f[c].size(), static_cast<size_t>(widths[c])) << lines[r];
		// One row follows each step, so row r holds step count r. Row 4 was written after the
		// reopening and shows that the earlier rows and the counter both survived it.
		EXPECT_EQ(std::stoi(f[1]), static_cast<int>(r)); // steps
		// time with 10 decimals
		EXPECT_EQ(f[0].size() - f[0].find('.') - 1, 10u) << f[0];
	}
}

TEST_F(CVODEStatistics, MetricsReportCVODECounters) {
	m_integ.m_stopTime = 0.5;
	while (m_integ.t() < 0.5)
		ASSERT_EQ(m_integ.step(), 1);
	std::ostringstream metrics;
	m_integ.writeMetrics(0.5, &metrics);
	// Messages and stream are separate outputs: seven messages reach the handler, while nine
	// key=value lines go into the stream.
	EXPECT_EQ(m_capture.m_metrics.size(), 7u);

	long int nSteps = 0, nRhs = 0, nSetups = 0, nIters = 0, nErr = 0;
	CVodeGetNumSteps(m_integ.cvodeMem(), &nSteps);
	CVodeGetNumRhsEvals(m_integ.cvodeMem(), &nRhs);
	CVodeGetNumLinSolvSetups(m_integ.cvodeMem(), &nSetups);
	CVodeGetNumNonlinSolvIters(m_integ.cvodeMem(), &nIters);
	CVodeGetNumErrTestFails(m_integ.cvodeMem(), &nErr);
	std::map<std::string, std::string> kv;
	std::istringstream in(metrics.str());
	std::string line;
	// The map sorts its keys, so their order in the stream is recorded here.
	std::vector<std::string> keys;
	while (std::getline(in, line)) {
		size_t p = line.find('=');
		ASSERT_NE(p, std::string::npos) << line;
		keys.push_back(line.substr(0, p));
		kv[line.substr(0, p)] = line.substr(p + 1);
	}
	EXPECT_EQ(keys, (std::vector<std::string>{"IntegratorSteps", "IntegratorErrorTestFails", "IntegratorNonLinearConvFails",
		"IntegratorFunctionEvals", "IntegratorTimeFunctionEvals", "IntegratorLESSetup", "IntegratorTimeLESSetup",
		"IntegratorLESSolve", "IntegratorTimeLESSolve"}));
	EXPECT_EQ(kv["IntegratorSteps"], std::to_string(nSteps));
	EXPECT_EQ(kv["IntegratorFunctionEvals"], std::to_string(nRhs));
	EXPECT_EQ(kv["IntegratorLESSetup"], std::to_string(nSetups));
	// Linear solves are expected to equal CVODE's count of nonlinear iterations.
	EXPECT_EQ(kv["IntegratorLESSolve"], std::to_string(nIters));
	EXPECT_EQ(kv["IntegratorErrorTestFails"], std::to_string(nErr));
	EXPECT_GT(std::stod(kv["IntegratorTimeFunctionEvals"]), 0);
	// the step count right-aligned in 8 characters at the end of the first message
	std::ostringstream expected;
	expected << "Integrator: Steps                          =                          " << std::setw(8) << nSteps << "\n";
	EXPECT_EQ(m_capture.m_metrics[0], expected.str());
	EXPECT_NE(m_capture.m_metrics[4].find("%)"), std::string::npos) << m_capture.m_metrics[4];
}

TEST_F(CVODEStatistics, UnwritableFolderIsReported) {
	EXPECT_THROW(m_integ.writeStatisticsHeader(m_dir + "/missing/folder", false), OLM::Exception);
	// Never initialised, so it has to refuse even a folder that exists and can be written.
	TRELVO::IntegratorSundialsCVODE fresh;
	EXPECT_THROW(fresh.writeStatisticsHeader(m_dir, false), OLM::Exception);
}
