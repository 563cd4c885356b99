#include "InstanceDataModel.h"

#include <cmath>
#include <exception>

#include <QLockFile>
#include <QString>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_LanguageHandler.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>
#include <OLM_StringUtils.h>

#include <TRELVO_FMUModelInterface.h>
#include <TRELVO_IntegratorErrorControlled.h>
#include <TRELVO_IntegratorInterface.h>
#include <TRELVO_JacobianInterface.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_ModelInterface.h>
#include <TRELVO_OutputScheduler.h>
#include <TRELVO_PrecondInterface.h>

const char* const InstanceDataModel::PROJECT_FILE_NAME = "bramvelde_project.rmxml";
const char* const InstanceDataModel::RESULTS_ROOT_LOCK_FILE = "instance.lock";

namespace {

/*! Call only inside a catch block: what was caught as an OLM::Exception chain (a standard
	exception becomes one record "Exception caught: ..."). */
OLM::Exception caughtAsException() {
	try {
		throw;
	}
	catch (OLM::Exception& ex) {
		return ex;
	}
	catch (std::exception& ex) {
		return OLM::Exception(OLM::FormatText("Exception caught: %1").addArg(ex.what()), "");
	}
	catch (...) {
		return OLM::Exception("Unknown exception caught.", "");
	}
}

/*! The resource folder of a resource-location URI; raises OLM::Exception for a location that is
	empty or not a file URI (only a file URI names a folder of this machine). */
OLM::Path resourceFolder(const std::string& location, const char* FUNC_ID) {
	const std::string text = OLM::trimmedCopy(location);
	if (text.empty())
		throw OLM::Exception("The resource location is empty; the FMU's resources cannot be found.", FUNC_ID);
	// URI schemes compare without regard to case
	if (!OLM::equalsIgnoreCase(text.substr(0, 6), "file:/"))
		throw OLM::Exception(OLM::FormatText("The resource location '%1' is not a file URI (file:///...); "
											 "the FMU's resources cannot be found.").addArg(location), FUNC_ID);
	OLM::Path dir = OLM::Path::fromFileUrl(text);
	if (!dir.isValid())
		throw OLM::Exception(OLM::FormatText("The resource location '%1' names no folder.").addArg(location), FUNC_ID);
	return dir;
}

} // namespace


InstanceDataModel::InstanceDataModel() = default;


InstanceDataModel::~InstanceDataModel() {
	// the lock goes with the instance (its destructor removes the lock file)
	m_resultsRootLock.reset();
}


void InstanceDataModel::lockResultsRoot(const OLM::Path& resultsRoot) {
	const char* const FUNC_ID = "[InstanceData::init]";
	const OLM::Path lockFile = resultsRoot / RESULTS_ROOT_LOCK_FILE;
	std::unique_ptr<QLockFile> lock(new QLockFile(QString::fromStdString(lockFile.utf8())));
	// held for the instance's whole life, however long a run takes: only the lock of a process
	// that no longer runs is stale (QLockFile takes it over)
	lock->setStaleLockTime(0);
	if (!lock->tryLock(0)) {
		std::string holder;
		qint64 pid = 0;
		QString host, application;
		if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application))
			holder = OLM::FormatText(" (held by process %1 on host '%2')").addArg(static_cast<long long>(pid))
					 .addArg(host.toStdString()).text();
		const OLM::FormatText text = (lock->error() == QLockFile::LockFailedError)
			? OLM::FormatText("Another instance uses the results root '%1': its lock file '%2' is taken%3. "
							  "Give each instance a results root of its own.").addArg(resultsRoot.utf8()).addArg(lockFile.utf8()).addArg(holder)
			: OLM::FormatText("Cannot create the lock file '%1' of the results root '%2'.").addArg(lockFile.utf8()).addArg(resultsRoot.utf8());
		// the instance has no log of its own yet (the root's log is the other instance's)
		logMessage(fmi2Error, "error", text);
		throw OLM::Exception(text, FUNC_ID);
	}
	m_resultsRootLock = std::move(lock);
}


