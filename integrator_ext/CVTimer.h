#ifndef CVTimerH
#define CVTimerH

/* Process-wide solver stopwatch with 25 slots (0 to 24). Each slot accumulates the wall-clock
   seconds spent between CVTimerStart and CVTimerStop of that slot. Slot meanings:
     0  right-hand-side evaluations of the integrator
     1  linear-system setups
     2  linear-system solves
     3  Jacobian evaluations
     4  matrix factorisations
     5  right-hand-side evaluations for difference-quotient Jacobians
     6  Krylov matrix-vector products
     7  right-hand-side evaluations of the difference-quotient Jacobian-vector product
     8  preconditioner setups
     9  never started
    10  preconditioner solves
    11-24 unused
   The stopwatch has no lock: integrations running at the same time would mix their totals.
   Callers pass slot numbers 0 to 24 only. */

#ifdef __cplusplus
extern "C" {
#endif

/* Slot number, 0 to 24. */
typedef int CVTimerSlot;

/* Number of slots. */
#define CV_TIMER_SLOTS 25

/* Starts (or restarts) the interval of a slot. */
void CVTimerStart(CVTimerSlot slot);

/* Ends the running interval of a slot, adds it to the total and returns its length in seconds.
   A second stop without a new start returns the same length and adds nothing. */
double CVTimerStop(CVTimerSlot slot);

/* 1 while an interval of the slot runs (started and not yet stopped), else 0. */
int CVTimerRunning(CVTimerSlot slot);

/* Accumulated seconds of a slot since its last reset. */
double CVTimerGetTotal(CVTimerSlot slot);

/* Sets the total of a slot to 0. */
void CVTimerResetTotal(CVTimerSlot slot);

#ifdef __cplusplus
}
#endif

#endif /* CVTimerH */
