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
	attachKrylovModule(*cvode, SUNLinSol_SPBCGS, "LESBiCGStab", "CVSpbcg", FUNC_ID, m_LS);
}

} // namespace TRELVO
