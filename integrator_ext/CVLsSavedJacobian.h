#ifndef CVLsSavedJacobianH
#define CVLsSavedJacobianH

/* The saved-Jacobian copy of CVODE's matrix-based linear-solver interface. */

#ifdef __cplusplus
extern "C" {
#endif

/* Matrix-based modules (dense, band): creates CVODE's saved-Jacobian copy now instead of at the
   first CVode call, so that the size of the module's state is known before the integration starts.
   Returns 0 (also when it exists already), -1 without a matrix-based linear solver, -4 when the
   clone fails. */
int CVDlsCreateSavedJ(void *cvode_mem);

#ifdef __cplusplus
}
#endif

#endif /* CVLsSavedJacobianH */
