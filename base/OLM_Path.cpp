#include "OLM_Path.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace OLM {

namespace {

const char* const TRIM_CHARS = " \t\r";

bool isDrivePath(const std::string& text) {
	return text.size() >= 2 && text[1] == ':';
}

bool isAbsoluteText(const std::string& text) {
	return (!text.empty() && text[0] == '/') || isDrivePath(text);
}

// *** POSIX layer ***

// stat() of the path: false when the entry cannot be read.
bool readAttributes(const std::string& path, bool& isDir) {
	struct stat st;
	if (::stat(path.c_str(), &st) != 0)
		return false;
	isDir = S_ISDIR(st.st_mode);
	return true;
}

// strerror_r comes in two flavours; both overloads pick the message out.
inline const char* errorTextResult(int res, const char* buf) {
	return res == 0 ? buf : nullptr;
}
inline const char* errorTextResult(const char* res, const char* /*buf*/) {
	return res;
}

int hexValue(char c) {
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// Decodes %XX escapes. A malformed escape and "%00" (which would cut the name short at the
// operating system) stay as written.
std::string percentDecode(const std::string& text) {
	std::string res;
	res.reserve(text.size());
	for (std::string::size_type i = 0; i < text.size(); ++i) {
		if (text[i] == '%' && i + 2 < text.size()) {
			int hi = hexValue(text[i + 1]);
			int lo = hexValue(text[i + 2]);
			if (hi >= 0 && lo >= 0 && (hi != 0 || lo != 0)) {
				res += static_cast<char>(hi*16 + lo);
				i += 2;
				continue;
			}
		}
		res += text[i];
	}
	return res;
}

} // namespace


// *** Construction and normal form ***

Path::Path(const std::string& text) {
	set(text);
}

Path::Path(const char* text) {
	set(text == nullptr ? std::string() : std::string(text));
}

void Path::set(const std::string& text) {
	m_path = text;
	normalise(m_path, true);
}

Path Path::fromNormalText(const std::string& text) {
	Path p;
	p.m_path = text;
	normalise(p.m_path, false);
	return p;
}

void Path::normalise(std::string& text, bool trim) {
	for (char& c : text)
		if (c == '\\')
			c = '/';
	// One step can expose what another removes: "a /" loses its separator and then its blank,
	// "././a" one prefix after the other. The steps are repeated until none changes the text, so
	// that the result is its own normal form. No step lengthens the text, so this ends.
	std::string before;
	do {
		before = text;
		if (trim)
			trimInPlace(text, TRIM_CHARS);
		removeTrailingSlash(text);
		collapseParentSteps(text);
		removeLeadingDotSlash(text, trim);
		upperCaseDriveLetter(text);
	} while (text != before);
}

void Path::removeTrailingSlash(std::string& text) {
	while (text.size() >= 2 && text.back() == '/')
		text.erase(text.size() - 1);
}

void Path::removeLeadingDotSlash(std::string& text, bool trim) {
	// "./x" is "x". The separators after the dot go with it: ".//a" is "a", not the absolute "/a".
	// The prefix stays when the rest would read as an absolute path ("./ /x" with trimming, or
	// "./c:/x"): a relative path stays relative.
	while (text.size() > 2 && text[0] == '.' && text[1] == '/') {
		const std::string::size_type restPos = text.find_first_not_of('/', 1);
		if (restPos == std::string::npos) {
			text = ".";
			return;
		}
		std::string rest = text.substr(restPos);
		const std::string probe = trim ? trimmedCopy(rest, TRIM_CHARS) : rest;
		if (probe.empty()) {
			// "./\t" is the working directory, not the empty (invalid) path
			text = ".";
			return;
		}
		if (isAbsoluteText(probe))
			return;
		text.swap(rest);
	}
}

bool Path::isPlaceholderText(const std::string& text) {
	if (text.find('{') != std::string::npos && text.find('}') != std::string::npos)
		return true;
	if (text.find("$(") != std::string::npos && text.find(')') != std::string::npos)
		return true;
	return false;
}

void Path::removeDoubleDots(std::vector<std::string>& components, bool keepFirst) {
	// Each ".." removes the real component before it; "." components are dropped; a ".." at
	// the root (or directly after the drive) is dropped, so the path never climbs above it.
	std::vector<std::string> res;
	res.reserve(components.size());
	for (std::size_t i = 0; i < components.size(); ++i) {
		const std::string& c = components[i];
		if (i == 0 && keepFirst) {
			res.push_back(c);
			continue;
		}
		if (c == ".")
			continue;
		if (c == "..") {
			if (res.size() > (keepFirst ? 1u : 0u))
				res.pop_back();
			continue;
		}
		res.push_back(c);
	}
	components.swap(res);
}

void Path::collapseParentSteps(std::string& text) {
	if (text.find("/../") == std::string::npos || !isAbsoluteText(text) || isPlaceholderText(text))
		return;
	const bool rooted = text[0] == '/';
	std::vector<std::string> comps;
	splitText(text, comps, '/', false);
	// a drive path keeps its drive component as root
	removeDoubleDots(comps, !rooted);
	std::string res = rooted ? "/" : "";
	for (std::size_t i = 0; i < comps.size(); ++i) {
		if (i > 0)
			res += '/';
		res += comps[i];
	}
	// the drive alone: keep its root separator
	if (!rooted && comps.size() == 1)
		res += '/';
	text.swap(res);
	// "C:/" is written "C:" in the normal form
	removeTrailingSlash(text);
}

void Path::upperCaseDriveLetter(std::string& text) {
	if (text.size() >= 2 && text[1] == ':' && text[0] >= 'a' && text[0] <= 'z')
		text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

std::wstring Path::wide() const {
	return UTF8ToWstring(m_path);
}

bool Path::operator==(const char* text) const {
	if (text == nullptr)
		return m_path.empty();
	return m_path == text;
}

bool Path::containsPlaceholder() const {
	return isPlaceholderText(m_path);
}


// *** Path algebra ***

Path& Path::operator/=(const Path& p) {
	if (m_path.empty())
		throw Exception(FormatText("Cannot append '%1' to an invalid path.").addArg(p.m_path), "[Path::operator/=]");
	if (p.m_path.empty() || p.m_path == "." || p.m_path == "/")
		return *this;
	// the root already ends in its separator: "/" joined with "b" is "/b", not "//b"
	if (p.m_path[0] != '/' && m_path != "/")
		m_path += '/';
	if (p.m_path[0] == '/' && m_path == "/")
		m_path += p.m_path.substr(1);
	else
		m_path += p.m_path;
	// "." joined with "b" is "b"; a relative path stays relative ("." joined with "//b" is "b")
	removeLeadingDotSlash(m_path, false);
	return *this;
}

Path& Path::operator/=(const std::string& text) {
	if (m_path.empty())
		throw Exception(FormatText("Cannot append '%1' to an invalid path.").addArg(text), "[Path::operator/=]");
	if (text.empty())
		return *this;
	return operator/=(Path(text));
}

Path operator/(const Path& lhs, const Path& rhs) {
	Path res(lhs);
	res /= rhs;
	return res;
}

Path operator/(const Path& lhs, const std::string& rhs) {
	Path res(lhs);
	res /= rhs;
	return res;
}

Path operator/(const Path& lhs, const char* rhs) {
	return lhs / std::string(rhs == nullptr ? "" : rhs);
}

Path operator+(const Path& p, const std::string& text) {
	return Path::fromNormalText(p.utf8() + trimmedCopy(text, TRIM_CHARS));
}

Path operator+(const Path& p, const char* text) {
	return p + std::string(text == nullptr ? "" : text);
}

Path Path::filename() const {
	if (m_path.empty())
		throw Exception(FormatText("Invalid path: '%1'").addArg(m_path), "[Path::filename]");
	if (m_path == "." || (m_path.size() == 2 && m_path[1] == ':'))
		return Path();
	std::string::size_type pos = m_path.rfind('/');
	if (pos == std::string::npos)
		return *this;
	return fromNormalText(m_path.substr(pos + 1));
}

std::string Path::extension() const {
	if (m_path.empty())
		throw Exception(FormatText("Invalid path: '%1'").addArg(m_path), "[Path::extension]");
	std::string fname = filename().m_path;
	std::string::size_type pos = fname.rfind('.');
	if (pos == std::string::npos)
		return std::string();
	return fname.substr(pos + 1);
}

Path Path::stripExtension() const {
	if (m_path.empty())
		throw Exception(FormatText("Invalid path: '%1'").addArg(m_path), "[Path::stripExtension]");
	std::string fname = filename().m_path;
	if (fname.find('.') == std::string::npos)
		return *this;
	return fromNormalText(m_path.substr(0, m_path.rfind('.')));
}

Path Path::parentPath() const {
	if (m_path.empty())
		throw Exception(FormatText("Invalid path: '%1'").addArg(m_path), "[Path::parentPath]");
	if (m_path.size() == 2 && m_path.find(':') != std::string::npos)
		throw Exception("No parent possible.", "[Path::parentPath]");
	std::string::size_type pos = m_path.rfind('/');
	if (pos == std::string::npos)
		return Path(".");
	// a folder directly below the root has the root as parent; the root itself has none
	if (pos == 0 && m_path.size() > 1)
		return Path("/");
	return fromNormalText(m_path.substr(0, pos));
}

Path Path::absolutePath() const {
	if (m_path.empty() || containsPlaceholder())
		return *this;
	Path res;
	if (isAbsoluteText(m_path)) {
		res.m_path = m_path;
	}
	else {
		std::string rel = m_path;
		if (rel.size() >= 2 && rel[0] == '.' && rel[1] == '/')
			rel.erase(0, 2);
		res = current();
		if (!res.isValid())
			throw Exception(FormatText("Cannot make '%1' absolute: the working directory is unknown.").addArg(m_path),
							"[Path::absolutePath]");
		// the text is joined as it is: it is normal already, and normalising it again on its own
		// would trim a name that begins with a blank, or read "c:" as a drive
		if (rel != ".") {
			if (res.m_path != "/")
				res.m_path += '/';
			res.m_path += rel;
		}
	}
	collapseParentSteps(res.m_path);
	return res;
}

Path Path::fromFileUrl(std::string url) {
	// blanks around the URI are not part of it; blanks inside it are escaped, and what the
	// escapes stand for is part of the name
	trimInPlace(url, TRIM_CHARS);
	// the scheme and the host name are case-insensitive
	if (url.size() >= 6 && equalsIgnoreCase(url.substr(0, 5), "file:") && url[5] == '/') {
		std::string rest = url.substr(5); // keeps the slashes
		if (rest.size() >= 12 && equalsIgnoreCase(rest.substr(0, 12), "//localhost/"))
			rest.erase(0, 11);			// "file://localhost/p" -> "/p"
		else if (rest.compare(0, 3, "///") == 0)
			rest.erase(0, 2);			// "file:///p" -> "/p"
		// "file://host/share" keeps both slashes, "file:/p" its one
		rest = percentDecode(rest);
#if defined(_WIN32)
		// "/C:/p" -> "C:/p"
		if (rest.size() >= 3 && rest[0] == '/' && rest[2] == ':')
			rest.erase(0, 1);
#endif
		// on POSIX "/x:/p" is a folder "x:" below the root, not the drive path "X:/p", which
		// this platform reads as relative
		return fromNormalText(rest);
	}
	return Path(url);
}

Path Path::current() {
	std::vector<char> buf(PATH_MAX + 1);
	if (::getcwd(buf.data(), buf.size()) == nullptr) {
		int err = errno;
		if (err == ERANGE)
			postMessage(FormatText("Path longer than %1 characters").addArg(PATH_MAX), MT_Error, "[current()]", -1);
		else if (err == ENOMEM)
			postMessage(FormatText("Out of memory! Can not reserve %1 bytes").addArg(PATH_MAX + 1), MT_Error, "[current()]", -1);
		else
			postMessage("Couldn't deduce user directory. ", MT_Error, "[current()]", -1);
		return Path();
	}
	return Path(std::string(buf.data()));
}


// *** File system ***

int Path::fileStatus() const {
	bool isDir = false;
	if (m_path.empty() || !readAttributes(m_path, isDir))
		return 2;
	return isDir ? 0 : 1;
}

int Path::driveType() const {
	// no drive names on this platform
	return 7;
}

bool Path::exists() const {
	int dt = driveType();
	if (dt >= 2 && dt <= 6)
		return true;
	return fileStatus() != 2;
}

bool Path::isDirectory() const {
	int dt = driveType();
	if (dt >= 2 && dt <= 6)
		return true;
	return fileStatus() == 0;
}

bool Path::isFile() const {
	bool isDir = false;
	if (m_path.empty() || !readAttributes(m_path, isDir))
		return false;
	return !isDir;
}

bool Path::makePath() const {
	if (m_path.empty() || isFile())
		return false;
	if (isDirectory())
		return true;
	Path parent = parentPath();
	if (parent.isValid() && !parent.isDirectory()) {
		if (!parent.makePath())
			return false;
	}
	if (::mkdir(m_path.c_str(), 0777) == 0)
		return isDirectory();
	int err = errno;
	// created meanwhile by someone else
	if (err == EEXIST && isDirectory())
		return true;
	postMessage(FormatText("%1\nError in CreateDirectoryW().").addArg(systemErrorText(static_cast<unsigned int>(err))),
				MT_Error, "[OLM_Path::makePath]", -1);
	return false;
}


std::string systemErrorText(unsigned int errorCode) {
	if (errorCode == 0)
		errorCode = static_cast<unsigned int>(errno);
	char buf[512];
	buf[0] = '\0';
	const char* msg = errorTextResult(::strerror_r(static_cast<int>(errorCode), buf, sizeof(buf)), buf);
	std::string text = (msg == nullptr) ? std::string() : std::string(msg);
	// glibc answers unknown codes with "Unknown error <n>"
	if (text.empty() || text.compare(0, 13, "Unknown error") == 0)
		return "Cannot retrieve error message with id " + numberToText(errorCode);
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
		text.erase(text.size() - 1);
	return text;
}

} // namespace OLM
