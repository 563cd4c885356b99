// Statistics of the CVODE integrator: the statistics file and the metrics of a run.

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"

#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include <CVTimer.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Time.h>

#include "TRELVO_StatisticsFile.h"

namespace TRELVO {

// Needs init() to have run, since the stream lives in the private block; without it the call
// throws, while writeStatistics() and writeMetrics() just return. May be called again: the earlier
// stream is closed and replaced.
void IntegratorSundialsCVODE::writeStatisticsHeader(const std::string & logDir, bool restart) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::writeStatisticsHeader]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	delete m_impl->m_statsFileStream;
	// Cleared before the new file is opened, so that an exception from the opening leaves no
	// dangling pointer for writeStatistics() or a second delete.
	m_impl->m_statsFileStream = nullptr;
	const std::string fname = logDir + "/integrator_cvode_stats.tsv";
	std::ofstream * out = openStatisticsFile(fname, restart, FUNC_ID);
	m_impl->m_statsFileStream = out;
	// With restart set, rows follow without a new heading line.
	if (restart)
		return;
	std::ostream & o = *out;
	// Column widths and order must match the rows of writeStatistics(), or headings and numbers
	// drift apart.
	o << std::right
	  << std::setw(25) << "Time [s]" << '\t'
	  << std::setw(10) << "Steps" << '\t'
	  << std::setw(10) << "RhsEvals" << '\t'
	  << std::setw(10) << "LinSetups" << '\t'
	  << std::setw(8) << "NIters" << '\t'
	  << std::setw(11) << "NConvFails" << '\t'
	  << std::setw(11) << "NErrFails" << '\t'
	  << std::setw(6) << "Order" << '\t'
	  << std::setw(14) << "StepSize [s]" << std::endl;
}


void IntegratorSundialsCVODE::writeStatistics() {
	// The counters are refreshed only after a successful step, so before the first one there is no
	// row to write.
	if (!m_impl || m_impl->m_statsFileStream == nullptr || m_impl->m_nSteps == 0)
		return;
	const IntegratorSundialsCVODEImpl & d = *m_impl;
	std::ostream & o = *d.m_statsFileStream;
	// The step size column below may leave the stream in scientific format, so fixed notation and
	// precision are set anew for each row.
	o << std::right << std::fixed << std::setprecision(10)
	  << std::setw(25) << d.m_t << '\t'
	  << std::setw(10) << d.m_nSteps << '\t'
	  << std::setw(10) << d.m_nRhsEvals << '\t'
	  << std::setw(10) << d.m_nLinSetups << '\t'
	  << std::setw(8) << d.m_nNIters << '\t'
	  << std::setw(11) << d.m_nNCFails << '\t'
	  << std::setw(11) << d.m_nErrTestFails << '\t'
	  << std::setw(6) << d.m_lastOrder << '\t';
	// Six fixed decimals would lose small steps: 3e-7 would print as 0.000000, but here gives
	// 3.00000000e-07, which just fills the 14 characters. A step of 0.25 prints as 0.250000.
	if (d.m_lastStep < 1e-5)
		o << std::scientific << std::setprecision(8);
	else
		o << std::fixed << std::setprecision(6);
	o << std::setw(14) << d.m_lastStep << std::endl;
}


void IntegratorSundialsCVODE::writeMetrics(double simtime, std::ostream * metricsFile) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::writeMetrics]";
	if (!m_impl)
		return;
	const IntegratorSundialsCVODEImpl & d = *m_impl;
	// Asked from CVODE directly, as m_nRhsEvals dates from the last successful step and misses
	// evaluations of a failed step after it.
	long int nRhsEvals = 0;
	CVodeGetNumRhsEvals(d.m_cvodeMem, &nRhsEvals);

	const std::string unit = OLM::Time::durationUnit(simtime);
	// Slot 0 leaves out evaluations made for difference quotients, which the callbacks time in
	// slots 5 and 7.
	const double tRhs = CVTimerGetTotal(0);
	const double tSetup = CVTimerGetTotal(1);
	const double tSolve = CVTimerGetTotal(2);
	// Share of the total run time: 50 s of 200 s gives 25; a zero or negative simtime gives 0
	// instead of a division by zero.
	auto percent = [simtime](double total) { return simtime > 0 ? total / simtime * 100 : 0.0; };

	OLM::postMessage(OLM::FormatText("Integrator: Steps                          =                          %1\n")
					 .addArg(d.m_nSteps, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton iterations              =                          %1\n")
					 .addArg(d.m_nNIters, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Newton convergence failures    =                          %1\n")
					 .addArg(d.m_nNCFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("Integrator: Error test failures            =                          %1\n")
					 .addArg(d.m_nErrTestFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	postTimingLine("Integrator: Function evaluation (Newton)   = %1 (%2 %%)  %3\n", tRhs, unit, percent(tRhs), FUNC_ID, static_cast<long>(nRhsEvals));
	postTimingLine("Integrator: LES setup                      = %1 (%2 %%)  %3\n", tSetup, unit, percent(tSetup), FUNC_ID, d.m_nLinSetups);
	// Each Newton iteration solves one linear system, so the iteration count serves as the number
	// of solves.
	postTimingLine("Integrator: LES solve                      = %1 (%2 %%)  %3\n", tSolve, unit, percent(tSolve), FUNC_ID, d.m_nNIters);

	// Times go out as raw timer totals, not in the unit chosen for the messages.
	if (metricsFile != nullptr) {
		std::ostream & o = *metricsFile;
		o << "IntegratorSteps=" << d.m_nSteps << std::endl;
		o << "IntegratorErrorTestFails=" << d.m_nErrTestFails << std::endl;
		o << "IntegratorNonLinearConvFails=" << d.m_nNCFails << std::endl;
		o << "IntegratorFunctionEvals=" << nRhsEvals << std::endl;
		o << "IntegratorTimeFunctionEvals=" << tRhs << std::endl;
		o << "IntegratorLESSetup=" << d.m_nLinSetups << std::endl;
		o << "IntegratorTimeLESSetup=" << tSetup << std::endl;
		o << "IntegratorLESSolve=" << d.m_nNIters << std::endl;
		o << "IntegratorTimeLESSolve=" << tSolve << std::endl;
	}
}

} // namespace TRELVO
