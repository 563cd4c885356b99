#ifndef TRELVO_LESBiCGStabH
#define TRELVO_LESBiCGStabH

#include <memory>

#include "TRELVO_LESInterfaceIterative.h"

struct _generic_SUNLinearSolver;

namespace TRELVO {

/*! BiCGStab linear-equation solver for the CVODE integrator: init() attaches CVODE's SPBCGS
	module; CVODE runs the iteration. Other integrators are refused; setup() and solve() do nothing.
	It keeps the default serialization (size 0: no FMU states).
*/
class LESBiCGStab : public LESInterfaceIterative {
public:
	LESBiCGStab();
	~LESBiCGStab() override;

	void init(ModelInterface * model, IntegratorInterface * integrator,
			  PrecondInterface * precond, JacobianInterface * jacobian) override;
	int setup(const double *, const double *, const double *, double) override { return 0; }
	void solve(double *) override {}

private:
	/*! Attached SPBCGS module, owned. */
	KrylovModule	m_LS;
};

} // namespace TRELVO

#endif // TRELVO_LESBiCGStabH
