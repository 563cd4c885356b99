// The bvmaster program on the shipped package and on an unpacked test FMU.

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zip.h>

#include "ProcessOutput.h"
#include "TestDir.h"

namespace fs = std::filesystem;

namespace {

typedef ProcessOutput Result;

Result runMaster(const std::string& arguments) {
	return runMasterProgram(BV_MASTER, arguments);
}

} // namespace


TEST(BVMaster, RunsTheShippedPackageInBothInterfaces) {
	// one day of the sample project: Co-Simulation with hourly steps, then Model Exchange with the
	// master's integrator
	TestDir root;
	const Result cs = runMaster(std::string("--stop 86400 --step 3600 --states-file '") + root.path + "/cs.tsv' --results-root '"
								+ root.path + "/cs' '" + BV_FMU_PACKAGE + "'");
	EXPECT_EQ(cs.exitCode, 0) << cs.output;
	EXPECT_NE(cs.output.find("(BramveldeFMI2), 0 s to 86400 s, step 3600 s"), std::string::npos) << cs.output;
	EXPECT_EQ(cs.output.find("[error]"), std::string::npos) << cs.output;
	EXPECT_TRUE(std::ifstream(root.path + "/cs/results/room_states.tsv").good()) << cs.output;

	const Result me = runMaster(std::string("--interface me --stop 86400 --step 3600 --states-file '") + root.path + "/me.tsv' --results-root '"
								+ root.path + "/me' '" + BV_FMU_PACKAGE + "'");
	EXPECT_EQ(me.exitCode, 0) << me.output;
	EXPECT_NE(me.output.find("Model Exchange, 373 states"), std::string::npos) << me.output;
	EXPECT_EQ(me.output.find("[error]"), std::string::npos) << me.output;
	// the states files: t = 0 and every hour, each line the time and the 373 states; Co-Simulation
	// reads them through the variables x[i], which hold numbers only (no untouched buffer), and
	// starts from the same initial states as Model Exchange, to the last digit
	std::vector<std::string> lines[2];
	const char* const files[2] = {"/me.tsv", "/cs.tsv"};
	for (int k = 0; k < 2; ++k) {
		SCOPED_TRACE(files[k]);
		std::ifstream states(root.path + files[k]);
		for (std::string line; std::getline(states, line);) {
			EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 373) << lines[k].size();
			std::istringstream in(line);
			in.imbue(std::locale::classic());
			double v = 0;
			unsigned int values = 0;
			while (in >> v) {
				EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 1e12 && (values == 0 || std::fabs(v) > 1e-300))
					<< "line " << lines[k].size() << " value " << values << ": " << v;
				++values;
			}
			EXPECT_EQ(values, 374u);
			lines[k].push_back(line);
		}
		EXPECT_EQ(lines[k].size(), 25u);
	}
	ASSERT_FALSE(lines[0].empty());
	ASSERT_FALSE(lines[1].empty());
	EXPECT_EQ(lines[1][0], lines[0][0]);

	// the two interfaces' options do not mix
	EXPECT_EQ(runMaster(std::string("--interface me --save-state x.bin '") + BV_FMU_PACKAGE + "'").exitCode, 2);
	EXPECT_EQ(runMaster(std::string("--tolerance 1e-6 '") + BV_FMU_PACKAGE + "'").exitCode, 2);
	EXPECT_EQ(runMaster(std::string("--interface xx '") + BV_FMU_PACKAGE + "'").exitCode, 2);
}


