/*
 * Checks how building materials, constructions, windows and shadings are parsed from XML, compared
 * with one another and stored under ids. Item tests feed an XML fragment through readItem, which
 * turns the reader's error state into a string, so a successful read compares equal to an empty
 * text. Bad attributes surface as reader errors, while isotherms that cannot form a spline surface
 * as OLM::Exception, so those cases are caught by hand. The later tests build on the item
 * behaviour: ids are handed out per kind of item, and reading a list turns an item's reader error
 * into an exception that names its position.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <BV_Database.h>

#include "support_room_model.h"

using namespace BV;

namespace {

/*! Reads one item element with its own reader; returns the reader's error text (empty: none). */
template <typename T>
std::string readItem(T & item, const QString & xml) {
	// The reader must outlive the call to readXML, and its error text is copied into a std::string
	// before it goes out of scope.
	FragmentReader f(xml);
	item.readXML(f.reader);
	if (f.reader.hasError())
		return f.reader.errorString().toStdString();
	// Reached on success alone: after an error the position carries no meaning. The check demands
	// an end tag but not which one, so the element's name is not verified here.
	EXPECT_TRUE(f.reader.isEndElement());
	return std::string();
}

// Builds the expected language map. A repeated language keeps its last text, and QMap sorts by
// key, so the order of the pairs in a test does not matter.
QMap<QString,QString> names(std::initializer_list<std::pair<const char*, const char*> > l) {
	QMap<QString,QString> m;
	for (const auto & p : l)
		m[p.first] = p.second;
	return m;
}

} // namespace


TEST(DatabaseItem, setNameAndEncodedName) {
	struct Case {
		const char *			text;
		QMap<QString,QString>	expected;
		const char *			encoded;
	};
	// Pieces are split at '|', language codes are lowercased and texts trimmed. "EN:a:b" gives "a"
	// because text after a second colon is dropped. One piece without a colon makes the whole text
	// the English name, yet pieces already recognised in other languages stay, as
	// "de:x|fr:y|plain" shows. Encoding follows the sorted keys, so "de" precedes "en", and a lone
	// English name is written without its prefix.
	const Case cases[] = {
		{ "",						names({{"en", "unnamed"}}),				"unnamed" },
		{ "en:Brick|de: Ziegel ",	names({{"de", "Ziegel"}, {"en", "Brick"}}), "de:Ziegel|en:Brick" },
		{ "Brick",					names({{"en", "Brick"}}),				"Brick" },
		{ "EN:a:b",					names({{"en", "a"}}),					"a" },
		{ "en:x|plain",				names({{"en", "en:x|plain"}}),			"en:x|plain" },
		{ "de:Ziegel",				names({{"de", "Ziegel"}}),				"de:Ziegel" },
		{ "en:A|en:B",				names({{"en", "B"}}),					"B" },
		{ "de:x|fr:y|plain",		names({{"de", "x"}, {"en", "de:x|fr:y|plain"}, {"fr", "y"}}), "de:x|en:de:x|fr:y|plain|fr:y" },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.text);
		// A fresh item per case, since its default names would otherwise mix with those of the
		// case before. The German default must also be gone after setName, which shows that the
		// map is replaced and not merged.
		ShadingType s;
		s.setName(c.text);
		EXPECT_EQ(c.expected, s.m_names);
		EXPECT_EQ(c.encoded, s.multiLanguageName().toStdString());
	}
}


