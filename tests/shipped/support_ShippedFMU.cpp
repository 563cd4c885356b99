/*
 * Gives the FMU tests their shared tools. One package object, built on first use, supplies the
 * folder, the GUID and the library path from which the single library object is made. A
 * Co-Simulation run goes from startInstance through stepTo to serializedState, then terminate and
 * freeInstance, while a Logger collects the messages and must outlive the instance. The master
 * program runs as a child process instead, started by startMaster and collected by waitMaster. The
 * file and table readers throw on bad input, whereas the FMU helpers answer with null, false or an
 * empty vector.
 */
#include "ShippedFMU.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "BVM_CoSimulationRun.h"
#include "BVM_FMULibrary.h"
#include "BVM_FMUPackage.h"
#include "BVM_ModelDescription.h"

extern char** environ;

namespace fs = std::filesystem;

namespace shipped {

TempDir::TempDir() {
	// mkdtemp overwrites the X characters in place, so this has to be a writable array.
	char templ[] = "/tmp/bv_shipped_test_XXXXXX";
	if (mkdtemp(templ) == nullptr)
		throw std::runtime_error("cannot create a temporary folder");
	path = templ;
}


TempDir::~TempDir() {
	// Errors go into ec because an exception leaving a destructor would end the program.
	std::error_code ec;
	// a test may leave a folder without write permission behind
	fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
	for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
		// The iterator enters a folder only on the next increment, so rights added here come in
		// time to list it.
		if (it->is_directory(ec))
			fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
	}
	fs::remove_all(path, ec);
}


std::string readFile(const std::string& fileName) {
	std::ifstream in(fileName, std::ios::binary);
	if (!in)
		throw std::runtime_error("cannot read '" + fileName + "'");
	std::ostringstream s;
	// An empty file sets the fail bit of s, not of in, and still yields an empty string.
	s << in.rdbuf();
	return s.str();
}


void writeFile(const std::string& fileName, const std::string& text) {
	std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
	out << text;
	// Closing flushes the buffer, so a write error that shows up only then is caught by the check
	// below.
	out.close();
	if (!out)
		throw std::runtime_error("cannot write '" + fileName + "'");
}


int Table::column(const std::string& caption) const {
	const auto it = std::find(captions.begin(), captions.end(), caption);
	return it == captions.end() ? -1 : static_cast<int>(it - captions.begin());
}


// A column of -1, as column() returns for an unknown caption, becomes a huge index, so at() throws
// as soon as there is a row.
std::vector<double> Table::values(int column) const {
	std::vector<double> v;
	for (const std::vector<double>& r : rows)
		v.push_back(r.at(static_cast<std::size_t>(column)));
	return v;
}


namespace {

// Empty cells are kept so that columns do not shift: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty part.
std::vector<std::string> splitTabs(const std::string& line) {
	std::vector<std::string> parts;
	std::size_t start = 0;
	for (;;) {
		const std::size_t tab = line.find('\t', start);
		parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
		if (tab == std::string::npos)
			return parts;
		start = tab + 1;
	}
}

} // namespace


Table readTable(const std::string& fileName) {
	std::istringstream in(readFile(fileName));
	Table t;
	std::string line;
	if (!std::getline(in, line))
		throw std::runtime_error("'" + fileName + "' is empty");
	t.captions = splitTabs(line);
	while (std::getline(in, line)) {
		std::vector<double> row;
		for (const std::string& cell : splitTabs(line)) {
			std::istringstream s(cell);
			s.imbue(std::locale::classic());
			double v = 0;
			s >> v;
			// The whole cell must be used up: "1.5" and "1.5 " pass, "1.5x" and an empty cell
			// throw.
			if (!s || !(s >> std::ws).eof())
				throw std::runtime_error("'" + fileName + "': '" + cell + "' is no number");
			row.push_back(v);
		}
		if (row.size() != t.captions.size())
			throw std::runtime_error("'" + fileName + "': a line with " + std::to_string(row.size()) + " values below "
									 + std::to_string(t.captions.size()) + " captions");
		t.rows.push_back(row);
	}
	return t;
}


fmi2CallbackFunctions Logger::callbacks() {
	// The last member hands this object to callback() as its environment, so the Logger must not
	// move or die while an instance can still log.
	return fmi2CallbackFunctions{&Logger::callback, &std::calloc, &std::free, nullptr, this};
}


