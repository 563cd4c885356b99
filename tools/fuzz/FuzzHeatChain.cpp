#include "FuzzHeatChain.h"

#include <filesystem>
#include <fstream>

#include "FuzzSupport.h"
#include "InstanceDataCommon.h"
#include "InstanceDataModelT.h"
#include "TestHeatChainAdapter.h"

namespace BVFuzz {

const unsigned int HEAT_CHAIN_SIZES[3] = {3, 10, 40};

namespace {

void ignoreLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions CALLBACKS = {ignoreLogger, nullptr, nullptr, nullptr, nullptr};

} // namespace


fmi2Component instantiateOn(fmi2Type type, const std::string& resources, const std::string& name) {
	const std::string uri = "file://" + resources;
	fmi2Component c = fmi2Instantiate(name.c_str(), type, FMI_GUID, uri.c_str(), &CALLBACKS, fmi2False, fmi2False);
	if (c == nullptr)
		return nullptr;
	const std::string root = workFolder() + "/root-" + name;
	const fmi2ValueReference vr = VR_RESULTS_ROOT_PATH;
	const fmi2String text = root.c_str();
	fmi2SetString(c, &vr, 1, &text);
	return c;
}


fmi2Component initialized(fmi2Component c) {
	if (c == nullptr)
		return nullptr;
	if (fmi2EnterInitializationMode(c) != fmi2OK || fmi2ExitInitializationMode(c) != fmi2OK) {
		fmi2FreeInstance(c);
		return nullptr;
	}
	return c;
}


fmi2Component instantiateHeatChain(fmi2Type type, unsigned int n, const std::string& name) {
	const std::string resources = workFolder() + "/resources" + std::to_string(n);
	if (!std::filesystem::exists(resources + "/bramvelde_project.rmxml")) {
		std::filesystem::create_directories(resources);
		std::ofstream(resources + "/bramvelde_project.rmxml") << "n=" << n << "\na=1.5\noutputStep=50\n";
	}
	return instantiateOn(type, resources, name);
}


fmi2Component initializedHeatChain(unsigned int n, const std::string& name) {
	return initialized(instantiateHeatChain(fmi2CoSimulation, n, name));
}


std::vector<char> serializedState(fmi2Component c) {
	fmi2FMUstate s = nullptr;
	std::vector<char> bytes;
	size_t size = 0;
	if (fmi2GetFMUstate(c, &s) == fmi2OK && fmi2SerializedFMUstateSize(c, s, &size) == fmi2OK) {
		bytes.resize(size);
		// Cleared so that a failed call cannot pass off the presized buffer as a state.
		if (fmi2SerializeFMUstate(c, s, bytes.data(), bytes.size()) != fmi2OK)
			bytes.clear();
	}
	fmi2FreeFMUstate(c, &s);
	return bytes;
}


std::size_t integratorSectionSize(fmi2Component c) {
	// The handle is an untyped pointer, so it goes back to the base class first and then down to
	// the model type. Neither cast is checked at run time: c must be a heat-chain instance.
	InstanceDataCommon* d = static_cast<InstanceDataCommon*>(c);
	return static_cast<InstanceDataModelT<TestHeatChainAdapter>*>(d)->m_model.m_integrator.serializationSize();
}


double instanceTime(fmi2Component c) {
	return static_cast<InstanceDataCommon*>(c)->coSimulationTime();
}

} // namespace BVFuzz