TEST(DatabaseItem, defaults) {
	Material m;
	EXPECT_EQ(0u, m.m_id);
	// A new material has no name at all, unlike the three other item types, which start with
	// placeholder names.
	EXPECT_TRUE(m.m_names.isEmpty());
	EXPECT_EQ(13u, m.category.m_categoryId);
	EXPECT_EQ(0.1, m.lambda);
	EXPECT_EQ(1800, m.rho);
	EXPECT_EQ(780, m.cT);
	EXPECT_EQ(300, m.mu);
	EXPECT_EQ(23, m.TPCMLow);
	EXPECT_EQ(0, m.HPCM);
	EXPECT_FALSE(m.m_sorptionIsotherm.m_valid);
	EXPECT_FALSE(m.m_inverseSorptionIsotherm.m_valid);

	ConstructionType c;
	EXPECT_TRUE(c.m_d.empty());
	EXPECT_TRUE(c.m_materialIds.empty());
	EXPECT_EQ(names({{"en", "unnamed"}}), c.m_names);

	WindowType w;
	EXPECT_EQ(0.9, w.f);
	EXPECT_EQ(0.65, w.g);
	EXPECT_EQ(1.8, w.U);
	EXPECT_TRUE(w.RelativeSHGC.m_x.empty());
	EXPECT_EQ(names({{"en", "<New Window Type>"}, {"de", "<Neuer Fenstertyp>"}}), w.m_names);

	ShadingType s;
	EXPECT_EQ(1.0, s.z);
	EXPECT_EQ(names({{"en", "<New Shading Type>"}, {"de", "<Neuer Verschattungstyp>"}}), s.m_names);
}


TEST(DatabaseItem, materialXML) {
	Material m;
	// The nested Child element is unknown to the material and has to be skipped together with its
	// own child, or the reader would not end on a closing tag. Texts without a language prefix,
	// such as the source "s", are filed under "en".
	EXPECT_EQ("", readItem(m, "<Material id=\"10003\" category=\"3\" name=\"en:Concrete|de:Beton\" lambda=\"2.3\" rho=\"2400\" "
							  "cT=\"1000\" mu=\"80\" HPCM=\"5\" TPCMLow=\"21\" comment=\"en:c1|de:k1\" source=\"s\" producer=\"\" "
							  "productID=\"de:p\"><Child><x/></Child></Material>"));
	EXPECT_EQ(10003u, m.m_id);
	EXPECT_EQ(3u, m.category.m_categoryId);
	EXPECT_EQ("de:Beton|en:Concrete", m.multiLanguageName().toStdString());
	EXPECT_EQ(2.3, m.lambda);
	EXPECT_EQ(2400, m.rho);
	EXPECT_EQ(1000, m.cT);
	EXPECT_EQ(80, m.mu);
	EXPECT_EQ(5, m.HPCM);
	EXPECT_EQ(21, m.TPCMLow);
	EXPECT_EQ(names({{"en", "c1"}, {"de", "k1"}}), m.comment);
	EXPECT_EQ(names({{"en", "s"}}), m.source);
	EXPECT_TRUE(m.producer.isEmpty());
	EXPECT_EQ(names({{"de", "p"}}), m.productID);
	// Addresses are compared, not contents: textField must return a reference to the member
	// itself, so that writing through it changes the material. Index 1 is the comment and index 4
	// the product id.
	EXPECT_EQ(&m.comment, &m.textField(1));
	EXPECT_EQ(&m.productID, &m.textField(4));
	EXPECT_FALSE(m.m_sorptionIsotherm.m_valid); // no moisture storage given

	// missing id and category read as 0, optional numbers keep their defaults
	Material d;
	EXPECT_EQ("", readItem(d, "<M name=\"x\" lambda=\"1\" rho=\"2\" cT=\"3\" mu=\"abc\"/>"));
	EXPECT_EQ(0u, d.m_id);
	EXPECT_EQ(0u, d.category.m_categoryId);
	EXPECT_EQ(300, d.mu);
}


