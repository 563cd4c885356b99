/*
 * Exercises the OLM text helpers: number conversion in both directions, splitting, replacing,
 * trimming, length-prefixed binary records and UTF-8/UTF-16 conversion, plus a few checked math
 * functions. Tables of cases drive much of it, with SCOPED_TRACE naming the row that fails. Output
 * variables are preloaded with values such as "stale", "old" or 42, which shows whether a call
 * replaced them or, after an error, left them alone. The global locale is the one piece of
 * process-wide state touched, and a scope guard puts it back. Expected values come from literals,
 * a directly evaluated formula or the C library's iconv, not from the helpers themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <locale>
#include <sstream>

#include <iconv.h>

#include "OLM_Exception.h"
#include "OLM_StringUtils.h"

namespace {

// A global locale with ',' as decimal point and '.' as thousands separator, as a German
// process locale would have it: the conversions must not pick it up.
struct CommaNumpunct : std::numpunct<char> {
	char do_decimal_point() const override { return ','; }
	char do_thousands_sep() const override { return '.'; }
	// Groups of three digits. Without a grouping the separator above would have no effect; with
	// it, a stream using this locale writes 1234567 as 1.234.567.
	std::string do_grouping() const override { return "\3"; }
};

// Scope guard for the process-wide locale. The destructor restores it even when a test leaves
// early through an exception, so later tests do not inherit the comma.
class GlobalCommaLocale {
public:
	// std::locale::global returns the locale it replaces, which is what gets saved. The new locale
	// owns the facet by reference count, so there is no matching delete.
	GlobalCommaLocale() : m_old(std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct))) {}
	~GlobalCommaLocale() { std::locale::global(m_old); }
private:
	std::locale m_old;
};

// Runs a conversion that is expected to fail and returns its message. If nothing is thrown, the
// placeholder text makes the caller's comparison fail with a readable value.
std::string conversionMessage(const std::string& text) {
	try {
		OLM::string2val<double>(text);
	}
	catch (OLM::Exception& ex) {
		EXPECT_EQ(ex.messageStack().back().location, "[string2val]");
		return ex.what();
	}
	return "<no exception>";
}

} // namespace


TEST(StringUtils, string2valDouble) {
	struct Case { const char* text; double expected; };
	const Case cases[] = {
		{"2.5", 2.5},
		{" 2.5abc", 2.5},
		{"-1e-3", -1e-3},
		{"1.#QNAN ", std::numeric_limits<double>::quiet_NaN()},		// NaN text with trailing blank
		{"1.#QNAN\t\r", std::numeric_limits<double>::quiet_NaN()},	// ... tab and CR (CRLF file)
		{"1.#QNAN", std::numeric_limits<double>::quiet_NaN()},
		{"1.#QNANx", 1.0},											// not the NaN text
		{"1234567", 1234567.0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		double v = OLM::string2val<double>(c.text);
		// NaN compares unequal even to itself, so an equality check would fail on a correct
		// result.
		if (std::isnan(c.expected))
			EXPECT_TRUE(std::isnan(v));
		else
			EXPECT_DOUBLE_EQ(v, c.expected);
	}
}

TEST(StringUtils, string2valIntegers) {
	// Integers have no NaN, so the NaN text becomes 0. Plain stream reading would stop at the '.'
	// and return 1.
	EXPECT_EQ(OLM::string2val<int>("1.#QNAN"), 0);
	EXPECT_EQ(OLM::string2val<int>("1.#QNAN \r"), 0);
	EXPECT_EQ(OLM::string2val<unsigned int>("1.#QNAN"), 0u);
	EXPECT_EQ(OLM::string2val<int>(" -42 "), -42);
	// Reading an integer stops at the '.', so the fraction is cut off and not rounded.
	EXPECT_EQ(OLM::string2val<int>("7.9"), 7);
	EXPECT_EQ(OLM::string2val<unsigned int>("4294967295"), 4294967295u);
	// out of range and a negative unsigned number are errors, not wrapped values
	EXPECT_THROW(OLM::string2val<int>("2147483648"), OLM::Exception);
	// 4294967296 is 2^32, one more than the accepted value above.
	EXPECT_THROW(OLM::string2val<unsigned int>("4294967296"), OLM::Exception);
	// A C++ stream would accept "-1" for an unsigned type and wrap it to 4294967295, so the minus
	// sign has to be caught separately.
	EXPECT_THROW(OLM::string2val<unsigned int>("-1"), OLM::Exception);
	// The sign alone is the reason for rejection: leading blanks are skipped and the value being
	// zero does not help.
	EXPECT_THROW(OLM::string2val<unsigned int>(" \t-0"), OLM::Exception);
	EXPECT_THROW(OLM::string2val<int>("x1"), OLM::Exception);
}

TEST(StringUtils, string2valErrorsShowInput) {
	// The input is quoted unaltered, so that empty and all-blank texts can be told apart in the
	// message.
	EXPECT_EQ(conversionMessage(""), "Could not convert '' into value.");
	EXPECT_EQ(conversionMessage("abc"), "Could not convert 'abc' into value.");
	EXPECT_EQ(conversionMessage("   "), "Could not convert '   ' into value.");
}

// Strict conversion: a field is accepted only when it is entirely one finite number.
TEST(StringUtils, parseFiniteNumber) {
	struct Case { const char* text; bool ok; double expected; };
	const Case cases[] = {
		{"5.7", true, 5.7},
		{" \t-5.7\r", true, -5.7},			// blanks, tabs and CRs around it
		{"+12", true, 12},
		{".5", true, 0.5},
		{"5.", true, 5},
		{"-1.25E+03", true, -1250},
		{"1e-310", true, 1e-310},			// subnormal, but a number
		{"0e-999", true, 0},				// zero stays zero
		{"-0", true, 0},
		{"00012", true, 12},
		{"0x1A", false, 0},					// hexadecimal
		{"5.7abc", false, 0},
		{"5..7", false, 0},
		{"5,7", false, 0},					// decimal comma
		{"5 7", false, 0},					// two numbers
		{"1e-400", false, 0},				// would read as 0
		{"-1e-400", false, 0},
		{"1e400", false, 0},				// overflow
		{"1e", false, 0},
		{"inf", false, 0},
		{"-infinity", false, 0},
		{"nan", false, 0},
		{"1.#QNAN", false, 0},
		{"", false, 0},
		{" \t", false, 0},
		{"+", false, 0},
		{"+-1", false, 0},
		{"--1", false, 0},
		{"abc", false, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string("'") + c.text + "'");
		// 42 is no row's expected value, so it reveals any write to the output on failure.
		double v = 42;
		EXPECT_EQ(OLM::parseFiniteNumber(c.text, v), c.ok);
		if (c.ok) {
			// Exact comparison is intended, since the nearest double is expected. It does not tell
			// -0 from 0, as the two compare equal.
			EXPECT_EQ(v, c.expected);
			EXPECT_EQ(OLM::string2finite(c.text), c.expected);
		}
		else {
			EXPECT_EQ(v, 42);				// unchanged
			// string2finite has to reject the same texts as parseFiniteNumber, but reports them by
			// exception instead of a false return.
			try {
				OLM::string2finite(c.text);
				ADD_FAILURE() << "no exception";
			}
			catch (OLM::Exception& ex) {
				EXPECT_EQ(ex.messageStack().back().what, std::string("Could not convert '") + c.text + "' into a finite number.");
				EXPECT_EQ(ex.messageStack().back().location, "[string2finite]");
			}
		}
	}
	// the lenient conversion keeps its stream rules
	EXPECT_EQ(OLM::string2val<double>("5.7abc"), 5.7);
	// Reading stops at the 'x' and keeps the leading 0, where the strict conversion refuses the
	// whole text.
	EXPECT_EQ(OLM::string2val<double>("0x1A"), 0);
}

TEST(StringUtils, val2string) {
	EXPECT_EQ(OLM::val2string(0.1), "0.1");
	// Doubles are written with six significant digits, so converting to text and back can lose
	// precision: 1234567 would return as 1234570.
	EXPECT_EQ(OLM::val2string(1234567.0), "1.23457e+06");
	EXPECT_EQ(OLM::val2string(std::numeric_limits<double>::quiet_NaN()), "1.#QNAN");
	EXPECT_EQ(OLM::val2string(-5), "-5");
	// Above the largest 32-bit signed value, so a detour through int would show up as a negative
	// number.
	EXPECT_EQ(OLM::val2string(4000000000u), "4000000000");
	// The largest 64-bit unsigned value. A double cannot hold it exactly, so the digits prove that
	// it stays an integer all the way.
	EXPECT_EQ(OLM::val2string(std::uint64_t(18446744073709551615ull)), "18446744073709551615");
	EXPECT_EQ(OLM::val2string(std::numeric_limits<double>::infinity()), "inf");
	EXPECT_EQ(OLM::numberToText(4294967295u), "4294967295");
	// the NaN text reads back as NaN
	EXPECT_TRUE(std::isnan(OLM::string2val<double>(OLM::val2string(std::nan("")))));
}

TEST(StringUtils, conversionsIgnoreProcessLocale) {
	// Must come before the conversions: a stream takes the global locale when it is constructed,
	// so one without its own locale would now write 2,5 for 2.5.
	GlobalCommaLocale guard;
	EXPECT_EQ(OLM::val2string(2.5), "2.5");
	EXPECT_EQ(OLM::val2string(1234567), "1234567");
	EXPECT_DOUBLE_EQ(OLM::string2val<double>("2.5"), 2.5);
	EXPECT_EQ(OLM::string2val<int>("1234"), 1234);
	EXPECT_DOUBLE_EQ(OLM::string2finite("2.5"), 2.5);
	double v = 0;
	EXPECT_FALSE(OLM::parseFiniteNumber("2,5", v));
	// If the grouping leaked in, the '.' could be taken as a separator and the result would be
	// 1234 instead of 1.234.
	EXPECT_TRUE(OLM::parseFiniteNumber("1.234", v));			// no thousands separator
	EXPECT_EQ(v, 1.234);
}

// Empty pieces are dropped before trimming, not after. In "a,,b" nothing lies between the commas
// and the piece vanishes, while in "a, ,b" the blank counts as content and is then trimmed to an
// empty string that stays in the result.
TEST(StringUtils, splitAtCharacter) {
	struct Case { const char* text; char sep; bool trim; std::vector<std::string> expected; };
	const Case cases[] = {
		{",a,,b,", ',', false, {"a", "b"}},
		{"a, ,b", ',', true, {"a", "", "b"}},
		{"a, ,b", ',', false, {"a", " ", "b"}},
		{" x \t; y\r", ';', true, {"x", "y"}},
		{"", ',', true, {}},
		{",,,", ',', false, {}},
		{"abc", ',', false, {"abc"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// The old element must be gone afterwards: the function replaces the container's content
		// and does not append to it.
		std::vector<std::string> v{"stale"};
		EXPECT_EQ(OLM::splitText(c.text, v, c.sep, c.trim), c.expected.size());
		EXPECT_EQ(v, c.expected);
		// The same call has to work for a std::list and give the same pieces and count.
		std::list<std::string> l{"stale"};
		EXPECT_EQ(OLM::splitText(c.text, l, c.sep, c.trim), c.expected.size());
		EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), c.expected);
	}
}

// In the flags, 1 trims the pieces and 2 keeps empty ones; 3 does both. Unlike the
// single-character form, emptiness is judged after trimming: with flag 1 the blank middle piece of
// " a ;  ; b" disappears. With flag 2 an empty text still yields one empty piece. Each character
// of the delimiter string separates on its own, as the blank and tab row shows.
TEST(StringUtils, splitAtDelimiterSet) {
	struct Case { const char* text; const char* delims; int flags; std::vector<std::string> expected; };
	const Case cases[] = {
		{"a;;b", ";", 0, {"a", "b"}},
		{"a;;b", ";", 2, {"a", "", "b"}},
		{"", ";", 2, {""}},
		{"", ";", 0, {}},
		{"a;", ";", 2, {"a", ""}},
		{" a ; b ", ";", 3, {"a", "b"}},
		{" a ;  ; b\n", ";", 1, {"a", "b"}},
		{" a ;  ; b\n", ";", 3, {"a", "", "b"}},
		{"x y\tz", " \t", 0, {"x", "y", "z"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		std::vector<std::string> v{"stale"};
		EXPECT_EQ(OLM::splitText(c.text, v, std::string(c.delims), c.flags), c.expected.size());
		EXPECT_EQ(v, c.expected);
	}
}

// Commas inside double quotes do not split, and the quotes remain part of the field. Empty fields
// are kept, but a trailing comma opens no further one: "a,,b," gives three fields and "," gives
// one.
TEST(StringUtils, splitQuotedCommas) {
	struct Case { const char* text; std::vector<std::string> expected; };
	const Case cases[] = {
		{"a,\"b,c\",d", {"a", "\"b,c\"", "d"}},
		{"a,,b,", {"a", "", "b"}},
		{"", {}},
		{",", {""}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		std::vector<std::string> v{"stale"};
		OLM::splitQuotedCommas(c.text, v);
		EXPECT_EQ(v, c.expected);
	}
}

// Mode 1 replaces all occurrences, 2 the first and 3 the last; the other modes tried, 0 and 7,
// leave the text as it is. In the first row each of the three letters becomes two, giving six. A
// search that restarted inside inserted text would find a new match each time and not end.
TEST(StringUtils, replaceText) {
	struct Case { const char* text; const char* what; const char* with; unsigned int mode; const char* expected; };
	const Case cases[] = {
		{"aaa", "a", "aa", 1, "aaaaaa"},		// inserted text is not searched again
		{"x-y-z", "-", "+", 2, "x+y-z"},
		{"x-y-z", "-", "+", 3, "x-y+z"},
		{"x-y-z", "-", "+", 1, "x+y+z"},
		{"x-y-z", "-", "+", 0, "x-y-z"},
		{"x-y-z", "-", "+", 7, "x-y-z"},
		{"x-y-z", "#", "+", 1, "x-y-z"},
		{"x-y-z", "-", "-", 1, "x-y-z"},
		{"abcabc", "bc", "", 1, "aa"},
		{"abc", "", "X", 1, "abc"},				// empty search text: unchanged (and terminates)
		{"abc", "", "X", 2, "abc"},
		{"abc", "", "X", 3, "abc"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + " / " + c.what + " / mode " + std::to_string(c.mode));
		EXPECT_EQ(OLM::replaceText(c.text, c.what, c.with, c.mode), c.expected);
	}
}

TEST(StringUtils, caseAndTrim) {
	EXPECT_TRUE(OLM::equalsIgnoreCase("Hello World", "hELLO wORLD"));
	EXPECT_FALSE(OLM::equalsIgnoreCase("abc", "abcd"));
	// '[' and '{' are 0x5B and 0x7B, which differ by 0x20 just as 'A' and 'a' do. Folding by
	// setting that bit without a range check would wrongly treat them as equal.
	EXPECT_FALSE(OLM::equalsIgnoreCase("a[", "A{"));			// only A-Z are folded
	EXPECT_EQ(OLM::lowerCaseCopy("AbC-\xC3\x84Z"), "abc-\xC3\x84z");	// non-ASCII bytes unchanged

	// The second field is a set of characters, stripped from both ends but not from the middle. A
	// newline outside the set stops the trimming, so "\na\n" stays whole.
	struct Case { const char* text; const char* chars; const char* expected; };
	const Case cases[] = {
		{" \t a b \r", " \t\r", "a b"},
		{" \t\r ", " \t\r", ""},
		{"", " \t\r", ""},
		{"x", " \t\r", "x"},
		{"\na\n", " \t\r", "\na\n"},
		{"--a-", "-", "a"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(OLM::trimmedCopy(c.text, c.chars), c.expected);
		// The in-place variant must agree with the copying one on the same row.
		std::string s(c.text);
		OLM::trimInPlace(s, c.chars);
		EXPECT_EQ(s, c.expected);
	}
}

TEST(StringUtils, checkedMath) {
	EXPECT_DOUBLE_EQ(OLM::f_log10(1000.0), 3.0);
	// An exponent of 50 is still accepted, while 50.5 in the error table below throws.
	EXPECT_DOUBLE_EQ(OLM::f_pow10(50), 1e50);
	EXPECT_DOUBLE_EQ(OLM::f_pow10(-2), 0.01);
	EXPECT_DOUBLE_EQ(OLM::f_sqrt(2.25), 1.5);
	// Negative zero is not less than zero, so it passes the range check, and the square root keeps
	// its sign. The signbit test is needed because -0.0 == 0.0 holds.
	double negZero = OLM::f_sqrt(-0.0);
	EXPECT_EQ(negZero, 0.0);
	EXPECT_TRUE(std::signbit(negZero));
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// NaN is passed through and not reported as an error, in contrast to the out-of-range values
	// below.
	EXPECT_TRUE(std::isnan(OLM::f_log10(nan)));
	EXPECT_TRUE(std::isnan(OLM::f_pow10(nan)));
	EXPECT_TRUE(std::isnan(OLM::f_sqrt(nan)));

	// A plain function pointer lets one loop cover all three functions. The messages include the
	// argument, so the sign of -0 is visible there too.
	struct ErrCase { double (*fn)(double); double x; const char* msg; const char* loc; };
	const ErrCase errors[] = {
		{OLM::f_log10, 0.0, "Negative or zero value in log function, x = 0", "[OLM::f_log10]"},
		{OLM::f_log10, -0.0, "Negative or zero value in log function, x = -0", "[OLM::f_log10]"},
		{OLM::f_log10, -2.5, "Negative or zero value in log function, x = -2.5", "[OLM::f_log10]"},
		{OLM::f_pow10, 50.5, "Exponent too large in power function, exponent = 50.5", "[OLM::f_pow10]"},
		{OLM::f_sqrt, -1e-7, "Negative value in sqrt function, x = -1e-07", "[OLM::f_sqrt]"},
	};
	for (const ErrCase& c : errors) {
		SCOPED_TRACE(c.msg);
		try {
			c.fn(c.x);
			ADD_FAILURE() << "no exception";
		}
		catch (OLM::Exception& ex) {
			EXPECT_STREQ(ex.what(), c.msg);
			EXPECT_EQ(ex.messageStack().back().location, c.loc);
		}
	}
}

TEST(StringUtils, smoothStep) {
	// The first argument is divided by the second: 0.1/0.2 gives u = 0.5, and 3*0.25 - 2*0.125 =
	// 0.5.
	EXPECT_DOUBLE_EQ(OLM::smoothStep(0.1, 0.2), 0.5);
	// With a width of zero the ramp becomes a hard step, 0 at the origin and 1 beyond it, and no
	// 0/0 may reach the result.
	EXPECT_EQ(OLM::smoothStep(0, 0), 0.0);
	EXPECT_EQ(OLM::smoothStep(1, 0), 1.0);
	EXPECT_EQ(OLM::smoothStep(-1, 2), 0.0);
	EXPECT_EQ(OLM::smoothStep(2, 2), 1.0);
	// against 3u^2 - 2u^3 directly
	for (double u : {0.0, 0.25, 0.3, 0.75, 1.0, -0.5, 1.5}) {
		// Outside 0 to 1 the raw cubic turns back: u = -0.5 gives 1 and u = 1.5 gives 0.
		// smoothStep01 has to follow it there, so it does not clamp.
		double ref = 3*u*u - 2*u*u*u;
		EXPECT_NEAR(OLM::smoothStep01(u), ref, 1e-14) << u;
		// smoothStep does clamp to 0 and 1, so it matches the cubic between the ends but not at
		// the values outside.
		if (u > 0 && u < 1) {
			EXPECT_NEAR(OLM::smoothStep(u*4, 4), ref, 1e-14) << u;
		}
	}
}

namespace {

// Builds a record of a 4-byte count in the machine's byte order followed by the payload. The count
// is passed separately, so a test can make it disagree with the payload.
std::string stringRecord(std::uint32_t n, const std::string& payload) {
	std::string s(reinterpret_cast<const char*>(&n), 4);
	return s + payload;
}

// Same layout with raw 8-byte doubles after the count, which again may differ from the number of
// values.
std::string vectorRecord(std::uint32_t n, const std::vector<double>& values) {
	std::string s(reinterpret_cast<const char*>(&n), 4);
	s.append(reinterpret_cast<const char*>(values.data()), values.size()*sizeof(double));
	return s;
}

// Takes the call as a closure and compares message and location exactly. Another exception type is
// not caught here and fails the test through the framework.
void expectThrowMsg(const std::function<void()>& f, const std::string& msg, const std::string& loc) {
	try {
		f();
		ADD_FAILURE() << "no exception, expected " << msg;
	}
	catch (OLM::Exception& ex) {
		EXPECT_EQ(ex.what(), msg);
		EXPECT_EQ(ex.messageStack().back().location, loc);
	}
}

} // namespace

TEST(StringUtils, readStringBinary) {
	std::string text = "old";
	// Two records back to back: the second read succeeds only if the first consumed exactly its 4
	// + 5 bytes.
	std::istringstream ok(stringRecord(5, "hello") + stringRecord(0, ""));
	OLM::read_string_binary(ok, text, 5);		// length equal to the maximum is accepted
	EXPECT_EQ(text, "hello");
	OLM::read_string_binary(ok, text, 5);
	EXPECT_EQ(text, "");

	text = "old";
	std::istringstream tooLong(stringRecord(6, "hello!"));
	expectThrowMsg([&]{ OLM::read_string_binary(tooLong, text, 5); }, "String length exceeds given maximum!", "[read_string_binary]");
	// The explicit length is required because the literal contains a NUL byte, at which
	// construction from a plain C string would stop.
	std::istringstream shortHeader(std::string("\x02\x00", 2));
	expectThrowMsg([&]{ OLM::read_string_binary(shortHeader, text, 5); }, "Error reading from input stream!", "[read_string_binary]");
	std::istringstream truncated(stringRecord(5, "hel"));
	expectThrowMsg([&]{ OLM::read_string_binary(truncated, text, 5); }, "Error reading from input stream!", "[read_string_binary]");
	// Covers all three failures above: each read must leave the caller's string untouched.
	EXPECT_EQ(text, "old");
}

TEST(StringUtils, readVectorBinary) {
	std::vector<double> v{42};
	std::istringstream ok(vectorRecord(3, {1.5, -2, 1e300}) + vectorRecord(0, {}));
	OLM::read_vector_binary(ok, v, 3);
	EXPECT_EQ(v, (std::vector<double>{1.5, -2, 1e300}));
	OLM::read_vector_binary(ok, v, 3);
	EXPECT_TRUE(v.empty());

	v = {42};
	// count one above the maximum: rejected before any value is read
	std::istringstream tooLong(vectorRecord(4, {1, 2, 3, 4}));
	expectThrowMsg([&]{ OLM::read_vector_binary(tooLong, v, 3); }, "Vector length exceeds given maximum!", "[read_vector_binary]");
	// Position 4 means that the count was consumed and nothing after it.
	EXPECT_EQ(tooLong.tellg(), 4);
	std::istringstream empty("");
	expectThrowMsg([&]{ OLM::read_vector_binary(empty, v, 3); }, "Error reading from input stream!", "[read_vector_binary]");
	// The count promises 24 bytes of values, but 19 follow: two doubles and a fragment of a third.
	std::istringstream truncated(vectorRecord(3, {1, 2}) + "abc");
	expectThrowMsg([&]{ OLM::read_vector_binary(truncated, v, 3); }, "Error reading from input stream!", "[read_vector_binary]");
	EXPECT_EQ(v, std::vector<double>{42});
}

namespace {

// A stream buffer over a text that cannot seek, as a pipe or a socket would be.
class NoSeekBuffer : public std::streambuf {
public:
	// The get area points into the buffer's own copy, so the caller's string need not outlive it.
	// No seek function is overridden, and the std::streambuf default reports failure, so measuring
	// the remaining length by seeking does not work here.
	explicit NoSeekBuffer(const std::string& data) : m_data(data) {
		char* p = &m_data[0];
		setg(p, p, p + m_data.size());
	}
private:
	std::string m_data;
};

} // namespace

TEST(StringUtils, binaryRecordsEveryTruncation) {
	// a string record, then a vector record: every shorter prefix is an error, never a partial read
	const std::string full = stringRecord(3, "abc") + vectorRecord(2, {0.5, -7});
	for (bool seekable : {true, false}) {
		// The full text has 7 bytes of string record and 20 of vector record, so lengths 0 to 27
		// are tried, each on both kinds of stream.
		for (std::size_t len = 0; len <= full.size(); ++len) {
			SCOPED_TRACE(testing::Message() << "length " << len << (seekable ? " seekable" : " not seekable"));
			const std::string data = full.substr(0, len);
			std::istringstream seekIn(data);
			NoSeekBuffer buf(data);
			std::istream noSeekIn(&buf);
			// The cast gives both branches the type std::istream, so the conditional yields a
			// reference and does not try to copy a stream.
			std::istream& in = seekable ? static_cast<std::istream&>(seekIn) : noSeekIn;
			std::string text = "old";
			std::vector<double> values{42};
			try {
				OLM::read_string_binary(in, text, 100);
				OLM::read_vector_binary(in, values, 100);
				EXPECT_EQ(len, full.size());
				EXPECT_EQ(text, "abc");
				EXPECT_EQ(values, (std::vector<double>{0.5, -7}));
			}
			catch (OLM::Exception& ex) {
				EXPECT_LT(len, full.size());
				EXPECT_STREQ(ex.what(), "Error reading from input stream!");
				// From length 7 on, the string record is complete and already stored when the
				// vector read fails. The vector itself must still hold its old value.
				EXPECT_TRUE(text == "old" || text == "abc");
				EXPECT_EQ(values, std::vector<double>{42});
				EXPECT_FALSE(in.good());
			}
		}
	}
	// a huge count in a short stream is refused (its storage is never reserved)
	std::istringstream corrupt(vectorRecord(10000000u, {1.0}));
	std::vector<double> v{42};
	// The maximum equals the count, so the length check passes and the error has to come from the
	// missing data: 80 million bytes announced, 8 present.
	expectThrowMsg([&]{ OLM::read_vector_binary(corrupt, v, 10000000u); }, "Error reading from input stream!", "[read_vector_binary]");
	EXPECT_EQ(v, std::vector<double>{42});
}

TEST(StringUtils, utf8Utf16RoundTrip) {
	// a, e-acute (2 bytes), euro sign (3 bytes), G clef U+1D11E (4 bytes, surrogate pair)
	const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
	const std::wstring wide = OLM::UTF8ToWstring(utf8);
	// The wide string holds UTF-16 units even where wchar_t has 32 bits. For U+1D11E, subtracting
	// 0x10000 leaves 0xD11E; its upper ten bits, 0x34, give D834 and its lower ten, 0x11E, give
	// DD1E.
	const std::wstring expected{L'a', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0xD834), wchar_t(0xDD1E)};
	EXPECT_EQ(wide, expected);
	EXPECT_EQ(OLM::WstringToUTF8(wide), utf8);
	EXPECT_EQ(OLM::UTF8ToWstring(""), L"");
	EXPECT_EQ(OLM::WstringToUTF8(L""), "");
	// a code point stored directly in a 32-bit wchar_t is accepted too
	EXPECT_EQ(OLM::WstringToUTF8(std::wstring(1, wchar_t(0x1D11E))), "\xF0\x9D\x84\x9E");
}

TEST(StringUtils, utf8InvalidInputReplaced) {
	const wchar_t R = wchar_t(0xFFFD);
	struct Case { std::string in; std::wstring expected; };
	// Adjacent literals such as "\xFF" "b" are split because b is a hex digit and would otherwise
	// extend the escape. A cut-off or malformed sequence with a valid lead byte gives one
	// replacement character in total, whereas after the invalid lead C0 the next byte is judged
	// afresh and gives a second.
	const Case cases[] = {
		{"a\xFF" "b", {L'a', R, L'b'}},					// invalid byte
		{"\x80", {R}},									// stray continuation byte
		{"\xC3", {R}},									// truncated at the end
		{"\xE2\x82" "x", {R, L'x'}},					// truncated sequence before an ASCII byte
		{"\xC0\xAF", {R, R}},							// overlong lead byte C0 is invalid
		{"\xE0\x80\xAF", {R}},							// overlong three-byte form
		{"\xED\xA0\x80", {R}},							// encoded surrogate
		{std::string("ab\0cd", 5), {L'a', L'b'}},		// an embedded NUL ends the text
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::UTF8ToWstring(c.in), c.expected);
	}
	// EF BF BD is U+FFFD in UTF-8. The unit after the lone surrogate must survive and not be
	// swallowed as its partner.
	EXPECT_EQ(OLM::WstringToUTF8(std::wstring{wchar_t(0xD800), L'x'}), "\xEF\xBF\xBDx");	// unpaired high surrogate
	EXPECT_EQ(OLM::WstringToUTF8(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD");
	// One past 0x10FFFF, the last Unicode code point.
	EXPECT_EQ(OLM::WstringToUTF8(std::wstring{wchar_t(0x110000)}), "\xEF\xBF\xBD");
}


namespace {

// Converts between encodings with the C library's iconv, an independent reference for our codec.
// Returns false when iconv refuses the input.
bool iconvConvert(const char* to, const char* from, const std::string& in, std::string& out) {
	iconv_t cd = ::iconv_open(to, from);
	// iconv_open signals failure with -1 cast to the handle type, not with a null pointer.
	if (cd == reinterpret_cast<iconv_t>(-1))
		return false;
	std::string src(in);
	// Four bytes per input byte plus a margin is ample for the conversions used here, so iconv
	// does not stop for lack of space.
	std::string dst(in.size()*4 + 16, '\0');
	char* inPtr = &src[0];
	std::size_t inLeft = src.size();
	char* outPtr = &dst[0];
	std::size_t outLeft = dst.size();
	// The result is stored first so that the descriptor is closed on the failing path as well.
	const std::size_t res = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
	::iconv_close(cd);
	if (res == static_cast<std::size_t>(-1) || inLeft != 0)
		return false;
	// iconv lowers outLeft as it writes, so the difference is the number of bytes produced.
	out.assign(dst.data(), dst.size() - outLeft);
	return true;
}

std::wstring utf16UnitsOf(const std::string& utf16le) {
	std::wstring w;
	// Joins byte pairs with the low byte first: AC 20 becomes 0x20AC. The casts to unsigned char
	// matter, since a negative char would set all the upper bits.
	for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2)
		w += static_cast<wchar_t>(static_cast<unsigned char>(utf16le[i]) | (static_cast<unsigned char>(utf16le[i + 1]) << 8));
	return w;
}

} // namespace

TEST(StringUtils, utf8Utf16AgainstIconv) {
	std::uint32_t seed = 2024u;
	// A linear congruential generator modulo 2^32 with a fixed seed, so a failure can be repeated.
	// The lowest eight bits are dropped because they have short periods in such a generator.
	auto next = [&seed]() { seed = seed*1664525u + 1013904223u; return seed >> 8; };
	// random texts of code points from every encoding length, surrogates excluded
	const std::uint32_t ranges[][2] = {{0x01, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
	for (int k = 0; k < 200; ++k) {
		std::string utf32;
		const int n = 1 + static_cast<int>(next() % 12);
		for (int i = 0; i < n; ++i) {
			const std::uint32_t* r = ranges[next() % 5];
			// The + 1 makes the upper bound reachable. The smallest value is 1, since a NUL would
			// end the text in UTF8ToWstring.
			std::uint32_t cp = r[0] + next() % (r[1] - r[0] + 1);
			for (int b = 0; b < 4; ++b)
				utf32 += static_cast<char>((cp >> (8*b)) & 0xFF);
		}
		std::string utf8, utf16;
		// Stops the test on failure, because without the reference texts the comparisons below
		// would mean nothing.
		ASSERT_TRUE(iconvConvert("UTF-8", "UTF-32LE", utf32, utf8));
		ASSERT_TRUE(iconvConvert("UTF-16LE", "UTF-32LE", utf32, utf16));
		SCOPED_TRACE(utf8);
		const std::wstring wide = OLM::UTF8ToWstring(utf8);
		EXPECT_EQ(wide, utf16UnitsOf(utf16));
		EXPECT_EQ(OLM::WstringToUTF8(wide), utf8);
	}
	// random bytes: whatever comes in, valid UTF-8 comes out, and it decodes to the same units
	for (int k = 0; k < 300; ++k) {
		std::string bytes;
		const int n = 1 + static_cast<int>(next() % 16);
		for (int i = 0; i < n; ++i)
			bytes += static_cast<char>(1 + next() % 255);
		const std::wstring wide = OLM::UTF8ToWstring(bytes);
		const std::string utf8 = OLM::WstringToUTF8(wide);
		std::string check;
		// iconv serves as the validity check here: it refuses malformed UTF-8. The result is not
		// compared with the input bytes, as replacements may have changed them.
		EXPECT_TRUE(iconvConvert("UTF-16LE", "UTF-8", utf8, check)) << k;
		EXPECT_EQ(OLM::UTF8ToWstring(utf8), wide) << k;
	}
}
