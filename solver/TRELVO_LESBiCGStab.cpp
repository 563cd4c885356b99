/*
 * Connects CVODE to the SUNDIALS BiCGStab module. init() drops the module of an earlier binding,
 * stores the components, refuses integrators other than CVODE and then attaches the new module,
 * which this object keeps in m_LS.
 */
#include "TRELVO_LESBiCGStab.h"

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_spbcgs.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_PrecondInterface.h"

namespace TRELVO {

// The deleter is fixed at construction, so both reset() and destruction release an attached module
// through SUNLinSolFree.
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
	m_LS.reset();
	bindComponents(model, integrator, precond, jacobian, "LESBiCGStab", FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(integrator);
	if (cvode == nullptr)
		throw OLM::Exception(OLM::FormatText("Error initializing LESBiCGStab linear solver: Only 'IntegratorSundialsCVODE' "
											 "is currently supported."), FUNC_ID);
	attachKrylovModule(*cvode, SUNLinSol_SPBCGS, "LESBiCGStab", "CVSpbcg", FUNC_ID, m_LS);
}

} // namespace TRELVO