TEST(DatabaseItem, materialErrors) {
	struct Case { const char * attributes; const char * error; };
	// A missing attribute gives the same message as an unreadable one, and "inf" is refused as
	// unreadable too. With w80=4 the derived point at 92 % is 4 / 0.8 * 0.92 = 4.6, above
	// wsat=4.5, and taking off 1 % still leaves 4.554. The negative w80 would pass that
	// comparison, since -4.6 is below 4.5, so it needs a refusal of its own.
	const Case cases[] = {
		{ "lambda=\"x\" rho=\"1\" cT=\"1\"",		"Invalid value for attribute 'lambda'." },
		{ "lambda=\"1\" cT=\"1\"",					"Invalid value for attribute 'rho'." },
		{ "lambda=\"1\" rho=\"1\" cT=\"inf\"",		"Invalid value for attribute 'cT'." },
		// the heat transport divides by these: zero and negative values are refused
		{ "lambda=\"0\" rho=\"1\" cT=\"1\"",		"Invalid value for attribute 'lambda' of material with id '17', value must be > 0." },
		{ "lambda=\"1\" rho=\"-1\" cT=\"1\"",		"Invalid value for attribute 'rho' of material with id '17', value must be > 0." },
		{ "lambda=\"1\" rho=\"1\" cT=\"0\"",		"Invalid value for attribute 'cT' of material with id '17', value must be > 0." },
		{ "lambda=\"1\" rho=\"1\" cT=\"1\" w80=\"4\" wsat=\"4.5\"",
		  "Invalid sorption isotherm data for material for material name 'M'." },
		{ "lambda=\"1\" rho=\"1\" cT=\"1\" w80=\"-4\" wsat=\"4.5\"",
		  "Invalid sorption isotherm data for material for material name 'M'." },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.attributes);
		Material m;
		EXPECT_EQ(c.error, readItem(m, QString("<Material id=\"17\" name=\"M\" %1/>").arg(c.attributes)));
	}
}


