#include "support_ClimateTestFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace ClimateTest {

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


void setTestEnvironment(const std::string& home) {
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("LANG", "C.UTF-8", 1);
}

} // namespace ClimateTest
