// The package is self-contained: its binary and the libraries bundled beside it need nothing from
// the machine but glibc, read from their ELF dynamic sections; building the bundle again gives the
// same files; and a loader in C runs the unpacked package in a private mount namespace in which
// the machine's copies of the bundled libraries are hidden, while the same loader fails there on
// a package without them.

#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShippedFMU.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

/*! What the dynamic section of a shared library or program asks of the loader. */
struct DynamicSection {
	std::vector<std::string>	needed;		///< DT_NEEDED, in order
	std::string					rpath;		///< DT_RPATH (empty when there is none)
	std::string					runpath;	///< DT_RUNPATH (empty when there is none)
};

/*! Reads the dynamic section of an x86-64 ELF file through its program headers, as the dynamic
	loader does. Throws std::runtime_error for anything else or a malformed file. */
DynamicSection readDynamicSection(const std::string& path) {
	const std::string data = shipped::readFile(path);
	auto fail = [&](const char* what) { return std::runtime_error(path + ": " + what); };
	auto at = [&](std::uint64_t offset, std::uint64_t size) {
		if (offset > data.size() || size > data.size() - offset)
			throw fail("reference outside the file");
		return data.data() + offset;
	};
	Elf64_Ehdr eh;
	std::memcpy(&eh, at(0, sizeof(eh)), sizeof(eh));
	if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
		|| eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_X86_64)
		throw fail("not a 64-bit x86-64 ELF file");
	if (eh.e_phentsize != sizeof(Elf64_Phdr))
		throw fail("unexpected program header size");
	std::vector<Elf64_Phdr> loads;
	Elf64_Phdr dynamic{};
	bool hasDynamic = false;
	for (unsigned int i = 0; i < eh.e_phnum; ++i) {
		Elf64_Phdr ph;
		std::memcpy(&ph, at(eh.e_phoff + std::uint64_t(i) * sizeof(ph), sizeof(ph)), sizeof(ph));
		if (ph.p_type == PT_LOAD)
			loads.push_back(ph);
		else if (ph.p_type == PT_DYNAMIC) {
			dynamic = ph;
			hasDynamic = true;
		}
	}
	if (!hasDynamic)
		throw fail("no dynamic section");
	// the string table is given by its address: the loadable segment holding it gives its offset
	auto fileOffset = [&](std::uint64_t address) {
		for (const Elf64_Phdr& ph : loads)
			if (address >= ph.p_vaddr && address - ph.p_vaddr < ph.p_filesz)
				return ph.p_offset + (address - ph.p_vaddr);
		throw fail("address outside the loadable segments");
	};
	std::vector<Elf64_Dyn> entries;
	for (std::uint64_t k = 0; k + sizeof(Elf64_Dyn) <= dynamic.p_filesz; k += sizeof(Elf64_Dyn)) {
		Elf64_Dyn d;
		std::memcpy(&d, at(dynamic.p_offset + k, sizeof(d)), sizeof(d));
		if (d.d_tag == DT_NULL)
			break;
		entries.push_back(d);
	}
	std::uint64_t strtab = 0, strsz = 0;
	for (const Elf64_Dyn& d : entries) {
		if (d.d_tag == DT_STRTAB)
			strtab = fileOffset(d.d_un.d_ptr);
		else if (d.d_tag == DT_STRSZ)
			strsz = d.d_un.d_val;
	}
	if (strtab == 0 || strsz == 0)
		throw fail("no string table");
	const char* strings = at(strtab, strsz);
	auto text = [&](std::uint64_t offset) {
		if (offset >= strsz || std::memchr(strings + offset, '\0', strsz - offset) == nullptr)
			throw fail("string outside the string table");
		return std::string(strings + offset);
	};
	DynamicSection s;
	for (const Elf64_Dyn& d : entries) {
		if (d.d_tag == DT_NEEDED)
			s.needed.push_back(text(d.d_un.d_val));
		else if (d.d_tag == DT_RPATH)
			s.rpath = text(d.d_un.d_val);
		else if (d.d_tag == DT_RUNPATH)
			s.runpath = text(d.d_un.d_val);
	}
	return s;
}

/*! The libraries the machine provides: glibc's own, and in a sanitizer build its runtimes. */
bool isHostLibrary(const std::string& name) {
	std::set<std::string> glibc;
	std::istringstream names(BV_GLIBC_LIBRARIES);
	for (std::string n; std::getline(names, n, ',');)
		glibc.insert(n);
	if (glibc.count(name) != 0)
		return true;
	return BV_SANITIZE && std::regex_match(name, std::regex(BV_SANITIZER_RUNTIME_REGEX));
}

