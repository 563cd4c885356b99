#ifndef OLM_StringUtilsH
#define OLM_StringUtilsH

#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

/*! Text and number conversion, splitting, trimming, checked math and binary record readers.
	All number conversions use the classic "C" locale, whatever the process locale is.
	Every failure is thrown as OLM::Exception with a location text in square brackets.
*/
namespace OLM {

/*! The text form of a double NaN in both directions; reads as 0 for the integer types. */
extern const char* const NAN_TEXT; // "1.#QNAN"

/*! Text to number, T is int, unsigned int or double.
	The NaN text (surrounding blanks, tabs and CRs allowed) gives NaN for double and 0 otherwise.
	Otherwise one value is read with stream extraction (leading white space skipped, trailing
	characters ignored). Failure throws "Could not convert '<text>' into value." at "[string2val]".
	Unsigned conversion rejects a leading '-'.
*/
template <typename T>
T string2val(const std::string& text);

template <> int string2val<int>(const std::string& text);
template <> unsigned int string2val<unsigned int>(const std::string& text);
template <> double string2val<double>(const std::string& text);

/*! Strict text to number, for fields of data files that must hold exactly one number.
	True when the text, apart from blanks, tabs and CRs around it, is one decimal number (an
	optional sign, digits with an optional decimal point, an optional exponent) whose value is
	finite and within the range of double; the value is then stored in `value`.
	False, leaving `value` unchanged, for an empty text, trailing characters ("5.7abc", "5..7",
	a decimal comma "5,7"), hexadecimal forms ("0x1A"), NaN and infinity texts (the NaN text
	included), and numbers beyond the range of double: an overflow ("1e400") or a non-zero number
	that would read as 0 ("1e-400").
	The lenient string2val() stays the conversion where trailing text is to be ignored. */
bool parseFiniteNumber(const std::string& text, double& value);

/*! As parseFiniteNumber(); a text that is not one finite number throws
	"Could not convert '<text>' into a finite number." at "[string2finite]". */
double string2finite(const std::string& text);

namespace detail {
std::string signedToText(long long v);
std::string unsignedToText(unsigned long long v);
std::string doubleToText(double v);
} // namespace detail

/*! Number to text with the stream defaults (decimal, default floating-point notation,
	precision 6). A double NaN gives "1.#QNAN".
*/
template <typename T>
std::string val2string(const T& v) {
	static_assert(std::is_arithmetic<T>::value, "val2string needs a number");
	if constexpr (std::is_floating_point<T>::value)
		return detail::doubleToText(static_cast<double>(v));
	else if constexpr (std::is_signed<T>::value)
		return detail::signedToText(static_cast<long long>(v));
	else
		return detail::unsignedToText(static_cast<unsigned long long>(v));
}

/*! Decimal text of an unsigned 32-bit number (used for operating-system error codes). */
std::string numberToText(std::uint32_t v);

/*! Splits at one separator character. Empty tokens (runs of separators, a leading or trailing
	separator) are skipped; with `trim` each token is trimmed of " \t\r" (a token of blanks only
	is kept as an empty token). The list is emptied first. Returns the number of tokens. */
unsigned int splitText(const std::string& text, std::list<std::string>& tokens, char separator, bool trim);
/*! Vector form of the above. */
unsigned int splitText(const std::string& text, std::vector<std::string>& tokens, char separator, bool trim);

/*! Flags of the delimiter-set splitter. */
enum SplitFlags {
	/*! Trim tokens of " \t\r\n". */
	SF_Trim			= 1,
	/*! Keep empty tokens. */
	SF_KeepEmpty	= 2
};

/*! Splits at every byte that occurs in `delimiters`; flags are a combination of SplitFlags.
	Returns the number of tokens. */
unsigned int splitText(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters, int flags);

/*! Splits at commas outside double quotes; quotes are kept in the tokens. A trailing comma gives
	no final empty token. */
void splitQuotedCommas(const std::string& text, std::vector<std::string>& tokens);

/*! Modes of replaceText. */
enum ReplaceMode {
	RM_None		= 0,
	RM_All		= 1,
	RM_First	= 2,
	RM_Last		= 3
};

/*! Replaces `what` by `with`: mode 1 every occurrence (inserted text is not searched again),
	mode 2 the first, mode 3 the last; any other mode, an empty `what` or `what` == `with`
	returns the text unchanged. */
std::string replaceText(const std::string& text, const std::string& what, const std::string& with, unsigned int mode);

/*! True when both texts have the same length and equal bytes after ASCII lower-casing. */
bool equalsIgnoreCase(const std::string& a, const std::string& b);
/*! ASCII A-Z to a-z; other bytes unchanged. */
std::string lowerCaseCopy(std::string text);

/*! Removes the bytes of `trimChars` at both ends; a text of trim characters only becomes empty. */
void trimInPlace(std::string& text, const std::string& trimChars = " \t\r");
/*! Trimmed copy, see trimInPlace(). */
std::string trimmedCopy(const std::string& text, const std::string& trimChars = " \t\r");

/*! log10(x); throws for x <= 0. */
double f_log10(double x);
/*! 10 to the power x; throws for x > 50. */
double f_pow10(double x);
/*! sqrt(x); throws for x < 0 (-0 passes). */
double f_sqrt(double x);

/*! 0 for x <= 0, 1 for x >= width, else a cubic 3u^2 - 2u^3 with u = x/width. */
double smoothStep(double x, double width);
/*! The cubic 3u^2 - 2u^3 without clamping. */
double smoothStep01(double u);

/*! Reads a string record (u32 length, then the bytes). Throws when the length cannot be read,
	exceeds maxLength, or the text is truncated; the target is then left unchanged. */
void read_string_binary(std::istream& in, std::string& text, unsigned int maxLength);
/*! Reads a vector record (u32 count, then count binary64 values). Throws like
	read_string_binary(); the target is then left unchanged. */
void read_vector_binary(std::istream& in, std::vector<double>& values, unsigned int maxLength);

/*! UTF-8 to UTF-16 (one code unit per wchar_t, surrogate pairs above U+FFFF). Invalid sequences
	become U+FFFD; an embedded NUL ends the text. */
std::wstring UTF8ToWstring(const std::string& utf8);
/*! UTF-16 (or UTF-32 code points) to UTF-8. Unpaired surrogates and values above U+10FFFF become
	U+FFFD; an embedded NUL ends the text. */
std::string WstringToUTF8(const std::wstring& wide);

} // namespace OLM

#endif // OLM_StringUtilsH
