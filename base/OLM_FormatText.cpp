/*
 * Splits a message text once, at construction, into literal runs and numbered placeholders, and
 * joins them with the arguments only when the finished text is requested. Arguments are stored as
 * ready text in the order they are added, the first one serving %1. Since tokens and arguments
 * stay separate until then, a '%' inside an argument is never taken for a placeholder.
 */
#include "OLM_FormatText.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "OLM_Path.h"
#include "OLM_StringUtils.h"

namespace OLM {

FormatText::FormatText(const std::string& text) {
	parse(text);
}

FormatText::FormatText(const char* text) {
	parse(text == nullptr ? std::string() : std::string(text));
}

void FormatText::parse(const std::string& text) {
	std::string literal;
	std::string::size_type i = 0;
	const std::string::size_type n = text.size();
	while (i < n) {
		char c = text[i];
		if (c != '%') {
			literal += c;
			++i;
			continue;
		}
		if (!literal.empty()) {
			m_tokens.push_back(Token{literal, 0});
			literal.clear();
		}
		++i; // past the '%'
		if (i < n && text[i] == '%') {
			// The escaped '%' begins a new literal run, so "50%% of %1" becomes the tokens "50",
			// "% of " and placeholder 1.
			literal = "%";
			++i;
		}
		else if (i < n && text[i] >= '0' && text[i] <= '9') {
			// All following digits belong to the number: "%10" is argument 10, not argument 1
			// followed by a 0.
			std::string::size_type j = i;
			while (j < n && text[j] >= '0' && text[j] <= '9')
				++j;
			// throws for numbers that do not fit a 32-bit signed integer
			int num = string2val<int>(text.substr(i, j - i));
			m_tokens.push_back(Token{std::string(), static_cast<std::uint32_t>(num)});
			i = j;
		}
		else {
			// a lone '%' stays part of the literal text
			literal = "%";
		}
	}
	if (!literal.empty())
		m_tokens.push_back(Token{literal, 0});
}

namespace {

std::string rightAligned(const std::string& s, int width) {
	// The sign is tested first because a negative width would turn into a huge unsigned number in
	// the cast.
	if (width <= 0 || static_cast<std::string::size_type>(width) <= s.size())
		return s;
	return std::string(static_cast<std::string::size_type>(width) - s.size(), ' ') + s;
}

} // namespace

FormatText& FormatText::addArg(const std::string& s, int width) {
	m_args.push_back(rightAligned(s, width));
	return *this;
}

FormatText& FormatText::addArg(const char* s, int width) {
	return addArg(s == nullptr ? std::string() : std::string(s), width);
}

FormatText& FormatText::addArg(const Path& p) {
	m_args.push_back(p.utf8());
	return *this;
}

FormatText& FormatText::addArg(int v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(unsigned int v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(long v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(unsigned long v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(long long v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(unsigned long long v, int width) {
	return addArg(val2string(v), width);
}

FormatText& FormatText::addArg(double v, int width, char format, int precision, const char& fill) {
	if (format == 'g') {
		m_args.push_back(val2string(v));
		return *this;
	}
	std::ostringstream out;
	// The classic locale keeps the decimal point and omits digit grouping, whatever the global
	// locale is.
	out.imbue(std::locale::classic());
	if (format == 'f')
		out << std::fixed;
	else if (format == 'e' || format == 'E')
		out << std::scientific;
	// With width 8, format 'f' and precision 2, 3.14159 becomes four blanks and "3.14".
	out << std::setw(width) << std::setprecision(precision) << std::setfill(fill) << v;
	m_args.push_back(out.str());
	return *this;
}

std::string FormatText::text() const {
	std::string res;
	for (const Token& t : m_tokens) {
		// parse() stores no empty literal, so an empty text marks a placeholder.
		if (!t.text.empty()) {
			res += t.text;
			continue;
		}
		if (t.argIndex >= 1 && t.argIndex <= m_args.size())
			res += m_args[t.argIndex - 1];
		else
			res += "%" + val2string(t.argIndex);
	}
	return res;
}

} // namespace OLM
