#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OLM_Exception.h"
#include "OLM_Unit.h"
#include "OLM_UnitData.h"
#include "OLM_UnitList.h"
#include "OLM_UnitVector.h"

namespace {

const OLM::UnitList& units() { return OLM::UnitList::instance(); }

unsigned int idOf(const std::string& name) {
	const OLM::UnitData* u = units().retrieve(name);
	return u == nullptr ? 0xFFFFFFFFu : u->m_id;
}

double convert(double v, const std::string& from, const std::string& to) {
	units().convert(OLM::Unit(from).id(), OLM::Unit(to).id(), v);
	return v;
}

// Runs f, expects an OLM::Exception whose newest record has the given text and location.
void expectThrow(const std::function<void()>& f, const std::string& what, const std::string& location) {
	try {
		f();
		ADD_FAILURE() << "no exception, expected: " << what;
	}
	catch (OLM::Exception& ex) {
		ASSERT_FALSE(ex.messageStack().empty());
		EXPECT_EQ(ex.messageStack().back().what, what);
		EXPECT_EQ(ex.messageStack().back().location, location);
	}
}

} // namespace


TEST(UnitTable, completeAndConsistent) {
	const OLM::UnitList& list = units();
	ASSERT_EQ(list.size(), 251u);
	std::set<std::string> names;
	std::set<unsigned int> groups;
	unsigned int pos = 0;
	for (const OLM::UnitData* u : list) {
		EXPECT_EQ(u->m_id, pos) << u->m_name;
		EXPECT_TRUE(names.insert(u->m_name).second) << "duplicate name " << u->m_name;
		EXPECT_LE(u->m_baseUnit, u->m_id);
		const OLM::UnitData* base = list.retrieve(u->m_baseUnit);
		EXPECT_EQ(base->m_baseUnit, base->m_id) << u->m_name;
		EXPECT_EQ(base->m_operation, 0u);
		if (u->m_baseUnit == u->m_id) {
			groups.insert(u->m_id);
			EXPECT_EQ(u->m_factor, 1.0);
		}
		else if (u->m_operation == 5)
			EXPECT_EQ(u->m_factor, 0.0) << u->m_name;
		else
			EXPECT_NE(u->m_factor, 0.0) << u->m_name;
		++pos;
	}
	EXPECT_EQ(groups.size(), 78u);

	// ids listed for reference; several of them are relied upon by project and climate files
	const std::vector<std::pair<const char*, unsigned int> > ids = {
		{"undefined", 0}, {"m", 1}, {"s", 13}, {"sqrt(s)", 18}, {"ms", 20}, {"kg/m3", 65},
		{"log(\xC2\xB5g/m3)", 75}, {"\xC2\xB5g/s", 50}, {"W/m2", 144}, {"---", 175}, {"%", 176},
		{"1/8", 179}, {"K", 182}, {"C", 183}, {"Pa", 187}, {"Rad", 198}, {"Deg", 199}, {"-", 223},
		{"1/h", 237}, {"W/m2s", 238}, {"kW/Person", 246}, {"m2/m3", 250}
	};
	for (const auto& c : ids)
		EXPECT_EQ(idOf(c.first), c.second) << c.first;
	EXPECT_EQ(units().retrieve(std::string("degC")), nullptr);
}


TEST(UnitTable, roundTripThroughBaseUnit) {
	const OLM::UnitList& list = units();
	for (const OLM::UnitData* u : list) {
		if (u->m_operation == 5 || u->m_id == 0)
			continue;
		const OLM::UnitData* base = list.retrieve(u->m_baseUnit);
		for (double v : {37.25, -4.5}) {
			double x = v;
			list.convert(u, base, x);
			list.convert(base, u, x);
			EXPECT_NEAR(x, v, 1e-12*std::fabs(v)) << u->m_name;
		}
	}
}


