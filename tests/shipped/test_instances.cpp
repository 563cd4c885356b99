// Several instances of the shipped library: one after the other and at the same time in one
// process, four master processes at once, the Qt application object of a host, and the results
// root that one instance at a time holds.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "BVM_FMULibrary.h"
#include "ShippedFMU.h"

using namespace shipped;
namespace fs = std::filesystem;

namespace {

const double HOUR = 3600;
const double DAY = 86400;
const double RUN = 2 * DAY;

std::size_t occurrences(const std::string& text, const std::string& what) {
	std::size_t n = 0;
	for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
		++n;
	return n;
}

/*! One Co-Simulation instance of the shipped library with its own results root and, when asked
	for, its own copy of the resources. */
struct Instance {
	Instance(const std::string& name, bool ownResources) : lib(library()) {
		root = dir.path + "/root";
		std::string location;
		if (ownResources) {
			resources = copyResources(dir.path);
			location = folderUri(resources);
		}
		c = startInstance(lib, logger, name, root, false, RUN, location);
	}
	~Instance() {
		free();
	}
	bool step(double t, double h) {
		return lib.doStep(c, t, h, fmi2True) == fmi2OK;
	}
	void finish() {
		state = serializedState(lib, c);
		EXPECT_FALSE(state.empty()) << logger.all();
		EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
		free();
	}
	void free() {
		if (c != nullptr)
			lib.freeInstance(c);
		c = nullptr;
	}
	std::vector<std::pair<std::string, std::string>> results() const {
		return folderContents(resultsDir(root));
	}
	std::string log() const {
		return readFile(screenLog(root));
	}

	BVM::FMULibrary&	lib;
	TempDir				dir;
	std::string			root;
	std::string			resources;
	Logger				logger;
	fmi2Component		c = nullptr;
	std::vector<char>	state;
};

/*! Every results file of the sample project is there. */
void expectCompleteResults(const std::vector<std::pair<std::string, std::string>>& files) {
	std::vector<std::string> names;
	for (const auto& f : files)
		names.push_back(f.first);
	const std::vector<std::string> expected{"construction_1.tsv", "construction_2.tsv", "construction_3.tsv", "construction_4.tsv",
											"construction_5.tsv", "construction_6.tsv", "room_flux_integrals.tsv", "room_fluxes.tsv",
											"room_states.tsv"};
	EXPECT_EQ(names, expected);
}

/*! The log of one instance: one initialisation, nothing of another instance. */
void expectOwnLog(const std::string& log, const std::string& ownResources, const std::string& otherResources) {
	EXPECT_EQ(occurrences(log, "Model initialization finished."), 1u) << log;
	EXPECT_EQ(occurrences(log, "Reading project file: "), 1u) << log;
	EXPECT_EQ(log.find("[Error"), std::string::npos) << log;
	if (!ownResources.empty()) {
		EXPECT_NE(log.find(ownResources + "/bramvelde_project.rmxml"), std::string::npos) << log;
		EXPECT_EQ(log.find(otherResources), std::string::npos) << log;
	}
}

} // namespace


TEST(Instances, OneAfterTheOtherAndTwoAtTheSameTimeGiveIdenticalResultsAndSeparateLogs) {
	// one after the other
	Instance first("first", false);
	ASSERT_NE(first.c, nullptr);
	for (double t = 0; t < RUN; t += HOUR)
		ASSERT_TRUE(first.step(t, HOUR)) << first.logger.all();
	first.finish();
	Instance second("second", false);
	ASSERT_NE(second.c, nullptr);
	for (double t = 0; t < RUN; t += HOUR)
		ASSERT_TRUE(second.step(t, HOUR)) << second.logger.all();
	second.finish();
	expectCompleteResults(first.results());
	EXPECT_TRUE(first.results() == second.results());
	EXPECT_TRUE(first.state == second.state);
	expectOwnLog(first.log(), "", "");
	expectOwnLog(second.log(), "", "");

	// two at the same time, steps interleaved, each with its own copy of the resources
	Instance a("a", true), b("b", true);
	ASSERT_NE(a.c, nullptr);
	ASSERT_NE(b.c, nullptr);
	for (double t = 0; t < RUN; t += HOUR) {
		ASSERT_TRUE(a.step(t, HOUR)) << a.logger.all();
		ASSERT_TRUE(b.step(t, HOUR)) << b.logger.all();
	}
	a.finish();
	b.finish();
	EXPECT_TRUE(a.results() == first.results());
	EXPECT_TRUE(b.results() == first.results());
	EXPECT_TRUE(a.state == first.state);
	EXPECT_TRUE(b.state == first.state);
	expectOwnLog(a.log(), a.resources, b.resources);
	expectOwnLog(b.log(), b.resources, a.resources);
	// the logger messages name each instance's own results root only
	EXPECT_TRUE(a.logger.contains("Using results root path '" + a.root + "'")) << a.logger.all();
	EXPECT_FALSE(a.logger.contains(b.root)) << a.logger.all();
	EXPECT_FALSE(b.logger.contains(a.root)) << b.logger.all();
}