TEST(BVMaster, RunsTheTestFMUOverTheExperiment) {
	TestDir root;
	const Result r = runMaster(std::string("--stop 100 --step 30 --results-root '") + root.path + "' '" + BV_TEST_FMU_DIR + "'");
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_NE(r.output.find("0 s to 100 s, step 30 s"), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("[progress] fmi2EnterInitializationMode: Go into initialization mode."), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("[progress] fmi2Terminate: Terminate model."), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("[progress] fmi2FreeInstance: Model instance deleted."), std::string::npos) << r.output;
	EXPECT_TRUE(std::regex_search(r.output, std::regex(R"(Simulated 100 s \(to t = 100 s\) in \d+\.\d{3} s wall time)"))) << r.output;
	EXPECT_EQ(r.output.find("\r["), std::string::npos); // no progress bar when stdout is no terminal
	// the results root reached the instance: its log holds the interval ends 30, 60, 90 and 100
	std::ifstream log(root.path + "/log/screenlog.txt");
	const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
	for (const char* t : {"integrating to 30\n", "integrating to 60\n", "integrating to 90\n", "integrating to 100\n"})
		EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
	EXPECT_EQ(text.find("integrating to 120"), std::string::npos);

	// logging off: no logger messages, same success
	const Result quiet = runMaster(std::string("--logging off --stop 10 --results-root '") + root.path + "' '" + BV_TEST_FMU_DIR + "'");
	EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
	EXPECT_EQ(quiet.output.find("[progress]"), std::string::npos) << quiet.output;
}


TEST(BVMaster, ProgressBarOnATerminal) {
	if (std::system("command -v script >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no 'script' program to provide a terminal";
	TestDir root;
	// script runs the master with a pseudo terminal as its standard output
	const std::string inner = std::string("'") + BV_MASTER + "' --logging off --stop 100 --step 1 --results-root '" + root.path
		+ "' '" + BV_TEST_FMU_DIR + "'";
	const ProcessOutput run = runProcess("script -qec \"" + inner + "\" /dev/null </dev/null 2>&1");
	const std::string& out = run.output;
	EXPECT_EQ(run.exitCode, 0) << out;
	EXPECT_NE(out.find("\r[####################                    ]  50 %  t = 50 s"), std::string::npos) << out;
	EXPECT_NE(out.find("\r[########################################] 100 %  t = 100 s"), std::string::npos) << out;
}


TEST(BVMaster, FailuresGiveANonZeroExitCode) {
	TestDir dir;
	// the test model fails to initialise without a results root
	Result r = runMaster(std::string("--stop 10 '") + BV_TEST_FMU_DIR + "'");
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("[error] Model initialization failed."), std::string::npos) << r.output;

	// a GUID that is not the FMU's own
	fs::copy(BV_TEST_FMU_DIR, dir.path + "/fmu", fs::copy_options::recursive);
	{
		std::ifstream in(dir.path + "/fmu/modelDescription.xml");
		std::string md((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		md = std::regex_replace(md, std::regex("guid=\"[^\"]*\""), "guid=\"{00000000-0000-0000-0000-000000000000}\"");
		std::ofstream(dir.path + "/fmu/modelDescription.xml") << md;
	}
	r = runMaster("--stop 10 '" + dir.path + "/fmu'");
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("[error] fmi2Instantiate: Invalid/mismatching guid."), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("fmi2Instantiate failed"), std::string::npos) << r.output;

	// an FMU without model description, one without the binary of its model identifier, and an
	// archive with an entry that would land outside the extraction folder
	fs::copy(BV_TEST_FMU_DIR, dir.path + "/nodescription", fs::copy_options::recursive);
	fs::remove(dir.path + "/nodescription/modelDescription.xml");
	r = runMaster("--stop 10 '" + dir.path + "/nodescription'");
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("modelDescription.xml"), std::string::npos) << r.output;
	fs::copy(BV_TEST_FMU_DIR, dir.path + "/nobinary", fs::copy_options::recursive);
	fs::remove_all(dir.path + "/nobinary/binaries");
	r = runMaster("--stop 10 '" + dir.path + "/nobinary'");
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("Cannot load the FMU library"), std::string::npos) << r.output;
	{
		int err = 0;
		zip_t* z = zip_open((dir.path + "/hostile.fmu").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
		ASSERT_NE(z, nullptr);
		static const char text[] = "bad";
		ASSERT_GE(zip_file_add(z, "resources/../../escaped.txt", zip_source_buffer(z, text, 3, 0), 0), 0);
		ASSERT_EQ(zip_close(z), 0);
	}
	r = runMaster("--stop 10 '" + dir.path + "/hostile.fmu'");
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("unsafe entry name"), std::string::npos) << r.output;
	EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));

	// no FMU, a missing one, a bad option
	EXPECT_EQ(runMaster("").exitCode, 2);
	r = runMaster("'" + dir.path + "/missing.fmu'");
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_NE(r.output.find("does not exist"), std::string::npos) << r.output;
	r = runMaster("--step -1 '" + dir.path + "/fmu'");
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_NE(r.output.find("step size must be positive"), std::string::npos) << r.output;
	r = runMaster("--logging maybe x.fmu");
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.output.find("needs 'on' or 'off'"), std::string::npos) << r.output;
	EXPECT_EQ(runMaster("--help").exitCode, 0);
}