/*! Names of the regular files of a folder. */
std::set<std::string> fileNames(const std::string& folder) {
	std::set<std::string> names;
	for (const fs::directory_entry& e : fs::directory_iterator(folder))
		if (e.is_regular_file())
			names.insert(e.path().filename().string());
	return names;
}

/*! Every file below a folder (relative paths) with its contents. */
std::map<std::string, std::string> treeContents(const std::string& folder) {
	std::map<std::string, std::string> files;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
		if (e.is_regular_file())
			files[fs::relative(e.path(), folder).string()] = shipped::readFile(e.path().string());
	return files;
}

const char* const BINARY = "BramveldeFMI2.so";

std::string libraryFolder(const std::string& package) {
	return package + "/binaries/linux64";
}

} // namespace


TEST(Package, BinaryAndBundledLibrariesNeedOnlyEachOtherAndGlibc) {
	const std::string dir = libraryFolder(shipped::packageFolder());
	const std::set<std::string> files = fileNames(dir);
	ASSERT_EQ(files.count(BINARY), 1u);
	// the libraries reached from the binary through DT_NEEDED, each of them bundled or glibc's
	std::set<std::string> reached{BINARY}, fromTheMachine;
	std::vector<std::string> open{BINARY};
	while (!open.empty()) {
		const std::string name = open.back();
		open.pop_back();
		SCOPED_TRACE(name);
		const DynamicSection s = readDynamicSection(dir + "/" + name);
		// the loader looks beside the library first, whatever the machine's own folders hold
		EXPECT_EQ(s.rpath, "$ORIGIN");
		EXPECT_TRUE(s.runpath.empty()) << "DT_RUNPATH " << s.runpath << " would disable the DT_RPATH";
		for (const std::string& n : s.needed) {
			if (isHostLibrary(n)) {
				fromTheMachine.insert(n);
				continue;
			}
			EXPECT_EQ(files.count(n), 1u) << n << " is needed but neither bundled nor glibc's";
			if (files.count(n) != 0 && reached.insert(n).second)
				open.push_back(n);
		}
	}
	// what the machine provides is glibc's own: files of Debian's C library package
	for (const std::string& n : fromTheMachine) {
		if (BV_SANITIZE && std::regex_match(n, std::regex(BV_SANITIZER_RUNTIME_REGEX)))
			continue;
		const ProcessOutput owners = runProcess("dpkg-query -S '*/" + n + "' 2>/dev/null");
		EXPECT_TRUE(owners.output.compare(0, 6, "libc6:") == 0 || owners.output.find("\nlibc6:") != std::string::npos)
			<< n << " is taken from the machine but is not glibc's: " << owners.output;
	}
	// nothing is bundled that nothing needs, and the known dependencies are there
	EXPECT_EQ(reached, files);
	for (const char* lib : {"libQt5Core.so.5", "libklu.so.1", "libstdc++.so.6", "libgcc_s.so.1", "libicudata.so.72"})
		EXPECT_EQ(files.count(lib), 1u) << lib;

	// every bundled library has its package, version and license text in the package's index
	const std::string licenses = shipped::packageFolder() + "/documentation/licenses";
	std::istringstream index(shipped::readFile(licenses + "/index.txt"));
	std::set<std::string> listed;
	for (std::string line; std::getline(index, line);) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream fields(line);
		std::string library, package, version, text;
		std::getline(fields, library, '\t');
		std::getline(fields, package, '\t');
		std::getline(fields, version, '\t');
		std::getline(fields, text, '\t');
		SCOPED_TRACE(line);
		EXPECT_FALSE(package.empty());
		EXPECT_FALSE(version.empty());
		EXPECT_GT(fs::file_size(licenses + "/" + text), 100u);
		listed.insert(library);
	}
	for (const std::string& f : files) {
		if (f != BINARY) {
			EXPECT_EQ(listed.count(f), 1u) << f << " has no license entry";
		}
	}
	EXPECT_EQ(listed.count("(linked into the binary)"), 1u); // SUNDIALS
	EXPECT_TRUE(fs::exists(licenses + "/common-licenses/LGPL-3.txt")); // Qt's
}