std::string InstanceDataModel::instanceNameProblem(const std::string& name) {
	const std::string trimmed = OLM::trimmedCopy(name, " \t\r\n");
	if (trimmed.empty())
		return "it is empty";
	const bool driveLetter = trimmed.size() >= 2 && trimmed[1] == ':'
							 && ((trimmed[0] >= 'A' && trimmed[0] <= 'Z') || (trimmed[0] >= 'a' && trimmed[0] <= 'z'));
	if (trimmed[0] == '/' || driveLetter)
		return "it is an absolute path";
	for (unsigned char ch : name) {
		if (ch == '/' || ch == '\\')
			return "it contains a path separator";
		if (ch < 0x20 || ch == 0x7f)
			return "it contains control characters";
	}
	if (name.find("..") != std::string::npos)
		return "it contains '..'";
	// "." would put results and log into the roaming folder itself, shared by every such instance
	if (trimmed == ".")
		return "it names no folder of its own";
	return std::string();
}


void InstanceDataModel::init() {
	const char* const FUNC_ID = "[InstanceData::init]";
	logMessage(fmi2OK, "progress", "Starting initialization.");

	const OLM::Path resourceDir = resourceFolder(m_resourceLocation, FUNC_ID);
	const OLM::Path projectFile = resourceDir / PROJECT_FILE_NAME;

	OLM::Path resultsRoot;
	if (m_resultsRootPath.empty()) {
		// the default root is a folder named after the instance below the user's home folder: the
		// name comes from the master and must not lead anywhere else
		const std::string problem = instanceNameProblem(m_instanceName);
		if (!problem.empty())
			throw OLM::Exception(OLM::FormatText("The instance name '%1' cannot be used as folder name of the default "
												 "results root (%2); set the results root through value reference 42.")
								 .addArg(m_instanceName).addArg(problem), FUNC_ID);
		resultsRoot = OLM::Path(OLM::roamingAppDataPath().toStdString()) / m_instanceName;
		m_resultsRootPath = resultsRoot.utf8();
	}
	else {
		resultsRoot = OLM::Path(m_resultsRootPath);
		if (!resultsRoot.isValid())
			throw OLM::Exception(OLM::FormatText("Invalid results root path '%1'.").addArg(m_resultsRootPath), FUNC_ID);
	}
	logMessage(fmi2OK, "progress", OLM::FormatText("Using results root path '%1'").addArg(m_resultsRootPath));

	const OLM::Path resultsDir = resultsRoot / "results";
	if (!resultsDir.makePath()) {
		logMessage(fmi2Error, "error", "Cannot create output directory.");
		throw OLM::Exception(OLM::FormatText("Cannot create output directory '%1'.").addArg(resultsDir.utf8()), FUNC_ID);
	}

	// the root's log and results belong to one instance at a time
	lockResultsRoot(resultsRoot);

	// from here on the instance's own handler is the current one and receives the model's messages
	setupMessageHandler(OLM::Path(m_resultsRootPath) / "log" / "screenlog.txt");

	initModelAndIntegrator(projectFile, resourceDir);

	logMessage(fmi2OK, "progress", "Initialization complete.");
	OLM::postMessage(std::string("Model initialization finished.\n"), OLM::MT_Progress, FUNC_ID, OLM::VL_Standard);
}


void InstanceDataModel::initModelAndIntegrator(const OLM::Path& projectFile, const OLM::Path& resourceDir) {
	const char* const FUNC_ID = "[InstanceData::init]";
	if (m_solverModel == nullptr || m_outputScheduler == nullptr || m_modelAdapter == nullptr)
		throw OLM::Exception("The instance has no model.", FUNC_ID);

	try {
		setLinearSolverName("GMRES");
		initModel(projectFile, resourceDir);
	}
	catch (...) {
		OLM::Exception ex = caughtAsException();
		logMessage(fmi2Error, "error", "Model initialization error.");
		throw OLM::Exception(ex, "Model initialization error.", FUNC_ID);
	}
	m_time = 0;

	TRELVO::ModelInterface& model = *m_solverModel;
	if (m_modelExchange) {
		// the master integrates: the instance holds states and derivatives, no solver component is made
		const unsigned int n = model.n();
		const double* y0 = model.y0();
		if (n > 0 && y0 == nullptr)
			throw OLM::Exception("The model provides no initial states.", FUNC_ID);
		m_y.assign(y0, y0 + n);
		m_ydot.assign(n, 0.0);
		if (n > 0 && model.ydot(m_ydot.data()) != TRELVO::ModelInterface::CalculationSuccess)
			throw OLM::Exception("The model cannot provide the derivatives of its initial state.", FUNC_ID);
		return;
	}

	// a failure to create the components passes unchanged
	const Components comp = components();
	if (comp.integrator == nullptr)
		throw OLM::Exception("The model provides no integrator.", FUNC_ID);
	try {
		const double* y0 = model.y0();
		const double t0 = model.t0();
		comp.integrator->init(&model, t0, y0, comp.les, comp.precond, comp.jacobian);
	}
	catch (...) {
		OLM::Exception ex = caughtAsException();
		logMessage(fmi2Error, "error", "Integrator initialization error.");
		throw OLM::Exception(ex, "Initialization of Integrator failed.", FUNC_ID);
	}
}


