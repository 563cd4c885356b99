#include "CVTimerHooks.h"

#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>

#include "CVLsMemory.h"
#include "CVTimer.h"

namespace {

/* CVODE's own difference-quotient Jacobian (dense, band) in slot 3; its right-hand-side
   evaluations run while slot 3 runs. cvode_mem is the integrator memory, as CVODE passes it. */
int timedDQJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix Jac, void * cvode_mem,
			   N_Vector tmp1, N_Vector tmp2, N_Vector tmp3)
{
	CVTimerStart(3);
	int res = cvLsDQJac(t, y, fy, Jac, cvode_mem, tmp1, tmp2, tmp3);
	CVTimerStop(3);
	return res;
}


/* Every linear-solver module attached through CVodeSetLinearSolver is driven by the interface's
   cvLsSetup and cvLsSolve, so the timed versions call those directly and need no record of what
   they replaced. */
int timedLSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, booleantype * jcurPtr,
				N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3)
{
	// CVODE installs its difference-quotient Jacobian when the interface is initialised (first
	// call, restore); the timed one keeps the interface's own bookkeeping, jacDQ included
	CVLsMem cvls_mem = static_cast<CVLsMem>(cv_mem->cv_lmem);
	if (cvls_mem != nullptr && cvls_mem->jacDQ && cvls_mem->jac == cvLsDQJac)
		cvls_mem->jac = timedDQJac;
	CVTimerStart(1);
	int res = cvLsSetup(cv_mem, convfail, ypred, fpred, jcurPtr, vtemp1, vtemp2, vtemp3);
	CVTimerStop(1);
	return res;
}

int timedLSolve(CVodeMem cv_mem, N_Vector b, N_Vector weight, N_Vector ycur, N_Vector fcur) {
	CVTimerStart(2);
	int res = cvLsSolve(cv_mem, b, weight, ycur, fcur);
	CVTimerStop(2);
	return res;
}

int timedATimes(void * cvode_mem, N_Vector v, N_Vector z) {
	CVTimerStart(6);
	int res = cvLsATimes(cvode_mem, v, z);
	CVTimerStop(6);
	return res;
}

/* A preconditioner set-up that does not time itself (the library's band preconditioner), timed as a whole. */
int timedPSetup(void * cvode_mem) {
	CVTimerStart(8);
	int res = cvLsPSetup(cvode_mem);
	CVTimerStop(8);
	return res;
}

int timedPSolve(void * cvode_mem, N_Vector r, N_Vector z, realtype tol, int lr) {
	CVTimerStart(10);
	int res = cvLsPSolve(cvode_mem, r, z, tol, lr);
	CVTimerStop(10);
	return res;
}

/* Factorisation of a direct solver object, timed: one instance per library setup routine. */
template <int (*Setup)(SUNLinearSolver, SUNMatrix)>
int timedSetup(SUNLinearSolver S, SUNMatrix A) {
	CVTimerStart(4);
	int res = Setup(S, A);
	CVTimerStop(4);
	return res;
}

} // namespace

extern "C" {

int CVTimerCVodeInit(void * cvode_mem, CVRhsFn f, realtype t0, N_Vector y0) {
	int res = CVodeInit(cvode_mem, f, t0, y0);
	if (res == CV_SUCCESS) {
		for (CVTimerSlot i = 0; i < CV_TIMER_SLOTS; ++i)
			CVTimerResetTotal(i);
	}
	return res;
}

int CVTimerInstallHooks(void * cvode_mem, CVLsPrecSetupFn selfTimedPrecSetup) {
	CVLsMem cvls_mem = CVLsMemOf(cvode_mem);
	if (cvls_mem == nullptr)
		return -1;
	CVodeMem cv_mem = static_cast<CVodeMem>(cvode_mem);

	if (cv_mem->cv_lsetup == cvLsSetup)
		cv_mem->cv_lsetup = timedLSetup;
	if (cv_mem->cv_lsolve == cvLsSolve)
		cv_mem->cv_lsolve = timedLSolve;

	SUNLinearSolver LS = cvls_mem->LS;
	if (LS != nullptr && LS->ops != nullptr) {
		if (LS->ops->setup == SUNLinSolSetup_Dense)
			LS->ops->setup = timedSetup<SUNLinSolSetup_Dense>;
		else if (LS->ops->setup == SUNLinSolSetup_Band)
			LS->ops->setup = timedSetup<SUNLinSolSetup_Band>;
		else if (LS->ops->setup == SUNLinSolSetup_KLU)
			LS->ops->setup = timedSetup<SUNLinSolSetup_KLU>;
		if (cvls_mem->iterative) {
			// CVODE registered cvLsATimes, cvLsPSetup and cvLsPSolve with the Krylov solver object
			if (LS->ops->setatimes != nullptr)
				SUNLinSolSetATimes(LS, cv_mem, timedATimes);
			if (LS->ops->setpreconditioner != nullptr && cvls_mem->psolve != nullptr) {
				const bool timeSetup = cvls_mem->pset != nullptr && cvls_mem->pset != selfTimedPrecSetup;
				SUNLinSolSetPreconditioner(LS, cv_mem, cvls_mem->pset == nullptr ? nullptr : (timeSetup ? timedPSetup : cvLsPSetup),
										   timedPSolve);
			}
		}
	}
	return 0;
}

} // extern "C"
