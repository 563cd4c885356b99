#ifndef BV_BramveldeModelFMUH
#define BV_BramveldeModelFMUH

#include <vector>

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

	/*! The outputs at time t (the model interface's), with the time of each row kept. */
	void writeOutputs(double t, const double * y) override;

	/*! After the integrator was set back to time t (a restored FMU state): the output rows after
		t belong to a future that is discarded, and the flux integrals go on from their value at t.
		With the mark taken at t in this run that value is exact; without one (a state that came
		as bytes) the integrals go on from the last row kept, or from 0 at t when none is left. */
	void rollBackOutputs(double t, const OutputManager::IntegrationMark * mark);

	/*! External input values u0..u4 (no FMI variable writes them: they stay 0). */
	double							m_inputs[5];
	/*! u2, u3 and u4 take part (InterfaceDefinition bit 0x10 or 0x20, moisture balance on). */
	bool							m_moistureInputs;
	/*! The application object this adapter uses, when it is one the adapters created (else null). */
	QCoreApplication *				m_application;
	/*! The project's embedded database. */
	Database						m_database;
	/*! The time [s] of each output row in the buffers, in the buffers' order. */
	std::vector<double>				m_outputTimes;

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