TEST(DatabaseItem, sorptionIsotherm) {
	struct Case {
		const char *		attributes;
		std::vector<double>	rh;		// empty: no isotherm
		std::vector<double>	w;
	};
	// The number in an attribute name is the humidity in percent, so w97.5 becomes 0.975. The
	// curve always runs from (0, 0) to (1, wsat), and both w80 and wsat are needed to get one.
	// Without a given point from 92 % upwards one is derived on the line through zero and w80: 2 /
	// 0.8 * 0.92 = 2.3. Points below 80 %, such as w50, are kept.
	const Case cases[] = {
		// w92 = 3 / 0.8 * 0.92 = 3.45 equals wsat: reduced by 1 %
		{ "w80=\"3\" wsat=\"3.45\"",			{0, 0.8, 0.92, 1}, {0, 3, 3.4155, 3.45} },
		{ "w80=\"2\" wsat=\"10\"",				{0, 0.8, 0.92, 1}, {0, 2, 2.3, 10} },
		// a given point at or above 92 % replaces the derived one, without the check
		{ "w80=\"4\" w95=\"4.3\" wsat=\"4.5\"",	{0, 0.8, 0.95, 1}, {0, 4, 4.3, 4.5} },
		{ "w50=\"1\" w80=\"2\" w97.5=\"3\" wsat=\"4\"", {0, 0.5, 0.8, 0.975, 1}, {0, 1, 2, 3, 4} },
		// given points at 0, 80 and 100 % are replaced
		{ "w0=\"9\" w100=\"9\" w80=\"2\" w95=\"3\" wsat=\"4\"", {0, 0.8, 0.95, 1}, {0, 2, 3, 4} },
		{ "w80=\"3\"",							{}, {} },
		{ "wsat=\"3\"",							{}, {} },
		{ "",									{}, {} },
	};
	// Declared outside the loop so that messages from all cases are still held when the log is
	// searched afterwards.
	CapturingHandler h;
	for (const Case & c : cases) {
		SCOPED_TRACE(c.attributes);
		Material m;
		ASSERT_EQ("", readItem(m, QString("<Material name=\"M\" lambda=\"1\" rho=\"1\" cT=\"1\" %1/>").arg(c.attributes)));
		// Absent moisture data is no error: the read succeeds, and the spline stays invalid and
		// without points.
		if (c.rh.empty()) {
			EXPECT_FALSE(m.m_sorptionIsotherm.m_valid);
			EXPECT_TRUE(m.m_sorptionIsotherm.m_x.empty());
			continue;
		}
		ASSERT_TRUE(m.m_sorptionIsotherm.m_valid);
		ASSERT_TRUE(m.m_inverseSorptionIsotherm.m_valid);
		ASSERT_EQ(c.rh.size(), m.m_sorptionIsotherm.m_x.size());
		for (std::size_t i = 0; i < c.rh.size(); ++i) {
			// Compared with a few units of rounding tolerance, because values such as 3.4155 come
			// out of a multiplication and a division.
			EXPECT_DOUBLE_EQ(c.rh[i], m.m_sorptionIsotherm.m_x[i]);
			EXPECT_DOUBLE_EQ(c.w[i], m.m_sorptionIsotherm.m_y[i]);
			// The inverse spline swaps the axes, so its x values are the moisture contents of the
			// forward curve.
			EXPECT_DOUBLE_EQ(c.w[i], m.m_inverseSorptionIsotherm.m_x[i]);
		}
	}
	// points given at or above 92 % are logged with their humidity in percent
	EXPECT_TRUE(h.has(OLM::MT_Progress, "  95 %    4.3 kg/m3\n"));

	// humidities that do not increase give no isotherm
	Material direct;
	direct.setName("Direct");
	try {
		// Calls init directly, because points can then be handed over in an order that is not
		// increasing.
		direct.init({0.5, 0.2}, {1, 2});
		FAIL() << "expected an exception";
	}
	catch (OLM::Exception & ex) {
		// Just the start of the message is compared; what follows it is left open.
		EXPECT_EQ(0u, std::string(ex.what()).find("Error initializing Sorption Isotherm spline for material 'Direct': "));
	}

	// an isotherm whose moisture content falls cannot be inverted
	Material bad;
	// The humidities 0, 0.8, 0.95, 1 increase, so the forward spline is accepted. The moisture
	// contents 0, 4, 3, 5 become the x values of the inverse, and the step from 4 to 3 makes that
	// one fail.
	FragmentReader f("<Material name=\"Bad\" lambda=\"1\" rho=\"1\" cT=\"1\" w80=\"4\" w95=\"3\" wsat=\"5\"/>");
	try {
		bad.readXML(f.reader);
		FAIL() << "expected an exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ(0u, std::string(ex.what()).find("Error initializing reversed Sorption Isotherm spline for material 'Bad': "));
		EXPECT_EQ("[Material::init]", ex.messageStack().back().location);
	}
}


TEST(DatabaseItem, constructionTypeXML) {
	ConstructionType c;
	// The Layers element inside Info must be skipped as a whole and not taken for the real list.
	// Within the real list the tag name does not matter, stray text is ignored, and blanks around
	// a number are accepted.
	EXPECT_EQ("", readItem(c, "<CT id=\"10101\" name=\"Wall\"><Info><Layers/></Info><Layers>"
							  "<Layer materialId=\"10001\" d=\"0.01\"><sub/></Layer>text<Schicht materialId=\"x\" d=\" 0.2 \"/>"
							  "</Layers></CT>"));
	EXPECT_EQ(10101u, c.m_id);
	EXPECT_EQ((std::vector<double>{0.01, 0.2}), c.m_d);
	// Thickness and material id share an index, so the unreadable id "x" is stored as 0 and not
	// left out, which would shift the later layers.
	EXPECT_EQ((std::vector<unsigned int>{10001, 0}), c.m_materialIds);

	struct Case { const char * layers; const char * error; };
	const Case cases[] = {
		{ "<Layer materialId=\"1\" d=\"abc\"/>",	"Invalid value for attribute 'd'." },
		{ "<Layer materialId=\"1\" d=\"nan\"/>",	"Invalid value for attribute 'd'." },
		// the mesh divides each layer; a construction without layers has nothing to compute
		{ "<Layer materialId=\"1\" d=\"0\"/>",		"Invalid layer thickness d in construction type with id '5', value must be > 0." },
		{ "<Layer materialId=\"1\" d=\"-0.1\"/>",	"Invalid layer thickness d in construction type with id '5', value must be > 0." },
		{ "",										"Construction type with id '5' has no layers." },
	};
	for (const Case & k : cases) {
		SCOPED_TRACE(k.layers);
		ConstructionType t;
		// The number is parsed before its range is checked: "nan" gets the message for an
		// unreadable value, whereas 0 and -0.1 parse and then fail with the construction's id in
		// the text.
		EXPECT_EQ(k.error, readItem(t, QString("<CT id=\"5\"><Layers>%1</Layers></CT>").arg(k.layers)));
	}
}


