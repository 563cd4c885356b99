/*  The 44 exported FMI 2.0 functions.

	Every function that works on an instance runs through one frame (callInstance): it checks the
	component, the instance's type and its FMI 2.0 state against the call's row of the call table
	(CallRule below: the states the standard allows the call in), remembers the current message
	handler and, where the call reaches the model, installs the instance's own handler; it catches
	everything the work raises, writes it to the log, reports one summary line through the host
	logger and returns fmi2Error. Every fmi2Error puts the instance into the error state, which
	only restoring an FMU state leaves. Nothing escapes across the C boundary.

	An FMU state set right after instantiation is kept; the first call that needs the model
	(NeedsModel) initialises the instance with the start values set by then and restores it.
	Refusals of the frame itself go to the host logger and, once the instance has one, its log.
*/

#include "fmi2Interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "InstanceDataCommon.h"

namespace {

/*! What a call needs of the instance besides its state (bit flags of CallRule::needs). */
enum CallNeeds : unsigned {
	/*! Installs the instance's own message handler for the time of the call. */
	SwapsHandler		= 1,
	/*! Only for instances of type fmi2ModelExchange. */
	ModelExchangeOnly	= 2,
	/*! Only for instances of type fmi2CoSimulation. */
	CoSimulationOnly	= 4,
	/*! Only after a successful initialisation (also in the states that an error leads to). */
	NeedsInitialized	= 8,
	/*! Works on the initialised model: an FMU state set right after instantiation is restored
		first (the instance initialises itself for it). */
	NeedsModel			= 16
};

typedef InstanceDataCommon IDC;

// The states each call is allowed in, as the FMI 2.0 standard's state machines give them.
const unsigned AnyState = IDC::StateInstantiated | IDC::StateInitializationMode | IDC::StateEventMode
						  | IDC::StateContinuousTimeMode | IDC::StateStepComplete | IDC::StateStepFailed
						  | IDC::StateTerminated | IDC::StateError;
const unsigned Initialised = IDC::StateInitializationMode | IDC::StateEventMode | IDC::StateContinuousTimeMode
							 | IDC::StateStepComplete | IDC::StateStepFailed | IDC::StateTerminated | IDC::StateError;
const unsigned Running = IDC::StateEventMode | IDC::StateContinuousTimeMode | IDC::StateStepComplete | IDC::StateStepFailed;
const unsigned SetRealStates = IDC::StateInstantiated | IDC::StateInitializationMode | IDC::StateEventMode
							   | IDC::StateContinuousTimeMode | IDC::StateStepComplete;
const unsigned SetOtherStates = IDC::StateInstantiated | IDC::StateInitializationMode | IDC::StateEventMode
								| IDC::StateStepComplete;
const unsigned ModelExchangeGetStates = IDC::StateInitializationMode | IDC::StateEventMode | IDC::StateContinuousTimeMode
										| IDC::StateTerminated | IDC::StateError;
const unsigned StatusStates = IDC::StateStepComplete | IDC::StateStepFailed | IDC::StateTerminated;

/*! One row of the call table: the function's name, what it needs, the states it is allowed in,
	and the summary logged after a caught exception (%1 is the newest message of what was caught). */
struct CallRule {
	const char*	name;
	unsigned	needs;
	unsigned	states;
	const char*	errorSummary;
};

namespace Rule {
const CallRule SetDebugLogging				{"fmi2SetDebugLogging", 0, AnyState, nullptr};
const CallRule SetupExperiment				{"fmi2SetupExperiment", 0, IDC::StateInstantiated, nullptr};
const CallRule EnterInitializationMode		{"fmi2EnterInitializationMode", 0, IDC::StateInstantiated, "Model initialization failed."};
const CallRule ExitInitializationMode		{"fmi2ExitInitializationMode", 0, IDC::StateInitializationMode, nullptr};
const CallRule Terminate					{"fmi2Terminate", SwapsHandler | NeedsModel, Running, "fmi2Terminate: Writing the results failed: %1"};
const CallRule Reset						{"fmi2Reset", 0, AnyState, nullptr};
const CallRule GetReal						{"fmi2GetReal", SwapsHandler | NeedsModel, Initialised, nullptr};
const CallRule GetInteger					{"fmi2GetInteger", SwapsHandler | NeedsModel, Initialised, nullptr};
const CallRule GetBoolean					{"fmi2GetBoolean", SwapsHandler | NeedsModel, Initialised, nullptr};
const CallRule GetString					{"fmi2GetString", SwapsHandler | NeedsModel, Initialised, nullptr};
const CallRule SetReal						{"fmi2SetReal", SwapsHandler, SetRealStates, nullptr};
const CallRule SetInteger					{"fmi2SetInteger", SwapsHandler, SetOtherStates, nullptr};
const CallRule SetBoolean					{"fmi2SetBoolean", SwapsHandler, SetOtherStates, nullptr};
const CallRule SetString					{"fmi2SetString", SwapsHandler, SetOtherStates, nullptr};
// FMU states exist only after a successful Co-Simulation initialisation, or as blocks taken over
// before it; the functions check that themselves with their own texts
const CallRule GetFMUstate					{"fmi2GetFMUstate", SwapsHandler | NeedsModel, AnyState, "fmi2GetFMUstate: Exception while storing FMU state: %1"};
const CallRule SetFMUstate					{"fmi2SetFMUstate", SwapsHandler, AnyState, "fmi2SetFMUstate: Exception while restoring FMU state: %1"};
const CallRule FreeFMUstate					{"fmi2FreeFMUstate", SwapsHandler, AnyState, nullptr};
const CallRule SerializedFMUstateSize		{"fmi2SerializedFMUstateSize", SwapsHandler | NeedsModel, AnyState, nullptr};
const CallRule SerializeFMUstate			{"fmi2SerializeFMUstate", SwapsHandler | NeedsModel, AnyState, nullptr};
const CallRule DeSerializeFMUstate			{"fmi2DeSerializeFMUstate", SwapsHandler, AnyState, nullptr};
const CallRule GetDirectionalDerivative		{"fmi2GetDirectionalDerivative", 0, Initialised, nullptr};
const CallRule EnterEventMode				{"fmi2EnterEventMode", ModelExchangeOnly, IDC::StateEventMode | IDC::StateContinuousTimeMode, nullptr};
const CallRule NewDiscreteStates			{"fmi2NewDiscreteStates", ModelExchangeOnly, IDC::StateEventMode, nullptr};
const CallRule EnterContinuousTimeMode		{"fmi2EnterContinuousTimeMode", ModelExchangeOnly, IDC::StateEventMode, nullptr};
const CallRule CompletedIntegratorStep		{"fmi2CompletedIntegratorStep", ModelExchangeOnly | NeedsInitialized | SwapsHandler,
											 IDC::StateContinuousTimeMode, "Error in fmi2CompletedIntegratorStep()."};
const CallRule SetTime						{"fmi2SetTime", ModelExchangeOnly, IDC::StateEventMode | IDC::StateContinuousTimeMode, nullptr};
const CallRule SetContinuousStates			{"fmi2SetContinuousStates", ModelExchangeOnly, IDC::StateContinuousTimeMode, nullptr};
const CallRule GetDerivatives				{"fmi2GetDerivatives", ModelExchangeOnly | NeedsInitialized | SwapsHandler,
											 ModelExchangeGetStates, "fmi2GetDerivatives: Exception while updating model: %1"};
const CallRule GetEventIndicators			{"fmi2GetEventIndicators", ModelExchangeOnly, ModelExchangeGetStates, nullptr};
const CallRule GetContinuousStates			{"fmi2GetContinuousStates", ModelExchangeOnly, ModelExchangeGetStates, nullptr};
const CallRule GetNominalsOfContinuousStates{"fmi2GetNominalsOfContinuousStates", ModelExchangeOnly,
											 IDC::StateInstantiated | IDC::StateEventMode | IDC::StateContinuousTimeMode
											 | IDC::StateTerminated | IDC::StateError, nullptr};
const CallRule SetRealInputDerivatives		{"fmi2SetRealInputDerivatives", CoSimulationOnly,
											 IDC::StateInstantiated | IDC::StateInitializationMode | IDC::StateStepComplete, nullptr};
const CallRule GetRealOutputDerivatives		{"fmi2GetRealOutputDerivatives", CoSimulationOnly,
											 IDC::StateStepComplete | IDC::StateStepFailed | IDC::StateTerminated | IDC::StateError, nullptr};
const CallRule DoStep						{"fmi2DoStep", CoSimulationOnly | NeedsInitialized | SwapsHandler | NeedsModel, IDC::StateStepComplete,
											 "fmi2DoStep: Exception while integrating model: %1"};
// fmi2DoStep never returns fmi2Pending, so there is never a step in progress to cancel
const CallRule CancelStep					{"fmi2CancelStep", CoSimulationOnly, 0, nullptr};
const CallRule GetStatus					{"fmi2GetStatus", CoSimulationOnly, StatusStates, nullptr};
const CallRule GetRealStatus				{"fmi2GetRealStatus", CoSimulationOnly, StatusStates, nullptr};
const CallRule GetIntegerStatus				{"fmi2GetIntegerStatus", CoSimulationOnly, StatusStates, nullptr};
const CallRule GetBooleanStatus				{"fmi2GetBooleanStatus", CoSimulationOnly, StatusStates, nullptr};
const CallRule GetStringStatus				{"fmi2GetStringStatus", CoSimulationOnly, StatusStates, nullptr};
} // namespace Rule


/*! Instances created by fmi2Instantiate and not yet freed. A component that is not in this set
	(null, freed, or never ours) is refused instead of being dereferenced. Calls into the component
	must not overlap in time, so the set is not synchronised. */
std::set<const void*>& liveInstances() {
	static std::set<const void*> instances;
	return instances;
}


/*! Remembers the current message handler and, when given one, installs it; reinstates the
	remembered handler on every way out of the scope. */
class MessageHandlerGuard {
public:
	explicit MessageHandlerGuard(OLM::MessageHandler* own) :
		m_previous(OLM::MessageRouter::instance().m_currentHandler)
	{
		if (own != nullptr)
			OLM::MessageRouter::instance().installHandler(own);
	}
	~MessageHandlerGuard() {
		OLM::MessageRouter::instance().installHandler(m_previous);
	}
	MessageHandlerGuard(const MessageHandlerGuard&) = delete;
	MessageHandlerGuard& operator=(const MessageHandlerGuard&) = delete;
private:
	OLM::MessageHandler* m_previous;
};


/*! Call only inside a catch block: writes what was caught to the current message handler
	(an OLM::Exception with its whole chain) and returns its newest message. */
std::string logCaughtException() {
	try {
		throw;
	}
	catch (OLM::Exception& ex) {
		ex.logMessageStack();
		return ex.what();
	}
	catch (std::exception& ex) {
		OLM::postMessage(OLM::FormatText("Exception caught: %1").addArg(ex.what()), OLM::MT_Error, nullptr, OLM::VL_Always);
		return ex.what();
	}
	catch (...) {
		const char* const text = "Unknown exception caught.";
		OLM::postMessage(std::string(text), OLM::MT_Error, nullptr, OLM::VL_Always);
		return text;
	}
}


/*! Posts an error for a call that has no usable instance (there is no logger to report to). */
void postNoInstance(const char* name, fmi2Component c) {
	std::string location = std::string("[") + name + "]";
	OLM::postMessage(OLM::FormatText(c == nullptr ? "%1: called with a null instance."
												  : "%1: called with an unknown or already freed instance.").addArg(name),
					 OLM::MT_Error, location.c_str(), OLM::VL_Always);
}


/*! Checks the instance's type and state against the call's rule; logs the reason of a refusal. */
bool callAllowed(InstanceDataCommon& d, const CallRule& rule) {
	if ((rule.needs & ModelExchangeOnly) && !d.m_modelExchange) {
		d.logRefusal(rule.name, OLM::FormatText("%1: function is only available for Model Exchange instances.").addArg(rule.name));
		return false;
	}
	if ((rule.needs & CoSimulationOnly) && d.m_modelExchange) {
		d.logRefusal(rule.name, OLM::FormatText("%1: function is only available for Co-Simulation instances.").addArg(rule.name));
		return false;
	}
	if ((rule.states & d.m_state) == 0) {
		d.logRefusal(rule.name, OLM::FormatText("%1 is not allowed in state '%2' of the instance.")
					 .addArg(rule.name).addArg(InstanceDataCommon::stateName(d.m_state)));
		return false;
	}
	return true;
}


/*! Refuses a call that needs a successful initialisation before it. */
bool initializedAsNeeded(InstanceDataCommon& d, const CallRule& rule) {
	if ((rule.needs & NeedsInitialized) && d.m_initState != InstanceDataCommon::Initialized) {
		const char* text = (d.m_initState == InstanceDataCommon::NotInitialized)
			? "%1: instance is not initialized (fmi2EnterInitializationMode has not been called)."
			: "%1: instance is not usable, its initialization failed.";
		d.logRefusal(rule.name, OLM::FormatText(text).addArg(rule.name));
		return false;
	}
	return true;
}


bool runPendingRestore(InstanceDataCommon& d, const CallRule& rule) noexcept;


/*! The frame of every function that works on an instance; `work` gets the instance and returns the status. */
template <typename Work>
fmi2Status callInstance(fmi2Component c, const CallRule& rule, Work&& work) noexcept {
	try {
		if (c == nullptr || liveInstances().count(c) == 0) {
			postNoInstance(rule.name, c);
			return fmi2Error;
		}
		InstanceDataCommon& d = *static_cast<InstanceDataCommon*>(c);
		// after an error only what the standard allows in the error state remains
		if (!callAllowed(d, rule)) {
			d.m_state = InstanceDataCommon::StateError;
			return fmi2Error;
		}
		MessageHandlerGuard guard((rule.needs & SwapsHandler) ? d.m_messageHandler.get() : nullptr);
		if ((rule.needs & NeedsModel) && d.m_restorePending && !runPendingRestore(d, rule)) {
			d.m_state = InstanceDataCommon::StateError;
			return fmi2Error;
		}
		fmi2Status status = fmi2Error;
		try {
			status = initializedAsNeeded(d, rule) ? work(d) : fmi2Error;
		}
		catch (...) {
			// the chain goes to the current handler, which is still the instance's own
			std::string what = logCaughtException();
			if (rule.errorSummary != nullptr)
				d.logMessage(fmi2Error, "error", OLM::FormatText(rule.errorSummary).addArg(what));
			else
				d.logMessage(fmi2Error, "error", OLM::FormatText("%1: Exception caught: %2").addArg(rule.name).addArg(what));
			status = fmi2Error;
		}
		if (status == fmi2Error || status == fmi2Fatal)
			d.m_state = InstanceDataCommon::StateError;
		return status;
	}
	catch (...) {
		// a failure while reporting a failure (out of memory, a throwing logger): only the status is left
		return fmi2Error;
	}
}


/*! Refuses a null pointer argument; true when the argument is usable. */
bool argumentGiven(InstanceDataCommon& d, const CallRule& rule, const void* p, const char* argName) {
	if (p != nullptr)
		return true;
	d.logRefusal(rule.name, OLM::FormatText("%1: argument '%2' is a null pointer.").addArg(rule.name).addArg(argName));
	return false;
}


/*! Refuses a null array with a count above 0; true when the array is usable. */
bool arrayGiven(InstanceDataCommon& d, const CallRule& rule, const void* p, std::size_t n, const char* argName) {
	if (p != nullptr || n == 0)
		return true;
	d.logRefusal(rule.name, OLM::FormatText("%1: array argument '%2' is a null pointer but its size is %3.")
				 .addArg(rule.name).addArg(argName).addArg(n));
	return false;
}


/*! Refuses a vector size of the host that differs from the model's size. */
bool sizeMatches(InstanceDataCommon& d, const CallRule& rule, std::size_t nx, std::size_t modelSize) {
	if (nx == modelSize)
		return true;
	d.logRefusal(rule.name, OLM::FormatText("%1: size %2 does not match the model size %3.")
				 .addArg(rule.name).addArg(nx).addArg(modelSize));
	return false;
}


/*! The value loop of the getters and setters: handles vr[0..nvr-1] in order and stops at the
	first index that raises; `addValueArg` adds the text of %2 of the summary for that index. */
template <typename Handle, typename AddValueArg>
fmi2Status valueLoop(InstanceDataCommon& d, const CallRule& rule, const char* summary,
					 const fmi2ValueReference vr[], std::size_t nvr, const void* value,
					 Handle handle, AddValueArg addValueArg)
{
	if (!arrayGiven(d, rule, vr, nvr, "vr") || !arrayGiven(d, rule, value, nvr, "value"))
		return fmi2Error;
	for (std::size_t i = 0; i < nvr; ++i) {
		try {
			handle(i);
		}
		catch (...) {
			logCaughtException();
			OLM::FormatText text(summary);
			text.addArg(vr[i]);
			addValueArg(text, i);
			d.logMessage(fmi2Error, "error", text);
			return fmi2Error;
		}
	}
	return fmi2OK;
}


/*! The size header of an FMU-state block or of its serialized form. */
std::uint64_t blockHeader(const void* block) {
	std::uint64_t size = 0;
	std::memcpy(&size, block, sizeof(size));
	return size;
}


/*! Allocates a new tracked FMU-state block of `size` bytes with its size header; null when out of memory. */
void* allocateFMUStateBlock(InstanceDataCommon& d, std::size_t size) {
	void* block = std::malloc(size);
	if (block == nullptr)
		return nullptr;
	try {
		d.m_fmuStates.emplace(block, size);
	}
	catch (...) { // out of memory for the map's node: the block would be lost
		std::free(block);
		throw;
	}
	const std::uint64_t header = size;
	std::memcpy(block, &header, sizeof(header));
	return block;
}


/*! Refuses an FMU state that this instance does not track. */
bool knownFMUState(InstanceDataCommon& d, const CallRule& rule, fmi2FMUstate state) {
	if (state != nullptr && d.m_fmuStates.count(state) != 0)
		return true;
	d.logRefusal(rule.name, OLM::FormatText("%1 is called with invalid FMUstate (unknown or already released pointer).").addArg(rule.name));
	return false;
}


/*! The block a call writes `size` bytes into: the host's tracked block, which must have that size,
	or a new one when the host hands in null (then stored in *FMUstate). Null after a logged refusal
	or when out of memory. */
void* targetFMUState(InstanceDataCommon& d, const CallRule& rule, fmi2FMUstate* FMUstate, std::size_t size) {
	if (*FMUstate != nullptr) {
		if (!knownFMUState(d, rule, *FMUstate))
			return nullptr;
		const std::size_t blockSize = d.m_fmuStates.at(*FMUstate);
		if (blockSize != size) {
			d.logRefusal(rule.name, OLM::FormatText("%1: the FMU state block has %2 bytes, %3 bytes are needed.")
						 .addArg(rule.name).addArg(blockSize).addArg(size));
			return nullptr;
		}
		return *FMUstate;
	}
	void* block = allocateFMUStateBlock(d, size);
	if (block == nullptr) {
		d.logRefusal(rule.name, OLM::FormatText("%1: Cannot allocate memory for the FMU state.").addArg(rule.name));
		return nullptr;
	}
	*FMUstate = block;
	return block;
}


/*! Frees a tracked block. */
void releaseFMUState(InstanceDataCommon& d, void* block) {
	d.forgetFMUState(block);
	d.m_fmuStates.erase(block);
	std::free(block);
}


/*! Refuses FMU-state work when no state size is known (before a successful Co-Simulation initialisation). */
bool fmuStatesAvailable(InstanceDataCommon& d, const CallRule& rule) {
	if (d.m_fmuStateSize != 0)
		return true;
	d.logRefusal(rule.name, OLM::FormatText("%1 is called though FMU was not yet completely set up or serialization is not supported by this FMU.").addArg(rule.name));
	return false;
}


/*! Before initialisation (right after instantiation, or while a restore set then is pending) a
	Co-Simulation instance takes over serialized states whose size it cannot know yet; a Model
	Exchange instance has no FMU states at all. */
bool takesStatesBeforeInitialization(const InstanceDataCommon& d) {
	return !d.m_modelExchange && d.m_initState == InstanceDataCommon::NotInitialized
		   && (d.m_state == InstanceDataCommon::StateInstantiated || d.m_restorePending);
}


/*! The work of fmi2EnterInitializationMode: initialisation and, in Co-Simulation, the FMU-state
	size. The caller has remembered the current message handler and reinstates it. */
void enterInitialization(InstanceDataCommon& d) {
	d.logMessage(fmi2OK, "progress", "fmi2EnterInitializationMode: Go into initialization mode.");
	try {
		d.init();
		if (!d.m_modelExchange)
			d.computeFMUStateSize();
	}
	catch (...) {
		d.m_initState = InstanceDataCommon::InitializationFailed;
		throw;
	}
	d.m_initState = InstanceDataCommon::Initialized;
	d.m_state = InstanceDataCommon::StateInitializationMode;
}


/*! The work of fmi2ExitInitializationMode. */
void exitInitialization(InstanceDataCommon& d) {
	d.logMessage(fmi2OK, "progress", "fmi2ExitInitializationMode: Go out from initialization mode.");
	d.m_state = d.m_modelExchange ? InstanceDataCommon::StateEventMode : InstanceDataCommon::StateStepComplete;
}


/*! The restore of an FMU state set right after instantiation, run by the first call that needs
	the model: the initialisation as fmi2EnterInitializationMode and fmi2ExitInitializationMode
	would do it, with the start values set since, then the restore of the kept bytes. A failure is
	logged as the calling function's and leaves the instance in the error state (false). The
	caller has installed the instance's handler where it has one; the initialisation installs it
	where it had none yet. */
bool runPendingRestore(InstanceDataCommon& d, const CallRule& rule) noexcept {
	try {
		d.m_restorePending = false;
		std::vector<char> bytes;
		bytes.swap(d.m_pendingFMUState);
		try {
			enterInitialization(d);
			exitInitialization(d);
			if (bytes.size() != d.m_fmuStateSize)
				throw OLM::Exception(OLM::FormatText("The FMU state set after instantiation has %1 bytes, an FMU state of "
													 "this instance has %2 bytes.").addArg(bytes.size()).addArg(d.m_fmuStateSize),
									 "[InstanceData::restoreFMUState]");
			d.restoreFMUState(bytes.data());
			d.m_state = InstanceDataCommon::StateStepComplete;
			return true;
		}
		catch (...) {
			const std::string what = logCaughtException();
			d.logMessage(fmi2Error, "error", OLM::FormatText("%1: The initialization and restore of the FMU state set after "
															 "instantiation failed: %2").addArg(rule.name).addArg(what));
		}
	}
	catch (...) {
		// a failure while reporting the failure: the status tells it
	}
	return false;
}


/*! Writes the results of an instance that is freed without having been terminated; a failure is
	only logged, since the instance goes anyway. */
void writeResultsOnFree(InstanceDataCommon& d) {
	if (d.m_initState != InstanceDataCommon::Initialized || d.m_terminateCalled)
		return;
	MessageHandlerGuard guard(d.m_messageHandler.get());
	try {
		d.writeResults();
	}
	catch (...) {
		const std::string what = logCaughtException();
		d.logMessage(fmi2Error, "error", OLM::FormatText("fmi2FreeInstance: Writing the results failed: %1").addArg(what));
	}
}


/*! A status query that has nothing to report: writes no value and says so with fmi2Discard. */
fmi2Status statusQuery(fmi2Component c, const CallRule& rule, const char* text) {
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", text);
		return fmi2Discard;
	});
}

} // namespace