// The bundling step run once more on the build's binary gives the same files with the same bytes.
TEST(Package, BundlingAgainGivesTheSameFiles) {
	shipped::TempDir tmp;
	fs::create_directories(libraryFolder(tmp.path));
	fs::copy_file(BV_FMU_LIBRARY, libraryFolder(tmp.path) + "/" + BINARY);
	std::string command = "'" CMAKE_COMMAND "'";
	std::istringstream arguments(BV_BUNDLE_ARGUMENTS);
	for (std::string a; std::getline(arguments, a, '|');)
		command += " '" + a + "'";
	command += " '-DBV_BINARY=" + libraryFolder(tmp.path) + "/" + BINARY + "' '-DBV_DOC_DIR=" + tmp.path
			   + "/documentation' -P '" BV_BUNDLE_SCRIPT "' 2>&1";
	const ProcessOutput r = runProcess(command);
	ASSERT_EQ(r.exitCode, 0) << command << "\n" << r.output;

	for (const char* folder : {"binaries", "documentation"}) {
		SCOPED_TRACE(folder);
		const std::map<std::string, std::string> again = treeContents(tmp.path + "/" + folder);
		const std::map<std::string, std::string> packaged = treeContents(shipped::packageFolder() + "/" + folder);
		std::vector<std::string> againNames, packagedNames;
		for (const auto& f : again)
			againNames.push_back(f.first);
		for (const auto& f : packaged)
			packagedNames.push_back(f.first);
		ASSERT_EQ(againNames, packagedNames);
		for (const auto& f : again)
			EXPECT_TRUE(f.second == packaged.at(f.first)) << f.first << " differs";
	}
}


namespace {

/*! The folders in which the machine's loader looks for libraries: the default ones and those of
	/etc/ld.so.conf.d, each with the subfolders of the processor's capabilities. */
std::vector<std::string> systemLibraryFolders() {
	std::vector<std::string> folders{"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/lib/x86_64-linux-gnu",
									 "/usr/lib/x86_64-linux-gnu", "/usr/local/lib"};
	std::error_code ec;
	for (const fs::directory_entry& e : fs::directory_iterator("/etc/ld.so.conf.d", ec)) {
		std::istringstream lines(shipped::readFile(e.path().string()));
		for (std::string line; std::getline(lines, line);)
			if (!line.empty() && line[0] == '/')
				folders.push_back(line);
	}
	std::vector<std::string> all;
	for (const std::string& f : folders) {
		all.push_back(f);
		for (const char* hwcaps : {"/glibc-hwcaps/x86-64-v2", "/glibc-hwcaps/x86-64-v3", "/glibc-hwcaps/x86-64-v4"})
			all.push_back(f + hwcaps);
	}
	return all;
}

/*! The machine's files that the loader would find under one of the names (each file once). */
std::vector<std::string> systemCopies(const std::set<std::string>& names) {
	std::set<std::string> copies;
	for (const std::string& folder : systemLibraryFolders())
		for (const std::string& n : names) {
			std::error_code ec;
			const fs::path real = fs::canonical(fs::path(folder) / n, ec); // a library link leads to the file
			if (!ec && fs::is_regular_file(real))
				copies.insert(real.string());
		}
	return std::vector<std::string>(copies.begin(), copies.end());
}

// exit codes of the child when it cannot make its mount namespace or cannot mount the covers
const int NO_NAMESPACE = 125;
const int NO_COVER = 124;

/*! A file or folder of the machine and the empty file or folder that covers it. */
struct Cover {
	std::string	target;
	std::string	empty;
};

/*! Runs the C loader on an unpacked package (a day in 60 s steps, results below `resultsRoot`),
	in a private mount namespace of the child process with the covers mounted when there are any.
	LD_LIBRARY_PATH and LD_PRELOAD are not passed. */
ProcessOutput runLoader(const std::string& package, const std::string& resultsRoot, const std::vector<Cover>& covers,
						const std::string& outputFile)
{
	std::vector<std::string> args{BV_C_LOADER, package, resultsRoot, "86400", "60"};
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	std::vector<char*> env;
	for (char** e = environ; *e != nullptr; ++e)
		if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
			env.push_back(*e);
	env.push_back(nullptr);

	// between fork and exec only system calls
	const pid_t pid = fork();
	if (pid == 0) {
		const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out < 0)
			_exit(126);
		dup2(out, 1);
		dup2(out, 2);
		if (!covers.empty()) {
			if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
				_exit(NO_NAMESPACE);
			for (const Cover& c : covers)
				if (mount(c.empty.c_str(), c.target.c_str(), nullptr, MS_BIND, nullptr) != 0)
					_exit(NO_COVER);
		}
		execve(argv[0], argv.data(), env.data());
		_exit(127);
	}
	ProcessOutput r;
	int status = 0;
	if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
		r.exitCode = WEXITSTATUS(status);
	r.output = shipped::readFile(outputFile);
	return r;
}

} // namespace


