/*
 * Provides what direct linear solvers share: attaching a solver object with its matrix to CVODE,
 * building difference quotients by column groups, and reporting counters. A derived solver hands
 * an attach function to the module code, which takes ownership of what it creates only once that
 * has succeeded. Counters are copied from CVODE before each output when CVODE is the integrator;
 * otherwise those accumulated in the object are reported. The statistics header must be written
 * before the first statistics line, because it opens the stream that both use.
 */
#include "TRELVO_LESInterfaceDirect.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_Time.h"

#include "CVTimer.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_StatisticsFile.h"

namespace TRELVO {

LESInterfaceDirect::LESInterfaceDirect() :
	m_relTolDQ(1e-7),
	m_absTolDQ(1e-8),
	m_nJacEvals(0),
	m_cvodeLS(nullptr),
	m_cvodeA(nullptr)
{
}


LESInterfaceDirect::~LESInterfaceDirect() {
	freeCVODEObjects();
}


// Both pointers end up null, so a repeated call, or one before anything was attached, does
// nothing.
void LESInterfaceDirect::freeCVODEObjects() {
	if (m_cvodeLS != nullptr)
		SUNLinSolFree(m_cvodeLS);
	if (m_cvodeA != nullptr)
		SUNMatDestroy(m_cvodeA);
	m_cvodeLS = nullptr;
	m_cvodeA = nullptr;
}


void LESInterfaceDirect::attachCVODEModule(IntegratorSundialsCVODE & cvode, unsigned int n, const char * module,
										   const char * location, const AttachFunction & attach)
{
	// The pointers start as null so that the failure branch can tell which objects attach()
	// created before it gave up.
	int res = CVLS_SUCCESS;
	SUNLinearSolver LS = nullptr;
	SUNMatrix A = nullptr;
	// The vector must be tested for null before its length is read, and both checks come before
	// attach(), which then sees only a usable integrator and matching dimensions.
	if (cvode.cvodeMem() == nullptr || cvode.solutionVector() == nullptr)
		res = CVLS_MEM_NULL;
	else if (n == 0 || static_cast<sunindextype>(n) != N_VGetLength(cvode.solutionVector()))
		res = CVLS_ILL_INPUT;
	else
		res = attach(cvode, LS, A);
	// Throwing here leaves the members untouched, so an earlier solver object and matrix stay
	// owned after a failed attempt. For example, result -4 with only LS created frees LS, skips
	// the null A and posts the memory error.
	if (res != CVLS_SUCCESS) {
		if (LS != nullptr)
			SUNLinSolFree(LS);
		if (A != nullptr)
			SUNMatDestroy(A);
		const std::string name(module);
		const std::string text = res == CVLS_MEM_FAIL ? name + " memory initialization error (problem too large?)"
				: (res == CVLS_ILL_INPUT ? name + " init error (wrong input?)" : name + " init error");
		OLM::postMessage(text, OLM::MT_Error, location, -1);
		throw OLM::Exception("Error initializing linear equation solver.", location);
	}
	// the previous objects are no longer referenced by the CVODE memory
	freeCVODEObjects();
	m_cvodeLS = LS;
	m_cvodeA = A;
}


// With n = 5 and nGroups = stride = 3, the groups are columns {0, 3}, {1, 4} and {2}, so three
// evaluations replace five. This works only if columns of one group affect different rows, since
// otherwise their changes could not be told apart. The three work vectors must already hold at
// least n elements.
void LESInterfaceDirect::differenceQuotients(ModelInterface & model, const double * y, double gamma, unsigned int n,
											 unsigned int nGroups, unsigned long long stride, std::vector<double> & yMod,
											 std::vector<double> & ydotMod, std::vector<double> & dy,
											 const std::function<void(unsigned int, double)> & setColumn)
{
	std::copy(y, y + n, yMod.begin());
	for (unsigned int g = 0; g < nGroups; ++g) {
		// The 64-bit index keeps j += stride from wrapping around when n is close to the limit of
		// unsigned int.
		for (unsigned long long j = g; j < n; j += stride) {
			// The absolute part keeps the increment above zero when y[j] is 0, which the later
			// division by dy[j] relies on. For y[j] = 2 and the default tolerances, dy is 2e-7 +
			// 1e-8 = 2.1e-7.
			dy[j] = std::fabs(y[j])*m_relTolDQ + m_absTolDQ;
			yMod[j] = y[j] + dy[j];
		}
		// the model keeps the time of the current step; results are not evaluated
		model.setY(yMod.data());
		model.ydot(ydotMod.data());
		++m_nRHSEvals;
		for (unsigned long long j = g; j < n; j += stride) {
			// Restoring the element lets the next group start from the unperturbed state without
			// copying all of y again. setColumn() has to use ydotMod now, because the next group
			// overwrites it.
			yMod[j] = y[j];
			setColumn(static_cast<unsigned int>(j), gamma/dy[j]);
		}
	}
}


void LESInterfaceDirect::updateStatistics() {
	// Any integrator other than CVODE fails the cast, and the counters gathered in the object
	// remain as they are.
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (cvode == nullptr || cvode->cvodeMem() == nullptr)
		return;
	long int v = 0;
	// Values are assigned, not added, so repeated calls do not count twice; a failed query keeps
	// the previous value.
	if (CVodeGetNumJacEvals(cvode->cvodeMem(), &v) == CVLS_SUCCESS)
		m_nJacEvals = static_cast<unsigned int>(v);
	if (CVodeGetNumLinRhsEvals(cvode->cvodeMem(), &v) == CVLS_SUCCESS)
		m_nRHSEvals = static_cast<unsigned int>(v);
}


void LESInterfaceDirect::writeStatisticsHeader(const std::string & logDir, bool restart) {
	delete m_statsFileStream;
	// Cleared before the new file is opened, so that an exception from opening it cannot leave a
	// dangling pointer for the destructor to delete again.
	m_statsFileStream = nullptr;
	const std::string path = logDir + "/LES_direct_stats.tsv";
	std::ofstream * out = openStatisticsFile(path, restart, "[LESInterfaceDirect::writeStatisticsHeader]");
	m_statsFileStream = out;
	if (restart)
		return;
	*out << std::right
		 << std::setw(25) << "Time\t"
		 << std::setw(13) << "NJacEvals\t"
		 << std::setw(13) << "NRhsEvals"
		 << std::endl;
}


void LESInterfaceDirect::writeStatistics(double t) {
	if (m_statsFileStream == nullptr)
		throw OLM::Exception("Statistics header has not been written.", "[LESInterfaceDirect::writeStatistics]");
	updateStatistics();
	*m_statsFileStream << std::right << std::fixed << std::setprecision(10)
					   << std::setw(25) << t << '\t'
					   << std::setw(13) << m_nJacEvals << '\t'
					   << std::setw(13) << m_nRHSEvals
					   << std::endl;
}


void LESInterfaceDirect::writeMetrics(double simtime, std::ostream * metricsFile) {
	const char * const FUNC_ID = "[LESInterfaceDirect::writeMetrics]";
	updateStatistics();
	long int setups = 0;
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (cvode != nullptr && cvode->cvodeMem() != nullptr)
		CVodeGetNumLinSolvSetups(cvode->cvodeMem(), &setups);

	const std::string unit = OLM::Time::durationUnit(simtime);
	const double tFactor = CVTimerGetTotal(4);
	const double tJacRHS = CVTimerGetTotal(5);
	// A zero or negative simulation time yields 0 instead of a division by zero; 5 out of 20 gives
	// 25 percent.
	auto percent = [simtime](double total) { return simtime > 0 ? 100.0*total/simtime : 0.0; };

	OLM::postMessage(OLM::FormatText("LES: Jacobian matrix evaluations           =                          %1\n")
					 .addArg(m_nJacEvals, 8), OLM::MT_Progress, FUNC_ID, 1);
	postTimingLine("LES: Matrix factorization                  = %1 (%2 %%)  %3\n", tFactor, unit, percent(tFactor), FUNC_ID, setups);
	postTimingLine("LES: Function evaluation (Jacobian gen.)   = %1 (%2 %%)  %3\n", tJacRHS, unit, percent(tJacRHS), FUNC_ID, m_nRHSEvals);

	if (metricsFile != nullptr) {
		std::ostream & out = *metricsFile;
		out << "LESSetups=" << setups << "\n"
			<< "LESJacEvals=" << m_nJacEvals << "\n"
			<< "LESTimeJacEvals=" << tFactor << "\n"
			<< "LESRHSEvals=" << m_nRHSEvals << "\n"
			<< "LESTimeRHSEvals=" << tJacRHS << "\n";
	}
}

} // namespace TRELVO
