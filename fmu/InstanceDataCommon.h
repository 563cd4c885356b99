#ifndef InstanceDataCommonH
#define InstanceDataCommonH

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fmi2Interface.h"

namespace OLM {
	class FormatText;
	class MessageHandler;
	class Path;
}

namespace TRELVO {
	class FMUModelInterface;
}

/*! The component's own GUID; equal to the guid attribute of the package's modelDescription.xml. */
extern const char* const FMI_GUID;

/*! The only value reference the FMI layer interprets itself: the results root folder (String). */
const fmi2ValueReference VR_RESULTS_ROOT_PATH = 42;

/*! Model Exchange: fmi2GetReal of VR_CONTINUOUS_STATE_FIRST + i gives continuous state i, of
	VR_DERIVATIVE_FIRST + i its derivative (0 <= i < number of states). */
const fmi2ValueReference VR_CONTINUOUS_STATE_FIRST = 100000;
const fmi2ValueReference VR_DERIVATIVE_FIRST = 200000;

/*! What every FMI function needs of an instance: the host callbacks and logging switch, name and
	resource location, the results root, the Model Exchange time, states and derivatives, the
	instance's own message handler and the live FMU-state blocks. The derived class embeds the model
	adapter and provides initialisation, stepping, refresh and FMU-state storage.
*/
class InstanceDataCommon {
public:
	/*! Where the instance stands in its life: initialisation runs once; only a successful one
		makes stepping, derivatives and FMU states available. */
	enum InitializationState {
		NotInitialized,
		Initialized,
		InitializationFailed
	};

	/*! The FMI 2.0 states of an instance, as bits, so that a call can name the states it is
		allowed in by a mask. Model Exchange runs through event and continuous-time mode,
		Co-Simulation through step complete (and step failed); every fmi2Error leads to error. */
	enum ModelState : unsigned {
		StateInstantiated			= 1u << 0,
		StateInitializationMode		= 1u << 1,
		StateEventMode				= 1u << 2,
		StateContinuousTimeMode		= 1u << 3,
		StateStepComplete			= 1u << 4,
		StateStepFailed				= 1u << 5,
		StateTerminated				= 1u << 6,
		StateError					= 1u << 7
	};
	/*! The name of a state for messages ("instantiated", "initialization mode", ...). */
	static const char* stateName(ModelState state);

	InstanceDataCommon();
	/*! Deletes the own message handler (closing the log) and frees every live FMU-state block. */
	virtual ~InstanceDataCommon();

	InstanceDataCommon(const InstanceDataCommon&) = delete;
	InstanceDataCommon& operator=(const InstanceDataCommon&) = delete;

	/*! Initialises the instance (paths, log, model); raises OLM::Exception on failure.
		Called once by fmi2EnterInitializationMode. */
	virtual void init() = 0;

	/*! Model Exchange: brings the model to m_time, m_y and the inputs, and fetches m_ydot. */
	virtual void refreshModel() {}
	/*! Co-Simulation: advances the model to tEnd. */
	virtual void integrateTo(double tEnd) { (void)tEnd; }
	/*! Computes m_fmuStateSize; 0 means FMU states are not available. */
	virtual void computeFMUStateSize() { m_fmuStateSize = 0; }
	/*! Writes the solver state into a block of m_fmuStateSize bytes (the first 8 bytes are the header). */
	virtual void storeFMUState(void* block) { (void)block; }
	/*! Reads the solver state back from a block. */
	virtual void restoreFMUState(void* block) { (void)block; }
	/*! The block is freed or gets bytes from outside: what the instance kept besides its bytes
		no longer belongs to it. */
	virtual void forgetFMUState(void* block) { (void)block; }
	/*! Hint that no earlier FMU state will be set again. */
	virtual void discardHistory() {}
	/*! Co-Simulation: the time the instance has reached, where the next communication interval
		must start. */
	virtual double coSimulationTime() const { return 0; }
	/*! Writes what the instance collected for its results; called by fmi2Terminate, and by
		fmi2FreeInstance for an initialised instance that was not terminated. Raises
		OLM::Exception (naming what failed) on failure. */
	virtual void writeResults() {}

	/*! Calls the host logger when logging is on. The message is the finished text with every '%'
		doubled, since the logger treats it as a format. */
	void logMessage(fmi2Status state, const char* category, const OLM::FormatText& text);
	/*! Same for a plain text, which is parsed as a format text (a doubled '%' comes out as one). */
	void logMessage(fmi2Status state, const char* category, const char* text);
	/*! Reports why the FMI layer refuses a call: through the host logger (fmi2Error, "error") and,
		once the instance has its own log, as an error in it, with the function as location. */
	void logRefusal(const char* function, const OLM::FormatText& text);

