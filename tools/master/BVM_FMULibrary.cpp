/*
 * Binds one FMU shared library at run time. The constructor opens it and passes each function
 * pointer member to lookUp, which stores the address exported under the given FMI name. A missing
 * name aborts construction, so a finished object has every pointer set and callers need no null
 * checks. The pointers stay valid until the destructor unloads the library.
 */
#include "BVM_FMULibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace BVM {

FMULibrary::FMULibrary(const std::string& path) :
	m_path(path)
{
	// RTLD_NOW reports unresolved symbols here instead of at a later call. RTLD_LOCAL keeps the
	// fmi2 names, which other FMUs export too, out of global symbol resolution.
	m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (m_handle == nullptr) {
		const char* reason = dlerror();
		throw std::runtime_error("Cannot load the FMU library '" + path + "': " + (reason ? reason : "unknown reason"));
	}
	try {
		lookUp(getVersion, "fmi2GetVersion");
		lookUp(getTypesPlatform, "fmi2GetTypesPlatform");
		lookUp(instantiate, "fmi2Instantiate");
		lookUp(freeInstance, "fmi2FreeInstance");
		lookUp(setupExperiment, "fmi2SetupExperiment");
		lookUp(enterInitializationMode, "fmi2EnterInitializationMode");
		lookUp(exitInitializationMode, "fmi2ExitInitializationMode");
		lookUp(setString, "fmi2SetString");
		lookUp(doStep, "fmi2DoStep");
		lookUp(terminate, "fmi2Terminate");
		lookUp(getFMUstate, "fmi2GetFMUstate");
		lookUp(setFMUstate, "fmi2SetFMUstate");
		lookUp(freeFMUstate, "fmi2FreeFMUstate");
		lookUp(serializedFMUstateSize, "fmi2SerializedFMUstateSize");
		lookUp(serializeFMUstate, "fmi2SerializeFMUstate");
		lookUp(deSerializeFMUstate, "fmi2DeSerializeFMUstate");
		lookUp(getReal, "fmi2GetReal");
		lookUp(newDiscreteStates, "fmi2NewDiscreteStates");
		lookUp(enterContinuousTimeMode, "fmi2EnterContinuousTimeMode");
		lookUp(completedIntegratorStep, "fmi2CompletedIntegratorStep");
		lookUp(setTime, "fmi2SetTime");
		lookUp(setContinuousStates, "fmi2SetContinuousStates");
		lookUp(getDerivatives, "fmi2GetDerivatives");
		lookUp(getContinuousStates, "fmi2GetContinuousStates");
	}
	catch (...) {
		// A throwing constructor gets no destructor call, so the handle is released here.
		dlclose(m_handle);
		throw;
	}
}


FMULibrary::~FMULibrary() {
	dlclose(m_handle);
}


template <typename F>
void FMULibrary::lookUp(F& function, const char* name) {
	void* symbol = dlsym(m_handle, name);
	if (symbol == nullptr)
		throw std::runtime_error("The FMU library '" + m_path + "' does not export " + name + ".");
	function = reinterpret_cast<F>(symbol);
}

} // namespace BVM