TEST(Package, RunsOnAMachineWithoutTheBundledLibraries) {
	// the loader itself needs only the C library (and in a sanitizer build the sanitizer runtimes)
	for (const std::string& n : readDynamicSection(BV_C_LOADER).needed)
		EXPECT_TRUE(isHostLibrary(n)) << "the C loader needs " << n;

	const std::string package = shipped::packageFolder();
	std::set<std::string> bundled = fileNames(libraryFolder(package));
	bundled.erase(BINARY);
	std::set<std::string> toHide = bundled;
	if (BV_SANITIZE) {
		// the sanitizer runtimes, which the loader itself needs, need the machine's C++ runtime
		toHide.erase("libstdc++.so.6");
		toHide.erase("libgcc_s.so.1");
	}
	shipped::TempDir tmp;
	const std::string emptyFile = tmp.path + "/empty", emptyFolder = tmp.path + "/empty.d";
	shipped::writeFile(emptyFile, "");
	fs::create_directory(emptyFolder);
	std::vector<Cover> covers;
	for (const std::string& f : systemCopies(toHide))
		covers.push_back(Cover{f, emptyFile});
	ASSERT_FALSE(covers.empty()) << "the build machine has none of the bundled libraries";
	// nor has a machine without Qt and ICU their plugins, translations and data files
	for (const char* folder : {"/usr/lib/x86_64-linux-gnu/qt5", "/usr/share/qt5", "/usr/share/icu"})
		if (fs::is_directory(folder))
			covers.push_back(Cover{folder, emptyFolder});

	// the same package with the binary only
	const std::string bare = tmp.path + "/bare";
	fs::copy(package, bare, fs::copy_options::recursive);
	for (const std::string& n : bundled)
		fs::remove(libraryFolder(bare) + "/" + n);

	// without the bundled libraries the binary cannot load where the machine's copies are hidden
	const ProcessOutput failed = runLoader(bare, tmp.path + "/bare_results", covers, tmp.path + "/bare.txt");
	if (failed.exitCode == NO_NAMESPACE || failed.exitCode == NO_COVER)
		GTEST_SKIP() << (failed.exitCode == NO_NAMESPACE ? "no private mount namespace (needs root or CAP_SYS_ADMIN)"
														 : "bind mounts are not allowed here")
					 << ": the machine's libraries cannot be hidden";
	EXPECT_EQ(failed.exitCode, 2) << failed.output;
	EXPECT_NE(failed.output.find("dlopen failed"), std::string::npos) << failed.output;

	// the package simulates there, and gives the results of a run on the machine as it is
	const std::string hiddenRoot = tmp.path + "/hidden_results", plainRoot = tmp.path + "/plain_results";
	const ProcessOutput hiddenRun = runLoader(package, hiddenRoot, covers, tmp.path + "/hidden.txt");
	ASSERT_EQ(hiddenRun.exitCode, 0) << hiddenRun.output;
	EXPECT_NE(hiddenRun.output.find("simulated to t = 86400"), std::string::npos) << hiddenRun.output;
	const ProcessOutput plainRun = runLoader(package, plainRoot, {}, tmp.path + "/plain.txt");
	ASSERT_EQ(plainRun.exitCode, 0) << plainRun.output;

	const shipped::Table states = shipped::readTable(shipped::resultsDir(hiddenRoot) + "/room_states.tsv");
	ASSERT_EQ(states.rows.size(), 25u); // t = 0 and every hour of the day
	EXPECT_DOUBLE_EQ(states.rows.back().at(0), 1.0); // Time [d]
	for (const auto& row : states.rows)
		for (double v : row)
			EXPECT_TRUE(std::isfinite(v));
	EXPECT_EQ(shipped::folderContents(shipped::resultsDir(hiddenRoot)),
			  shipped::folderContents(shipped::resultsDir(plainRoot)));
}