TEST(Instances, FourMasterProcessesAtOnceGiveIdenticalResultsAndSeparateLogs) {
	TempDir dir;
	std::vector<int> pids;
	for (int i = 0; i < 4; ++i) {
		const std::string n = std::to_string(i);
		pids.push_back(startMaster({"--logging", "off", "--step", "3600", "--stop", "172800", "--results-root", dir.path + "/root" + n,
									"--save-state", dir.path + "/state" + n + ".bin", BV_FMU_PACKAGE},
								   dir.path + "/output" + n + ".txt"));
		ASSERT_GT(pids.back(), 0);
	}
	for (int i = 0; i < 4; ++i) {
		const std::string n = std::to_string(i);
		EXPECT_EQ(waitMaster(pids[static_cast<std::size_t>(i)]), 0) << readFile(dir.path + "/output" + n + ".txt");
	}
	// the same run in this process as reference
	Instance reference("reference", false);
	ASSERT_NE(reference.c, nullptr);
	for (double t = 0; t < RUN; t += HOUR)
		ASSERT_TRUE(reference.step(t, HOUR)) << reference.logger.all();
	reference.finish();
	const std::string referenceState(reference.state.begin(), reference.state.end());
	expectCompleteResults(reference.results());
	for (int i = 0; i < 4; ++i) {
		const std::string n = std::to_string(i);
		EXPECT_TRUE(folderContents(resultsDir(dir.path + "/root" + n)) == reference.results()) << "process " << n;
		EXPECT_TRUE(readFile(dir.path + "/state" + n + ".bin") == referenceState) << "process " << n;
		expectOwnLog(readFile(screenLog(dir.path + "/root" + n)), "", "");
	}
}


TEST(Instances, AHostsApplicationObjectIsUsedAndKept) {
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	int argc = 1;
	char name[] = "host";
	char* argv[] = {name, nullptr};
	{
		QCoreApplication app(argc, argv);
		{
			Instance one("one", false);
			ASSERT_NE(one.c, nullptr);
			Instance two("two", false);
			ASSERT_NE(two.c, nullptr);
			EXPECT_EQ(QCoreApplication::instance(), &app);
			for (double t = 0; t < 6 * HOUR; t += HOUR) {
				ASSERT_TRUE(one.step(t, HOUR)) << one.logger.all();
				ASSERT_TRUE(two.step(t, HOUR)) << two.logger.all();
			}
			one.finish();
			EXPECT_EQ(QCoreApplication::instance(), &app);
			two.finish();
		}
		// every instance is freed: the host's object is still the process's and still works
		EXPECT_EQ(QCoreApplication::instance(), &app);
		EXPECT_TRUE(QCoreApplication::arguments() == QStringList{QString("host")});
		app.processEvents();
		// a later instance uses it again
		Instance three("three", false);
		ASSERT_NE(three.c, nullptr);
		EXPECT_TRUE(three.step(0, HOUR)) << three.logger.all();
		three.finish();
		EXPECT_EQ(QCoreApplication::instance(), &app);
	}
	EXPECT_EQ(QCoreApplication::instance(), nullptr);
}