extern "C" {

// *** Identity ***

const char* fmi2GetTypesPlatform(void) {
	return "default";
}


const char* fmi2GetVersion(void) {
	return "2.0";
}


// *** Life cycle ***

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
							  fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
							  fmi2Boolean visible, fmi2Boolean loggingOn)
{
	(void)visible;
	if (functions == nullptr || functions->logger == nullptr)
		return nullptr;
	const fmi2CallbackLogger logger = functions->logger;
	fmi2ComponentEnvironment env = functions->componentEnvironment;
	const char* name = (instanceName != nullptr) ? instanceName : "";
	try {
		if (*name == '\0') {
			if (loggingOn != fmi2False)
				logger(env, name, fmi2Error, "error", "fmi2Instantiate: Missing instance name.");
			return nullptr;
		}
		// the GUID must match byte for byte; a missing GUID does not match
		if (fmuGUID == nullptr || std::strcmp(fmuGUID, FMI_GUID) != 0) {
			logger(env, name, fmi2Error, "error", "fmi2Instantiate: Invalid/mismatching guid.");
			return nullptr;
		}
		if (fmuResourceLocation == nullptr) {
			if (loggingOn != fmi2False)
				logger(env, name, fmi2Error, "error", "fmi2Instantiate: Missing resource location.");
			return nullptr;
		}
		// C code may pass any integer here; the enum's bytes are read as one (0 is Model
		// Exchange, anything else Co-Simulation) instead of loading an enum of no valid value
		static_assert(sizeof(fmuType) == sizeof(int), "fmi2Type is passed as an int");
		int type = 0;
		std::memcpy(&type, &fmuType, sizeof(type));
		const bool modelExchange = (type == 0);
		std::unique_ptr<InstanceDataCommon> d(createInstanceData(modelExchange));
		d->m_callbacks = *functions;
		d->m_instanceName = name;
		d->m_modelExchange = modelExchange;
		d->m_resourceLocation = fmuResourceLocation;
		d->m_loggingOn = (loggingOn == fmi2True);
		liveInstances().insert(d.get());
		return d.release();
	}
	catch (...) {
		try {
			if (loggingOn != fmi2False)
				logger(env, name, fmi2Error, "error", "fmi2Instantiate: Cannot create the model instance.");
		}
		catch (...) {}
		return nullptr;
	}
}


