/*
 * Gives an FMU a folder on disk, whatever form it comes in. A directory is used in place and left
 * alone at the end, while a file is unpacked by extractZip into a fresh temporary folder that the
 * object owns and deletes. Paths to the library and the resources are then built from that folder
 * as plain text, without checking that they exist.
 */
#include "BVM_FMUPackage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <zip.h>

namespace fs = std::filesystem;

namespace BVM {

namespace {

/*! An entry name is safe when it is relative and no component leaves the folder. */
bool safeEntryName(const std::string& name) {
	// Backslashes are refused anywhere in the name, so '/' is the only separator the loop below
	// has to split at.
	if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos)
		return false;
	if (name.size() > 1 && name[1] == ':') // drive letter
		return false;
	std::size_t start = 0;
	while (start <= name.size()) {
		std::size_t end = name.find('/', start);
		if (end == std::string::npos)
			end = name.size();
		// Only a whole component equal to ".." counts: "a/../b" is refused, "a/..b" passes.
		if (name.compare(start, end - start, "..") == 0)
			return false;
		start = end + 1;
	}
	return true;
}

// zip_discard closes the archive without writing anything back, which suits reading.
struct ZipCloser { void operator()(zip_t* z) const { zip_discard(z); } };
struct ZipFileCloser { void operator()(zip_file_t* f) const { zip_fclose(f); } };

} // namespace


FMUPackage::FMUPackage(const std::string& path) {
	std::error_code ec;
	if (fs::is_directory(path, ec)) {
		m_folder = fs::absolute(path).lexically_normal().string();
		// Normalising "/a/b/" keeps its final slash. It is dropped so that appending "/resources"
		// gives no double slash; the root "/" stays as it is.
		if (m_folder.size() > 1 && m_folder.back() == '/')
			m_folder.pop_back();
		return;
	}
	if (!fs::is_regular_file(path, ec))
		throw std::runtime_error("FMU '" + path + "' does not exist.");
	std::string templ = (fs::temp_directory_path(ec) / "bvmaster_XXXXXX").string();
	// mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
	std::vector<char> buf(templ.begin(), templ.end());
	buf.push_back('\0');
	if (mkdtemp(buf.data()) == nullptr)
		throw std::runtime_error("Cannot create a temporary folder for extracting '" + path + "'.");
	m_folder = buf.data();
	m_temporary = true;
	try {
		extractZip(path, m_folder);
	}
	catch (...) {
		// The destructor does not run after a throw from the constructor, so the partly filled
		// folder is removed here. The error_code overload reports failure without throwing, which
		// lets the original exception go on.
		fs::remove_all(m_folder, ec);
		throw;
	}
}


FMUPackage::~FMUPackage() {
	if (m_temporary) {
		std::error_code ec;
		fs::remove_all(m_folder, ec);
	}
}


std::string FMUPackage::resourceLocation() const {
	return fileUri(m_folder + "/resources");
}


std::string FMUPackage::libraryPath(const std::string& modelIdentifier) const {
	return m_folder + "/binaries/linux64/" + modelIdentifier + ".so";
}


void FMUPackage::extractZip(const std::string& zipFile, const std::string& targetDir) {
	int err = 0;
	std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zipFile.c_str(), ZIP_RDONLY, &err));
	if (!archive) {
		zip_error_t ze;
		zip_error_init_with_code(&ze, err);
		std::string reason = zip_error_strerror(&ze);
		zip_error_fini(&ze);
		throw std::runtime_error("Cannot open '" + zipFile + "' as zip archive: " + reason);
	}
	const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
	// check every name before anything is written
	for (zip_int64_t i = 0; i < count; ++i) {
		const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
		if (name == nullptr || !safeEntryName(name))
			throw std::runtime_error("'" + zipFile + "' holds the unsafe entry name '" + (name ? name : "") + "'.");
		zip_uint8_t opsys = 0;
		zip_uint32_t attributes = 0;
		if (zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0
			&& opsys == ZIP_OPSYS_UNIX)
		{
			// For Unix entries the upper 16 bits hold the file mode. A symbolic link with mode
			// 0120777 gives type 0120000 and is refused. Type 0 means that the archive recorded no
			// type, and is accepted.
			const unsigned int type = (attributes >> 16) & 0170000;
			if (type != 0 && type != 0100000 && type != 0040000) // only plain files and folders
				throw std::runtime_error("'" + zipFile + "' holds the entry '" + name + "', which is no plain file.");
		}
	}
	for (zip_int64_t i = 0; i < count; ++i) {
		const std::string name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
		const fs::path target = fs::path(targetDir) / name;
		// A trailing slash marks a folder entry. The name is not empty, as the first loop has
		// checked it.
		if (name.back() == '/') {
			fs::create_directories(target);
			continue;
		}
		// An archive need not list its folders, or may list them after their files.
		fs::create_directories(target.parent_path());
		std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
		if (!entry)
			throw std::runtime_error("Cannot read '" + name + "' in '" + zipFile + "': " + zip_strerror(archive.get()));
		std::ofstream out(target, std::ios::binary | std::ios::trunc);
		if (!out)
			throw std::runtime_error("Cannot write '" + target.string() + "'.");
		char buffer[65536];
		zip_int64_t n;
		while ((n = zip_fread(entry.get(), buffer, sizeof(buffer))) > 0)
			out.write(buffer, static_cast<std::streamsize>(n));
		if (n < 0)
			throw std::runtime_error("Cannot read '" + name + "' in '" + zipFile + "': " + zip_file_strerror(entry.get()));
		if (!out)
			throw std::runtime_error("Cannot write '" + target.string() + "'.");
	}
}


std::string FMUPackage::fileUri(const std::string& absolutePath) {
	static const char* const HEX = "0123456789ABCDEF";
	std::string uri = "file://";
	// Going through unsigned char keeps both halves of a byte within 0 to 15 as indices into HEX.
	// A space (0x20) becomes %20, and a two-byte UTF-8 character becomes two escapes.
	for (unsigned char ch : absolutePath) {
		const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
						   || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/';
		if (plain)
			uri += static_cast<char>(ch);
		else {
			uri += '%';
			uri += HEX[ch >> 4];
			uri += HEX[ch & 15];
		}
	}
	return uri;
}

} // namespace BVM