TEST(Instances, WithoutAHostApplicationTwoInstancesShareOneAndFreeingOneKeepsTheOtherUsable) {
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	{
		Instance one("one", false);
		ASSERT_NE(one.c, nullptr);
		Instance two("two", false);
		ASSERT_NE(two.c, nullptr);
		QCoreApplication* shared = QCoreApplication::instance();
		EXPECT_NE(shared, nullptr);
		for (double t = 0; t < 3 * HOUR; t += HOUR) {
			ASSERT_TRUE(one.step(t, HOUR)) << one.logger.all();
			ASSERT_TRUE(two.step(t, HOUR)) << two.logger.all();
		}
		one.finish();
		// the other instance steps on with the same application object
		EXPECT_EQ(QCoreApplication::instance(), shared);
		for (double t = 3 * HOUR; t < DAY; t += HOUR)
			ASSERT_TRUE(two.step(t, HOUR)) << two.logger.all();
		two.finish();
		EXPECT_EQ(readTable(resultsDir(two.root) + "/room_states.tsv").rows.size(), 25u);
	}
	// the instances made the object, the last one freed deleted it
	EXPECT_EQ(QCoreApplication::instance(), nullptr);
	// and a new instance makes one again
	Instance again("again", false);
	ASSERT_NE(again.c, nullptr);
	EXPECT_NE(QCoreApplication::instance(), nullptr);
	EXPECT_TRUE(again.step(0, HOUR)) << again.logger.all();
	again.finish();
	EXPECT_EQ(QCoreApplication::instance(), nullptr);
}


TEST(Instances, AResultsRootHeldByAnInstanceIsRefusedToASecondOne) {
	TempDir dir;
	const std::string root = dir.path + "/root";
	BVM::FMULibrary& lib = library();
	Logger firstLogger;
	fmi2Component first = startInstance(lib, firstLogger, "first", root, false, RUN);
	ASSERT_NE(first, nullptr);
	ASSERT_TRUE(stepTo(lib, first, 0, HOUR, HOUR)) << firstLogger.all();
	const std::string held = "Another instance uses the results root '" + root + "'";

	// a second instance of this process, before it touches log or results
	Logger secondLogger;
	const fmi2CallbackFunctions callbacks = secondLogger.callbacks();
	fmi2Component second = lib.instantiate("second", fmi2CoSimulation, guid().c_str(), resourceLocation().c_str(), &callbacks,
										   fmi2False, fmi2True);
	ASSERT_NE(second, nullptr);
	const fmi2String rootText = root.c_str();
	const fmi2ValueReference vr = 42;
	ASSERT_EQ(lib.setString(second, &vr, 1, &rootText), fmi2OK);
	EXPECT_EQ(lib.enterInitializationMode(second), fmi2Error);
	EXPECT_TRUE(secondLogger.containsError(held)) << secondLogger.all();
	EXPECT_TRUE(secondLogger.containsError("Model initialization failed.")) << secondLogger.all();
	lib.freeInstance(second);

	// and an instance of another process
	const MasterResult other = runMaster("--logging on --stop 3600 --step 3600 --results-root '" + root + "' '" + BV_FMU_PACKAGE + "'");
	EXPECT_EQ(other.exitCode, 1) << other.output;
	EXPECT_NE(other.output.find(held), std::string::npos) << other.output;

	// the first instance's log and results are its own
	ASSERT_TRUE(stepTo(lib, first, HOUR, 3 * HOUR, HOUR)) << firstLogger.all();
	EXPECT_EQ(lib.terminate(first), fmi2OK) << firstLogger.all();
	lib.freeInstance(first);
	expectOwnLog(readFile(screenLog(root)), "", "");
	EXPECT_EQ(readTable(resultsDir(root) + "/room_states.tsv").rows.size(), 4u);
	EXPECT_FALSE(fs::exists(root + "/instance.lock"));

	// freed, the root is free again, also for another process
	const MasterResult after = runMaster("--logging off --stop 3600 --step 3600 --results-root '" + root + "' '" + BV_FMU_PACKAGE + "'");
	EXPECT_EQ(after.exitCode, 0) << after.output;
}


TEST(Instances, TheLockOfAProcessThatEndedIsTakenOver) {
	TempDir dir;
	const std::string root = dir.path + "/root";
	fs::create_directories(root);
	// a process takes the lock and ends without giving it back
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		QLockFile lock(QString::fromStdString(root + "/instance.lock"));
		_exit(lock.tryLock(0) ? 0 : 1);
	}
	int status = -1;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ASSERT_TRUE(fs::exists(root + "/instance.lock"));

	Logger logger;
	fmi2Component c = startInstance(library(), logger, "taker", root, false, RUN);
	ASSERT_NE(c, nullptr) << logger.all();
	EXPECT_TRUE(stepTo(library(), c, 0, HOUR, HOUR)) << logger.all();
	library().freeInstance(c);
	EXPECT_FALSE(fs::exists(root + "/instance.lock"));
}
