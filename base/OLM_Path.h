#ifndef OLM_PathH
#define OLM_PathH

#include <string>
#include <vector>

#include "OLM_StringUtils.h"

namespace OLM {

/*! A file or folder name as UTF-8 text with '/' as the only separator, kept in one normal form:
	no blank, tab or CR at either end, no backslash, no trailing '/' (except for "/"), no leading
	"./" (unless the rest would read as an absolute path), an upper-case drive letter, and parent
	steps of absolute paths collapsed. Normalising a normal form gives it unchanged, and a relative
	path stays relative. The empty text is the invalid path.
	A path made from a file URI keeps decoded blanks at its ends; they belong to the name.
	A placeholder path (holding '{' and '}', or "$(" and ')') stands for a path whose variables
	other code resolves; it is never collapsed or made absolute.
*/
class Path {
public:
	/*! Empty (invalid) path. */
	Path() = default;
	/*! Normalised path of the text. */
	Path(const std::string& text);
	/*! Normalised path of a zero-terminated text (null gives the empty path). */
	Path(const char* text);

	/*! Assigns the text and normalises it. */
	void set(const std::string& text);

	/*! The path as UTF-8 text. */
	std::string utf8() const { return m_path; }
	/*! The path as UTF-16 text. */
	std::wstring wide() const;

	/*! True when the text equals the given zero-terminated text. */
	bool operator==(const char* text) const;
	bool operator==(const Path& other) const { return m_path == other.m_path; }
	bool operator!=(const Path& other) const { return m_path != other.m_path; }
	bool operator<(const Path& other) const { return m_path < other.m_path; }

	/*! True when the path is not empty. */
	bool isValid() const { return !m_path.empty(); }

	/*! Appends a component: nothing for an empty, "." or "/" operand; otherwise '/' (unless the
		operand starts with one) and the operand's text. The result is not normalised further
		except that a leading "./" is dropped.
		Throws OLM::Exception when this path is empty (invalid). */
	Path& operator/=(const Path& p);
	/*! An empty text does nothing (the path must be valid); otherwise as operator/=(Path(text)). */
	Path& operator/=(const std::string& text);

	/*! Last component ("." and a drive name give the empty path). Throws for the empty path. */
	Path filename() const;
	/*! Text after the last '.' of the file name (empty without '.'). Throws for the empty path. */
	std::string extension() const;
	/*! The path without the file name's extension. Throws for the empty path. */
	Path stripExtension() const;
	/*! The path before the last '/'; "." for a path without '/', "/" for a folder directly
		below the root, the empty path for "/". Throws for the empty path and a drive name. */
	Path parentPath() const;
	/*! Absolute form (working directory prepended, parent steps collapsed); empty and
		placeholder paths are returned unchanged. */
	Path absolutePath() const;

	/*! Path from a file URI ("file:///p", "file:/p", "file://localhost/p", "file://host/share"),
		the scheme and the host "localhost" in any case, percent escapes decoded after the text is
		trimmed (decoded characters are never trimmed). On POSIX a URI path such as "/x:/p" stays
		that absolute path; on Windows "/C:/p" is the drive path "C:/p". A text without the scheme
		is only normalised. */
	static Path fromFileUrl(std::string url);

	/*! True for a placeholder path. */
	bool containsPlaceholder() const;

	/*! The working directory; the empty path (and an error message) on failure. */
	static Path current();

	/*! 0 directory, 1 file, 2 missing or unreadable. */
	int fileStatus() const;
	/*! Drive type: 0 unknown, 1 no root, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk,
		7 not a drive name. This platform has no drive names: always 7. */
	int driveType() const;
	/*! Existing drive, file or directory. */
	bool exists() const;
	/*! Existing drive or directory. */
	bool isDirectory() const;
	/*! Existing entry that is not a directory. */
	bool isFile() const;
	/*! Creates the folder and its missing parents; true when the folder exists afterwards.
		Failures are posted as error messages at "[OLM_Path::makePath]". */
	bool makePath() const;

private:
	/*! The path of a text that needs no trimming: a part of a normal path or a decoded URI path,
		whose blanks at either end belong to the name. All other steps of the normal form apply. */
	static Path fromNormalText(const std::string& text);
	/*! Puts the text into the normal form; `trim` removes blanks, tabs and CRs at both ends. */
	static void normalise(std::string& text, bool trim);
	static void removeTrailingSlash(std::string& text);
	static void removeLeadingDotSlash(std::string& text, bool trim);
	static void collapseParentSteps(std::string& text);
	static void removeDoubleDots(std::vector<std::string>& components, bool keepFirst);
	static void upperCaseDriveLetter(std::string& text);
	static bool isPlaceholderText(const std::string& text);

	std::string m_path;

	friend Path operator+(const Path& p, const std::string& text);
};

/*! The operand, trimmed of " \t\r", appended to the text with no separator; the result normalised. */
Path operator+(const Path& p, const std::string& text);
Path operator+(const Path& p, const char* text);

/*! Copy of the left path joined with the right one (see Path::operator/=). */
Path operator/(const Path& lhs, const Path& rhs);
Path operator/(const Path& lhs, const std::string& rhs);
Path operator/(const Path& lhs, const char* rhs);

/*! Text of an operating-system error code (errno value); 0 means the calling thread's last error. */
std::string systemErrorText(unsigned int errorCode = 0);

} // namespace OLM

#endif // OLM_PathH
