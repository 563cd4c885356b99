/*
 * Keeps the files and messages of a fuzz process contained. Function-local statics hold the
 * folder, the handler and the outcome of the folder change, so repeated calls reuse them.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include <OLM_MessageHandler.h>

namespace BVFuzz {

namespace {

/*! Drops every message: the fuzz runs must not flood the console or grow a log file. */
class SilentHandler : public OLM::MessageHandler {
public:
	void writeMessage(const std::string&, int, const char*, int) override {}
};

struct WorkFolder {
	WorkFolder() {
		// mkdtemp overwrites the six X in place, hence the writable string.
		std::string pattern = (std::filesystem::temp_directory_path() / "bvfuzz-XXXXXX").string();
		if (mkdtemp(&pattern[0]) == nullptr)
			throw std::runtime_error("cannot create the fuzz work folder");
		m_path = pattern;
	}
	~WorkFolder() {
		// With an error code, a failed removal does not throw out of the destructor.
		std::error_code ec;
		std::filesystem::remove_all(m_path, ec);
	}
	std::string m_path;
};

} // namespace


const std::string& workFolder() {
	static WorkFolder folder;
	return folder.m_path;
}


std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
	const std::string path = workFolder() + "/" + name;
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	return path;
}


void enterWorkFolder() {
	// The folder change is tried once and its result kept, so after a failure later calls throw
	// too.
	static const bool entered = (chdir(workFolder().c_str()) == 0);
	if (!entered)
		throw std::runtime_error("cannot enter the fuzz work folder");
}


void silenceMessages() {
	// Static because the router receives its address, which must outlive this call.
	static SilentHandler handler;
	OLM::MessageRouter::instance().installHandler(&handler);
}

} // namespace BVFuzz
