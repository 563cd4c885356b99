/*
 * Checks how a format text is split into tokens, how arguments replace the numbered placeholders,
 * and how numbers are written. Most tests run a table of inputs with the exact text expected. The
 * last one swaps the global locale for a while to show that it has no influence on doubles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <locale>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_Path.h"

TEST(FormatText, placeholders) {
	// A placeholder takes all digits that follow, so "%12" means the twelfth argument and not the
	// first followed by '2'. Numbers without a matching argument, 0 included, stay in the text as
	// written.
	struct Case { const char* format; std::vector<std::string> args; const char* expected; };
	const Case cases[] = {
		{"%1 and %2", {"x", "y"}, "x and y"},
		{"100%% sure", {}, "100% sure"},
		{"%%1", {"x"}, "%1"},					// doubled '%' is a literal, not a placeholder start
		{"end %", {"x"}, "end %"},
		{"%a%1", {"x"}, "%ax"},
		{"%1%2", {"x", "y"}, "xy"},
		{"%12", {"a","b","c","d","e","f","g","h","i","j","k","L"}, "L"},
		{"%1a", {"x"}, "xa"},
		{"%3 missing", {"x", "y"}, "%3 missing"},
		{"%0 zero", {"x"}, "%0 zero"},
		{"%1-%1", {"x"}, "x-x"},
		{"only %2", {"x", "y", "z"}, "only y"},
		{"%007", {"1","2","3","4","5","6","seven"}, "seven"},
		{"", {"x"}, ""},
		{"no placeholder", {"x"}, "no placeholder"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.format);
		OLM::FormatText ft(c.format);
		for (const std::string& a : c.args)
			ft.addArg(a);
		EXPECT_EQ(ft.text(), c.expected);
	}
}

TEST(FormatText, tokens) {
	// The doubled '%' opens a new literal token, which gives "a" and "%b" instead of one "a%b". A
	// placeholder token has empty text and carries its number, and the lone '%' at the end is
	// literal.
	OLM::FormatText ft("a%%b%12c%");
	const std::vector<OLM::FormatText::Token>& t = ft.tokens();
	ASSERT_EQ(t.size(), 5u);
	EXPECT_EQ(t[0].text, "a");
	EXPECT_EQ(t[1].text, "%b");
	EXPECT_EQ(t[2].text, "");
	EXPECT_EQ(t[2].argIndex, 12u);
	EXPECT_EQ(t[3].text, "c");
	EXPECT_EQ(t[4].text, "%");
	EXPECT_TRUE(OLM::FormatText("").tokens().empty());
}

TEST(FormatText, placeholderNumberTooLargeThrows) {
	try {
		OLM::FormatText ft("value %99999999999");
		FAIL() << "no exception";
	}
	catch (OLM::Exception& ex) {
		EXPECT_STREQ(ex.what(), "Could not convert '99999999999' into value.");
		EXPECT_EQ(ex.messageStack().back().location, "[string2val]");
	}
	// 2147483647 is the largest 32-bit signed int and is still accepted as a placeholder number.
	EXPECT_NO_THROW(OLM::FormatText("%2147483647"));
}

TEST(FormatText, argumentWidths) {
	// Needs more than 32 bits, so an overload that narrowed the value would print other digits.
	const std::uint64_t big = 12345678901234ull;
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(std::string("ab"), 5).text(), "[   ab]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg("abcdef", 3).text(), "[abcdef]");	// not cut
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(42, 5).text(), "[   42]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(-42).text(), "[-42]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(4000000000u, 12).text(), "[  4000000000]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(big).text(), "[12345678901234]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(std::size_t(7), 2).text(), "[ 7]");
	EXPECT_EQ(OLM::FormatText("[%1]").addArg(OLM::Path("a\\b/")).text(), "[a/b]");
}

TEST(FormatText, doubleArguments) {
	struct Case { double v; int width; char format; int precision; char fill; const char* expected; };
	// Width pads on the left: 3.14159 with 'f' and precision 2 gives "3.14", four characters, so
	// width 8 adds four fill characters.
	const Case cases[] = {
		{3.14159, 8, 'f', 2, '*', "****3.14"},
		{3.14159, 8, 'g', 2, '*', "3.14159"},		// 'g': width, precision and fill unused
		{1234567.0, 0, 'g', -1, ' ', "1.23457e+06"},
		{0.000123, 0, 'e', 2, ' ', "1.23e-04"},
		{0.000123, 10, 'E', 1, ' ', "   1.2e-04"},	// 'E' writes like 'e'
		{2.5, 6, 'x', 3, '0', "0002.5"},			// stream default notation
		{-1.0, 6, 'f', 1, ' ', "  -1.0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expected);
		EXPECT_EQ(OLM::FormatText("%1").addArg(c.v, c.width, c.format, c.precision, c.fill).text(), c.expected);
	}
	EXPECT_EQ(OLM::FormatText("%1").addArg(std::nan("")).text(), "1.#QNAN");
}

TEST(FormatText, doublesIgnoreProcessLocale) {
	struct CommaNumpunct : std::numpunct<char> {
		char do_decimal_point() const override { return ','; }
	};
	// The new locale owns the facet and deletes it. Both texts are made while the comma locale is
	// active and compared after the old one is back, so the checks run under the normal locale.
	std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
	std::string g = OLM::FormatText("%1").addArg(2.5).text();
	std::string f = OLM::FormatText("%1").addArg(2.5, 0, 'f', 2).text();
	std::locale::global(old);
	EXPECT_EQ(g, "2.5");
	EXPECT_EQ(f, "2.50");
}
