/*
 * Converts between texts, numbers, binary records and Unicode encodings, and adds text splitting,
 * replacing and trimming plus a few range-checked math functions. The functions keep no state
 * between calls. Number conversions use the classic locale or from_chars, so a decimal point stays
 * a point whatever the user's locale. Bad input is answered in three ways: value conversions,
 * checked math and record readers throw, parseFiniteNumber() returns false, and the UTF converters
 * insert a replacement character and go on.
 */
#include "OLM_StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"

namespace OLM {

// Written by doubleToText() and recognised by isNaNText(), so a NaN survives the way to text and
// back; the two must keep sharing this spelling.
const char* const NAN_TEXT = "1.#QNAN";

namespace {

const char* const TRIM_CHARS = " \t\r";

[[noreturn]] void throwConversionError(const std::string& text) {
	throw Exception(FormatText("Could not convert '%1' into value.").addArg(text), "[string2val]");
}

bool isNaNText(const std::string& text) {
	if (text == NAN_TEXT)
		return true;
	// a NaN text with surrounding blanks, tabs or CRs (e.g. the last column of a CRLF file)
	return trimmedCopy(text, TRIM_CHARS) == NAN_TEXT;
}

// Reads the first value after any leading white space. What follows the number is not examined:
// "12 mm" gives 12 for an int. A value outside the range of T sets the stream's fail state and so
// throws.
template <typename T>
T extract(const std::string& text) {
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	T val;
	if (!(in >> val))
		throwConversionError(text);
	return val;
}

} // namespace


// An integer has no NaN, so the NaN text becomes 0 instead of an error.
template <>
int string2val<int>(const std::string& text) {
	if (isNaNText(text))
		return 0;
	return extract<int>(text);
}

template <>
unsigned int string2val<unsigned int>(const std::string& text) {
	if (isNaNText(text))
		return 0;
	// stream extraction would wrap "-1" to the largest unsigned number
	std::string::size_type pos = text.find_first_not_of(" \t\r\n\v\f");
	if (pos != std::string::npos && text[pos] == '-')
		throwConversionError(text);
	return extract<unsigned int>(text);
}

template <>
double string2val<double>(const std::string& text) {
	if (isNaNText(text))
		return std::numeric_limits<double>::quiet_NaN();
	return extract<double>(text);
}


// Accepts a number with blanks, tabs or CRs around it and nothing else: " +2.5\t" is narrowed to
// "+2.5", loses its plus and gives 2.5, while "2.5x" fails. On failure `value` keeps what it held
// before.
bool parseFiniteNumber(const std::string& text, double& value) {
	const std::string::size_type first = text.find_first_not_of(TRIM_CHARS);
	if (first == std::string::npos)
		return false;
	const std::string::size_type last = text.find_last_not_of(TRIM_CHARS);
	const char* begin = text.data() + first;
	const char* const end = text.data() + last + 1;
	// from_chars reads the classic decimal form whatever the locale, but no leading '+'
	if (*begin == '+') {
		++begin;
		// Without this test "+-5" would pass as -5, since from_chars accepts the minus that is
		// left.
		if (begin == end || *begin == '-' || *begin == '+')
			return false;
	}
	double v = 0;
	const std::from_chars_result res = std::from_chars(begin, end, v, std::chars_format::general);
	// an out-of-range result (overflow, or a non-zero number below the smallest subnormal) is
	// reported by the error code; the whole field must be the number
	if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
		return false;
	value = v;
	return true;
}


double string2finite(const std::string& text) {
	double v = 0;
	if (!parseFiniteNumber(text, v))
		throw Exception(FormatText("Could not convert '%1' into a finite number.").addArg(text), "[string2finite]");
	return v;
}


namespace detail {

// Uses the stream's default precision of six significant digits, so the double 1234567 becomes
// "1.23457e+06" and does not read back exactly. Integers are written in full, without digit
// grouping.
template <typename T>
std::string streamText(const T& v) {
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << v;
	return out.str();
}

std::string signedToText(long long v) {
	return streamText(v);
}

std::string unsignedToText(unsigned long long v) {
	return streamText(v);
}

std::string doubleToText(double v) {
	// Only a NaN differs from itself.
	if (v != v)
		return NAN_TEXT;
	return streamText(v);
}

} // namespace detail


std::string numberToText(std::uint32_t v) {
	return detail::unsignedToText(v);
}


// *** Splitting ***

namespace {

template <typename Container>
unsigned int splitAtChar(const std::string& text, Container& tokens, char separator, bool trim) {
	tokens.clear();
	std::string token;
	for (char c : text) {
		if (c != separator) {
			token += c;
			continue;
		}
		// Emptiness is tested before trimming. "a||b" split at '|' gives two tokens, but "a| |b"
		// with trim gives three, the middle one empty.
		if (token.empty())
			continue;
		if (trim)
			trimInPlace(token, TRIM_CHARS);
		tokens.push_back(token);
		token.clear();
	}
	if (!token.empty()) {
		if (trim)
			trimInPlace(token, TRIM_CHARS);
		tokens.push_back(token);
	}
	return static_cast<unsigned int>(tokens.size());
}

} // namespace

unsigned int splitText(const std::string& text, std::list<std::string>& tokens, char separator, bool trim) {
	return splitAtChar(text, tokens, separator, trim);
}

unsigned int splitText(const std::string& text, std::vector<std::string>& tokens, char separator, bool trim) {
	return splitAtChar(text, tokens, separator, trim);
}

// Each character of `delimiters` separates on its own. Unlike the single-character versions, this
// one drops empty tokens after trimming, so a blank field vanishes unless SF_KeepEmpty is set.
// Trimming here also removes line feeds.
unsigned int splitText(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters, int flags) {
	tokens.clear();
	const bool doTrim = (flags & SF_Trim) != 0;
	const bool keepEmpty = (flags & SF_KeepEmpty) != 0;
	std::string token;
	auto finishToken = [&]() {
		if (doTrim)
			trimInPlace(token, " \t\r\n");
		if (!token.empty() || keepEmpty)
			tokens.push_back(token);
		token.clear();
	};
	for (char c : text) {
		if (delimiters.find(c) != std::string::npos)
			finishToken();
		else
			token += c;
	}
	// With SF_KeepEmpty the end of the text always closes a token: "a," split at ',' gives "a" and
	// "", and an empty text gives one empty token.
	if (!token.empty() || keepEmpty)
		finishToken();
	return static_cast<unsigned int>(tokens.size());
}

// Commas between double quotes do not separate, and the quotes stay in the tokens. A doubled quote
// flips the state twice and so leaves it unchanged; after an unclosed quote the rest is one token.
void splitQuotedCommas(const std::string& text, std::vector<std::string>& tokens) {
	tokens.clear();
	std::string token;
	bool inQuotes = false;
	for (char c : text) {
		if (c == '"') {
			inQuotes = !inQuotes;
			token += c;
		}
		else if (c == ',' && !inQuotes) {
			tokens.push_back(token);
			token.clear();
		}
		else
			token += c;
	}
	// Empty fields are kept except at the very end: "a,," gives "a" and "".
	if (!token.empty())
		tokens.push_back(token);
}


// *** Replacing, case, trimming ***

std::string replaceText(const std::string& text, const std::string& what, const std::string& with, unsigned int mode) {
	// an empty search text matches everywhere; replacing it has no sensible meaning
	if (what == with || what.empty())
		return text;
	std::string res(text);
	switch (mode) {
		case RM_All : {
			std::string::size_type pos = res.find(what);
			while (pos != std::string::npos) {
				res.replace(pos, what.size(), with);
				// The search resumes behind the inserted text. Otherwise replacing "a" by "aa"
				// would find its own output again and never end; so "aba" becomes "aabaa".
				pos = res.find(what, pos + with.size());
			}
		} break;
		case RM_First : {
			std::string::size_type pos = res.find(what);
			if (pos != std::string::npos)
				res.replace(pos, what.size(), with);
		} break;
		case RM_Last : {
			std::string::size_type pos = res.rfind(what);
			if (pos != std::string::npos)
				res.replace(pos, what.size(), with);
		} break;
		// An unknown mode returns the text unchanged.
		default:
			break;
	}
	return res;
}

namespace {
// Changes ASCII letters only, independent of the locale. Bytes of multi-byte UTF-8 characters pass
// through untouched, so the text stays valid and keeps its length.
inline char asciiLower(char c) {
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
	if (a.size() != b.size())
		return false;
	for (std::string::size_type i = 0; i < a.size(); ++i)
		if (asciiLower(a[i]) != asciiLower(b[i]))
			return false;
	return true;
}

std::string lowerCaseCopy(std::string text) {
	for (char& c : text)
		c = asciiLower(c);
	return text;
}

void trimInPlace(std::string& text, const std::string& trimChars) {
	std::string::size_type first = text.find_first_not_of(trimChars);
	std::string::size_type last = text.find_last_not_of(trimChars);
	// Nothing but trim characters, or an empty text. Without this exit substr() would get npos as
	// its start and throw.
	if (first == std::string::npos || last == std::string::npos) {
		text.clear();
		return;
	}
	text = text.substr(first, last - first + 1);
}

std::string trimmedCopy(const std::string& text, const std::string& trimChars) {
	std::string res(text);
	trimInPlace(res, trimChars);
	return res;
}


// *** Checked and smooth math ***

double f_log10(double x) {
	if (x <= 0)
		throw Exception(FormatText("Negative or zero value in log function, x = %1").addArg(x), "[OLM::f_log10]");
	return std::log10(x);
}

// The limit of 50 itself is allowed. Negative exponents are not limited; very small results run
// towards 0.
double f_pow10(double x) {
	if (x > 50.0)
		throw Exception(FormatText("Exponent too large in power function, exponent = %1").addArg(x), "[OLM::f_pow10]");
	return std::pow(10.0, x);
}

double f_sqrt(double x) {
	if (x < 0)
		throw Exception(FormatText("Negative value in sqrt function, x = %1").addArg(x), "[OLM::f_sqrt]");
	return std::sqrt(x);
}

// The order of the tests also covers a width of zero or less: a positive x then returns 1 before
// the division is reached.
double smoothStep(double x, double width) {
	if (x <= 0)
		return 0;
	if (x >= width)
		return 1;
	return smoothStep01(x/width);
}

// Equals 3u² - 2u³, written in s = 1 - u: u = 0 gives 0, u = 1 gives 1, and u = 0.25 gives 1 +
// 0.5625*(-1.5) = 0.15625. It does not clamp, so u must lie in 0 to 1 for a step.
double smoothStep01(double u) {
	double s = 1 - u;
	return 1 + s*s*(2*s - 3);
}


// *** Binary records ***

namespace {

// Bytes left behind the read position, or -1 when the stream cannot tell (not seekable).
std::streamoff remainingBytes(std::istream& in) {
	const std::istream::pos_type here = in.tellg();
	if (here == std::istream::pos_type(-1))
		return -1;
	in.seekg(0, std::ios_base::end);
	const std::istream::pos_type end = in.tellg();
	// seekg() does nothing on a stream in the fail state, so a failed jump to the end must be
	// cleared before going back.
	in.clear();
	in.seekg(here);
	if (!in || end == std::istream::pos_type(-1))
		return -1;
	return end - here;
}

// Reads one record of a u32 count and count values of the container's type. The target is
// replaced only by a completely read record.
template <typename Container>
void readRecord(std::istream& in, Container& target, unsigned int maxLength, const char* tooLongMessage,
				const char* location)
{
	using Value = typename Container::value_type;
	// The count is read as raw bytes, in the byte order of the machine.
	std::uint32_t n = 0;
	in.read(reinterpret_cast<char*>(&n), sizeof(n));
	if (!in)
		throw Exception("Error reading from input stream!", location);
	if (n > maxLength)
		throw Exception(tooLongMessage, location);
	// Leaves early because &tmp[0] needs at least one element.
	if (n == 0) {
		target.clear();
		return;
	}
	// Widened before multiplying: in 32 bits, 0x20000000 values of 8 bytes would come out as 0.
	const std::streamsize bytes = static_cast<std::streamsize>(n) * static_cast<std::streamsize>(sizeof(Value));
	// a corrupt count in a short file is refused before storage for it is reserved
	const std::streamoff left = remainingBytes(in);
	// A negative `left` means the length is unknown; then the check after the read has to catch a
	// short stream.
	if (left >= 0 && left < bytes) {
		// Nothing was read yet, so the fail state is set by hand; the caller finds the stream
		// failed as after a short read.
		in.setstate(std::ios_base::failbit);
		throw Exception("Error reading from input stream!", location);
	}
	Container tmp(n, Value());
	in.read(reinterpret_cast<char*>(&tmp[0]), bytes);
	if (!in || in.gcount() != bytes)
		throw Exception("Error reading from input stream!", location);
	target.swap(tmp);
}

} // namespace

void read_string_binary(std::istream& in, std::string& text, unsigned int maxLength) {
	readRecord(in, text, maxLength, "String length exceeds given maximum!", "[read_string_binary]");
}

// `maxLength` counts values, not bytes.
void read_vector_binary(std::istream& in, std::vector<double>& values, unsigned int maxLength) {
	readRecord(in, values, maxLength, "Vector length exceeds given maximum!", "[read_vector_binary]");
}


// *** UTF-8 / UTF-16 ***

namespace {

const char32_t REPLACEMENT = 0xFFFD;

// Code points from 0x10000 on become a surrogate pair, whatever the size of wchar_t: 0x1F600
// leaves 0xF600, which gives 0xD83D and 0xDE00.
void appendUTF16(std::wstring& out, char32_t cp) {
	if (cp < 0x10000) {
		out += static_cast<wchar_t>(cp);
	}
	else {
		cp -= 0x10000;
		out += static_cast<wchar_t>(0xD800 + (cp >> 10));
		out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
	}
}

// Expects a valid code point; callers replace surrogates and values above 0x10FFFF first. Example:
// 0x20AC becomes the bytes E2 82 AC.
void appendUTF8(std::string& out, char32_t cp) {
	if (cp < 0x80)
		out += static_cast<char>(cp);
	else if (cp < 0x800) {
		out += static_cast<char>(0xC0 | (cp >> 6));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	}
	else if (cp < 0x10000) {
		out += static_cast<char>(0xE0 | (cp >> 12));
		out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	}
	else {
		out += static_cast<char>(0xF0 | (cp >> 18));
		out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	}
}

} // namespace

std::wstring UTF8ToWstring(const std::string& utf8) {
	std::wstring res;
	if (utf8.empty())
		return res;
	const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.c_str());
	// the text ends at the first NUL
	const std::size_t n = std::strlen(utf8.c_str());
	res.reserve(n);
	std::size_t i = 0;
	while (i < n) {
		unsigned char c = s[i];
		if (c < 0x80) {
			res += static_cast<wchar_t>(c);
			++i;
			continue;
		}
		int len;
		char32_t cp;
		char32_t minCp;
		// 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values beyond
		// Unicode. `minCp` is the smallest code point that needs `len` bytes; anything below it
		// was encoded too long.
		if (c >= 0xC2 && c <= 0xDF)			{ len = 2; cp = c & 0x1F; minCp = 0x80; }
		else if (c >= 0xE0 && c <= 0xEF)	{ len = 3; cp = c & 0x0F; minCp = 0x800; }
		else if (c >= 0xF0 && c <= 0xF4)	{ len = 4; cp = c & 0x07; minCp = 0x10000; }
		else {
			// stray continuation byte or invalid lead byte
			appendUTF16(res, REPLACEMENT);
			++i;
			continue;
		}
		int k = 1;
		for (; k < len; ++k) {
			if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
				break;
			cp = (cp << 6) | (s[i + k] & 0x3F);
		}
		if (k < len) {
			// truncated sequence: replace what was consumed, resume at the offending byte
			appendUTF16(res, REPLACEMENT);
			// k is at least 1, so the loop always advances. E2 82 41 gives one replacement
			// character and then 'A'.
			i += k;
			continue;
		}
		i += len;
		if (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			appendUTF16(res, REPLACEMENT); // overlong form, beyond Unicode or a surrogate
		else
			appendUTF16(res, cp);
	}
	return res;
}

// Stops at the first NUL, like UTF8ToWstring(). Surrogate pairs are joined, a lone half is
// replaced, and a single element above 0xFFFF, possible with a 32-bit wchar_t, is encoded
// directly.
std::string WstringToUTF8(const std::wstring& wide) {
	std::string res;
	if (wide.empty())
		return res;
	const std::size_t n = std::wcslen(wide.c_str());
	res.reserve(n);
	for (std::size_t i = 0; i < n; ++i) {
		char32_t c = static_cast<char32_t>(wide[i]);
		if (c >= 0xD800 && c <= 0xDBFF) {
			if (i + 1 < n) {
				char32_t c2 = static_cast<char32_t>(wide[i + 1]);
				if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
					// Reverses appendUTF16(): 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
					// 0x1F600. The extra step of i then skips the low half, which would otherwise
					// be replaced as a lone one.
					appendUTF8(res, 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00));
					++i;
					continue;
				}
			}
			appendUTF8(res, REPLACEMENT);
		}
		else if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF)
			appendUTF8(res, REPLACEMENT);
		else
			appendUTF8(res, c);
	}
	return res;
}

} // namespace OLM