TEST(UnitConversion, physicalReferences) {
	struct Case { double value; const char* from; const char* to; double expected; double relTol; };
	const Case cases[] = {
		{20,		"C",		"K",		293.15,				1e-14},
		{293.15,	"K",		"C",		20,					1e-12},
		{1,			"h",		"s",		3600,				1e-15},
		{7200,		"s",		"h",		2,					1e-15},
		{90,		"min",		"h",		1.5,				1e-15},
		{1,			"a",		"h",		8760,				1e-15},
		{31536000,	"s",		"a",		1,					1e-15},
		{250,		"ms",		"s",		0.25,				1e-15},
		{1,			"kWh",		"J",		3.6e6,				1e-15},
		{1,			"kWh",		"MJ",		3.6,				1e-15},
		{1,			"W",		"J/h",		3600,				1e-15},
		{1,			"kJ/d",		"W",		1000.0/86400,		1e-14},
		{1,			"Bar",		"Pa",		1e5,				1e-12},
		{1,			"Torr",		"Pa",		133.322,			1e-5},
		{1,			"PSI",		"Pa",		6894.76,			1e-5},
		{1,			"g/cm3",	"kg/m3",	1000,				1e-15},
		{1,			"\xC2\xB5g/s",	"kg/s",	1e-9,				1e-15},
		{1,			"l/m2h",	"mm/h",		1,					1e-15},
		{1,			"m3/h",		"dm3/s",	1.0/3.6,			1e-14},
		{180,		"Deg",		"Rad",		3.14159265358979,	1e-5},
		{50,		"%",		"---",		0.5,				1e-15},
		{12,		"Vol%",		"m3/m3",	0.12,				1e-15},
		{1,			"1/h",		"1/s",		1.0/3600,			1e-15},
		{1,			"kg/m2h05",	"kg/m2s05",	1.0/60,				1e-15},
		{1,			"kW/m2",	"J/m2s",	1000,				1e-15},
		{5,			"mm",		"cm",		0.5,				1e-15},
		{1,			"m3",		"dm3",		1000,				1e-15},
		{1,			"cm2",		"m2",		1e-4,				1e-15},
		{1,			"g/m2h",	"kg/m2s",	1e-3/3600,			1e-14},
		{1,			"\xC2\xB5g/m3h",	"kg/m3s",	1e-9/3600,	1e-14},
		{1,			"J/cm3",	"kJ/m3",	1000,				1e-14},
		{1,			"W/mm3",	"W/m3",		1e9,				1e-15},
		{1,			"kJ/kgK",	"J/gK",		1,					1e-15},
		{1,			"mol/cm3",	"mol/ltr",	1000,				1e-14},
		{1,			"g/mol",	"kg/mol",	1e-3,				1e-15},
		{1,			"m3mm/m3m",	"m3m/m3m",	1e-3,				1e-15},
		{1,			"W/m2h",	"W/m2s",	1.0/3600,			1e-15},
		{1,			"cm/h",		"m/s",		0.01/3600,			1e-14},
		{1,			"m2/h",		"cm2/s",	1e4/3600,			1e-14},
		{1,			"g/a",		"kg/s",		1e-3/31536000,		1e-14},
		{1,			"kLux",		"Lux",		1000,				1e-15}
	};
	for (const Case& c : cases)
		EXPECT_NEAR(convert(c.value, c.from, c.to), c.expected, c.relTol*std::fabs(c.expected))
			<< c.value << " " << c.from << " -> " << c.to;
}


TEST(UnitConversion, relationsOfTheTable) {
	double f = 0;
	unsigned int op = 99;
	OLM::Unit("K").conversionTo(OLM::Unit("C"), f, op);
	EXPECT_EQ(op, 1u);
	EXPECT_DOUBLE_EQ(f, -273.15);
	OLM::Unit("min").conversionTo(OLM::Unit("h").id(), f, op);
	EXPECT_EQ(op, 3u);
	EXPECT_DOUBLE_EQ(f, 60.0/3600);
	OLM::Unit("C").conversionTo(OLM::Unit("C"), f, op);	// the unit itself: short cut
	EXPECT_EQ(op, 3u);
	EXPECT_EQ(f, 1.0);
	units().relate_units(units().retrieve(183u), units().retrieve(183u), f, op);	// C to C by the rules
	EXPECT_EQ(op, 1u);
	EXPECT_EQ(f, 0.0);
	units().relate_units(units().retrieve(182u), units().retrieve(182u), f, op);
	EXPECT_EQ(op, 0u);
	OLM::Unit("g/m3").conversionTo(OLM::Unit("log(g/m3)"), f, op);
	EXPECT_EQ(op, 5u);
	EXPECT_EQ(f, 1.0);
}


