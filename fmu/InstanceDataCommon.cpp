#include "InstanceDataCommon.h"

#include <cstdlib>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

#include <TRELVO_FMUModelInterface.h>

const char* const FMI_GUID = "{6c3139e4-6cb4-4a0b-8b8d-c01f15ff2cb4}";

namespace {

/*! The text with every '%' doubled, so that a printf-style logger shows it unchanged. */
std::string doublePercent(const std::string& text) {
	std::string res;
	res.reserve(text.size() + 8);
	for (char ch : text) {
		// "50%" becomes "50%%", which a printf-style logger prints as "50%" again instead of
		// reading a conversion.
		res += ch;
		if (ch == '%')
			res += '%';
	}
	return res;
}

} // namespace


InstanceDataCommon::InstanceDataCommon() :
	m_callbacks{nullptr, nullptr, nullptr, nullptr, nullptr}
{
}


InstanceDataCommon::~InstanceDataCommon() {
	// the handler's destructor closes the log and, when it is current, reinstates the default handler
	m_messageHandler.reset();
	// The map's keys are the malloc'ed blocks themselves, hence std::free; pointers the host still
	// holds to them become invalid here.
	for (const auto& block : m_fmuStates)
		std::free(block.first);
	m_fmuStates.clear();
}


const char* InstanceDataCommon::stateName(ModelState state) {
	switch (state) {
		case StateInstantiated:			return "instantiated";
		case StateInitializationMode:	return "initialization mode";
		case StateEventMode:			return "event mode";
		case StateContinuousTimeMode:	return "continuous-time mode";
		case StateStepComplete:			return "step complete";
		case StateStepFailed:			return "step failed";
		case StateTerminated:			return "terminated";
		case StateError:				return "error";
	}
	// Reached for a value that is no single enumerator, such as a mask of two states.
	return "unknown";
}


void InstanceDataCommon::logMessage(fmi2Status state, const char* category, const OLM::FormatText& text) {
	if (!m_loggingOn || m_callbacks.logger == nullptr)
		return;
	// The copy has to live until the logger returns, since only its character pointer is passed.
	const std::string msg = doublePercent(text.text());
	m_callbacks.logger(m_callbacks.componentEnvironment, m_instanceName.c_str(), state, category, msg.c_str());
}


void InstanceDataCommon::logMessage(fmi2Status state, const char* category, const char* text) {
	logMessage(state, category, OLM::FormatText(text));
}


void InstanceDataCommon::logRefusal(const char* function, const OLM::FormatText& text) {
	logMessage(fmi2Error, "error", text);
	// written to the instance's own log directly: the call may not have installed it
	if (m_messageHandler) {
		const std::string location = std::string("[") + function + "]";
		m_messageHandler->writeMessage(text.text(), OLM::MT_Error, location.c_str(), OLM::VL_Always);
	}
}


void InstanceDataCommon::setupMessageHandler(const OLM::Path& logFile) {
	const char* const FUNC_ID = "[InstanceDataCommon::setupMessageHandler]";
	// The handler is stored before the log is opened, so a second call is refused even when the
	// first one failed on the folder or the file.
	if (m_messageHandler)
		throw OLM::Exception("Message handler must not be created/initialized twice.", FUNC_ID);

	m_messageHandler.reset(new OLM::MessageHandler);
	m_messageHandler->setConsoleLevel(0);
	m_messageHandler->setLogLevel(1);
	m_messageHandler->m_locationColumnWidth = 48;

	OLM::Path logDir = logFile.parentPath();
	if (!logDir.makePath())
		throw OLM::Exception(OLM::FormatText("Error creating log directory '%1'.").addArg(logDir.absolutePath()), FUNC_ID);

	std::string errmsg;
	if (!m_messageHandler->openLog(logFile.utf8(), false, errmsg))
		throw OLM::Exception(OLM::FormatText("Error opening logfile '%1': %2").addArg(logFile).addArg(errmsg), FUNC_ID);

	// Installed only after the log is open; on a failure above, this step is not reached.
	OLM::MessageRouter::instance().installHandler(m_messageHandler.get());
}


TRELVO::FMUModelInterface& InstanceDataCommon::adapter() {
	if (m_modelAdapter == nullptr)
		throw OLM::Exception("The instance has no model.", "[InstanceDataCommon::adapter]");
	return *m_modelAdapter;
}


void InstanceDataCommon::refreshBeforeGet() {
	// before a successful initialisation there is no evaluated model to refresh
	if (m_modelExchange && m_initState == Initialized)
		refreshModel();
}


void InstanceDataCommon::getRealVar(fmi2ValueReference vr, double& v) {
	if (!m_modelExchange && getCoSimulationStateValue(vr, v))
		return;
	refreshBeforeGet();
	if (m_modelExchange && m_initState == Initialized) {
		// the continuous states and their derivatives, as the refresh left them
		if (vr >= VR_CONTINUOUS_STATE_FIRST && vr - VR_CONTINUOUS_STATE_FIRST < m_y.size()) {
			v = m_y[vr - VR_CONTINUOUS_STATE_FIRST];
			return;
		}
		if (vr >= VR_DERIVATIVE_FIRST && vr - VR_DERIVATIVE_FIRST < m_ydot.size()) {
			v = m_ydot[vr - VR_DERIVATIVE_FIRST];
			return;
		}
	}
	adapter().getReal(vr, v);
}


void InstanceDataCommon::getIntegerVar(fmi2ValueReference vr, int& v) {
	refreshBeforeGet();
	adapter().getInteger(vr, v);
}


void InstanceDataCommon::getBooleanVar(fmi2ValueReference vr, bool& v) {
	refreshBeforeGet();
	adapter().getBoolean(vr, v);
}


void InstanceDataCommon::getStringVar(fmi2ValueReference vr, const char*& v) {
	refreshBeforeGet();
	adapter().getString(vr, v);
}


void InstanceDataCommon::setRealVar(fmi2ValueReference vr, double v) {
	adapter().setReal(vr, v);
	// Raised after the adapter call, so a value the adapter rejects by throwing does not mark the
	// inputs as changed.
	m_inputsChanged = true;
}


void InstanceDataCommon::setIntegerVar(fmi2ValueReference vr, int v) {
	adapter().setInteger(vr, v);
	m_inputsChanged = true;
}


void InstanceDataCommon::setBooleanVar(fmi2ValueReference vr, bool v) {
	adapter().setBoolean(vr, v);
	m_inputsChanged = true;
}


void InstanceDataCommon::setStringVar(fmi2ValueReference vr, const char* v) {
	if (v == nullptr)
		throw OLM::Exception(OLM::FormatText("Null text for value reference %1.").addArg(vr),
							 "[InstanceDataCommon::setStringVar]");
	// The results root stays in the instance and is not forwarded to the adapter.
	if (vr == VR_RESULTS_ROOT_PATH)
		m_resultsRootPath = v;
	else
		adapter().setString(vr, v);
	m_inputsChanged = true;
}


void InstanceDataCommon::finishIntegratorStep() {
	// The refresh comes first so that the model has been brought to m_time and m_y before the
	// adapter is told that this step is complete.
	refreshModel();
	adapter().completedIntegratorStep(m_time, m_y.data());
}
