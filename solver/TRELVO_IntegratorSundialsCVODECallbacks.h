#ifndef TRELVO_IntegratorSundialsCVODECallbacksH
#define TRELVO_IntegratorSundialsCVODECallbacksH

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>

namespace TRELVO {

/*! The C callbacks of the CVODE integrator; the user data is its IntegratorSundialsCVODEImpl.
	None lets an exception through to CVODE: one raised inside is logged and becomes an
	unrecoverable result. */

/*! Right-hand side: setTime, setY, ydot of the model; 0, 1 (recoverable) or -1. Evaluations made
	while a Jacobian is evaluated or the library's band preconditioner is set up are timed as
	difference-quotient evaluations. */
extern "C" int IntegratorSundialsCVODE_f(realtype t, N_Vector y, N_Vector ydot, void * user_data);
/*! Right-hand side of CVODE's difference-quotient Jacobian-vector product (timed on its own). */
extern "C" int IntegratorSundialsCVODE_jtRhs(realtype t, N_Vector y, N_Vector ydot, void * user_data);
/*! CVODE's error and warning reports as messages. */
extern "C" void CVErrHandlerFn_f(int error_code, const char * module, const char * function, char * msg, void * eh_data);
/*! The model's error weights; refuses weights that are not positive and finite. */
extern "C" int CVEwtFn_f(N_Vector y, N_Vector ewt, void * user_data);
/*! J*v with the Jacobian of its last set-up. */
extern "C" int CVSpilsJacTimesVecFn_f(N_Vector v, N_Vector Jv, realtype t, N_Vector y, N_Vector fy,
									  void * user_data, N_Vector tmp);
/*! Jacobian and preconditioner set-up of a Krylov solver. */
extern "C" int CVSpilsPrecSetupFn_f(realtype t, N_Vector y, N_Vector fy, booleantype jok, booleantype * jcurPtr,
									realtype gamma, void * user_data);
/*! Preconditioner solve (a copy without preconditioner). */
extern "C" int CVSpilsPrecSolveFn_f(realtype t, N_Vector y, N_Vector fy, N_Vector r, N_Vector z,
									realtype gamma, realtype delta, int lr, void * user_data);
/*! The system's own Jacobian function of a matrix-based module (m_systemJacFn of the block), timed. */
extern "C" int IntegratorSundialsCVODE_systemJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix Jac, void * user_data,
												 N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);

} // namespace TRELVO

#endif // TRELVO_IntegratorSundialsCVODECallbacksH