namespace {

std::string fileBytes(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace


// One run 0 to T, and a run 0 to T/2 saved and continued to T from its state in a new process,
// end with the same serialized state (heat-chain FMU on CVODE, GMRES, ILU and the sparse Jacobian).
TEST(BVMaster, SavedStateContinuesInANewProcess) {
	TestDir dir;
	fs::copy(BV_HEATCHAIN_FMU_DIR, dir.path + "/fmu", fs::copy_options::recursive);
	fs::create_directories(dir.path + "/fmu/resources");
	std::ofstream(dir.path + "/fmu/resources/bramvelde_project.rmxml") << "n=12\na=1.5\n";
	const std::string fmu = " '" + dir.path + "/fmu'";
	auto root = [&](const std::string& name) { return " --results-root '" + dir.path + "/" + name + "'"; };
	auto file = [&](const std::string& name) { return "'" + dir.path + "/" + name + "'"; };

	const Result whole = runMaster("--stop 2 --step 0.25 --save-state " + file("whole.bin") + root("r1") + fmu);
	ASSERT_EQ(whole.exitCode, 0) << whole.output;
	EXPECT_NE(whole.output.find("FMU state of "), std::string::npos) << whole.output;
	const Result first = runMaster("--stop 1 --step 0.25 --save-state " + file("half.bin") + root("r2") + fmu);
	ASSERT_EQ(first.exitCode, 0) << first.output;
	const Result second = runMaster("--start 1 --stop 2 --step 0.25 --restore-state " + file("half.bin")
									+ " --save-state " + file("continued.bin") + root("r3") + fmu);
	ASSERT_EQ(second.exitCode, 0) << second.output;

	const std::string a = fileBytes(dir.path + "/whole.bin");
	const std::string half = fileBytes(dir.path + "/half.bin");
	ASSERT_GT(a.size(), 8u);
	EXPECT_EQ(half.size(), a.size());
	EXPECT_NE(half, a);
	EXPECT_TRUE(fileBytes(dir.path + "/continued.bin") == a) << "the continued run ends in another state";

	// a state file of another size is refused before it is read
	std::ofstream(dir.path + "/short.bin", std::ios::binary) << half.substr(0, half.size() - 1);
	Result r = runMaster("--start 1 --stop 2 --step 0.25 --restore-state " + file("short.bin") + root("r4") + fmu);
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("bytes, an FMU state of this FMU has"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("fmi2DoStep"), std::string::npos) << r.output;
	r = runMaster("--start 1 --stop 2 --step 0.25 --restore-state " + file("missing.bin") + root("r5") + fmu);
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("cannot read the FMU state file"), std::string::npos) << r.output;

	// corrupt content of the right size: the FMU refuses it
	std::string bad = half;
	bad[8] = static_cast<char>(bad[8] ^ 0x5a);
	std::ofstream(dir.path + "/bad.bin", std::ios::binary) << bad;
	r = runMaster("--start 1 --stop 2 --step 0.25 --restore-state " + file("bad.bin") + root("r6") + fmu);
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("fmi2SetFMUstate returned fmi2Error"), std::string::npos) << r.output;

	// the options need a file name
	EXPECT_EQ(runMaster("--save-state" + fmu).exitCode, 2); // takes the FMU as its file: no FMU left
	EXPECT_EQ(runMaster("--restore-state ''" + fmu).exitCode, 2);
	EXPECT_EQ(runMaster(fmu + " --save-state").exitCode, 2);

	// continuing from a restored state needs the start time it was saved at
	r = runMaster("--stop 2 --step 0.25 --restore-state " + file("half.bin") + root("r7") + fmu);
	EXPECT_EQ(r.exitCode, 1) << r.output;
	EXPECT_NE(r.output.find("not  supported, yet!"), std::string::npos) << r.output;
}