InstanceDataModel::Components InstanceDataModel::components() const {
	Components comp;
	comp.integrator = m_solverModel->integratorInterface();
	comp.les = m_solverModel->lesInterface();
	comp.precond = m_solverModel->preconditionerInterface();
	comp.jacobian = m_solverModel->jacobianInterface();
	return comp;
}


void InstanceDataModel::refreshModel() {
	const char* const FUNC_ID = "[InstanceData::refreshModel]";
	if (m_solverModel == nullptr)
		throw OLM::Exception("The instance has no model.", FUNC_ID);
	// the model reads n states: the instance must hold as many (it does once initialised)
	if (m_y.size() != m_solverModel->n() || m_ydot.size() != m_solverModel->n())
		throw OLM::Exception(OLM::FormatText("The instance holds %1 states and %2 derivatives, the model has %3 states.")
							 .addArg(m_y.size()).addArg(m_ydot.size()).addArg(m_solverModel->n()), FUNC_ID);
	// states come from the master; a value that is not a number would silently spread into the
	// derivatives
	for (std::size_t i = 0; i < m_y.size(); ++i) {
		if (!std::isfinite(m_y[i]))
			throw OLM::Exception(OLM::FormatText("Invalid value %1 of continuous state %2.").addArg(m_y[i]).addArg(i), FUNC_ID);
	}
	setTimeAndStates(m_time, m_y.data(), m_inputsChanged);
	m_inputsChanged = false;
	if (m_solverModel->n() != m_ydot.size())
		throw OLM::Exception("The model changed its number of states.", FUNC_ID);
	if (!m_ydot.empty() && m_solverModel->ydot(m_ydot.data()) != TRELVO::ModelInterface::CalculationSuccess)
		throw OLM::Exception("The model cannot provide its derivatives.", FUNC_ID);
}


double InstanceDataModel::coSimulationTime() const {
	TRELVO::IntegratorInterface* integrator = (m_solverModel != nullptr && m_initState == Initialized)
											  ? m_solverModel->integratorInterface() : nullptr;
	return integrator != nullptr ? integrator->t() : 0;
}


bool InstanceDataModel::getCoSimulationStateValue(fmi2ValueReference vr, double& v) {
	const char* const FUNC_ID = "[InstanceData::getCoSimulationStateValue]";
	if (m_initState != Initialized || m_solverModel == nullptr)
		return false;
	const unsigned int n = m_solverModel->n();
	const bool state = vr >= VR_CONTINUOUS_STATE_FIRST && vr - VR_CONTINUOUS_STATE_FIRST < n;
	const bool derivative = vr >= VR_DERIVATIVE_FIRST && vr - VR_DERIVATIVE_FIRST < n;
	if (!state && !derivative)
		return false;
	TRELVO::IntegratorInterface* integrator = m_solverModel->integratorInterface();
	if (integrator == nullptr)
		return false;
	if (m_restoreFailed)
		throw OLM::Exception("The solver state is incomplete since restoring an FMU state failed.", FUNC_ID);
	const double t = integrator->t();
	const double* y = integrator->y_out(t);
	if (state) {
		v = y[vr - VR_CONTINUOUS_STATE_FIRST];
		return true;
	}
	if (!m_coSimulationDerivativesValid) {
		// an evaluation of the model at the integrator's time and states, as the integrator's own
		// right-hand side makes it: the next step sets time and states anew before it evaluates
		m_coSimulationDerivatives.assign(n, 0.0);
		if (m_solverModel->setTime(t) != TRELVO::ModelInterface::CalculationSuccess
			|| m_solverModel->setY(y) != TRELVO::ModelInterface::CalculationSuccess
			|| m_solverModel->ydot(m_coSimulationDerivatives.data()) != TRELVO::ModelInterface::CalculationSuccess)
		{
			throw OLM::Exception(OLM::FormatText("The model cannot provide its derivatives at time %1.").addArg(t), FUNC_ID);
		}
		m_coSimulationDerivativesValid = true;
	}
	v = m_coSimulationDerivatives[vr - VR_DERIVATIVE_FIRST];
	return true;
}


