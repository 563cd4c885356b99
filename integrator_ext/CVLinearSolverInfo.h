#ifndef CVLinearSolverInfoH
#define CVLinearSolverInfoH

/* What kind of linear-solver interface is attached to a CVODE memory: read from CVODE's private
   record for the solver components, which include only SUNDIALS' public headers. */

#include <cvode/cvode_ls.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Information about the attached linear-solver interface (each output may be NULL):
   iterative is 1 for Krylov solvers, matrixBased is 1 for matrix-based solvers, jacDQ is 1 when
   CVODE's own difference-quotient Jacobian is selected, jtimesDQ is 1 when CVODE's own
   difference-quotient Jacobian-vector product is selected, jac receives the user-supplied Jacobian
   function (or NULL). Returns 0, or -1 when no linear solver is attached. */
int CVLinearSolverInfo(void * cvode_mem, int * iterative, int * matrixBased, int * jacDQ, int * jtimesDQ,
					   CVLsJacFn * jac);

#ifdef __cplusplus
}
#endif

#endif /* CVLinearSolverInfoH */
