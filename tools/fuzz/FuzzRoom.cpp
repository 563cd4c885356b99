#include "FuzzRoom.h"

#include <OLM_Path.h>

#include "BV_BramveldeModelFMU.h"
#include "FuzzSupport.h"
#include "InstanceDataCommon.h"
#include "InstanceDataModelT.h"
#include "ResultsFiles.h"
#include "TestHeatChainAdapter.h"

namespace {

/*! The shipped FMU's instance class: the room model, its results written at the end of a run. */
class RoomInstance : public InstanceDataModelT<BV::BramveldeModelFMU> {
public:
	void writeResults() override {
		writeResultsFiles(m_model.m_outputManager, OLM::Path(m_resultsRootPath) / "results");
	}
};

/*! True while instantiateRoom() instantiates. */
bool g_roomInstantiation = false;

void ignoreLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions CALLBACKS = {ignoreLogger, nullptr, nullptr, nullptr, nullptr};

} // namespace


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	if (g_roomInstantiation)
		return new RoomInstance;
	return new InstanceDataModelT<TestHeatChainAdapter>;
}


namespace BVFuzz {

fmi2Component instantiateRoom(const std::string& name) {
	const std::string uri = std::string("file://") + BV_RESOURCES_DIR;
	g_roomInstantiation = true;
	fmi2Component c = fmi2Instantiate(name.c_str(), fmi2CoSimulation, FMI_GUID, uri.c_str(), &CALLBACKS, fmi2False, fmi2False);
	g_roomInstantiation = false;
	if (c == nullptr)
		return nullptr;
	const std::string root = workFolder() + "/root-" + name;
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const fmi2String text = root.c_str();
	fmi2SetString(c, &vr, 1, &text);
	return c;
}


fmi2Component initializedRoom(const std::string& name) {
	fmi2Component c = instantiateRoom(name);
	if (c == nullptr)
		return nullptr;
	if (fmi2EnterInitializationMode(c) != fmi2OK || fmi2ExitInitializationMode(c) != fmi2OK) {
		fmi2FreeInstance(c);
		return nullptr;
	}
	return c;
}


double roomAirTemperature(fmi2Component c) {
	InstanceDataCommon* d = static_cast<InstanceDataCommon*>(c);
	return static_cast<RoomInstance*>(d)->m_model.m_roomTemperature - 273.15;
}

} // namespace BVFuzz