bool Logger::contains(const std::string& text) const {
	for (const Entry& e : entries)
		if (e.message.find(text) != std::string::npos)
			return true;
	return false;
}


// Counts messages with exactly the status fmi2Error; warnings and fmi2Fatal do not match.
bool Logger::containsError(const std::string& text) const {
	for (const Entry& e : entries)
		if (e.status == fmi2Error && e.message.find(text) != std::string::npos)
			return true;
	return false;
}


std::string Logger::all() const {
	std::string s;
	for (const Entry& e : entries)
		s += "[" + e.category + "] " + e.message + "\n";
	return s;
}


void Logger::callback(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
					  fmi2String category, fmi2String message, ...)
{
	(void)instanceName;
	Logger* self = static_cast<Logger*>(env);
	std::string text;
	if (message != nullptr) {
		va_list args;
		va_start(args, message);
		text = BVM::loggerText(message, args);
		va_end(args);
	}
	self->entries.push_back(Entry{status, category != nullptr ? category : "", text});
}


namespace {

struct Package {
	Package() : package(BV_FMU_PACKAGE) {
		md.read(package.folder() + "/modelDescription.xml");
	}
	BVM::FMUPackage			package;
	BVM::ModelDescription	md;
};

Package& thePackage() {
	static Package p;
	return p;
}

} // namespace


const std::string& packageFolder() {
	return thePackage().package.folder();
}


std::string resourceLocation() {
	return thePackage().package.resourceLocation();
}


std::string folderUri(const std::string& folder) {
	return BVM::FMUPackage::fileUri(fs::absolute(folder).lexically_normal().string());
}


const std::string& guid() {
	return thePackage().md.m_guid;
}


unsigned int numberOfStates() {
	return thePackage().md.m_numberOfContinuousStates;
}


BVM::FMULibrary& library() {
	// The package is complete before lib is, so at program exit lib is destroyed first.
	static BVM::FMULibrary lib(thePackage().package.libraryPath(thePackage().md.m_coSimulationIdentifier));
	return lib;
}


// The folder targetDir must exist already; a file that is already present in the target makes
// fs::copy throw.
std::string copyResources(const std::string& targetDir) {
	const std::string target = targetDir + "/resources";
	fs::copy(packageFolder() + "/resources", target, fs::copy_options::recursive);
	return target;
}


fmi2Component startInstance(BVM::FMULibrary& lib, Logger& logger, const std::string& name, const std::string& resultsRoot,
							bool modelExchange, double stopTime, const std::string& resources)
{
	const fmi2CallbackFunctions callbacks = logger.callbacks();
	// A given location is passed on unchanged, so it must already be a URI, such as folderUri()
	// returns.
	const std::string location = resources.empty() ? resourceLocation() : resources;
	fmi2Component c = lib.instantiate(name.c_str(), modelExchange ? fmi2ModelExchange : fmi2CoSimulation, guid().c_str(),
									  location.c_str(), &callbacks, fmi2False, fmi2True);
	if (c == nullptr) {
		ADD_FAILURE() << "fmi2Instantiate failed\n" << logger.all();
		return nullptr;
	}
	const fmi2String root = resultsRoot.c_str();
	const fmi2ValueReference vr = 42;
	// The chain stops at the first call that does not return fmi2OK, so even a warning fails the
	// start. The results root is set before initialisation begins.
	if (lib.setupExperiment(c, fmi2False, 0, 0, fmi2True, stopTime) != fmi2OK || lib.setString(c, &vr, 1, &root) != fmi2OK
		|| lib.enterInitializationMode(c) != fmi2OK || lib.exitInitializationMode(c) != fmi2OK)
	{
		ADD_FAILURE() << "the initialisation of '" << name << "' failed\n" << logger.all();
		// The instance is freed here, so a caller has to free only a non-null result.
		lib.freeInstance(c);
		return nullptr;
	}
	return c;
}


// Each end time is computed from t0, so rounding errors do not add up. With t0 = 0, tEnd = 10 and
// h = 4 the steps end at 4, 8 and 10. h must be positive, or t never reaches tEnd.
bool stepTo(BVM::FMULibrary& lib, fmi2Component c, double t0, double tEnd, double h) {
	double t = t0;
	for (unsigned long k = 1; t < tEnd; ++k) {
		double tNext = t0 + static_cast<double>(k) * h;
		// A remainder below 1e-9 * h joins this step instead of becoming a tiny one of its own.
		if (tNext > tEnd || tEnd - tNext < 1e-9 * h)
			tNext = tEnd;
		if (lib.doStep(c, t, tNext - t, fmi2True) != fmi2OK)
			return false;
		t = tNext;
	}
	return true;
}


