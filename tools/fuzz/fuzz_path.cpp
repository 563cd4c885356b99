// Paths and file URIs: the input, split at its first zero byte, as a path text and a second
// text; normalising, joining, splitting and converting a URI never crash. Nothing is created on
// disk.

#include <cstddef>
#include <cstdint>
#include <string>

#include <OLM_Exception.h>
#include <OLM_Path.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	const std::string input(reinterpret_cast<const char*>(data), size);
	const std::size_t split = input.find('\0');
	const std::string first = input.substr(0, split);
	const std::string second = split == std::string::npos ? std::string() : input.substr(split + 1);
	try {
		const OLM::Path p(first);
		const OLM::Path url = OLM::Path::fromFileUrl(first);
		(void)OLM::Path(url.utf8());
		if (p.isValid()) {
			(void)p.filename();
			(void)p.extension();
			(void)p.stripExtension();
			(void)p.containsPlaceholder();
			(void)p.absolutePath();
			try {
				(void)p.parentPath();
			}
			catch (OLM::Exception&) {
			}
			OLM::Path joined = p;
			joined /= second;
			(void)(p / OLM::Path(second.empty() ? std::string("x") : second));
		}
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