void fmi2FreeInstance(fmi2Component c) {
	if (c == nullptr)
		return;
	try {
		if (liveInstances().count(c) == 0) {
			postNoInstance("fmi2FreeInstance", c);
			return;
		}
		liveInstances().erase(c);
		InstanceDataCommon* d = static_cast<InstanceDataCommon*>(c);
		try {
			writeResultsOnFree(*d);
		}
		catch (...) {}
		try {
			d->logMessage(fmi2OK, "progress", "fmi2FreeInstance: Model instance deleted.");
		}
		catch (...) {}
		delete d;
	}
	catch (...) {
		// nothing can be reported: the instance is gone or was never ours
	}
}


fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories, const fmi2String categories[]) {
	(void)nCategories;
	(void)categories;
	return callInstance(c, Rule::SetDebugLogging, [&](InstanceDataCommon& d) {
		// reported while the old switch still holds
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2SetDebugLogging: logging switched %1.")
					 .addArg(loggingOn != fmi2False ? "true" : "false"));
		d.m_loggingOn = (loggingOn == fmi2True);
		return fmi2OK;
	});
}


fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
							   fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime)
{
	(void)toleranceDefined; (void)tolerance; (void)startTime; (void)stopTimeDefined; (void)stopTime;
	return callInstance(c, Rule::SetupExperiment, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", "fmi2SetupExperiment: Call of setup experiment.");
		return fmi2OK;
	});
}


fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
	// the frame remembers the current handler (init() installs the instance's own) and reinstates it
	return callInstance(c, Rule::EnterInitializationMode, [&](InstanceDataCommon& d) {
		enterInitialization(d);
		return fmi2OK;
	});
}


fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
	return callInstance(c, Rule::ExitInitializationMode, [&](InstanceDataCommon& d) {
		exitInitialization(d);
		return fmi2OK;
	});
}


fmi2Status fmi2Terminate(fmi2Component c) {
	return callInstance(c, Rule::Terminate, [&](InstanceDataCommon& d) {
		d.discardHistory();
		d.logMessage(fmi2OK, "progress", "fmi2Terminate: Terminate model.");
		d.m_terminateCalled = true;
		d.writeResults();
		d.m_state = InstanceDataCommon::StateTerminated;
		return fmi2OK;
	});
}


fmi2Status fmi2Reset(fmi2Component c) {
	return callInstance(c, Rule::Reset, [&](InstanceDataCommon& d) {
		// nothing is reset, so success would be a false report
		d.logMessage(fmi2Warning, "warning", "fmi2Reset: Reset the whole model to default. Not implemented yet.");
		return fmi2Error;
	});
}


// *** Values ***

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
	return callInstance(c, Rule::GetReal, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::GetReal, "Error in fmi2GetReal() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.getRealVar(vr[i], value[i]); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
	return callInstance(c, Rule::GetInteger, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::GetInteger, "Error in fmi2GetInteger() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.getIntegerVar(vr[i], value[i]); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
	return callInstance(c, Rule::GetBoolean, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::GetBoolean, "Error in fmi2GetBoolean() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) {
				bool b = false; // an adapter that supplies no value gives false
				d.getBooleanVar(vr[i], b);
				value[i] = b ? fmi2True : fmi2False;
			},
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
	return callInstance(c, Rule::GetString, [&](InstanceDataCommon& d) {
		// the text the component produced for the current index; the caller's entry is not a text of ours
		const char* current = nullptr;
		return valueLoop(d, Rule::GetString, "Error in fmi2GetString() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) {
				current = nullptr;
				d.getStringVar(vr[i], current);
				value[i] = (current != nullptr) ? current : "";
			},
			[&](OLM::FormatText& t, std::size_t) { t.addArg(current != nullptr ? current : ""); });
	});
}


fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
	return callInstance(c, Rule::SetReal, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::SetReal, "Error in fmi2SetReal() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.setRealVar(vr[i], value[i]); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
	return callInstance(c, Rule::SetInteger, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::SetInteger, "Error in fmi2SetInteger() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.setIntegerVar(vr[i], value[i]); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
	return callInstance(c, Rule::SetBoolean, [&](InstanceDataCommon& d) {
		return valueLoop(d, Rule::SetBoolean, "Error in fmi2SetBoolean() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.setBooleanVar(vr[i], value[i] == fmi2True); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i]); });
	});
}


fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
	return callInstance(c, Rule::SetString, [&](InstanceDataCommon& d) {
		// the results root is read by the initialisation: the log and the results stay below the
		// root used then (its variability is fixed)
		if (d.m_initState != InstanceDataCommon::NotInitialized && vr != nullptr
			&& std::find(vr, vr + nvr, VR_RESULTS_ROOT_PATH) != vr + nvr)
		{
			d.logRefusal(Rule::SetString.name, OLM::FormatText("fmi2SetString: The variable ResultsRootPath (value reference %1) is "
															   "fixed after initialization; the instance keeps the results root '%2'.")
						 .addArg(VR_RESULTS_ROOT_PATH).addArg(d.m_resultsRootPath));
			return fmi2Error;
		}
		return valueLoop(d, Rule::SetString, "Error in fmi2SetString() for vr=%1 and value=%2.", vr, nvr, value,
			[&](std::size_t i) { d.setStringVar(vr[i], value[i]); },
			[&](OLM::FormatText& t, std::size_t i) { t.addArg(value[i] != nullptr ? value[i] : ""); });
	});
}


// *** FMU states ***

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
	const CallRule& rule = Rule::GetFMUstate;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!argumentGiven(d, rule, FMUstate, "FMUstate") || !fmuStatesAvailable(d, rule))
			return fmi2Error;
		const fmi2FMUstate given = *FMUstate;
		void* block = targetFMUState(d, rule, FMUstate, d.m_fmuStateSize);
		if (block == nullptr)
			return fmi2Error;
		try {
			d.storeFMUState(block);
		}
		catch (...) {
			// a block made for this call holds no state: it goes, and the host's variable stays as it was
			if (given == nullptr) {
				releaseFMUState(d, block);
				*FMUstate = given;
			}
			throw;
		}
		return fmi2OK;
	});
}


fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
	const CallRule& rule = Rule::SetFMUstate;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!knownFMUState(d, rule, FMUstate))
			return fmi2Error;
		if (d.m_state == InstanceDataCommon::StateInstantiated || d.m_restorePending) {
			if (!takesStatesBeforeInitialization(d)) {
				fmuStatesAvailable(d, rule); // logs why not
				return fmi2Error;
			}
			// A state set right after instantiation continues a saved simulation. A standard
			// master applies its start values after it (the results root among them), so the
			// initialisation and the restore wait for the first call that needs the model; the
			// instance stands between two communication steps meanwhile.
			const std::size_t size = d.m_fmuStates.at(FMUstate);
			const char* bytes = static_cast<const char*>(FMUstate);
			d.m_pendingFMUState.assign(bytes, bytes + size);
			d.m_restorePending = true;
			d.m_state = InstanceDataCommon::StateStepComplete;
			return fmi2OK;
		}
		if (!fmuStatesAvailable(d, rule))
			return fmi2Error;
		const std::size_t blockSize = d.m_fmuStates.at(FMUstate);
		if (blockSize != d.m_fmuStateSize) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2SetFMUstate: the FMU state has %1 bytes, an FMU state of this instance has %2 bytes.")
						 .addArg(blockSize).addArg(d.m_fmuStateSize));
			return fmi2Error;
		}
		d.restoreFMUState(FMUstate);
		// a restored state is one between two communication steps
		if (d.m_state != InstanceDataCommon::StateInitializationMode)
			d.m_state = InstanceDataCommon::StateStepComplete;
		return fmi2OK;
	});
}


fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
	const CallRule& rule = Rule::FreeFMUstate;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		// freeing nothing is no error
		if (FMUstate == nullptr || *FMUstate == nullptr)
			return fmi2OK;
		if (!knownFMUState(d, rule, *FMUstate))
			return fmi2Error;
		releaseFMUState(d, *FMUstate);
		*FMUstate = nullptr;
		return fmi2OK;
	});
}


fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
	const CallRule& rule = Rule::SerializedFMUstateSize;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!knownFMUState(d, rule, FMUstate) || !argumentGiven(d, rule, size, "size"))
			return fmi2Error;
		*size = d.m_fmuStates.at(FMUstate);
		return fmi2OK;
	});
}


fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size) {
	const CallRule& rule = Rule::SerializeFMUstate;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!knownFMUState(d, rule, FMUstate) || !argumentGiven(d, rule, serializedState, "serializedState"))
			return fmi2Error;
		const std::size_t blockSize = d.m_fmuStates.at(FMUstate);
		if (size != blockSize) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2SerializeFMUstate: buffer size %1 does not match the FMU state size %2.")
						 .addArg(size).addArg(blockSize));
			return fmi2Error;
		}
		const std::uint64_t header = blockHeader(FMUstate);
		if (header != blockSize) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2SerializeFMUstate: FMU state block is corrupt (size header %1, expected %2).")
						 .addArg(header).addArg(blockSize));
			return fmi2Error;
		}
		std::memmove(serializedState, FMUstate, blockSize); // the host may hand in the block itself
		return fmi2OK;
	});
}


fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size, fmi2FMUstate* FMUstate) {
	const CallRule& rule = Rule::DeSerializeFMUstate;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!argumentGiven(d, rule, FMUstate, "FMUstate"))
			return fmi2Error;
		// before initialisation the size of an FMU state is not known yet: the bytes are kept in a
		// block of their own size, which fmi2SetFMUstate checks once the instance is initialised
		const bool beforeInit = takesStatesBeforeInitialization(d);
		if ((!beforeInit && !fmuStatesAvailable(d, rule)) || !argumentGiven(d, rule, serializedState, "serializedState"))
			return fmi2Error;
		const std::size_t expected = beforeInit ? size : d.m_fmuStateSize;
		// the bytes come from outside: check them completely before a block is touched or made
		if (size != expected || size < sizeof(std::uint64_t)) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2DeSerializeFMUstate: serialized state has %1 bytes, the FMU state size is %2.")
						 .addArg(size).addArg(expected));
			return fmi2Error;
		}
		const std::uint64_t header = blockHeader(serializedState);
		if (header != expected) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2DeSerializeFMUstate: serialized state has an invalid header (size %1, expected %2).")
						 .addArg(header).addArg(expected));
			return fmi2Error;
		}
		void* block = targetFMUState(d, rule, FMUstate, expected);
		if (block == nullptr)
			return fmi2Error;
		// the bytes may come from anywhere: what the instance kept for the block's old bytes goes
		d.forgetFMUState(block);
		std::memmove(block, serializedState, expected); // the host may hand in the block itself
		return fmi2OK;
	});
}


fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
										const fmi2ValueReference vKnown_ref[], size_t nKnown,
										const fmi2Real dvKnown[], fmi2Real dvUnknown[])
{
	(void)vUnknown_ref; (void)nUnknown; (void)vKnown_ref; (void)nKnown; (void)dvKnown; (void)dvUnknown;
	return callInstance(c, Rule::GetDirectionalDerivative, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2Warning, "warning", "fmi2GetDirectionalDerivative is called but not implemented");
		return fmi2Warning;
	});
}


// *** Model Exchange ***

fmi2Status fmi2EnterEventMode(fmi2Component c) {
	return callInstance(c, Rule::EnterEventMode, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", "fmi2EnterEventMode: Enter into event mode.");
		d.m_state = InstanceDataCommon::StateEventMode;
		return fmi2OK;
	});
}


fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
	const CallRule& rule = Rule::NewDiscreteStates;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!argumentGiven(d, rule, eventInfo, "eventInfo"))
			return fmi2Error;
		// no discrete states, no events: every field is written
		eventInfo->newDiscreteStatesNeeded = fmi2False;
		eventInfo->terminateSimulation = fmi2False;
		eventInfo->nominalsOfContinuousStatesChanged = fmi2False;
		eventInfo->valuesOfContinuousStatesChanged = fmi2False;
		eventInfo->nextEventTimeDefined = fmi2False;
		eventInfo->nextEventTime = 0;
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2NewDiscreteStates: at current time: %1").addArg(d.m_time));
		return fmi2OK;
	});
}


fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
	return callInstance(c, Rule::EnterContinuousTimeMode, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", "fmi2EnterContinuousTimeMode: Enter into continuous mode.");
		d.m_state = InstanceDataCommon::StateContinuousTimeMode;
		return fmi2OK;
	});
}


fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
									   fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation)
{
	(void)noSetFMUStatePriorToCurrentPoint;
	const CallRule& rule = Rule::CompletedIntegratorStep;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		if (!argumentGiven(d, rule, enterEventMode, "enterEventMode") || !argumentGiven(d, rule, terminateSimulation, "terminateSimulation"))
			return fmi2Error;
		*enterEventMode = fmi2False;
		d.logMessage(fmi2OK, "progress", "Integrator step completed.");
		try {
			d.finishIntegratorStep();
		}
		catch (...) {
			*terminateSimulation = fmi2True;
			throw;
		}
		*terminateSimulation = fmi2False;
		return fmi2OK;
	});
}


fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
	const CallRule& rule = Rule::SetTime;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2SetTime: Set time point: %1").addArg(time));
		if (!std::isfinite(time)) {
			d.logRefusal(rule.name, OLM::FormatText("fmi2SetTime: time must be a finite number."));
			return fmi2Error;
		}
		d.m_time = time;
		return fmi2OK;
	});
}


fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
	const CallRule& rule = Rule::SetContinuousStates;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2SetContinuousStates: Set continuous states with size %1 with model size %2")
					 .addArg(nx).addArg(d.m_y.size()));
		if (!sizeMatches(d, rule, nx, d.m_y.size()) || !arrayGiven(d, rule, x, nx, "x"))
			return fmi2Error;
		std::copy(x, x + nx, d.m_y.begin());
		return fmi2OK;
	});
}


fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
	const CallRule& rule = Rule::GetDerivatives;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2GetDerivatives: Getting derivatives with size %1 with model size %2")
					 .addArg(nx).addArg(d.m_ydot.size()));
		if (!sizeMatches(d, rule, nx, d.m_ydot.size()) || !arrayGiven(d, rule, derivatives, nx, "derivatives"))
			return fmi2Error;
		d.refreshModel();
		if (!sizeMatches(d, rule, nx, d.m_ydot.size())) // the refresh must not change the model size
			return fmi2Error;
		std::copy(d.m_ydot.begin(), d.m_ydot.end(), derivatives);
		return fmi2OK;
	});
}


fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
	(void)eventIndicators;
	return callInstance(c, Rule::GetEventIndicators, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2GetEventIndicators: size %1").addArg(ni));
		return fmi2OK;
	});
}


fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
	const CallRule& rule = Rule::GetContinuousStates;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2GetContinuousStates: Getting continuous states with size %1 with model size %2")
					 .addArg(nx).addArg(d.m_y.size()));
		if (!sizeMatches(d, rule, nx, d.m_y.size()) || !arrayGiven(d, rule, x, nx, "x"))
			return fmi2Error;
		std::copy(d.m_y.begin(), d.m_y.end(), x);
		return fmi2OK;
	});
}


fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
	const CallRule& rule = Rule::GetNominalsOfContinuousStates;
	return callInstance(c, rule, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2GetNominalsOfContinuousStates: size: %1").addArg(nx));
		if (!sizeMatches(d, rule, nx, d.m_y.size()) || !arrayGiven(d, rule, x_nominal, nx, "x_nominal"))
			return fmi2Error;
		std::fill(x_nominal, x_nominal + nx, 1.0);
		return fmi2OK;
	});
}


// *** Co-Simulation ***

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
									   const fmi2Integer order[], const fmi2Real value[])
{
	(void)vr; (void)order; (void)value;
	return callInstance(c, Rule::SetRealInputDerivatives, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2SetRealInputDerivatives: size: %1").addArg(nvr));
		return fmi2OK;
	});
}


fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
										const fmi2Integer order[], fmi2Real value[])
{
	(void)vr; (void)order; (void)value;
	return callInstance(c, Rule::GetRealOutputDerivatives, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", OLM::FormatText("fmi2GetRealOutputDerivatives: size: %1").addArg(nvr));
		return fmi2OK;
	});
}


fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
					  fmi2Boolean noSetFMUStatePriorToCurrentPoint)
{
	return callInstance(c, Rule::DoStep, [&](InstanceDataCommon& d) {
		// the interval end must be a number too: two finite values can still add up to infinity
		const double tEnd = currentCommunicationPoint + communicationStepSize;
		if (!std::isfinite(currentCommunicationPoint) || !std::isfinite(communicationStepSize) || !std::isfinite(tEnd)) {
			d.logRefusal(Rule::DoStep.name, OLM::FormatText("fmi2DoStep: communication point %1 and step size %2 must be finite numbers.")
						 .addArg(currentCommunicationPoint).addArg(communicationStepSize));
			return fmi2Error;
		}
		// the interval must start where the instance stands; an interval end before it is a rewind,
		// which the stepping refuses with its own message
		const double t = d.coSimulationTime();
		if (tEnd >= t && std::fabs(currentCommunicationPoint - t) > 1e-10 * std::max(std::fabs(currentCommunicationPoint), std::fabs(t))) {
			d.logRefusal(Rule::DoStep.name, OLM::FormatText("fmi2DoStep: communication point %1 differs from the instance's time %2.")
						 .addArg(currentCommunicationPoint).addArg(t));
			return fmi2Error;
		}
		if (noSetFMUStatePriorToCurrentPoint == fmi2True)
			d.discardHistory();
		d.integrateTo(tEnd);
		return fmi2OK;
	});
}


fmi2Status fmi2CancelStep(fmi2Component c) {
	return callInstance(c, Rule::CancelStep, [&](InstanceDataCommon& d) {
		d.logMessage(fmi2OK, "progress", "fmi2CancelStep: cancel current step.");
		return fmi2OK;
	});
}


fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
	(void)s; (void)value;
	return statusQuery(c, Rule::GetStatus, "fmi2GetStatus: get current status.");
}


fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
	(void)s; (void)value;
	return statusQuery(c, Rule::GetRealStatus, "fmi2GetRealStatus: get real status.");
}


fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
	(void)s; (void)value;
	return statusQuery(c, Rule::GetIntegerStatus, "fmi2GetIntegerStatus: get integer status.");
}


fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
	(void)s; (void)value;
	return statusQuery(c, Rule::GetBooleanStatus, "fmi2GetBooleanStatus: get boolean status.");
}


fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
	(void)s; (void)value;
	return statusQuery(c, Rule::GetStringStatus, "fmi2GetStringStatus: get string status.");
}

} // extern "C"
