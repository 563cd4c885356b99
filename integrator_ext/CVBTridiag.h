#ifndef CVBTridiagH
#define CVBTridiagH

/* Block-tridiagonal direct linear solver for CVODE.

   For systems whose Jacobian is block-tridiagonal with the two corner blocks (0,2) and
   (nb-1,nb-3) (see sundials_btridiag.h). Three pieces, attached together by CVBTridiag():
   - a SUNMatrix holding a block-tridiagonal matrix (nb blocks of bs x bs) together with a
     back-pointer to the CVODE memory, since CVODE hands the Jacobian function only the user data;
   - a direct SUNLinearSolver that factors with BTridiagBTTRF without pivoting and solves with
     BTridiagBTTRS;
   - the difference-quotient Jacobian cvDlsBTridiagDQJac, which needs 3*bs right-hand-side
     evaluations whatever nb is (block columns grouped by their index modulo 3).
   CVODE's linear-solver interface then decides when the Jacobian is re-evaluated (at the first
   step, 50 steps after the last evaluation, after a convergence failure with a bad Jacobian when
   gamma changed by less than 20 %, after other failures), builds I - gamma*J from the saved
   Jacobian, scales the correction for a changed gamma and keeps the counters (CVodeGetNumJacEvals,
   CVodeGetNumLinRhsEvals).

   Reports go through CVODE's error handler with the module name "CVBTRIDIAG". */

#include <sundials/sundials_context.h>
#include <sundials/sundials_direct.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

/* forwarding include: the dense and band solvers of the solver framework reach the saved-Jacobian
   helper through this header */
#include "CVLsSavedJacobian.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of CVBTridiag. */
#define CVBTRIDIAG_SUCCESS    0
#define CVBTRIDIAG_MEM_NULL  (-1)
#define CVBTRIDIAG_ILL_INPUT (-3)
#define CVBTRIDIAG_MEM_FAIL  (-4)

/* Attaches the block-tridiagonal solver to an initialised CVODE memory (CVodeInit done) for nb
   blocks of size bs. All inputs are checked before the previously attached linear solver is
   touched: the memory (-1 "Integrator memory is NULL."), vectors with direct data access (-3
   "A required vector operation is not implemented."), bs >= 1, nb >= 4 and nb*bs equal to the
   number of unknowns (-3); allocation failures give -4 "A memory request failed.". On success
   *LS and *A receive the new solver and matrix, owned by the caller, who frees them
   (SUNLinSolFree, SUNMatDestroy) after the CVODE memory is freed or another solver is attached;
   on failure they are left unchanged and nothing of the memory has changed. */
int CVBTridiag(void *cvode_mem, int nb, int bs, SUNLinearSolver *LS, SUNMatrix *A);

/* A block-tridiagonal SUNMatrix (values uninitialised) bound to cvode_mem; NULL when nb < 1,
   bs < 1 or an allocation fails. */
SUNMatrix SUNMatrix_BTridiag(int nb, int bs, void *cvode_mem, SUNContext ctx);
/* The block matrix inside A (NULL when A is not a block-tridiagonal SUNMatrix). */
SUNDlsMat SUNMatrix_BTridiag_Blocks(SUNMatrix A);
/* The CVODE memory A is bound to (NULL when A is not a block-tridiagonal SUNMatrix). */
void *SUNMatrix_BTridiag_CVodeMem(SUNMatrix A);

/* The direct solver object (factorisation without pivoting) for the block-tridiagonal matrix A and
   vectors like y. NULL, with nothing allocated, when A is not a block-tridiagonal SUNMatrix, has
   fewer than 4 blocks, y gives no direct access to its data or its length differs from the
   matrix's rows, or an allocation fails. */
SUNLinearSolver SUNLinSol_BTridiag(N_Vector y, SUNMatrix A, SUNContext ctx);

/* The difference-quotient Jacobian (a CVLsJacFn). J must be a block-tridiagonal SUNMatrix bound
   to the CVODE memory; user_data is not used. Every block of the structure is written, other
   values are untouched (CVODE passes J cleared). Stopwatch slot 3 runs around the whole routine,
   slot 5 around each right-hand-side evaluation; every evaluation adds 1 to CVODE's nfeDQ.
   Returns 0, a non-zero result of the right-hand side at once, or -1 for an unusable J. */
int cvDlsBTridiagDQJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix J, void *user_data,
                       N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);

#ifdef __cplusplus
}
#endif

#endif /* CVBTridiagH */
