#include "BV_BramveldeModelFMU.h"

#include <cmath>
#include <string>

#include <QCoreApplication>
#include <QString>

#include <OLM_Exception.h>
#include <OLM_Path.h>

namespace BV {

namespace {

/*! The application object the adapters created, its command line and how many adapters use it.
	Qt keeps a process-wide pointer to the one application object; these live as long as it does. */
struct SharedApplication {
	QCoreApplication *	app = nullptr;
	unsigned int		users = 0;
	int					argc = 1;
	std::string			argument;
	char *				argv[2] = { nullptr, nullptr };
};

SharedApplication & sharedApplication() {
	static SharedApplication shared;
	return shared;
}

} // namespace


BramveldeModelFMU::BramveldeModelFMU() :
	m_moistureInputs(false),
	m_application(nullptr)
{
	for (double & u : m_inputs)
		u = 0;
}


BramveldeModelFMU::~BramveldeModelFMU() {
	releaseApplication();
}


void BramveldeModelFMU::acquireApplication(const OLM::Path & resourceDir) {
	if (m_application != nullptr)
		return;
	SharedApplication & shared = sharedApplication();
	QCoreApplication * current = QCoreApplication::instance();
	if (current == nullptr) {
		// the one argument is the resource folder, as text that lives as long as the object
		shared.argument = resourceDir.absolutePath().utf8();
		shared.argv[0] = &shared.argument[0];
		shared.argc = 1;
		shared.app = new QCoreApplication(shared.argc, shared.argv);
		shared.users = 0;
		current = shared.app;
	}
	if (current == shared.app) {
		++shared.users;
		m_application = shared.app;
	}
	// otherwise the host made the application object: it is used as it is and stays the host's
}


void BramveldeModelFMU::releaseApplication() {
	if (m_application == nullptr)
		return;
	SharedApplication & shared = sharedApplication();
	m_application = nullptr;
	if (shared.users > 0 && --shared.users == 0) {
		delete shared.app;
		shared.app = nullptr;
	}
}


void BramveldeModelFMU::init(const OLM::Path & projectFile, const OLM::Path & resourceDir) {
	const char * const FUNC_ID = "[BramveldeModelFMU::init]";
	try {
		acquireApplication(resourceDir);

		readProject(QString::fromStdString(projectFile.utf8()), m_database);

		m_moistureInputs = ((m_room.InterfaceDefinition & 0x10) != 0 || (m_room.InterfaceDefinition & 0x20) != 0)
						   && m_room.MoistureBalanceEnabled;

		initClimate(QString::fromStdString(resourceDir.absolutePath().utf8()), QString());

		BramveldeModelInterface::init(m_database);

		// one evaluation at the start time and the initial states
		updateClimate();
		updateStates();
		updateLoads();
		// the controllers' first loads are not applied to the initial derivatives
		m_heatingLoad = 0;
		m_coolingLoad = 0;
		m_mechanicalVentilationHeatFlow = 0;
		m_dehumidificationPower = 0;
		m_coolingCoilPower = 0;
		computeDivergences();
	}
	catch (OLM::Exception & ex) {
		throw OLM::Exception(ex, "Error during model initialization.", FUNC_ID);
	}
}


void BramveldeModelFMU::writeInputs() {
	m_externalHeatLoad = m_inputs[0] + m_inputs[1];
	if (m_moistureInputs) {
		m_externalHeatLoad += m_inputs[3];
		m_externalMoistureLoad = m_inputs[4] + m_inputs[2];
	}
}


void BramveldeModelFMU::applyInputs() {
	writeInputs();
	computeDivergences();
}


void BramveldeModelFMU::setTimeAndStates(double t, const double * y, bool inputsChanged) {
	const bool changed = inputsChanged || t != m_t;
	if (changed) {
		m_t = t;
		writeInputs();
		updateClimate();
	}
	for (unsigned int i = 0; i < m_n; ++i) {
		// a NaN on either side compares unequal, so it always counts as a change
		if (!(y[i] == m_y[i])) {
			for (unsigned int j = 0; j < m_n; ++j)
				m_y[j] = y[j];
			updateStates();
			updateLoads();
			computeDivergences();
			return;
		}
	}
	if (changed) {
		updateLoads();
		computeDivergences();
	}
}


void BramveldeModelFMU::completedIntegratorStep(double t, const double * y) {
	stepCompleted(t, y);
}


void BramveldeModelFMU::writeOutputs(double t, const double * y) {
	// room for the row's time first: the row and its time are kept together or not at all
	OutputManager::reserveOneMore(m_outputTimes);
	const std::size_t before = m_outputManager.outputRowCount();
	BramveldeModelInterface::writeOutputs(t, y);
	const std::size_t after = m_outputManager.outputRowCount();
	if (after == before + 1)
		m_outputTimes.push_back(t);
	else if (after != before) // the second year of a cyclic run restarts the buffers with this row
		m_outputTimes.assign(after, t);
}


void BramveldeModelFMU::rollBackOutputs(double t, const OutputManager::IntegrationMark * mark) {
	std::size_t rows = m_outputTimes.size();
	while (rows > 0 && m_outputTimes[rows - 1] > t)
		--rows;
	m_outputManager.truncateOutputRows(rows);
	m_outputTimes.resize(rows);
	if (mark != nullptr)
		m_outputManager.restoreIntegration(*mark);
	else
		m_outputManager.continueIntegrationFromLastRow(rows > 0 ? m_outputTimes[rows - 1] : t);
}

} // namespace BV
