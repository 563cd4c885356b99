/*
 * Declares the owner of a loaded FMU library, which offers its functions as public pointers called
 * like methods, for example lib.doStep(...). The library handle and the pointers share one
 * lifetime: both are set up in the constructor, and no pointer may be called once the object is
 * gone. FMU instances must therefore be freed before it is destroyed.
 */
#ifndef BVM_FMULibraryH
#define BVM_FMULibraryH

#include <string>

#include "fmi2Interface.h"

namespace BVM {

/*! An FMU's shared library, loaded with dlopen, and the FMI functions the master's runs call. */
class FMULibrary {
public:
	/*! Loads the library and looks up every function; throws std::runtime_error naming what is missing. */
	explicit FMULibrary(const std::string& path);
	/*! Unloads the library. */
	~FMULibrary();

	// A copy would hold the same handle, and both destructors would then close a library that was
	// opened once.
	FMULibrary(const FMULibrary&) = delete;
	FMULibrary& operator=(const FMULibrary&) = delete;

	// The types come from the declarations in the FMI header, so a call through a pointer is
	// checked against the standard's signature.
	decltype(&::fmi2GetVersion)					getVersion = nullptr;
	decltype(&::fmi2GetTypesPlatform)			getTypesPlatform = nullptr;
	decltype(&::fmi2Instantiate)				instantiate = nullptr;
	decltype(&::fmi2FreeInstance)				freeInstance = nullptr;
	decltype(&::fmi2SetupExperiment)			setupExperiment = nullptr;
	decltype(&::fmi2EnterInitializationMode)	enterInitializationMode = nullptr;
	decltype(&::fmi2ExitInitializationMode)		exitInitializationMode = nullptr;
	decltype(&::fmi2SetString)					setString = nullptr;
	decltype(&::fmi2DoStep)						doStep = nullptr;
	decltype(&::fmi2Terminate)					terminate = nullptr;
	decltype(&::fmi2GetFMUstate)				getFMUstate = nullptr;
	decltype(&::fmi2SetFMUstate)				setFMUstate = nullptr;
	decltype(&::fmi2FreeFMUstate)				freeFMUstate = nullptr;
	decltype(&::fmi2SerializedFMUstateSize)		serializedFMUstateSize = nullptr;
	decltype(&::fmi2SerializeFMUstate)			serializeFMUstate = nullptr;
	decltype(&::fmi2DeSerializeFMUstate)		deSerializeFMUstate = nullptr;
	decltype(&::fmi2GetReal)					getReal = nullptr;
	// Model Exchange
	decltype(&::fmi2NewDiscreteStates)			newDiscreteStates = nullptr;
	decltype(&::fmi2EnterContinuousTimeMode)	enterContinuousTimeMode = nullptr;
	decltype(&::fmi2CompletedIntegratorStep)	completedIntegratorStep = nullptr;
	decltype(&::fmi2SetTime)					setTime = nullptr;
	decltype(&::fmi2SetContinuousStates)		setContinuousStates = nullptr;
	decltype(&::fmi2GetDerivatives)				getDerivatives = nullptr;
	decltype(&::fmi2GetContinuousStates)		getContinuousStates = nullptr;

private:
	// The template body is in the source file, which works because its only callers are in the
	// constructor there.
	template <typename F>
	void lookUp(F& function, const char* name);

	std::string	m_path;
	// Not null once construction has succeeded, so the destructor closes it without a test.
	void*		m_handle = nullptr;
};

} // namespace BVM

#endif // BVM_FMULibraryH
