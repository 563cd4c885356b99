// The master continues a state of the zipped heat-chain package, saved at mid-run, in a new process
// that restores it right after instantiation (and, for comparison, after initialisation): the
// continued run ends in the uninterrupted run's state byte for byte, every time.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <zip.h>

#include "ProcessOutput.h"
#include "TestDir.h"

namespace fs = std::filesystem;

namespace {

const std::string MASTER = BV_MASTER;
const std::string HEATCHAIN_FMU = BV_HEATCHAIN_FMU_DIR;

int runMaster(const std::string& arguments, std::string& output) {
	const ProcessOutput r = runMasterProgram(MASTER, arguments);
	output += r.output;
	return r.exitCode;
}

std::string fileBytes(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/*! Writes the heat-chain FMU as a zip package with the given project file; false on failure. */
bool writePackage(const std::string& zipFile, const std::string& project) {
	int err = 0;
	zip_t* z = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
	if (z == nullptr)
		return false;
	bool ok = true;
	for (const char* entry : {"modelDescription.xml", "binaries/linux64/BramveldeFMI2HeatChain.so"}) {
		zip_source_t* src = zip_source_file(z, (HEATCHAIN_FMU + "/" + entry).c_str(), 0, -1);
		if (src == nullptr || zip_file_add(z, entry, src, 0) < 0) {
			zip_source_free(src);
			ok = false;
		}
	}
	// the buffer must live until zip_close
	zip_source_t* src = zip_source_buffer(z, project.data(), project.size(), 0);
	if (src == nullptr || zip_file_add(z, "resources/bramvelde_project.rmxml", src, 0) < 0) {
		zip_source_free(src);
		ok = false;
	}
	if (zip_close(z) != 0) {
		zip_discard(z);
		return false;
	}
	return ok;
}

} // namespace


TEST(BVMasterRestore, ZippedPackageContinuesAfterInstantiationByteForByte) {
	ASSERT_TRUE(fs::exists(MASTER)) << MASTER;
	TestDir dir;
	const std::string package = dir.path + "/heatchain.fmu";
	ASSERT_TRUE(writePackage(package, "n=12\na=1.5\nc=0.3\n"));
	const std::string fmu = " '" + package + "'";
	auto file = [&](const std::string& name) { return dir.path + "/" + name + ".bin"; };
	auto run = [&](const std::string& name, const std::string& arguments) {
		std::string output;
		const int code = runMaster("--logging off --step 0.25 " + arguments + " --save-state '" + file(name) + "' --results-root '"
								   + dir.path + "/" + name + "'" + fmu, output);
		EXPECT_EQ(code, 0) << name << ":\n" << output;
		return fileBytes(file(name));
	};

	std::string firstWhole, firstHalf;
	for (int rep = 0; rep < 3; ++rep) {
		SCOPED_TRACE("repetition " + std::to_string(rep));
		const std::string r = std::to_string(rep);
		const std::string whole = run("whole" + r, "--stop 2");
		const std::string half = run("half" + r, "--stop 1");
		ASSERT_GT(whole.size(), 8u);
		ASSERT_EQ(half.size(), whole.size());
		EXPECT_NE(half, whole);
		const std::string halfFile = "'" + file("half" + r) + "'";
		const std::string atInstantiation = run("instantiated" + r, "--start 1 --stop 2 --restore-state " + halfFile
												+ " --restore-at-instantiation");
		const std::string afterInitialisation = run("initialised" + r, "--start 1 --stop 2 --restore-state " + halfFile);
		EXPECT_TRUE(atInstantiation == whole) << "the run restored at instantiation ends in another state";
		EXPECT_TRUE(afterInitialisation == whole) << "the run restored after initialisation ends in another state";
		// equal runs in other processes write equal bytes
		if (rep == 0) {
			firstWhole = whole;
			firstHalf = half;
		}
		EXPECT_TRUE(whole == firstWhole);
		EXPECT_TRUE(half == firstHalf);
	}
}