	/*! Creates the instance's message handler with its log file and installs it as the current handler. */
	void setupMessageHandler(const OLM::Path& logFile);

	/*! Value access: in Model Exchange the getters refresh the model first (once it is initialised). */
	void getRealVar(fmi2ValueReference vr, double& v);
	void getIntegerVar(fmi2ValueReference vr, int& v);
	void getBooleanVar(fmi2ValueReference vr, bool& v);
	void getStringVar(fmi2ValueReference vr, const char*& v);
	/*! The setters pass the value to the adapter and flag the inputs as changed. */
	void setRealVar(fmi2ValueReference vr, double v);
	void setIntegerVar(fmi2ValueReference vr, int v);
	void setBooleanVar(fmi2ValueReference vr, bool v);
	/*! Value reference 42 sets the results root; a null text is refused. */
	void setStringVar(fmi2ValueReference vr, const char* v);
	/*! Co-Simulation: the value of a continuous state or of its derivative as the instance stands
		(false when the value reference is none of them or the instance has no model yet). */
	virtual bool getCoSimulationStateValue(fmi2ValueReference vr, double& v) { (void)vr; (void)v; return false; }

	/*! Model Exchange step notification: refresh, then the adapter's completedIntegratorStep. */
	void finishIntegratorStep();

	/*! Host callbacks (a copy of the structure passed to fmi2Instantiate). */
	fmi2CallbackFunctions				m_callbacks;
	/*! Instance name given to fmi2Instantiate; passed to every logger call. */
	std::string							m_instanceName;
	/*! Resource location URI as given to fmi2Instantiate. */
	std::string							m_resourceLocation;
	/*! Switches every host-logger call made through logMessage(). */
	bool								m_loggingOn = false;
	/*! True for a Model Exchange instance, false for Co-Simulation. */
	bool								m_modelExchange = true;
	/*! Results root folder (UTF-8), set through value reference 42. */
	std::string							m_resultsRootPath;
	/*! Model Exchange time [s]. */
	double								m_time = 0;
	/*! State vector of the instance (Model Exchange). */
	std::vector<double>					m_y;
	/*! Derivative vector of the instance (Model Exchange). */
	std::vector<double>					m_ydot;
	/*! Set by every value setter; cleared by each refresh. */
	bool								m_inputsChanged = false;
	/*! The instance's own message handler, created once by setupMessageHandler(). */
	std::unique_ptr<OLM::MessageHandler>	m_messageHandler;
	/*! Size of one FMU-state block in bytes; 0 means FMU states are not available. */
	std::size_t							m_fmuStateSize = 0;
	/*! Live FMU-state blocks of this instance (malloc'ed) with their sizes in bytes: a block
		taken over before initialisation may have any size, every later one has m_fmuStateSize. */
	std::map<void*, std::size_t>		m_fmuStates;
	/*! The adapter part of the embedded model (not owned); set by the derived class once its model exists. */
	TRELVO::FMUModelInterface*			m_modelAdapter = nullptr;
	/*! Result of the initialisation (fmi2EnterInitializationMode, or the first call that needs the
		model after an FMU state was set right after instantiation). */
	InitializationState					m_initState = NotInitialized;
	/*! The FMI 2.0 state of the instance. */
	ModelState							m_state = StateInstantiated;
	/*! fmi2Terminate was called (its results are written, or writing them failed). */
	bool								m_terminateCalled = false;
	/*! An FMU state was set right after instantiation: the initialisation with the experiment's
		settings and the restore of these bytes wait for the first call that needs the model, so
		that the start values set in between take effect. */
	bool								m_restorePending = false;
	/*! The bytes of that FMU state (a copy: the host may free its block at once). */
	std::vector<char>					m_pendingFMUState;

private:
	/*! The adapter, or OLM::Exception when the instance has none. */
	TRELVO::FMUModelInterface& adapter();
	/*! The getters' refresh: Model Exchange only, and only once the model is initialised. */
	void refreshBeforeGet();
};

/*! Creates the instance behind fmi2Instantiate. Defined once per FMU library: the shipped library
	creates the room model's instance, a test library its test model's. */
InstanceDataCommon* createInstanceData(bool modelExchange);

#endif // InstanceDataCommonH
