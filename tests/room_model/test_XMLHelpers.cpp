/*
 * Checks the XML helpers on fragments whose reader starts on the root element. Failures take two
 * routes: bad attributes and malformed text elements set the error of the stream reader, while
 * unusable spline data throws an OLM::Exception and leaves the reader without error. The plain
 * number conversions report nothing and return 0. After a successful read or skip the reader
 * stands on the end tag of the element, so the next readNextStartElement() finds the following
 * sibling.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <OLM_LinearSpline.h>

#include <BV_XMLHelpers.h>

#include "support_room_model.h"

using BV::XMLHelpers;

namespace {

struct AttributeCase {
	const char *	attribute;	// attribute text, or null for a missing attribute
	bool			optional;
	bool			expectError;
	double			expected;	// value afterwards (the start value is 7)
};

// Text that is no finite number, or a missing attribute, leaves the variable at 7 in both modes;
// the optional flag only decides whether the reader gets an error. "2,5" fails because of the
// decimal comma, and "1e400" because it exceeds the range of a double.
const AttributeCase ATTRIBUTE_CASES[] = {
	{ " 2.5 ",	false,	false,	2.5 },
	{ "1e-3",	false,	false,	0.001 },
	{ "-4",		true,	false,	-4 },
	{ "2,5",	false,	true,	7 },
	{ "2,5",	true,	false,	7 },
	{ nullptr,	false,	true,	7 },
	{ nullptr,	true,	false,	7 },
	{ "",		false,	true,	7 },
	{ "abc",	true,	false,	7 },
	// non-finite numbers are invalid values
	{ "nan",	false,	true,	7 },
	{ "NaN",	true,	false,	7 },
	{ "inf",	false,	true,	7 },
	{ "-inf",	true,	false,	7 },
	{ "1e400",	false,	true,	7 },
};

} // namespace


TEST(XMLHelpers, readDoubleAttributeCases) {
	for (const AttributeCase & c : ATTRIBUTE_CASES) {
		SCOPED_TRACE(c.attribute ? c.attribute : "<missing>");
		// Null builds an element without the attribute, which is a different input from the empty
		// attribute text "".
		QString xml = c.attribute ? QString("<e a=\"%1\"/>").arg(c.attribute) : QString("<e/>");
		FragmentReader f(xml);
		double v = 7;
		XMLHelpers::readDoubleAttribute(f.reader, "a", v, c.optional);
		EXPECT_EQ(c.expectError, f.reader.hasError());
		if (c.expectError) {
			EXPECT_EQ("Invalid value for attribute 'a'.", f.reader.errorString().toStdString());
		}
		EXPECT_EQ(c.expected, v);
	}
}


TEST(XMLHelpers, nothingHappensAfterAnError) {
	FragmentReader f("<e a=\"x\" b=\"3\"><t>5</t></e>");
	double a = 1, b = 1;
	// The required attribute isn't a number, which puts the reader into the error state that the
	// calls below start from.
	XMLHelpers::readDoubleAttribute(f.reader, "a", a, false);
	ASSERT_TRUE(f.reader.hasError());
	XMLHelpers::readDoubleAttribute(f.reader, "b", b, false);
	// The 3 of attribute b is valid, yet it isn't read, because the reader already has an error.
	EXPECT_EQ(1, b);
	EXPECT_EQ(QString(), XMLHelpers::readTextElement(f.reader));
	XMLHelpers::skipUnknownElement(f.reader);
	XMLHelpers::skipChildElements(f.reader);
	QString name, xu, yu = "keep";
	OLM::LinearSpline s;
	XMLHelpers::readNamedOLMSplineData(f.reader, name, xu, yu, s);
	EXPECT_EQ("keep", yu.toStdString());
	EXPECT_TRUE(s.m_x.empty());
	// The first message survives all later calls, so the user sees the original cause.
	EXPECT_EQ("Invalid value for attribute 'a'.", f.reader.errorString().toStdString());
}


TEST(XMLHelpers, readTextElement) {
	{
		FragmentReader f("<r><Height>20</Height><Next/></r>");
		// Moves from the root r to its first child.
		f.reader.readNextStartElement();
		ASSERT_EQ("Height", f.reader.name().toString().toStdString());
		EXPECT_EQ("20", XMLHelpers::readTextElement(f.reader).toStdString());
		EXPECT_TRUE(f.reader.isEndElement());
		EXPECT_EQ("Height", f.reader.name().toString().toStdString());
		EXPECT_FALSE(f.reader.hasError());
	}
	{
		// a child element inside a text element is the reader's error, no partial text
		FragmentReader f("<r><Height>20<b/>5</Height></r>");
		f.reader.readNextStartElement();
		// The 20 in front of the child element must not be returned as if it were the whole value.
		EXPECT_EQ(QString(), XMLHelpers::readTextElement(f.reader));
		EXPECT_TRUE(f.reader.hasError());
		EXPECT_TRUE(f.reader.atEnd());
	}
}


TEST(XMLHelpers, skipElements) {
	{
		// The skipped element contains elements of its own name, so a skip that stopped at the
		// first end tag named u would end too early.
		FragmentReader f("<r><u a=\"1\">t<x><u/><u>z</u></x></u><next/></r>");
		f.reader.readNextStartElement();
		XMLHelpers::skipUnknownElement(f.reader);
		EXPECT_TRUE(f.reader.isEndElement());
		EXPECT_EQ("u", f.reader.name().toString().toStdString());
		f.reader.readNextStartElement();
		EXPECT_EQ("next", f.reader.name().toString().toStdString());
	}
	{
		// skipChildElements stops at the end of the current element, also with nested children
		FragmentReader f("<top><r>text<c1><r/></c1><!-- c --><c2/></r><next/></top>");
		f.reader.readNextStartElement();
		ASSERT_EQ("r", f.reader.name().toString().toStdString());
		// Called on the start tag of r, it passes text, a comment and a nested r before it stops
		// at the matching end tag.
		XMLHelpers::skipChildElements(f.reader);
		EXPECT_TRUE(f.reader.isEndElement());
		EXPECT_EQ("r", f.reader.name().toString().toStdString());
		f.reader.readNextStartElement();
		EXPECT_EQ("next", f.reader.name().toString().toStdString());
	}
}


TEST(XMLHelpers, readNamedSpline) {
	CapturingHandler h;
	// The unknown Z with a nested child stands between X and Y, so Y is only found if Z is skipped
	// completely.
	FragmentReader f("<LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0 45\n 90</X>"
					 "<Z unit=\"x\"><deep/></Z><Y unit=\"%\">100 80 0</Y></LinearSpline>");
	QString name, xu, yu;
	OLM::LinearSpline s;
	XMLHelpers::readNamedOLMSplineData(f.reader, name, xu, yu, s);
	EXPECT_FALSE(f.reader.hasError());
	EXPECT_TRUE(f.reader.isEndElement());
	EXPECT_EQ("LinearSpline", f.reader.name().toString().toStdString());
	EXPECT_EQ("RelativeSHGC", name.toStdString());
	EXPECT_EQ("Deg", xu.toStdString());
	EXPECT_EQ("%", yu.toStdString());
	// The numbers stay as written, 45 in Deg and 80 in %. The units are handed back as text, and
	// converting is left to the caller.
	EXPECT_EQ((std::vector<double>{0, 45, 90}), s.m_x);
	EXPECT_EQ((std::vector<double>{100, 80, 0}), s.m_y);
	EXPECT_TRUE(s.m_valid);
	ASSERT_EQ(1u, h.warnings().size());
	EXPECT_EQ("Found unknown element in ControlModules tag: 'Z'.", h.warnings()[0]);
	EXPECT_EQ("[readNamedOLMSplineData]", h.ofType(OLM::MT_Warning)[0].location);
}


TEST(XMLHelpers, readNamedSplineCountsAndErrors) {
	struct Case {
		const char *		x;
		const char *		y;
		const char *		error;	// null: no exception
		std::vector<double>	xValues;
	};
	// Reading a list stops at the first entry that is no finite number, and the sizes are compared
	// afterwards. "1 2 a 3" gives two x values that match two y values, while "nan 1" gives none
	// and mismatches the single y value.
	const Case cases[] = {
		{ "0 10 20",	"1 2",		"X and Y vector size mismatch.",	{} },
		{ "1 2 a 3",	"5 6",		nullptr,							{1, 2} },
		{ "",			"",			"Input vectors are empty.",			{} },
		{ "nan 1",		"2",		"X and Y vector size mismatch.",	{} },
		{ "1 inf",		"2",		nullptr,							{1} },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.x);
		FragmentReader f(QString("<LinearSpline name=\"n\"><X unit=\"h\">%1</X><Y unit=\"C\">%2</Y></LinearSpline>")
						 .arg(c.x, c.y));
		QString name, xu, yu;
		OLM::LinearSpline s;
		if (c.error) {
			try {
				XMLHelpers::readNamedOLMSplineData(f.reader, name, xu, yu, s);
				FAIL() << "expected an exception";
			}
			catch (OLM::Exception & ex) {
				EXPECT_EQ(c.error, std::string(ex.what()));
			}
			// The exception is the only signal here, so a caller that checks just the reader would
			// miss the failure.
			EXPECT_FALSE(f.reader.hasError());
		}
		else {
			XMLHelpers::readNamedOLMSplineData(f.reader, name, xu, yu, s);
			EXPECT_EQ(c.xValues, s.m_x);
			EXPECT_EQ("h", xu.toStdString());
			EXPECT_EQ("C", yu.toStdString());
		}
	}
}


TEST(XMLHelpers, numberConversions) {
	EXPECT_EQ(2.5, XMLHelpers::toDoubleOrZero(" 2.5\n"));
	// The whole text has to be a number apart from surrounding white space; the leading 2.5 isn't
	// used.
	EXPECT_EQ(0, XMLHelpers::toDoubleOrZero("2.5 m"));
	EXPECT_EQ(0, XMLHelpers::toDoubleOrZero("nan"));
	EXPECT_EQ(0, XMLHelpers::toDoubleOrZero("-inf"));
	EXPECT_EQ(0, XMLHelpers::toDoubleOrZero("1e999"));
	EXPECT_EQ(10101u, XMLHelpers::toUIntOrZero(" 10101 "));
	// A negative number gives 0 and doesn't wrap around to a large unsigned value.
	EXPECT_EQ(0u, XMLHelpers::toUIntOrZero("-5"));
	EXPECT_EQ(0u, XMLHelpers::toUIntOrZero("7a"));
	EXPECT_EQ(-1, XMLHelpers::toIntOrZero("-1"));
	// The second argument limits how many numbers are taken, so the 3 is left out.
	EXPECT_EQ((std::vector<double>{1, 2}), XMLHelpers::readNumbers("1 2 3", 2));
}