void InstanceDataModel::integrateTo(double tEnd) {
	const char* const FUNC_ID = "[InstanceData::integrateTo]";
	m_coSimulationDerivativesValid = false;
	// only Co-Simulation instances get here (the FMI frame refuses fmi2DoStep for Model Exchange)
	TRELVO::IntegratorInterface* integrator = (m_solverModel != nullptr) ? m_solverModel->integratorInterface() : nullptr;
	if (integrator == nullptr)
		throw OLM::Exception("The instance has no integrator.", FUNC_ID);
	if (m_restoreFailed)
		throw OLM::Exception("The solver state is incomplete since restoring an FMU state failed; "
							 "restore a valid FMU state before stepping on.", FUNC_ID);

	double t = integrator->t();
	if (t > tEnd)
		throw OLM::Exception(OLM::FormatText("Error performing integration step: reset from integrator time point %1 "
											 "to the new communication interval end %2 is not  supported, yet!")
							 .addArg(t).addArg(tEnd), FUNC_ID);

	TRELVO::IntegratorErrorControlled* errCtrl = dynamic_cast<TRELVO::IntegratorErrorControlled*>(integrator);
	if (errCtrl != nullptr)
		errCtrl->m_stopTime = tEnd;

	TRELVO::ModelInterface& model = *m_solverModel;
	try {
		// the outputs of the initial state, once: a later interval that starts at t0 again (after a
		// failed first step) must not write them a second time, with states the model changed since
		if (!m_initialOutputsWritten) {
			m_initialOutputsWritten = true;
			if (t == model.t0())
				model.writeOutputs(model.t0(), model.y0());
		}
		m_modelAdapter->startCommunicationInterval(t);
		if (m_inputsChanged) {
			applyInputs();
			m_inputsChanged = false;
		}

		double tOut = m_outputScheduler->nextOutputTime(t);
		while (tEnd > t) {
			if (integrator->step() != 1)
				throw OLM::Exception("Integrator step failed!", FUNC_ID);
			t = integrator->t();
			model.stepCompleted(t, integrator->y_out(t));
			while (t >= tOut) {
				model.writeOutputs(tOut, integrator->y_out(tOut));
				const double tNext = m_outputScheduler->nextOutputTime(tOut);
				if (!(tNext > tOut))
					throw OLM::Exception(OLM::FormatText("Output scheduler returned output time %1, which is <= last output time %2.")
										 .addArg(tNext).addArg(tOut), FUNC_ID);
				tOut = tNext;
				if (tNext > tEnd * 1.0000000001)
					break;
			}
		}
		m_modelAdapter->endCommunicationInterval();
	}
	catch (...) {
		// the chain goes to the log through the caller; the integrator stays where it stopped
		OLM::Exception ex = caughtAsException();
		throw OLM::Exception(ex, OLM::FormatText("Integration of the communication interval ending at %1 stopped at "
												 "integrator time %2.").addArg(tEnd).addArg(integrator->t()), FUNC_ID);
	}
}


void InstanceDataModel::computeFMUStateSize() {
	const char* const FUNC_ID = "[InstanceData::computeFMUStateSize]";
	m_fmuStateSize = 0;
	if (m_solverModel == nullptr)
		throw OLM::Exception("The instance has no model.", FUNC_ID);
	const Components comp = components();
	if (comp.integrator == nullptr)
		throw OLM::Exception("Integrator does not support serialization.", FUNC_ID);

	// a component present that announces no bytes cannot be serialized
	if (comp.integrator->serializationSize() == 0)
		throw OLM::Exception("Integrator does not support serialization.", FUNC_ID);
	if (comp.les != nullptr && comp.les->serializationSize() == 0)
		throw OLM::Exception("LES solver does not support serialization.", FUNC_ID);
	if (comp.jacobian != nullptr && comp.jacobian->serializationSize() == 0)
		throw OLM::Exception("Jacobian matrix generator does not support serialization.", FUNC_ID);
	if (comp.precond != nullptr && comp.precond->serializationSize() == 0)
		throw OLM::Exception("Preconditioner does not support serialization.", FUNC_ID);
	m_fmuStateSize = blockSize(comp);
}


