#include "CVTimerHooks.h"

#include <vector>

#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>

#include "CVLsMemory.h"
#include "CVTimer.h"

namespace {

typedef int (*LSetupFn)(CVodeMem, int, N_Vector, N_Vector, booleantype *, N_Vector, N_Vector, N_Vector);
typedef int (*LSolveFn)(CVodeMem, N_Vector, N_Vector, N_Vector, N_Vector);

/* The functions that were installed before the timed wrappers, per integrator memory.
   Process-wide and without lock, like the stopwatch itself. */
struct HookEntry {
	void		*mem;
	LSetupFn	lsetup;
	LSolveFn	lsolve;
};

std::vector<HookEntry> & hookEntries() {
	static std::vector<HookEntry> entries;
	return entries;
}

HookEntry * findEntry(void * mem) {
	for (HookEntry & e : hookEntries())
		if (e.mem == mem)
			return &e;
	return nullptr;
}

int timedLSetup(CVodeMem cv_mem, int convfail, N_Vector ypred, N_Vector fpred, booleantype * jcurPtr,
				N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3)
{
	HookEntry * e = findEntry(cv_mem);
	if (e == nullptr || e->lsetup == nullptr)
		return -1;
	CVTimerStart(1);
	int res = e->lsetup(cv_mem, convfail, ypred, fpred, jcurPtr, vtemp1, vtemp2, vtemp3);
	CVTimerStop(1);
	return res;
}

int timedLSolve(CVodeMem cv_mem, N_Vector b, N_Vector weight, N_Vector ycur, N_Vector fcur) {
	HookEntry * e = findEntry(cv_mem);
	if (e == nullptr || e->lsolve == nullptr)
		return -1;
	CVTimerStart(2);
	int res = e->lsolve(cv_mem, b, weight, ycur, fcur);
	CVTimerStop(2);
	return res;
}

int timedATimes(void * cvode_mem, N_Vector v, N_Vector z) {
	CVTimerStart(6);
	int res = cvLsATimes(cvode_mem, v, z);
	CVTimerStop(6);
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

int CVTimerInstallHooks(void * cvode_mem) {
	CVLsMem cvls_mem = CVLsMemOf(cvode_mem);
	if (cvls_mem == nullptr)
		return -1;
	CVodeMem cv_mem = static_cast<CVodeMem>(cvode_mem);

	HookEntry * e = findEntry(cvode_mem);
	if (e == nullptr) {
		hookEntries().push_back(HookEntry{cvode_mem, nullptr, nullptr});
		e = &hookEntries().back();
	}
	// never record our own wrappers as the functions to call
	if (cv_mem->cv_lsetup != timedLSetup) {
		e->lsetup = cv_mem->cv_lsetup;
		if (cv_mem->cv_lsetup != nullptr)
			cv_mem->cv_lsetup = timedLSetup;
	}
	if (cv_mem->cv_lsolve != timedLSolve) {
		e->lsolve = cv_mem->cv_lsolve;
		if (cv_mem->cv_lsolve != nullptr)
			cv_mem->cv_lsolve = timedLSolve;
	}

	SUNLinearSolver LS = cvls_mem->LS;
	if (LS != nullptr && LS->ops != nullptr) {
		if (LS->ops->setup == SUNLinSolSetup_Dense)
			LS->ops->setup = timedSetup<SUNLinSolSetup_Dense>;
		else if (LS->ops->setup == SUNLinSolSetup_Band)
			LS->ops->setup = timedSetup<SUNLinSolSetup_Band>;
		else if (LS->ops->setup == SUNLinSolSetup_KLU)
			LS->ops->setup = timedSetup<SUNLinSolSetup_KLU>;
		// the Krylov product: CVODE registered cvLsATimes with the solver object
		if (cvls_mem->iterative && LS->ops->setatimes != nullptr)
			SUNLinSolSetATimes(LS, cv_mem, timedATimes);
	}
	return 0;
}

void CVTimerRemoveHooks(void * cvode_mem) {
	std::vector<HookEntry> & entries = hookEntries();
	for (std::size_t i = 0; i < entries.size(); ++i) {
		if (entries[i].mem == cvode_mem) {
			entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
			return;
		}
	}
}

int CVTimerLinSolInfo(void * cvode_mem, int * iterative, int * matrixBased, int * jacDQ, int * jtimesDQ,
					  CVLsJacFn * jac)
{
	CVLsMem cvls_mem = CVLsMemOf(cvode_mem);
	if (cvls_mem == nullptr)
		return -1;
	if (iterative != nullptr)
		*iterative = cvls_mem->iterative ? 1 : 0;
	if (jtimesDQ != nullptr)
		*jtimesDQ = cvls_mem->jtimesDQ ? 1 : 0;
	if (matrixBased != nullptr)
		*matrixBased = cvls_mem->matrixbased ? 1 : 0;
	if (jacDQ != nullptr)
		*jacDQ = cvls_mem->jacDQ ? 1 : 0;
	if (jac != nullptr)
		*jac = cvls_mem->jacDQ ? nullptr : cvls_mem->jac;
	return 0;
}

int CVTimerDQJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix Jac, void * cvode_mem,
				 N_Vector tmp1, N_Vector tmp2, N_Vector tmp3)
{
	return cvLsDQJac(t, y, fy, Jac, cvode_mem, tmp1, tmp2, tmp3);
}

} // extern "C"
