// Writes the seed corpora of the fuzz targets into <folder>/<target>/: the shipped sample project
// and climate file, small files of every reader's format as the component's tests write them,
// FMU states serialized by the heat-chain test FMU at several sizes and times and by the room model
// on the sample project, FMI call programs,
// and the inputs of the faults found so far (every finding is a seed).
//   fuzz_seeds <folder>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzHeatChain.h"
#include "FuzzRoom.h"
#include "FuzzSupport.h"

namespace {

// Set once by main, before the first seed is written; seed builds each output path from it.
std::string g_root;

// Writes <root>/<target>/seed-<name> and creates the target's folder when needed. A file of the
// same name is truncated first, so a second run replaces the seeds instead of appending to them,
// and two seeds of one target must not share a name.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
	const std::string dir = g_root + "/" + target;
	std::filesystem::create_directories(dir);
	std::ofstream(dir + "/seed-" + name, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads in binary mode so that line ends stay as they are on disk. A file that cannot be opened
// gives an empty string.
std::string fileBytes(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Jumps from newline to newline and keeps the last one found: for "a\nb\nc" and n = 2 the
// positions are 1 and 3, and "a\nb\n" is returned. A text with fewer newlines comes back whole.
std::string firstLines(const std::string& text, std::size_t n) {
	std::size_t pos = 0;
	for (std::size_t i = 0; i < n && pos != std::string::npos; ++i)
		pos = text.find('\n', pos + 1);
	return pos == std::string::npos ? text : text.substr(0, pos + 1);
}

// Writes the lowest byte first whatever the host's byte order: 8760 (0x2238) becomes 38 22 00 00.
void appendU32(std::string& out, std::uint32_t v) {
	for (int i = 0; i < 4; ++i)
		out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The bits are copied into an integer, because shifting needs one, and written lowest byte first:
// 1.0 gives six zero bytes, then F0 3F.
void appendDouble(std::string& out, double v) {
	std::uint64_t bits;
	std::memcpy(&bits, &v, 8);
	for (int i = 0; i < 8; ++i)
		out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

/*! A c6b file: magics, version, reserved word, entries, nine series and the time points. */
std::string c6b(const std::vector<std::string>& entries, std::size_t values, const std::vector<double>& timePoints) {
	std::string out = "CLDFRLZ!";
	appendU32(out, 1);
	appendU32(out, 0);
	appendU32(out, static_cast<std::uint32_t>(entries.size()));
	for (const std::string& e : entries) {
		appendU32(out, static_cast<std::uint32_t>(e.size()));
		out += e;
	}
	for (int s = 0; s < 9; ++s) {
		appendU32(out, static_cast<std::uint32_t>(values));
		for (std::size_t k = 0; k < values; ++k)
			appendDouble(out, s == 0 ? 5.0 + 10.0 * static_cast<double>(k % 24) / 24.0
									 : (s == 1 ? 70.0 : (s == 7 ? 101325.0 : 0.0)));
	}
	appendU32(out, static_cast<std::uint32_t>(timePoints.size()));
	for (double t : timePoints)
		appendDouble(out, t);
	return out;
}

void readerSeeds() {
	const std::string resources = BV_RESOURCES_DIR;
	const std::string project = fileBytes(resources + "/bramvelde_project.rmxml");
	seed("fuzz_project", "sample", project);
	// Half of the sample gives a document that breaks off before its closing tags.
	seed("fuzz_project", "sample-cut", project.substr(0, project.size() / 2));
	seed("fuzz_project", "minimal", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BramveldeProject fileVersion=\"1.0\">\n"
								  "<Project><Room/></Project>\n</BramveldeProject>\n");

	const std::string epw = fileBytes(resources + "/climate/DEU_Mannheim_TRY_average_year.epw");
	seed("fuzz_climate_epw", "sample", epw);
	// EPW puts eight header lines before the hourly records, so 30 lines keep the header and only
	// the first hours of the year.
	seed("fuzz_climate_epw", "sample-head", firstLines(epw, 30));

	// Both seeds share this head and differ in the numbers after it: 3 rows of 5 columns including
	// TIME, or 8760 rows of 4 columns without it. Rows and columns must be kept in step with those
	// numbers.
	const std::string wacHead = "WAC\n10\n Testcity \na comment\n10.0\n50.0\n100\n1\n";
	seed("fuzz_climate_wac", "hours", wacHead + "1\n3\n5\nTIME\tTA\tHREL\tISDH\tISD\n"
									 "2010-01-01 01:00\t1.0\t0.5\t0\t0\n2010-01-01 02:00\t2.0\t0.6\t0\t0\n"
									 "2010-01-01 03:00\t3.0\t0.7\t0\t0\n");
	std::string annual = wacHead + "1\n8760\n4\nTA\tHREL\tISDH\tISD\n";
	for (int k = 0; k < 8760; ++k)
		annual += "10\t0.5\t0\t0\n";
	seed("fuzz_climate_wac", "annual", annual);

	seed("fuzz_climate_c6b", "annual", c6b({"CITY=Testhausen", "COUNTRY=DE", "LATITUDE=49.5", "LONGITUDE=8.5"}, 8760, {}));
	// Three values per series go with three time points. The entries try blanks around the equals
	// sign and a line without one.
	seed("fuzz_climate_c6b", "timepoints", c6b({" CITY = Mannheim ", "COMMENT=x", "COMMENT"}, 3, {0, 3600, 7200}));

	// Mixes LF and CRLF, blank lines, comments before, between and behind the data, and a first
	// column far beyond one year.
	seed("fuzz_zone_ccd", "series", "# zone\n#\t  second comment\r\n\nTemperature   C\n# after the header\n0 00:00:00 20\n"
									"0 01:00:00 21   # trailing comment\r\n0 01:30:00 18.5\n30000 00:00:00 -1.5\n");
	// Spans exactly 0 to 365 with 20 at both ends, as input for the cyclic check that the target
	// makes after a successful read.
	seed("fuzz_zone_ccd", "year", "Temperature C\n0 00:00:00 20\n182 12:00:00 26\n365 00:00:00 20\n");

	const std::string tsv = "Time [h]\tT [C]\tRH [%]\n0\t20\t50\n1.5\t21\t55\n8760\t20\t50\n";
	// The target takes its first byte modulo 8 as the column choice: 0 adds no suffix, 3 adds
	// "?2". The byte is built as a one-character string because a zero inside a literal would end
	// the text there.
	seed("fuzz_zone_tsv", "plain", std::string(1, '\0') + tsv);
	seed("fuzz_zone_tsv", "column2", std::string(1, '\3') + tsv);

	seed("fuzz_csv", "units", std::string(1, '\2') + "Time [h]\tT [C]\n0\t20\n1\t21.5\n");
	seed("fuzz_csv", "crlf", std::string(1, '\0') + "Time [h]\tT [C]\r\n0\t20\r\n\r\n \t \r\n1\t1.#QNAN\r\n2\t-3e2\r\n");
	seed("fuzz_csv", "comma", std::string(1, '\6') + "a [m],b [s]\n1,2\n3,4\n");

	const char* paths[] = {"/a/b/../c/./d/", "file:///tmp/x%20y/z", "file://localhost/home/u", "C:\\data\\..\\x",
						   "${HOME}/results", "$(ROOT)/x", "relative/path.txt", "//server/share", "/", "..", ""};
	// The zero byte is where fuzz_path splits its input, so each path is also joined with
	// "sub/../file.ext". The index is the seed's name, so a path inserted in the middle renames
	// those after it.
	for (std::size_t i = 0; i < sizeof(paths) / sizeof(paths[0]); ++i)
		seed("fuzz_path", std::to_string(i), std::string(paths[i]) + std::string(1, '\0') + "sub/../file.ext");
}

void fmuStateSeeds() {
	for (unsigned int which = 0; which < 3; ++which) {
		fmi2Component c = BVFuzz::initializedHeatChain(BVFuzz::HEAT_CHAIN_SIZES[which], "seed" + std::to_string(which));
		if (c == nullptr) {
			std::cerr << "fuzz_seeds: cannot initialise the heat-chain FMU\n";
			continue;
		}
		// The first byte tells the target which chain size the state belongs to; the high bit
		// marks a restore right after instantiation. For which = 2 the two bytes are 0x02 and
		// 0x82.
		const std::string tag(1, static_cast<char>(which));
		const std::string restart(1, static_cast<char>(0x80 | which));
		const std::vector<char> atStart = BVFuzz::serializedState(c);
		// Four steps of 0.25 end at exactly 1.0, since these values have no rounding error. The
		// search for the bytes of 1.0 below relies on that.
		for (double t = 0; t < 1; t += 0.25)
			fmi2DoStep(c, t, 0.25, fmi2True);
		const std::vector<char> atOne = BVFuzz::serializedState(c);
		const std::string start(atStart.begin(), atStart.end()), one(atOne.begin(), atOne.end());
		const std::string n = std::to_string(BVFuzz::HEAT_CHAIN_SIZES[which]);
		seed("fuzz_fmu_state", "n" + n + "-start", tag + start);
		seed("fuzz_fmu_state", "n" + n + "-t1", tag + one);
		// restored right after instantiation, as a new process continuing a saved run does
		seed("fuzz_fmu_state", "n" + n + "-t1-new-process", restart + one);
		// The section starts at byte 8, and the time to change lies 16 bytes before its end: a
		// section of 100 bytes puts timePos at 92. The sizes are tested first so that the offset
		// lies inside the state.
		const std::size_t section = BVFuzz::integratorSectionSize(c);
		if (one.size() >= 8 + section && section > 16) {
			// findings: an integrator time far from CVODE's, and CVODE's times before the start
			const std::size_t timePos = 8 + section - 16;
			auto bytesOf = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
			std::string far = one;
			far.replace(timePos, 8, bytesOf(4.6e14));
			seed("fuzz_fmu_state", "n" + n + "-integrator-time-far", tag + far);
			std::string before = one;
			// Swaps every 1.0 found before timePos for an equally long value, so the state's size
			// and layout stay the same, and leaves the time at timePos itself alone.
			for (std::size_t p = before.find(bytesOf(1.0), 8); p != std::string::npos && p < timePos; p = before.find(bytesOf(1.0), p + 8))
				before.replace(p, 8, bytesOf(-1e12));
			seed("fuzz_fmu_state", "n" + n + "-cvode-time-before-start", tag + before);
		}
		fmi2Terminate(c);
		fmi2FreeInstance(c);
	}
}

/*! The sample project with one value replaced: the values of bad projects that once ran to their end
	with absurd numbers, and values at the edges of the accepted ranges. */
void roomModelSeeds() {
	const std::string project = fileBytes(std::string(BV_RESOURCES_DIR) + "/bramvelde_project.rmxml");
	seed("fuzz_room_model", "sample", project);
	struct Change { const char* name; const char* from; const char* to; };
	const Change changes[] = {
		{"tinitial", "<TInitial>20</TInitial>", "<TInitial>-500</TInitial>"},
		{"additional-mass", "<AdditionalMass>400</AdditionalMass>", "<AdditionalMass>-500</AdditionalMass>"},
		{"air-change", "<ConstantValue>0.15</ConstantValue>", "<ConstantValue>-90</ConstantValue>"},
		{"window-area", "<AF>3.0</AF>", "<AF>-500</AF>"},
		{"person-load", "<PersonLoad>80</PersonLoad>", "<PersonLoad>-1e6</PersonLoad>"},
		{"equipment", "<WeekDaySchedule>1 1 1 1 1 1 1 1 10", "<WeekDaySchedule>-1e9 1 1 1 1 1 1 1 10"},
		{"moisture", "<MoistureBalanceEnabled>false</MoistureBalanceEnabled>", "<MoistureBalanceEnabled>true</MoistureBalanceEnabled>"},
		{"window-g", "g=\"0.6\"", "g=\"4294967295\""},
		{"gamma-hc", "<GammaHC>0.7</GammaHC>", "<GammaHC>-500</GammaHC>"},
		{"room-area", "<Area>20</Area>", "<Area>1e300</Area>"},
		{"layer-width", "d=\"0.140\"", "d=\"1e300\""},
		{"pcm", "wsat=\"250\"", "wsat=\"250\" HPCM=\"180000\" TPCMLow=\"-1e300\""},
		{"r-ui", "<R_ue>0.04</R_ue><R_ui>0.13</R_ui>", "<R_ue>0.04</R_ue><R_ui>720</R_ui>"},
		{"edge-tinitial", "<TInitial>20</TInitial>", "<TInitial>-273.14</TInitial>"},
		{"edge-room-area", "<Area>20</Area>", "<Area>1e6</Area>"},
		{"edge-layer-width", "d=\"0.140\"", "d=\"10\""},
		{"edge-air-change", "<ConstantValue>0.15</ConstantValue>", "<ConstantValue>1000</ConstantValue>"},
		{"edge-gamma-hc", "<GammaHC>0.7</GammaHC>", "<GammaHC>0</GammaHC>"},
		{"edge-r-ui", "<R_ue>0.04</R_ue><R_ui>0.13</R_ui>", "<R_ue>0.04</R_ue><R_ui>0.769</R_ui>"},
	};
	for (const Change& c : changes) {
		std::string text = project;
		const std::size_t pos = text.find(c.from);
		if (pos == std::string::npos) {
			std::cerr << "fuzz_seeds: the sample project has no '" << c.from << "'\n";
			std::exit(1);
		}
		text.replace(pos, std::strlen(c.from), c.to);
		seed("fuzz_room_model", c.name, text);
	}
}

/*! States of the room model on the sample project (instance 3 of fuzz_fmu_state): at the start and
	after a day, and the values of the faults found in restored states of the room as seeds. */
void roomStateSeeds() {
	fmi2Component c = BVFuzz::initializedRoom("seed-room");
	if (c == nullptr) {
		std::cerr << "fuzz_seeds: cannot initialise the sample project\n";
		return;
	}
	const std::string tag(1, '\3'), restart(1, static_cast<char>(0x83));
	const std::vector<char> atStart = BVFuzz::serializedState(c);
	for (double t = 0; t < 86400; t += 3600)
		fmi2DoStep(c, t, 3600, fmi2True);
	const std::vector<char> day = BVFuzz::serializedState(c);
	fmi2Terminate(c);
	fmi2FreeInstance(c);
	const std::string start(atStart.begin(), atStart.end()), one(day.begin(), day.end());
	seed("fuzz_fmu_state", "room-start", tag + start);
	seed("fuzz_fmu_state", "room-day1", tag + one);
	seed("fuzz_fmu_state", "room-day1-new-process", restart + one);

	// the integrator record from byte 8 of the state: magic, version, uround, lmm, iteration and
	// tolerance kind, reltol, the scalar abstol, the 6 + 4 vectors of a BDF record, tstopset, tstop,
	// then q, qprime, next_q, qwait
	const std::size_t rec = 8;
	auto i32At = [&](std::size_t off) { std::int32_t v; std::memcpy(&v, one.data() + rec + off, 4); return v; };
	if (one.size() < rec + 52 || i32At(16) != 2 || i32At(24) != 1) {
		std::cerr << "fuzz_seeds: the room's integrator record is not a BDF record with scalar tolerances\n";
		return;
	}
	std::int64_t n = 0;
	std::memcpy(&n, one.data() + rec + 44, 8);
	const std::size_t zn0 = rec + 44 + 8, q = rec + 44 + 10 * (8 + 8 * static_cast<std::size_t>(n)) + 12;
	if (n <= 0 || q + 16 > one.size())
		return;
	auto with = [&](std::size_t off, const void* v, std::size_t len) {
		std::string s = one;
		s.replace(off, len, static_cast<const char*>(v), len);
		return s;
	};
	const std::int32_t intMax = 2147483647, intMin = -2147483647 - 1;
	const double inf = std::numeric_limits<double>::infinity(), huge = 1e300;
	seed("fuzz_fmu_state", "room-finding-q-int-max", tag + with(q, &intMax, 4));
	seed("fuzz_fmu_state", "room-finding-qwait-int-min", tag + with(q + 12, &intMin, 4));
	seed("fuzz_fmu_state", "room-finding-reltol-inf", tag + with(rec + 28, &inf, 8));
	seed("fuzz_fmu_state", "room-finding-reltol-1e300", restart + with(rec + 28, &huge, 8));
	std::string negated = one;
	for (std::int64_t i = 0; i < n; ++i) {
		double v;
		std::memcpy(&v, negated.data() + zn0 + 8 * i, 8);
		v = -v;
		std::memcpy(&negated[zn0 + 8 * static_cast<std::size_t>(i)], &v, 8);
	}
	seed("fuzz_fmu_state", "room-finding-zn0-negated", tag + negated);
}

/*! FMI call programs in the encoding of fuzz_fmi_calls: instance (0 Co-Simulation, 1 Model
	Exchange), call number, then the call's arguments. */
void callSeeds() {
	typedef std::vector<int> P;
	// The calls are joined without separators, so a missing or extra argument byte would shift the
	// meaning of everything after it.
	auto write = [](const std::string& name, const std::vector<P>& calls) {
		std::string bytes;
		for (const P& call : calls)
			for (int b : call)
				bytes.push_back(static_cast<char>(b));
		seed("fuzz_fmi_calls", name, bytes);
	};
	const P enterCS = {0, 0}, exitCS = {0, 1}, terminateCS = {0, 3};
	const P stepCS = {0, 6, 1, 2, 1};			// from the instance's time, 0.5 s, no earlier state
	write("cosimulation", {enterCS, exitCS, stepCS, stepCS, {0, 25, 0, 1}, {0, 29, 1, 0, 1, 1}, stepCS, {0, 26, 1, 0},
						   stepCS, {0, 30, 1, 0, 1, 1, 1, 1}, {0, 28, 1, 0, 1}, {0, 27, 1, 0, 1}, terminateCS});
	const P enterME = {1, 0}, exitME = {1, 1};
	write("model-exchange", {enterME, exitME, {1, 16}, {1, 8, 4}, {1, 9, 2, 1}, {1, 11, 2, 1}, {1, 17, 2, 1, 4, 7, 0, 0},
							 {1, 13, 1, 1}, {1, 15}, {1, 14, 1}, {1, 16}, {1, 12, 2, 1}, {1, 3}});
	// findings: a communication point that is not the instance's time, stepping after fmi2Terminate
	// and in initialisation mode, nominals of another size, states set right after instantiation
	write("finding-communication-point", {enterCS, exitCS, {0, 6, 7, 1, 0}, {0, 6, 4, 2, 0}});
	write("finding-step-after-terminate", {enterCS, exitCS, stepCS, terminateCS, stepCS});
	// The step stands between entering and leaving initialisation mode; its place in the list is
	// what this seed tests.
	write("finding-step-in-initialization-mode", {enterCS, stepCS, exitCS, stepCS});
	write("finding-nominals-size", {enterME, exitME, {1, 16}, {1, 12, 5, 1}});
	write("finding-restore-after-instantiation", {enterCS, exitCS, stepCS, {0, 25, 0, 1}, {0, 29, 1, 0, 1, 1},
												  {0, 35}, {0, 30, 1, 0, 1, 0, 1, 1}, {0, 26, 1, 0}, stepCS});
}

} // namespace

int main(int argc, char* argv[]) {
	if (argc != 2) {
		std::cerr << "usage: fuzz_seeds <folder>\n";
		return 2;
	}
	g_root = argv[1];
	BVFuzz::silenceMessages();
	readerSeeds();
	roomModelSeeds();
	fmuStateSeeds();
	roomStateSeeds();
	callSeeds();
	return 0;
}