TEST(DatabaseItem, windowTypeXML) {
	WindowType w;
	EXPECT_EQ("", readItem(w, "<WindowType id=\"10201\" name=\"W\" f=\"0.7\" g=\"0.6\" U=\"1.3\"><Other/>"
							  "<LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0 90</X><Y unit=\"%\">100 0</Y></LinearSpline>"
							  "</WindowType>"));
	EXPECT_EQ(10201u, w.m_id);
	EXPECT_EQ(0.7, w.f);
	EXPECT_EQ(0.6, w.g);
	EXPECT_EQ(1.3, w.U);
	EXPECT_EQ((std::vector<double>{0, 90}), w.RelativeSHGC.m_x);
	ASSERT_EQ(2u, w.RelativeSHGC.m_y.size());
	// Percent is converted to a fraction on reading, 100 becoming 1, while the angles stay in
	// degrees.
	EXPECT_DOUBLE_EQ(1.0, w.RelativeSHGC.m_y[0]);
	EXPECT_DOUBLE_EQ(0.0, w.RelativeSHGC.m_y[1]);

	struct Case { const char * content; const char * error; };
	// Each case breaks one thing: the function name, the x unit, the y unit, the number of values,
	// or the order of the angles. The unit "---" is refused even though its values 1 and 0 are
	// already fractions. In the last case the step from 60 down to 45 is the fault.
	const Case cases[] = {
		{ "<LinearSpline name=\"SHGC\"><X unit=\"Deg\">0 90</X><Y unit=\"%\">100 0</Y></LinearSpline>",
		  "Error reading LinearSpline data from WindowType parameter with id='7', unknown function 'SHGC'." },
		{ "<LinearSpline name=\"RelativeSHGC\"><X unit=\"Rad\">0 1</X><Y unit=\"%\">100 0</Y></LinearSpline>",
		  "Invalid x-value unit for LinearSpline of RelativeSHGC parameter." },
		{ "<LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0 90</X><Y unit=\"---\">1 0</Y></LinearSpline>",
		  "Invalid y-value unit for LinearSpline of RelativeSHGC parameter." },
		{ "<LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0 90</X><Y unit=\"%\">100</Y></LinearSpline>",
		  "Error reading LinearSpline data from WindowType parameter with id='7'." },
		// the solar gain interpolates in the curve: it must be a valid spline
		{ "<LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0 60 45</X><Y unit=\"%\">100 50 80</Y></LinearSpline>",
		  "Invalid data in linear spline 'RelativeSHGC' of WindowType with id='7', cannot create monotonically increasing spline." },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.content);
		CapturingHandler h;
		WindowType t;
		// The contents hold '%' as a unit, which is harmless because arg() is applied once and
		// does not search the inserted text for place markers.
		EXPECT_EQ(c.error, readItem(t, QString("<W id=\"7\" f=\"1\" g=\"1\" U=\"1\">%1</W>").arg(c.content)));
	}
	{
		// the spline's own error is logged before the reader error is raised
		CapturingHandler h;
		WindowType t;
		// One x value against two y values. The returned reader error is ignored here, as this
		// block is about the log.
		readItem(t, "<W id=\"7\" f=\"1\" g=\"1\" U=\"1\"><LinearSpline name=\"RelativeSHGC\"><X unit=\"Deg\">0</X>"
					"<Y unit=\"%\">1 2</Y></LinearSpline></W>");
		EXPECT_TRUE(h.has(OLM::MT_Error, "X and Y vector size mismatch."));
	}
	WindowType t;
	EXPECT_EQ("Invalid value for attribute 'g'.", readItem(t, "<W f=\"1\" U=\"1\"/>"));
}


