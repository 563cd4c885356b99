#include "TRELVO_LESBiCGStab.h"

#include <cmath>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_spbcgs.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_PrecondInterface.h"

namespace TRELVO {

LESBiCGStab::LESBiCGStab() :
	m_LS(nullptr, SUNLinSolFree)
{
}


LESBiCGStab::~LESBiCGStab() {
}


void LESBiCGStab::init(ModelInterface * model, IntegratorInterface * integrator,
					   PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[LESBiCGStab::init]";
	m_model = model;
	m_integrator = integrator;
	m_precond = precond;
	m_jacobian = jacobian;
	m_LS.reset();

	if (precond == nullptr)
		OLM::postMessage(std::string("No Preconditioner is set for LESBiCGStab linear equation solver."), OLM::MT_Warning, FUNC_ID, -1);
	if (!(m_epsLin >= 0) || !std::isfinite(m_epsLin))
		throw OLM::Exception(OLM::FormatText("Invalid linear convergence factor (EpsLin) %1.").addArg(m_epsLin), FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(integrator);
	if (cvode == nullptr)
		throw OLM::Exception(OLM::FormatText("Error initializing LESBiCGStab linear solver: Only 'IntegratorSundialsCVODE' "
											 "is currently supported."), FUNC_ID);
	int side = (jacobian != nullptr) ? SUN_PREC_LEFT : SUN_PREC_NONE;
	if (precond != nullptr) {
		unsigned int type = precond->precondType();
		if (type == PrecondInterface::None)
			throw OLM::Exception(OLM::FormatText("Error initialising preconditioner for LESBiCGStab linear equation solver: "
												 "Preconditioner attribute 'Left', 'Right' or 'Both is enforced."), FUNC_ID);
		if (type <= PrecondInterface::Both)
			side = static_cast<int>(type);
	}
	void * mem = cvode->cvodeMem();
	int res = -1;
	if (mem != nullptr && cvode->solutionVector() != nullptr) {
		m_LS.reset(SUNLinSol_SPBCGS(cvode->solutionVector(), side, static_cast<int>(m_maxKrylovDim), cvode->sunContext()));
		res = m_LS ? CVodeSetLinearSolver(mem, m_LS.get(), nullptr) : -4;
	}
	if (res != 0) {
		m_LS.reset();
		const char * msg = (res == -4) ? "CVSpbcg memory initialization error (problem too large?)"
									   : (res == -3) ? "CVSpbcg init error (wrong input?)" : "CVSpbcg init error";
		OLM::postMessage(std::string(msg), OLM::MT_Error, FUNC_ID, -1);
		throw OLM::Exception("Error initializing linear equation solver.", FUNC_ID);
	}
	if (m_epsLin != 0) {
		OLM::postMessage(OLM::FormatText("Setting EpsLin (eplifac,linIterConvCoeff) to %1.\n").addArg(m_epsLin),
						 OLM::MT_Progress, FUNC_ID, 1);
		CVodeSetEpsLin(mem, m_epsLin);
	}
}

} // namespace TRELVO