std::size_t InstanceDataModel::blockSize(const Components& comp) {
	std::size_t total = 8 + comp.integrator->serializationSize();
	if (comp.les != nullptr)
		total += comp.les->serializationSize();
	if (comp.jacobian != nullptr)
		total += comp.jacobian->serializationSize();
	if (comp.precond != nullptr)
		total += comp.precond->serializationSize();
	return total;
}


void InstanceDataModel::checkSectionSizes(const Components& comp, const char* location) const {
	// the components keep their dimensions for the life of the instance; should one not, its
	// section would run past the block, so this is checked before any byte moves
	const std::size_t total = blockSize(comp);
	if (total != m_fmuStateSize)
		throw OLM::Exception(OLM::FormatText("The solver components need %1 bytes for an FMU state, the FMU state has %2 bytes.")
							 .addArg(total).addArg(m_fmuStateSize), location);
}


void InstanceDataModel::storeFMUState(void* block) {
	const char* const FUNC_ID = "[InstanceData::storeFMUState]";
	// the FMI frame refuses fmi2GetFMUstate while no state size is known
	if (m_solverModel == nullptr)
		throw OLM::Exception("FMU states are not available for this instance.", FUNC_ID);
	if (m_restoreFailed)
		throw OLM::Exception("The solver state is incomplete since restoring an FMU state failed; "
							 "it cannot be stored.", FUNC_ID);
	const Components comp = components();
	checkSectionSizes(comp, FUNC_ID);

	void* cursor = static_cast<char*>(block) + 8;
	comp.integrator->serialize(cursor);
	if (comp.les != nullptr)
		comp.les->serialize(cursor);
	if (comp.jacobian != nullptr)
		comp.jacobian->serialize(cursor);
	if (comp.precond != nullptr)
		comp.precond->serialize(cursor);
	if (static_cast<char*>(cursor) != static_cast<char*>(block) + m_fmuStateSize)
		throw OLM::Exception("The solver components wrote an FMU state of another size than announced.", FUNC_ID);
}


void InstanceDataModel::restoreFMUState(void* block) {
	const char* const FUNC_ID = "[InstanceData::restoreFMUState]";
	m_coSimulationDerivativesValid = false;
	if (m_fmuStateSize == 0 || m_solverModel == nullptr)
		throw OLM::Exception("FMU states are not available for this instance.", FUNC_ID);
	const Components comp = components();
	checkSectionSizes(comp, FUNC_ID);

	try {
		void* cursor = static_cast<char*>(block) + 8;
		comp.integrator->deserialize(cursor);
		if (comp.les != nullptr)
			comp.les->deserialize(cursor);
		if (comp.jacobian != nullptr)
			comp.jacobian->deserialize(cursor);
		if (comp.precond != nullptr)
			comp.precond->deserialize(cursor);
		if (static_cast<char*>(cursor) != static_cast<char*>(block) + m_fmuStateSize)
			throw OLM::Exception("The solver components read an FMU state of another size than announced.", FUNC_ID);
		// the integrator only moves forward from the start time; a state before it is none of this
		// model's, and stepping from there to the next interval end could take practically forever
		const double t = comp.integrator->t();
		if (!(t >= m_solverModel->t0()))
			throw OLM::Exception(OLM::FormatText("The FMU state's integrator time %1 lies before the model's start time %2.")
								 .addArg(t).addArg(m_solverModel->t0()), FUNC_ID);
	}
	catch (...) {
		// some sections may already hold the new state, others the old one
		OLM::Exception ex = caughtAsException();
		m_restoreFailed = true;
		throw OLM::Exception(ex, "Restoring the FMU state failed; the instance cannot step on until a valid FMU state "
								 "is restored.", FUNC_ID);
	}
	m_restoreFailed = false;
}