TEST(DatabaseItem, shadingTypeXML) {
	ShadingType s;
	EXPECT_EQ("", readItem(s, "<S id=\"10301\" name=\"Blind\" z=\"0.25\"><x/></S>"));
	EXPECT_EQ(10301u, s.m_id);
	EXPECT_EQ(0.25, s.z);
	EXPECT_EQ("Blind", s.multiLanguageName().toStdString());
	ShadingType t;
	EXPECT_EQ("Invalid value for attribute 'z'.", readItem(t, "<S id=\"1\"/>"));
}


TEST(DatabaseItem, sameParameters) {
	Material a;
	a.setName("en:A");
	Material b = a;
	// Deviations of 5e-11 lie within the comparison's tolerance. Category and comment are changed
	// as well, and neither counts as a parameter.
	b.mu = 300 + 5e-11;
	b.lambda += 5e-11;
	b.category = MaterialCategory(4);
	b.comment["en"] = "other";
	EXPECT_TRUE(a.sameParametersAs(b));
	// differences that change the computation are never folded
	b.mu = 10;
	EXPECT_FALSE(a.sameParametersAs(b));
	// Starting again from a copy of a keeps the checks apart, so that a single difference decides
	// each result.
	b = a;
	b.init({0, 0.8, 1}, {0, 2, 3});
	EXPECT_FALSE(a.sameParametersAs(b));
	Material c = a;
	c.init({0, 0.8, 1}, {0, 2, 3});
	EXPECT_TRUE(c.sameParametersAs(b));
	// The humidities agree and the last moisture content alone differs, so the y values must be
	// compared too.
	c.init({0, 0.8, 1}, {0, 2, 4});
	EXPECT_FALSE(c.sameParametersAs(b));
	b = a;
	// Bounds the tolerance from above: a difference of 1e-9 already counts.
	b.HPCM = 1e-9;
	EXPECT_FALSE(a.sameParametersAs(b));
	b = a;
	// Same text, other language: names are compared as maps, so the language is part of the
	// identity.
	b.setName("de:A");
	EXPECT_FALSE(a.sameParametersAs(b));

	WindowType w1, w2;
	EXPECT_TRUE(w1.sameParametersAs(w2));
	w2.RelativeSHGC.setValues({0, 90}, {1, 0});
	EXPECT_FALSE(w1.sameParametersAs(w2));
	w1.RelativeSHGC.setValues({0, 90}, {1, 0});
	EXPECT_TRUE(w1.sameParametersAs(w2));
	w2.U = 1.1;
	EXPECT_FALSE(w1.sameParametersAs(w2));

	ConstructionType c1, c2;
	c1.m_d = {0.1, 0.2};
	c1.m_materialIds = {1, 2};
	c2 = c1;
	// The id is no parameter; otherwise equal constructions stored under two ids could not be
	// recognised as duplicates.
	c2.m_id = 99;
	EXPECT_TRUE(c1.sameParametersAs(c2));
	c2.m_materialIds[1] = 3;
	EXPECT_FALSE(c1.sameParametersAs(c2));
	c2 = c1;
	// Both vectors are shortened together, as they describe the same layers. The remaining layer
	// matches, so the difference in length has to decide.
	c2.m_d.pop_back();
	c2.m_materialIds.pop_back();
	EXPECT_FALSE(c1.sameParametersAs(c2));
	c1.m_d[0] = std::nan("");
	c2 = c1;
	EXPECT_FALSE(c1.sameParametersAs(c2)); // NaN never equals

	ShadingType s1, s2;
	s2.z = 0.5;
	EXPECT_FALSE(s1.sameParametersAs(s2));
}


