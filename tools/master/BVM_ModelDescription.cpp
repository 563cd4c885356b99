#include "BVM_ModelDescription.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>
#include <QXmlStreamReader>

namespace BVM {

namespace {

/*! A number attribute in the XML's own notation (always '.' as decimal sign). */
void readNumber(const QXmlStreamAttributes& attrs, const char* name, bool& has, double& value) {
	// An absent attribute leaves both the flag and the value as they were, so the flag tells a
	// given 0 from a missing one.
	if (!attrs.hasAttribute(name))
		return;
	bool ok = false;
	const double v = attrs.value(name).toString().trimmed().toDouble(&ok);
	if (!ok || !std::isfinite(v))
		throw std::runtime_error(std::string("DefaultExperiment attribute '") + name + "' is not a number: '"
								 + attrs.value(name).toString().toStdString() + "'.");
	has = true;
	value = v;
}

/*! A model identifier is a file name part: it must not be able to name another folder. */
void checkIdentifier(const std::string& id, const char* element) {
	if (id.empty())
		throw std::runtime_error(std::string(element) + " has no modelIdentifier.");
	for (char ch : id) {
		// The identifier becomes part of the path built by FMUPackage::libraryPath, so neither '/'
		// nor '.' may occur in it.
		const bool valid = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
		if (!valid)
			throw std::runtime_error(std::string(element) + " has an invalid modelIdentifier '" + id
									 + "' (only letters, digits and '_' are allowed).");
	}
}

} // namespace


void ModelDescription::parse(const std::string& xml) {
	*this = ModelDescription();
	QXmlStreamReader reader(QByteArray::fromStdString(xml));
	bool root = false;
	// per model variable (index from 1): its value reference and the index of the variable it is
	// the derivative of (0: none)
	std::vector<std::pair<unsigned int, unsigned int>> variables;
	std::vector<unsigned int> derivativeIndices;
	auto unsignedAttribute = [&](const QXmlStreamAttributes& a, const char* name) {
		bool valid = false;
		const unsigned int v = a.value(name).toString().trimmed().toUInt(&valid);
		return valid ? v : 0u;
	};
	while (!reader.atEnd()) {
		reader.readNext();
		if (!reader.isStartElement())
			continue;
		const QXmlStreamAttributes attrs = reader.attributes();
		if (!root) {
			if (reader.name() != QLatin1String("fmiModelDescription"))
				throw std::runtime_error("The root element is '" + reader.name().toString().toStdString()
										 + "', not 'fmiModelDescription'.");
			root = true;
			m_fmiVersion = attrs.value("fmiVersion").toString().toStdString();
			m_modelName = attrs.value("modelName").toString().toStdString();
			m_guid = attrs.value("guid").toString().toStdString();
			continue;
		}
		// only the direct children of the root element matter here
		if (reader.name() == QLatin1String("CoSimulation")) {
			m_coSimulationIdentifier = attrs.value("modelIdentifier").toString().toStdString();
			checkIdentifier(m_coSimulationIdentifier, "CoSimulation");
		}
		else if (reader.name() == QLatin1String("ModelExchange")) {
			m_modelExchangeIdentifier = attrs.value("modelIdentifier").toString().toStdString();
			checkIdentifier(m_modelExchangeIdentifier, "ModelExchange");
		}
		else if (reader.name() == QLatin1String("ModelVariables")) {
			while (reader.readNextStartElement()) {
				if (reader.name() != QLatin1String("ScalarVariable")) {
					reader.skipCurrentElement();
					continue;
				}
				std::pair<unsigned int, unsigned int> v(unsignedAttribute(reader.attributes(), "valueReference"), 0u);
				while (reader.readNextStartElement()) {
					if (reader.name() == QLatin1String("Real"))
						v.second = unsignedAttribute(reader.attributes(), "derivative");
					reader.skipCurrentElement();
				}
				variables.push_back(v);
			}
			continue;
		}
		else if (reader.name() == QLatin1String("ModelStructure")) {
			// the continuous states of Model Exchange are the ones whose derivatives are listed
			while (reader.readNextStartElement()) {
				if (reader.name() == QLatin1String("Derivatives")) {
					while (reader.readNextStartElement()) {
						if (reader.name() == QLatin1String("Unknown")) {
							++m_numberOfContinuousStates;
							derivativeIndices.push_back(unsignedAttribute(reader.attributes(), "index"));
						}
						reader.skipCurrentElement();
					}
				}
				else
					reader.skipCurrentElement();
			}
			continue;
		}
		else if (reader.name() == QLatin1String("DefaultExperiment")) {
			readNumber(attrs, "startTime", m_hasStartTime, m_startTime);
			readNumber(attrs, "stopTime", m_hasStopTime, m_stopTime);
			readNumber(attrs, "tolerance", m_hasTolerance, m_tolerance);
			readNumber(attrs, "stepSize", m_hasStepSize, m_stepSize);
		}
		reader.skipCurrentElement();
	}
	if (reader.hasError())
		throw std::runtime_error("XML error in line " + std::to_string(reader.lineNumber()) + ": "
								 + reader.errorString().toStdString());
	if (!root)
		throw std::runtime_error("No fmiModelDescription element.");
	if (m_fmiVersion != "2.0")
		throw std::runtime_error("fmiVersion is '" + m_fmiVersion + "', this master runs FMI 2.0 only.");
	if (m_guid.empty())
		throw std::runtime_error("The model description has no guid.");
	if (m_coSimulationIdentifier.empty())
		throw std::runtime_error("The FMU offers no Co-Simulation interface.");
	// derivative -> its state -> the state's value reference; all of them or none
	for (unsigned int index : derivativeIndices) {
		const unsigned int state = (index >= 1 && index <= variables.size()) ? variables[index - 1].second : 0;
		if (state < 1 || state > variables.size()) {
			m_stateValueReferences.clear();
			break;
		}
		m_stateValueReferences.push_back(variables[state - 1].first);
	}
}


void ModelDescription::read(const std::string& fileName) {
	// Binary mode passes the bytes on unchanged, so the XML reader can work out the encoding
	// itself.
	std::ifstream in(fileName, std::ios::binary);
	if (!in)
		throw std::runtime_error("Cannot read '" + fileName + "'.");
	std::stringstream s;
	s << in.rdbuf();
	try {
		parse(s.str());
	}
	catch (std::runtime_error& ex) {
		throw std::runtime_error(fileName + ": " + ex.what());
	}
}

} // namespace BVM