std::vector<char> serializedState(BVM::FMULibrary& lib, fmi2Component c) {
	fmi2FMUstate s = nullptr;
	if (lib.getFMUstate(c, &s) != fmi2OK)
		return std::vector<char>();
	std::size_t size = 0;
	std::vector<char> bytes;
	if (lib.serializedFMUstateSize(c, s, &size) == fmi2OK) {
		bytes.resize(size);
		if (lib.serializeFMUstate(c, s, bytes.data(), size) != fmi2OK)
			bytes.clear();
	}
	// Reached whether or not serializing worked; an empty vector tells the caller of a failure.
	lib.freeFMUstate(c, &s);
	return bytes;
}


std::vector<char> runCoSimulation(const std::string& name, const std::string& resultsRoot, double tEnd, double h) {
	BVM::FMULibrary& lib = library();
	Logger logger;
	fmi2Component c = startInstance(lib, logger, name, resultsRoot);
	if (c == nullptr)
		return std::vector<char>();
	std::vector<char> state;
	if (stepTo(lib, c, 0, tEnd, h))
		state = serializedState(lib, c);
	else
		ADD_FAILURE() << "fmi2DoStep failed\n" << logger.all();
	// Terminates after a failed step too, and before freeInstance.
	EXPECT_EQ(lib.terminate(c), fmi2OK) << logger.all();
	lib.freeInstance(c);
	return state;
}


MasterResult runMaster(const std::string& arguments) {
	return runMasterProgram(BV_MASTER, arguments);
}


int startMaster(const std::vector<std::string>& arguments, const std::string& outputFile) {
	std::vector<std::string> args{BV_MASTER};
	args.insert(args.end(), arguments.begin(), arguments.end());
	std::vector<char*> argv;
	// The pointers refer into args, which must not grow or change from here on.
	for (std::string& a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// The actions run in order: descriptor 1 is the file by now, so errors land in it together
	// with the normal output.
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	pid_t pid = -1;
	const int rc = posix_spawn(&pid, BV_MASTER, &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return rc == 0 ? static_cast<int>(pid) : -1;
}


int waitMaster(int pid) {
	int status = 0;
	// The check on pid matters because waitpid takes 0 and negative values as a group of children
	// or any child. A master ended by a signal also gives -1.
	if (pid <= 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


namespace {

double projectValue(const std::string& project, const std::string& element) {
	// Takes the first element with this exact tag, without attributes: "<Area> 20 </Area>" gives
	// 20.
	const std::regex re("<" + element + ">\\s*([^<\\s]+)\\s*</" + element + ">");
	std::smatch m;
	if (!std::regex_search(project, m, re))
		throw std::runtime_error("the project file has no " + element);
	std::istringstream s(m[1].str());
	s.imbue(std::locale::classic());
	double v = 0;
	s >> v;
	return v;
}

} // namespace


double roomAirTemperature(double energy) {
	// Computed once, from the package's own project file, so edits in a copy made by
	// copyResources() have no effect here.
	static const double capacity = [] {
		const std::string project = readFile(packageFolder() + "/resources/bramvelde_project.rmxml");
		const double V = projectValue(project, "Height") * projectValue(project, "Area");
		return projectValue(project, "AdditionalMass") * projectValue(project, "AdditionalMassHeatCapacity") + 1.205 * 1006 * V;
	}();
	// Energy counts from 0 K: with a capacity of 1e6 J/K, 2.9315e8 J is 293.15 K, or 20 C.
	return energy / capacity - 273.15;
}


std::vector<std::pair<std::string, std::string>> folderContents(const std::string& folder) {
	std::vector<std::pair<std::string, std::string>> files;
	std::error_code ec;
	for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
		if (e.is_regular_file())
			files.emplace_back(e.path().filename().string(), readFile(e.path().string()));
	}
	// Directory order is unspecified; sorting by name lets two folders be compared directly.
	std::sort(files.begin(), files.end());
	return files;
}

} // namespace shipped