TEST(Database, addAndLookup) {
	Database db;
	WindowType w;
	// An id of 0 asks for the next one from the counter, which starts at 10001. The chosen id is
	// returned and also written into the caller's object.
	EXPECT_EQ(10001u, db.addWindowType(w, 0));
	EXPECT_EQ(10001u, w.m_id);
	EXPECT_EQ(10005u, db.addWindowType(w, 10005));
	// Taking 10005 on request has not moved the counter, so the next automatic id is 10002.
	EXPECT_EQ(10002u, db.addWindowType(w, 0));
	// a taken id gets the counter's next free id, skipping taken ones
	EXPECT_EQ(3u, db.addWindowType(w, 3));
	// Puts the counter just before a taken id: 10005 is in use, so the search must go on to 10006.
	db.m_lastWindowTypeId = 10004;
	EXPECT_EQ(10006u, db.addWindowType(w, 3));
	// The same object was added five times with changing ids, so matching keys and ids show that
	// the map holds copies of its own.
	for (const auto & e : db.m_windowTypes)
		EXPECT_EQ(e.first, e.second.m_id);

	// the kinds count independently
	Material m;
	EXPECT_EQ(10001u, db.addMaterial(m, 0));
	ConstructionType c;
	c.m_d = {0.2};
	c.m_materialIds = {10001};
	EXPECT_EQ(7u, db.addConstructionType(c, 7));
	ShadingType s;
	EXPECT_EQ(10001u, db.addShadingType(s, 0));

	// Lookup returns a null pointer for an unknown id, so the result is asserted before it is
	// dereferenced.
	ASSERT_NE(nullptr, db.constructionType(7));
	EXPECT_EQ((std::vector<double>{0.2}), db.constructionType(7)->m_d);
	EXPECT_EQ(nullptr, db.constructionType(8));
	EXPECT_NE(nullptr, db.windowType(10005));
	EXPECT_EQ(nullptr, db.windowType(0));
	EXPECT_NE(nullptr, db.shadingType(10001));
	EXPECT_EQ(nullptr, db.shadingType(10002));
}


TEST(Database, readSubSectionErrorNamesTheItem) {
	// The comment and the line break between the elements do not count, so the faulty element is
	// number 3. Tag names are free here as well: "Mat" is read like "M".
	FragmentReader f("<Materials><M id=\"1\" lambda=\"1\" rho=\"1\" cT=\"1\"/><!-- c -->\n"
					 "<M id=\"2\" lambda=\"1\" rho=\"1\" cT=\"1\"/><Mat id=\"3\" lambda=\"x\" rho=\"1\" cT=\"1\"/></Materials>");
	QList<Material> items;
	try {
		readSubSection(f.reader, &items);
		FAIL() << "expected an exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ("Invalid value for attribute 'lambda'.\nError reading XML tag #3.", std::string(ex.what()));
		EXPECT_EQ("[readSubSection]", ex.messageStack().back().location);
	}
	// Items read before the error stay in the caller's list; nothing is rolled back.
	EXPECT_EQ(2, items.size());

	FragmentReader g("<ShadingTypes> <A id=\"4\" z=\"0.5\"/> <B z=\"0.2\"/> </ShadingTypes><after/>");
	QList<ShadingType> shadings;
	readSubSection(g.reader, &shadings);
	ASSERT_EQ(2, shadings.size());
	EXPECT_EQ(4u, shadings[0].m_id);
	EXPECT_EQ(0.2, shadings[1].z);
	// Reading stops on the section's own closing tag and leaves the following "after" element
	// untouched, so a caller can continue with the next sibling.
	EXPECT_TRUE(g.reader.isEndElement());
	EXPECT_EQ("ShadingTypes", g.reader.name().toString().toStdString());
}