TEST(UnitConversion, relationRulesOnHandMadeUnits) {
	// Units of one group with base B: P = B + 10, S = B - 4, M = B * 8, D = B / 2, Z = B * 0.
	const OLM::UnitData B(0, "B", 0, 1, 0), P(1, "P", 0, 10, 1), S(2, "S", 0, 4, 2),
						M(3, "M", 0, 8, 3), D(4, "D", 0, 2, 4), Z(5, "Z", 0, 0, 3), Z2(6, "Z2", 0, 0, 4);
	// value 6 in B is: 16 P, 2 S, 48 M, 3 D
	struct Case { const OLM::UnitData* a; double va; const OLM::UnitData* b; double vb; };
	const Case cases[] = {
		{&B, 6, &P, 16}, {&B, 6, &S, 2}, {&B, 6, &M, 48}, {&B, 6, &D, 3},
		{&P, 16, &B, 6}, {&S, 2, &B, 6}, {&M, 48, &B, 6}, {&D, 3, &B, 6},
		{&P, 16, &S, 2}, {&S, 2, &P, 16}, {&M, 48, &D, 3}, {&D, 3, &M, 48}, {&M, 48, &M, 48}
	};
	for (const Case& c : cases) {
		double f;
		unsigned int op;
		units().relate_units(c.a, c.b, f, op);
		ASSERT_TRUE(op == 1 || op == 3) << c.a->m_name << "->" << c.b->m_name;
		const double v = (op == 1) ? c.va + f : c.va*f;
		EXPECT_DOUBLE_EQ(v, c.vb) << c.a->m_name << "->" << c.b->m_name;
	}

	double f;
	unsigned int op;
	const std::string loc = "[UnitList::relate_units]";
	expectThrow([&]{ units().relate_units(&M, &P, f, op); },
		"+ and - operations not allowed when using * and / operations! (tried to convert [M] to [P] )!", loc);
	expectThrow([&]{ units().relate_units(&S, &D, f, op); },
		"* and / operations not allowed when using + and - operations! (tried to convert [S] to [D] )!", loc);
	expectThrow([&]{ units().relate_units(&Z, &B, f, op); }, "Div by zero! (tried to convert [Z] to [B] )!", loc);
	expectThrow([&]{ units().relate_units(&B, &Z2, f, op); }, "Div by zero! (tried to convert [B] to [Z2] )!", loc);
	expectThrow([&]{ units().relate_units(&M, &Z2, f, op); }, "Div by zero! (tried to convert [M] to [Z2] )!", loc);
}


TEST(UnitConversion, errors) {
	double v = 5;
	expectThrow([&]{ units().convert(OLM::Unit("m").id(), OLM::Unit("s").id(), v); },
		"Can't relate unit [m] to [s]!", "[UnitList::relate_units]");
	EXPECT_EQ(v, 5);
	expectThrow([]{ OLM::Unit u("degC"); }, "Unit 'degC' not found.", "[Unit::Unit]");
	OLM::Unit u("K");
	expectThrow([&]{ u.set("degC"); }, "Unit 'degC' not found.", "[Unit::set]");
	EXPECT_EQ(u.name(), "K");
	expectThrow([]{ OLM::Unit u(251u); }, "Unit index 251 out of range 0..250.", "[Unit::Unit]");
	expectThrow([]{ units().retrieve(251u); }, "[UnitList::retrieve]  Unit index 251 out of range 0..250!",
		"[UnitList::retrieve]");
	EXPECT_EQ(OLM::Unit(250u).name(), "m2/m3");
	EXPECT_EQ(OLM::Unit().name(), "undefined");
	EXPECT_EQ(OLM::Unit("C").baseUnitId(), 182u);
}


TEST(UnitConversion, specialUnitsInTheList) {
	EXPECT_NEAR(convert(1000, "g/m3", "log(g/m3)"), 3, 1e-14);
	EXPECT_NEAR(convert(3, "log(kg/m3)", "g/m3"), 1e6, 1e-6);
	EXPECT_NEAR(convert(2, "log(mg/m3)", "log(\xC2\xB5g/m3)"), 5, 1e-14);
	EXPECT_NEAR(convert(1, "sqrt(h)", "sqrt(s)"), 60, 1e-12);
	EXPECT_NEAR(convert(3, "sqrt(s)", "min"), 9.0/60, 1e-15);
	EXPECT_NEAR(convert(7200, "s", "sqrt(h)"), std::sqrt(2.0), 1e-14);
	EXPECT_NEAR(convert(-60, "log(kg/m3)", "log(g/m3)"), -57, 1e-12);	// no floor in the list

	const std::string loc = "[UnitList::convert_special]";
	double v = -1;
	expectThrow([&]{ units().convert(OLM::Unit("s").id(), OLM::Unit("sqrt(s)").id(), v); },
		"Trying to take square root of negative number!", loc);
	EXPECT_EQ(v, -1);
	v = 0;
	expectThrow([&]{ units().convert(OLM::Unit("g/m3").id(), OLM::Unit("log(g/m3)").id(), v); },
		"Trying to take logarithm of zero or negative number!", loc);
	EXPECT_EQ(v, 0);
}


