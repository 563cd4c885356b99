#ifndef BenchRegistryH
#define BenchRegistryH

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <TRELVO_JacobianInterface.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_PrecondInterface.h>

namespace Bench {

class HeatChain;

/*! The solver components of one configuration; the benchmark passes them to the integrator's
	init. Preconditioner and Jacobian may stay empty.
*/
struct Components {
	std::unique_ptr<TRELVO::LESInterface>		les;
	std::unique_ptr<TRELVO::PrecondInterface>	precond;
	std::unique_ptr<TRELVO::JacobianInterface>	jacobian;
};

/*! Creates the components of a configuration for the given model. */
typedef std::function<Components(HeatChain & model)> Factory;

/*! The integrator a configuration runs with. */
enum class Integrator {
	CVODE,
	ImplicitEuler
};

/*! Name of an integrator as the table shows it. */
const char * integratorName(Integrator integrator);

/*! A registered linear-solver configuration. */
struct Configuration {
	/*! Name shown in the table. */
	std::string		name;
	/*! Creates the components. */
	Factory			create;
	/*! Largest number of unknowns the configuration is run with (0: no limit), for solvers whose
		cost grows too fast (dense matrices, unpreconditioned Krylov solvers); larger sizes are
		listed as skipped.
	*/
	unsigned int	maxUnknowns;
	/*! The integrator that uses the components. */
	Integrator		integrator;
};

/*! All registered configurations, in registration order. */
std::vector<Configuration> & configurations();

/*! Registers a configuration when constructed; use one static object per configuration in a
	configs_<name>.cpp file of this folder:
	\code
	static Bench::Registrar reg("GMRES", [](Bench::HeatChain & m) {
		Bench::Components c;
		c.les.reset(new TRELVO::LESGMRES);
		return c;
	});
	\endcode
	Without an integrator argument the configuration runs with CVODE.
*/
struct Registrar {
	Registrar(const std::string & name, Factory create, unsigned int maxUnknowns = 0);
	Registrar(const std::string & name, Integrator integrator, Factory create, unsigned int maxUnknowns = 0);
};

} // namespace Bench

#endif // BenchRegistryH
