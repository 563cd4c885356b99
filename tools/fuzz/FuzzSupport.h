#ifndef FuzzSupportH
#define FuzzSupportH

#include <cstddef>
#include <cstdint>
#include <string>

/*! What the fuzz targets share: a folder of their own for the files they hand to the readers,
	and a message handler that keeps the readers' messages off the console. */
namespace BVFuzz {

/*! A folder below the system's temporary folder, made once per process and removed at its end. */
const std::string& workFolder();

/*! Writes the bytes into the file `name` of the work folder (truncating) and returns its path. */
std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size);

/*! Makes the work folder the current folder (once), so that relative paths an input names (a
	results root, say) stay inside it. */
void enterWorkFolder();

/*! Installs, once, a message handler that drops every message as the current handler. */
void silenceMessages();

} // namespace BVFuzz

#endif // FuzzSupportH
