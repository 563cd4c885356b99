/*
 * Supplies the climate tests with input files and a controlled environment. A test makes a
 * temporary folder, fills the parts of a c6b file, turns them into bytes, damages them if wanted
 * and writes them out for a reader. Damage is drawn from a seeded generator, so a failing variant
 * can be repeated. Messages are captured by a handler that replaces the current one while it
 * lives.
 */
#include "support_ClimateTestFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace ClimateTest {

// mkdtemp writes the final name over the X characters, so it needs a writable buffer with an end
// mark, not the string itself.
TempDir::TempDir() {
	std::string base = std::filesystem::temp_directory_path().string() + "/zam_climate_XXXXXX";
	std::vector<char> buf(base.begin(), base.end());
	buf.push_back('\0');
	if (mkdtemp(buf.data()) == nullptr)
		throw std::runtime_error("cannot create temporary folder");
	m_path = buf.data();
	setTestEnvironment(m_path);
}


TempDir::~TempDir() {
	// The overload with an error code does not report failures by exception, which must not leave
	// a destructor.
	std::error_code ec;
	std::filesystem::remove_all(m_path, ec);
}


std::string writeFile(const std::string& path, const std::string& bytes) {
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
	return path;
}


void appendU32(std::string& out, std::uint32_t v) {
	// Shifting makes the byte order independent of the machine: 8760 is 0x2238 and is written as
	// 38 22 00 00.
	for (int i = 0; i < 4; ++i)
		out.push_back(static_cast<char>((v >> (8*i)) & 0xFF));
}


void appendDouble(std::string& out, double v) {
	std::uint64_t bits;
	std::memcpy(&bits, &v, 8);
	for (int i = 0; i < 8; ++i)
		out.push_back(static_cast<char>((bits >> (8*i)) & 0xFF));
}


void C6BFile::setAnnual(double (*value)(int s, std::size_t k)) {
	vectors.assign(9, std::vector<double>(8760));
	for (int s = 0; s < 9; ++s)
		for (std::size_t k = 0; k < 8760; ++k)
			vectors[static_cast<std::size_t>(s)][k] = value(s, k);
	timePoints.clear();
}


// The marks take bytes 0 to 7, the version 8 to 11, the reserved word 12 to 15 and the entry count
// 16 to 19. Tests cut and patch at these offsets. The number of vectors is not written.
std::string C6BFile::bytes() const {
	std::string out = magic1 + magic2;
	appendU32(out, version);
	appendU32(out, 0); // reserved
	appendU32(out, static_cast<std::uint32_t>(entries.size()));
	for (const std::string& e : entries) {
		appendU32(out, static_cast<std::uint32_t>(e.size()));
		out += e;
	}
	for (const std::vector<double>& v : vectors) {
		appendU32(out, static_cast<std::uint32_t>(v.size()));
		for (double d : v)
			appendDouble(out, d);
	}
	appendU32(out, static_cast<std::uint32_t>(timePoints.size()));
	for (double d : timePoints)
		appendDouble(out, d);
	return out;
}


// The previous handler is saved before this one is installed. Nested recorders must end in reverse
// order to restore the right one.
RecordingHandler::RecordingHandler() : m_previous(OLM::MessageRouter::instance().m_currentHandler) {
	OLM::MessageRouter::instance().installHandler(this);
}


RecordingHandler::~RecordingHandler() {
	OLM::MessageRouter::instance().installHandler(m_previous);
}


void RecordingHandler::writeMessage(const std::string& msg, int type, const char* location, int /*verbosity*/) {
	m_messages.push_back(Msg{msg, type, location ? location : ""});
}


int RecordingHandler::count(int type) const {
	int n = 0;
	for (const Msg& m : m_messages)
		if (m.type == type)
			++n;
	return n;
}


std::uint64_t Random::next() {
	std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
	z = (z ^ (z >> 30))*0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27))*0x94D049BB133111EBull;
	return z ^ (z >> 31);
}


// Positions can repeat and a new value can equal the old, so count is an upper limit. The empty
// check keeps below() from dividing by zero.
std::string flipBytes(const std::string& bytes, Random& rnd, int count) {
	std::string out = bytes;
	for (int i = 0; i < count && !out.empty(); ++i)
		out[rnd.below(out.size())] = static_cast<char>(rnd.below(256));
	return out;
}


std::string garbleLine(const std::string& text, Random& rnd) {
	std::vector<std::size_t> starts(1, 0);
	// Stops before the last character, so a final line end does not open another, empty line.
	for (std::size_t i = 0; i + 1 < text.size(); ++i)
		if (text[i] == '\n')
			starts.push_back(i + 1);
	const std::size_t line = rnd.below(starts.size());
	const std::size_t begin = starts[line];
	std::size_t end = text.find('\n', begin);
	if (end == std::string::npos)
		end = text.size();
	static const char ALPHABET[] = ",\t\":-#=.0123456789 eE+?\r\xff";
	std::string garbage;
	const std::size_t length = rnd.below(40);
	for (std::size_t i = 0; i < length; ++i) {
		if (rnd.below(4) == 0)
			garbage += static_cast<char>(rnd.below(256));
		else
			garbage += ALPHABET[rnd.below(sizeof(ALPHABET) - 1)];
	}
	// keep the line structure: the garbage holds no line end of its own
	for (char& c : garbage)
		if (c == '\n')
			c = ' ';
	// end points at the line's own '\n', which therefore survives.
	return text.substr(0, begin) + garbage + text.substr(end);
}


void setTestEnvironment(const std::string& home) {
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("LANG", "C.UTF-8", 1);
}

} // namespace ClimateTest
