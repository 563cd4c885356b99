/*
 * Provides what iterative linear solvers share: binding the model, integrator, preconditioner and
 * Jacobian, attaching a Krylov module to CVODE, and reporting counters and timings. Binding has to
 * come before attaching, because the attach step derives the preconditioning side from the bound
 * components and uses the convergence factor that binding has checked. From then on CVODE keeps
 * the iteration counts, which are copied into the object before each output. Right-hand-side
 * evaluations for the Jacobian and preconditioner setup are asked from those components
 * themselves.
 */
#include "TRELVO_LESInterfaceIterative.h"
#include "TRELVO_StatisticsFile.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_Time.h"

#include "CVTimer.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_JacobianInterface.h"
#include "TRELVO_PrecondInterface.h"

namespace TRELVO {

LESInterfaceIterative::LESInterfaceIterative() :
	m_relTolDQ(1e-7),
	m_absTolDQ(1e-8),
	m_epsLin(0),
	m_maxKrylovDim(50),
	m_nLinIters(0),
	m_nLinConvFails(0),
	m_nPrecEvals(0),
	m_nPrecSolves(0),
	m_nJtimesEvals(0),
	m_precond(nullptr),
	m_jacobian(nullptr)
{
}


// The pointers are stored before the checks, so they remain set even when the convergence factor
// is rejected. A missing preconditioner only causes a warning.
void LESInterfaceIterative::bindComponents(ModelInterface * model, IntegratorInterface * integrator,
										   PrecondInterface * precond, JacobianInterface * jacobian,
										   const char * solverName, const char * funcId)
{
	m_model = model;
	m_integrator = integrator;
	m_precond = precond;
	m_jacobian = jacobian;
	if (precond == nullptr)
		OLM::postMessage(OLM::FormatText("No Preconditioner is set for %1 linear equation solver.").addArg(solverName),
						 OLM::MT_Warning, funcId, -1);
	// The negated comparison also catches NaN, which fails every ordered comparison, and
	// isfinite() catches infinity. Zero is accepted and means that CVODE's own factor stays in
	// force.
	if (!(m_epsLin >= 0) || !std::isfinite(m_epsLin))
		throw OLM::Exception(OLM::FormatText("Invalid linear convergence factor (EpsLin) %1.").addArg(m_epsLin), funcId);
}


// Creates the module through the given factory and leaves it in ls, which owns it. On any failure
// ls ends up empty and an exception is thrown.
void LESInterfaceIterative::attachKrylovModule(IntegratorSundialsCVODE & cvode, KrylovFactory create,
											   const char * solverName, const char * moduleName,
											   const char * funcId, KrylovModule & ls)
{
	ls.reset();
	// This is the side used without a preconditioner; a bound preconditioner replaces it below.
	int side = (m_jacobian != nullptr) ? SUN_PREC_LEFT : SUN_PREC_NONE;
	if (m_precond != nullptr) {
		// The type is handed to the Krylov module as its side by a plain cast, so the numbering of
		// PrecondInterface's types must agree with the SUNDIALS constants.
		unsigned int type = m_precond->precondType();
		if (type == PrecondInterface::None)
			throw OLM::Exception(OLM::FormatText("Error initialising preconditioner for %1 linear equation solver: "
												 "Preconditioner attribute 'Left', 'Right' or 'Both is enforced.")
								 .addArg(solverName), funcId);
		// larger values than 'both' leave the side as it is
		if (type <= PrecondInterface::Both)
			side = static_cast<int>(type);
	}
	void * mem = cvode.cvodeMem();
	// Stays -1 when CVODE has no memory or solution vector yet, which leads to the general init
	// error below.
	int res = -1;
	if (mem != nullptr && cvode.solutionVector() != nullptr) {
		ls.reset(create(cvode.solutionVector(), side, static_cast<int>(m_maxKrylovDim), cvode.sunContext()));
		// The null matrix argument makes the solver matrix-free, so CVODE works with
		// Jacobian-vector products. A factory that returns null is mapped to -4, the same code as
		// a CVODE memory failure, and gets the "problem too large" message.
		res = ls ? CVodeSetLinearSolver(mem, ls.get(), nullptr) : -4;
	}
	if (res != 0) {
		ls.reset();
		const std::string module(moduleName);
		const std::string msg = (res == -4) ? module + " memory initialization error (problem too large?)"
											: (res == -3) ? module + " init error (wrong input?)" : module + " init error";
		OLM::postMessage(msg, OLM::MT_Error, funcId, -1);
		throw OLM::Exception("Error initializing linear equation solver.", funcId);
	}
	// The factor belongs to the linear-solver interface that CVodeSetLinearSolver() creates, so it
	// can be set only after a successful attach.
	if (m_epsLin != 0) {
		OLM::postMessage(OLM::FormatText("Setting EpsLin (eplifac,linIterConvCoeff) to %1.\n").addArg(m_epsLin),
						 OLM::MT_Progress, funcId, 1);
		CVodeSetEpsLin(mem, m_epsLin);
	}
}


void LESInterfaceIterative::updateStatistics() {
	// Without CVODE the function returns early and leaves the counters in the object unchanged.
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (cvode == nullptr || cvode->cvodeMem() == nullptr)
		return;
	void * mem = cvode->cvodeMem();
	long int v = 0;
	// One variable serves all queries in turn, so each value is taken over only when its own query
	// succeeded; otherwise the result of the preceding query would be stored under the wrong
	// counter.
	if (CVodeGetNumLinIters(mem, &v) == CVLS_SUCCESS)		m_nLinIters = static_cast<unsigned int>(v);
	if (CVodeGetNumLinConvFails(mem, &v) == CVLS_SUCCESS)	m_nLinConvFails = static_cast<unsigned int>(v);
	if (CVodeGetNumPrecEvals(mem, &v) == CVLS_SUCCESS)		m_nPrecEvals = static_cast<unsigned int>(v);
	if (CVodeGetNumPrecSolves(mem, &v) == CVLS_SUCCESS)		m_nPrecSolves = static_cast<unsigned int>(v);
	if (CVodeGetNumJtimesEvals(mem, &v) == CVLS_SUCCESS)	m_nJtimesEvals = static_cast<unsigned int>(v);
	if (CVodeGetNumLinRhsEvals(mem, &v) == CVLS_SUCCESS)	m_nRHSEvals = static_cast<unsigned int>(v);
}


void LESInterfaceIterative::writeStatisticsHeader(const std::string & logDir, bool restart) {
	delete m_statsFileStream;
	// Prevents a second delete of the old stream if building the path or the new stream throws.
	m_statsFileStream = nullptr;
	std::string path = logDir + "/LES_iterative_stats.tsv";
	m_statsFileStream = new std::ofstream(path.c_str(), restart ? std::ios_base::app : std::ios_base::trunc);
	// Keeps the decimal point and ungrouped digits whatever the global locale is, so the table
	// stays machine-readable.
	m_statsFileStream->imbue(std::locale::classic());
	// The stream already belongs to the member at this point, so throwing does not leak it; the
	// destructor or the next header call deletes it.
	if (!m_statsFileStream->good())
		throw OLM::Exception(OLM::FormatText("Cannot open statistics file '%1'.").addArg(path),
							 "[LESInterfaceIterative::writeStatisticsHeader]");
	// On a restart the rows continue in the existing file, where a second header would interrupt
	// the table.
	if (restart)
		return;
	std::ostream & out = *m_statsFileStream;
	out << std::right
		<< std::setw(25) << "Time\t"
		<< std::setw(10) << "NLIters\t"
		<< std::setw(10) << "NLCFails\t"
		<< std::setw(10) << "NPEvals\t"
		<< std::setw(10) << "NPSolve\t"
		<< std::setw(13) << "NJvEvals\t"
		<< std::setw(13) << "NRhsEvals"
		<< std::endl;
}


void LESInterfaceIterative::writeStatistics(double t) {
	if (m_statsFileStream == nullptr)
		throw OLM::Exception("Statistics header has not been written.", "[LESInterfaceIterative::writeStatistics]");
	updateStatistics();
	std::ostream & out = *m_statsFileStream;
	// The width applies to one output item only and is therefore repeated, while fixed notation
	// and precision persist in the stream. A time of 1.5 appears as 1.5000000000.
	out << std::right << std::fixed << std::setprecision(10) << std::setw(25) << t << "\t"
		<< std::setw(10) << m_nLinIters << "\t"
		<< std::setw(10) << m_nLinConvFails << "\t"
		<< std::setw(10) << m_nPrecEvals << "\t"
		<< std::setw(10) << m_nPrecSolves << "\t"
		<< std::setw(13) << m_nJtimesEvals << "\t"
		<< std::setw(13) << m_nRHSEvals
		<< std::endl;
}


void LESInterfaceIterative::writeMetrics(double simtime, std::ostream * metricsFile) {
	const char * const FUNC_ID = "[LESInterfaceIterative::writeMetrics]";
	updateStatistics();
	const std::string unit = OLM::Time::durationUnit(simtime);
	const double tRHS = CVTimerGetTotal(7);
	const double tJacRHS = CVTimerGetTotal(5);
	const double tJac = CVTimerGetTotal(3);
	const double tJv = CVTimerGetTotal(6);
	const double tPreRHS = CVTimerGetTotal(9);
	const double tPreSetup = CVTimerGetTotal(8);
	const double tPreSolve = CVTimerGetTotal(10);
	// These evaluations are counted by the Jacobian and the preconditioner, separately from
	// m_nRHSEvals; a component that is not bound contributes 0.
	const unsigned int jacRHS = m_jacobian != nullptr ? m_jacobian->nRHSEvals() : 0;
	const unsigned int precRHS = m_precond != nullptr ? m_precond->nRHSEvals() : 0;

	// Passes -1 as the count for texts that have no %3 placeholder. The percentage falls back to 0
	// for a zero simulation time, which would otherwise be a divisor; 3 out of 12 gives 25.
	auto timeLine = [&](const char * text, double total, bool withCount, unsigned int count) {
		postTimingLine(text, total, unit, simtime != 0 ? 100.0*total/simtime : 0.0, FUNC_ID,
					   withCount ? static_cast<long long>(count) : -1);
	};
	OLM::postMessage(OLM::FormatText("LES: Linear iterations                     =                          %1\n")
					 .addArg(m_nLinIters, 8), OLM::MT_Progress, FUNC_ID, 1);
	OLM::postMessage(OLM::FormatText("LES: Linear convergence failures           =                          %1\n")
					 .addArg(m_nLinConvFails, 8), OLM::MT_Progress, FUNC_ID, 1);
	timeLine("LES: Function evaluations (LS solve)       = %1 (%2 %%)\n", tRHS, false, 0);
	timeLine("LES: Function evaluations (Jacobian gen.)  = %1 (%2 %%)  %3\n", tJacRHS, true, jacRHS);
	timeLine("LES: Jacobian matrix assembly time         = %1 (%2 %%)\n", tJac, false, 0);
	timeLine("LES: Matrix-vector multiplications         = %1 (%2 %%)  %3\n", tJv, true, m_nJtimesEvals);
	timeLine("LES: Function evaluations (precond. setup) = %1 (%2 %%)  %3\n", tPreRHS, true, precRHS);
	timeLine("LES: Preconditioner setup                  = %1 (%2 %%)  %3\n", tPreSetup, true, m_nPrecEvals);
	timeLine("LES: Preconditioner solves                 = %1 (%2 %%)  %3\n", tPreSolve, true, m_nPrecSolves);

	// The same figures as in the messages go out as key=value lines, with raw totals instead of
	// percentages, plus m_nRHSEvals, which the messages leave out.
	if (metricsFile != nullptr) {
		std::ostream & out = *metricsFile;
		out << "LESLinearIters=" << m_nLinIters << "\n"
			<< "LESLinearConvFails=" << m_nLinConvFails << "\n"
			<< "LESRHSEvals=" << m_nRHSEvals << "\n"
			<< "LESTimeRHSEvals=" << tRHS << "\n"
			<< "LESRHSEvalsJacGeneration=" << jacRHS << "\n"
			<< "LESTimeRHSEvalsJacGeneration=" << tJacRHS << "\n"
			<< "LESTimeJacAssembly=" << tJac << "\n"
			<< "LESMatrixVectorMult=" << m_nJtimesEvals << "\n"
			<< "LESTimeMatrixVectorMult=" << tJv << "\n"
			<< "LESRHSEvalsPreSetup=" << precRHS << "\n"
			<< "LESTimeRHSEvalsPreSetup=" << tPreRHS << "\n"
			<< "LESPreSetup=" << m_nPrecEvals << "\n"
			<< "LESTimePreSetup=" << tPreSetup << "\n"
			<< "LESPreSolves=" << m_nPrecSolves << "\n"
			<< "LESTimePreSolves=" << tPreSolve << "\n";
	}
}

} // namespace TRELVO
