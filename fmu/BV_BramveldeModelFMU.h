#ifndef BV_BramveldeModelFMUH
#define BV_BramveldeModelFMUH

#include <TRELVO_FMUModelInterface.h>

#include <BV_BramveldeModelInterface.h>
#include <BV_Database.h>

class QCoreApplication;

namespace OLM {
	class Path;
}

namespace BV {

/*! The room model as the FMI layer holds it: the solver-facing model (BramveldeModelInterface)
	and the FMI-facing one (TRELVO::FMUModelInterface) in one object. It owns the project's
	database, reads the project and the climate, maps the external inputs onto the model's external
	loads and, in Model Exchange, brings the model to the master's time and states while
	recomputing only what changed.

	Qt allows one application object per process. The adapter creates one only when none exists,
	shares it with the other adapters of the process, and deletes it when the last adapter that uses
	it goes; an application object made by the host is used and never deleted.
*/
class BramveldeModelFMU : public BramveldeModelInterface, public TRELVO::FMUModelInterface {
public:
	BramveldeModelFMU();
	~BramveldeModelFMU() override;

	/*! Reads the project and the climate, initialises the model and evaluates it once at its start
		(with heating, cooling, mechanical-ventilation heat, dehumidification and cooling-coil power
		set to 0 before the derivatives are computed). Raises OLM::Exception ending in
		"Error during model initialization.". */
	void init(const OLM::Path & projectFile, const OLM::Path & resourceDir);

	/*! Writes the external inputs into the model's external loads and recomputes the derivatives. */
	void applyInputs();

	/*! Model Exchange refresh: time, states and inputs of the master; recomputes only what changed. */
	void setTimeAndStates(double t, const double * y, bool inputsChanged);

	/*! Model Exchange step notification: the model's step-completed work. */
	void completedIntegratorStep(double t, const double * y) override;

	/*! Co-Simulation interval start at the integrator's time t. The flux integrals continue from
		the last completed step; when the integrator jumped (a restored FMU state), they continue
		from t instead of integrating over the time between, which this run never simulated. */
	void startCommunicationInterval(double t) override;

	/*! External input values u0..u4 (no FMI variable writes them: they stay 0). */
	double							m_inputs[5];
	/*! u2, u3 and u4 take part (InterfaceDefinition bit 0x10 or 0x20, moisture balance on). */
	bool							m_moistureInputs;
	/*! The application object this adapter uses, when it is one the adapters created (else null). */
	QCoreApplication *				m_application;
	/*! The project's embedded database. */
	Database						m_database;

private:
	/*! The input mapping onto the model's external loads. */
	void writeInputs();
	/*! Takes a share of the adapters' application object, creating it when the process has none. */
	void acquireApplication(const OLM::Path & resourceDir);
	/*! Gives the share back; the last adapter deletes the object. */
	void releaseApplication();
};

} // namespace BV

#endif // BV_BramveldeModelFMUH
