#include "FuzzRoom.h"

#include <OLM_Path.h>

#include "BV_BramveldeModelFMU.h"
#include "FuzzHeatChain.h"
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

} // namespace


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	if (g_roomInstantiation)
		return new RoomInstance;
	return new InstanceDataModelT<TestHeatChainAdapter>;
}


namespace BVFuzz {

fmi2Component instantiateRoom(const std::string& name) {
	g_roomInstantiation = true;
	fmi2Component c = instantiateOn(fmi2CoSimulation, BV_RESOURCES_DIR, name);
	g_roomInstantiation = false;
	return c;
}


fmi2Component initializedRoom(const std::string& name) {
	return initialized(instantiateRoom(name));
}


double roomAirTemperature(fmi2Component c) {
	InstanceDataCommon* d = static_cast<InstanceDataCommon*>(c);
	return static_cast<RoomInstance*>(d)->m_model.m_roomTemperature - 273.15;
}

} // namespace BVFuzz
