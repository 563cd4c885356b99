#ifndef TRELVO_IntegratorSundialsCVODEImplH
#define TRELVO_IntegratorSundialsCVODEImplH

#include <iosfwd>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

namespace TRELVO {

class ModelInterface;
class PrecondInterface;
class JacobianInterface;

/*! Private data block of the CVODE integrator; CVODE passes it as user data to every callback.
	Owns the CVODE memory, the vectors and the statistics stream; the SUNDIALS context they are made
	with belongs to the integrator, which outlives the block. Destruction order: CVODE memory (with
	its own nonlinear solver), then the vectors.
	Callbacks of the solver components that CVODE calls with this block as user data (for
	instance a sparse-Jacobian function) reach the model through m_model.
*/
class IntegratorSundialsCVODEImpl {
public:
	IntegratorSundialsCVODEImpl(ModelInterface * model, PrecondInterface * precond, JacobianInterface * jacobian) :
		m_model(model), m_precond(precond), m_jacobian(jacobian)
	{
	}

	~IntegratorSundialsCVODEImpl();

	/*! The model (not owned). */
	ModelInterface		*m_model;
	/*! The preconditioner (not owned, may be null). */
	PrecondInterface	*m_precond;
	/*! The Jacobian generator (not owned, may be null). */
	JacobianInterface	*m_jacobian;

	/*! SUNDIALS context of every object of this integration (the integrator's, not owned). */
	SUNContext			m_ctx = nullptr;
	/*! CVODE memory. */
	void				*m_cvodeMem = nullptr;
	/*! Solution at m_t. */
	N_Vector			m_yVec = nullptr;
	/*! Work vector of y_out(). */
	N_Vector			m_yOut = nullptr;
	/*! Absolute tolerances per state, only with per-state tolerances. */
	N_Vector			m_absTolNV = nullptr;

	/*! Time reached. */
	double				m_t = 0;
	/*! Size of the last step. */
	double				m_dt = 0;

	/*! Statistics file (owned), null until writeStatisticsHeader(). */
	std::ofstream		*m_statsFileStream = nullptr;

	/*! CVODE counters, refreshed after every successful step. */
	int					m_nSteps = 0;
	int					m_nRhsEvals = 0;
	int					m_nLinSetups = 0;
	int					m_nNIters = 0;
	int					m_nNCFails = 0;
	int					m_nErrTestFails = 0;
	int					m_lastOrder = 0;
	double				m_lastStep = 0;

	/*! The system's own Jacobian function of a matrix-based module, wrapped by the timed one. */
	CVLsJacFn			m_systemJacFn = nullptr;

private:
	IntegratorSundialsCVODEImpl(const IntegratorSundialsCVODEImpl &) = delete;
	IntegratorSundialsCVODEImpl & operator=(const IntegratorSundialsCVODEImpl &) = delete;
};

} // namespace TRELVO

#endif // TRELVO_IntegratorSundialsCVODEImplH
