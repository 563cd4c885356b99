#ifndef CVTimerHooksH
#define CVTimerHooksH

/* Timing points of the solver stopwatch (CVTimer.h) placed around the calls that CVODE makes into
   its linear-solver interface. The functions here reach CVODE's private records, so the solver
   framework uses them instead of including the private headers itself. */

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CVodeInit followed, on success, by the reset of all stopwatch totals. Returns CVodeInit's result;
   on failure the totals are left as they are. */
int CVTimerCVodeInit(void * cvode_mem, CVRhsFn f, realtype t0, N_Vector y0);

/* Installs the timing points of the linear-solver interface attached to cvode_mem (call after
   CVodeSetLinearSolver and CVodeSetPreconditioner, before the first CVode call):
   - slot 1 around the interface's setup, slot 2 around its solve;
   - slot 3 around CVODE's own difference-quotient Jacobian (dense, band), which stays selected;
   - slot 4 around the setup (factorisation) of dense, band and KLU solver objects;
   - slot 6 around the Krylov matrix-vector product, slot 10 around each preconditioner solve;
   - slot 8 around a preconditioner set-up other than selfTimedPrecSetup (which times its own
     preconditioner work), such as the library's band preconditioner.
   The timed functions live in the interface's and the solver object's own records: nothing is
   kept outside the memory. Installing again on the same memory does not wrap twice. Returns 0,
   or -1 when no linear solver is attached. */
int CVTimerInstallHooks(void * cvode_mem, CVLsPrecSetupFn selfTimedPrecSetup);

#ifdef __cplusplus
}
#endif

#endif /* CVTimerHooksH */
