#ifndef BVM_ModelDescriptionH
#define BVM_ModelDescriptionH

#include <string>
#include <vector>

namespace BVM {

/*! What the master needs of an FMU's modelDescription.xml. */
class ModelDescription {
public:
	/*! Reads the description from its XML text; throws std::runtime_error with the reason when
		the text is no FMI 2.0 description with a Co-Simulation interface. */
	void parse(const std::string& xml);
	/*! Reads the file; throws std::runtime_error. */
	void read(const std::string& fileName);

	std::string	m_fmiVersion;
	std::string	m_modelName;
	std::string	m_guid;
	/*! Model identifier of the Co-Simulation interface (empty without one). */
	std::string	m_coSimulationIdentifier;
	/*! Model identifier of the Model Exchange interface (empty without one). */
	std::string	m_modelExchangeIdentifier;

	/*! Number of continuous states (the derivatives listed in the model structure). */
	unsigned int	m_numberOfContinuousStates = 0;
	/*! Value references of the continuous states in the order of the model structure's
		derivatives (empty when the description does not name them). */
	std::vector<unsigned int>	m_stateValueReferences;

	/*! Default experiment; the flags tell which attributes were given. */
	bool		m_hasStartTime = false;
	double		m_startTime = 0;
	bool		m_hasStopTime = false;
	double		m_stopTime = 0;
	bool		m_hasTolerance = false;
	double		m_tolerance = 0;
	bool		m_hasStepSize = false;
	double		m_stepSize = 0;
};

} // namespace BVM

#endif // BVM_ModelDescriptionH
