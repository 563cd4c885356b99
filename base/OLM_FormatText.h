#ifndef OLM_FormatTextH
#define OLM_FormatTextH

#include <cstdint>
#include <string>
#include <vector>

namespace OLM {

class Path;

/*! A message text with numbered placeholders %1, %2, ... filled argument by argument.
	"%%" stands for one '%'; a '%' followed by anything but a digit stays as written; a placeholder
	without its argument (and %0 always) stays visible as '%' and its number.
	\code
	FormatText("Error opening logfile '%1': %2").addArg(path).addArg(errText).text();
	\endcode
*/
class FormatText {
public:
	/*! One parsed piece of the text: a literal run (non-empty `text`, argIndex 0) or a
		placeholder (empty `text`, argIndex = its number). */
	struct Token {
		std::string		text;
		std::uint32_t	argIndex = 0;
	};

	/*! Parses `text` into tokens. Throws OLM::Exception when a placeholder number does not fit
		a 32-bit signed integer. */
	explicit FormatText(const std::string& text);
	/*! Same for a zero-terminated text (a null pointer counts as the empty text). */
	explicit FormatText(const char* text);

	/*! Width 0: appends s unchanged; else s right-aligned in `width` characters (not cut). */
	FormatText& addArg(const std::string& s, int width = 0);
	/*! Same for a zero-terminated text. */
	FormatText& addArg(const char* s, int width = 0);
	/*! Appends the path's UTF-8 text. */
	FormatText& addArg(const Path& p);
	/*! Decimal text, right-aligned in `width` characters when width is not 0. */
	FormatText& addArg(int v, int width = 0);
	FormatText& addArg(unsigned int v, int width = 0);
	FormatText& addArg(long v, int width = 0);
	FormatText& addArg(unsigned long v, int width = 0);
	FormatText& addArg(long long v, int width = 0);
	FormatText& addArg(unsigned long long v, int width = 0);
	/*! Format 'g': default number-to-text conversion (width, precision and fill unused).
		'f': fixed, 'e'/'E': scientific, other: stream default notation; then field width,
		precision and fill with right adjustment. */
	FormatText& addArg(double v, int width = 0, char format = 'g', int precision = -1, const char& fill = ' ');

	/*! The finished text. */
	std::string text() const;

	const std::vector<Token>& tokens() const { return m_tokens; }
	const std::vector<std::string>& args() const { return m_args; }

private:
	void parse(const std::string& text);

	std::vector<Token>			m_tokens;
	std::vector<std::string>	m_args;
};

} // namespace OLM

#endif // OLM_FormatTextH