TEST(UnitVector, convertsSeries) {
	OLM::UnitVector vec;
	vec.m_name = "T";
	vec.m_unit = OLM::Unit("C");
	vec.m_data = {-10, 0, 25};
	vec.convert(OLM::Unit("K"));
	EXPECT_EQ(vec.m_unit, OLM::Unit("K"));
	ASSERT_EQ(vec.m_data.size(), 3u);
	EXPECT_DOUBLE_EQ(vec.m_data[0], 263.15);
	EXPECT_DOUBLE_EQ(vec.m_data[2], 298.15);
	EXPECT_EQ(vec.m_name, "T");

	vec.m_unit = OLM::Unit("g/m3");
	vec.m_data = {1000, 0, 1e-60};
	vec.convert(OLM::Unit("log(kg/m3)"));
	EXPECT_NEAR(vec.m_data[0], 0, 1e-14);
	EXPECT_EQ(vec.m_data[1], -50);		// floored instead of failing
	EXPECT_EQ(vec.m_data[2], -50);
	vec.convert(OLM::Unit("log(g/m3)"));
	EXPECT_NEAR(vec.m_data[0], 3, 1e-14);
	EXPECT_EQ(vec.m_data[1], -50);
	vec.convert(OLM::Unit("mg/m3"));
	EXPECT_NEAR(vec.m_data[0], 1e6, 1e-6);
	EXPECT_DOUBLE_EQ(vec.m_data[1], 1e-50*1e6);	// the floor is 1e-50 kg/m3, whatever the scale

	double x = -60;
	OLM::UnitVector logs;
	logs.m_unit = OLM::Unit("log(kg/m3)");
	logs.convert_special(OLM::Unit("log(g/m3)").id(), x);
	EXPECT_EQ(x, -50);

	vec.m_unit = OLM::Unit("s");
	vec.m_data = {16, 3600};
	vec.convert(OLM::Unit("sqrt(s)"));
	EXPECT_DOUBLE_EQ(vec.m_data[0], 4);
	EXPECT_DOUBLE_EQ(vec.m_data[1], 60);
	vec.convert(OLM::Unit("sqrt(h)"));
	EXPECT_NEAR(vec.m_data[1], 1, 1e-15);
	vec.convert(OLM::Unit("h"));
	EXPECT_NEAR(vec.m_data[1], 1, 1e-15);
}


TEST(UnitVector, failedConversionLeavesSeriesUnchanged) {
	OLM::UnitVector vec;
	vec.m_unit = OLM::Unit("s");
	vec.m_data = {4, -1, 9};
	expectThrow([&]{ vec.convert(OLM::Unit("sqrt(s)")); },
		"Conversion error (square-root of negative number)!", "[UnitVector::convert_special]");
	EXPECT_EQ(vec.m_unit, OLM::Unit("s"));
	EXPECT_EQ(vec.m_data, (std::vector<double>{4, -1, 9}));

	vec.m_unit = OLM::Unit("log(kg/m3)");
	vec.m_data = {1, 60};	// 10^60 is out of range of the checked power function
	EXPECT_THROW(vec.convert(OLM::Unit("kg/m3")), OLM::Exception);
	EXPECT_EQ(vec.m_unit, OLM::Unit("log(kg/m3)"));
	EXPECT_EQ(vec.m_data, (std::vector<double>{1, 60}));

	expectThrow([&]{ vec.convert(OLM::Unit("m")); }, "Can't relate unit [log(kg/m3)] to [m]!", "[UnitList::relate_units]");
	EXPECT_EQ(vec.m_unit, OLM::Unit("log(kg/m3)"));
}


TEST(PtrList, ownsAndRejectsDuplicates) {
	OLM::ptr_list<int> list;
	int* p = new int(3);
	list.add(p);
	list.add(nullptr);
	list.add(nullptr);
	expectThrow([&]{ list.add(p); }, "Pointer already exists in the list.", "[ptr_list<T>::add]");
	EXPECT_EQ(list.size(), 3u);
	list.clear();
	EXPECT_TRUE(list.empty());
}
