/*
 * Checks the unit table of the OLM library and the conversions built on it, from single table rows
 * up to whole data series. The tests reach one shared list through a helper and read it without
 * changing it, so they do not depend on each other's order. A conversion first relates two rows,
 * which yields an operation code and a factor, and then applies both to a value in place. Expected
 * numbers come from definitions or hand calculation, and one test passes rows of its own to the
 * relation rules. Failing input is checked for the text and origin of its error and for leaving
 * the caller's data as it was.
 */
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

// The reference is const, so a test can look up and convert but cannot alter the list that the
// other tests share.
const OLM::UnitList& units() { return OLM::UnitList::instance(); }

// An unknown name yields 0xFFFFFFFF, which no row has because the ids run from 0 to 250. A missing
// unit therefore shows up as an id mismatch instead of a null dereference.
unsigned int idOf(const std::string& name) {
	const OLM::UnitData* u = units().retrieve(name);
	return u == nullptr ? 0xFFFFFFFFu : u->m_id;
}

// The list converts in place, so v is taken by value and the changed copy is returned. A
// misspelled unit name throws from the Unit constructor before anything is converted.
double convert(double v, const std::string& from, const std::string& to) {
	units().convert(OLM::Unit(from).id(), OLM::Unit(to).id(), v);
	return v;
}

// Runs f, expects an OLM::Exception whose newest record has the given text and location.
void expectThrow(const std::function<void()>& f, const std::string& what, const std::string& location) {
	try {
		f();
		// Reached only when f returns normally. An exception of another type is not caught here
		// and is left to the test framework.
		ADD_FAILURE() << "no exception, expected: " << what;
	}
	catch (OLM::Exception& ex) {
		// back() needs at least one record, so an empty stack must stop here. The ASSERT leaves
		// this helper only, and the calling test carries on.
		ASSERT_FALSE(ex.messageStack().empty());
		EXPECT_EQ(ex.messageStack().back().what, what);
		EXPECT_EQ(ex.messageStack().back().location, location);
	}
}

} // namespace


// Checks the structure that conversions rest on: an id equals the position in the list, names are
// unique, and one step leads from a unit to the base of its group.
TEST(UnitTable, completeAndConsistent) {
	const OLM::UnitList& list = units();
	// Fatal on purpose, since the ids and positions below are meaningless for a list of another
	// length. A new unit changes this count as well as the 0..250 in the range errors tested
	// further down.
	ASSERT_EQ(list.size(), 251u);
	std::set<std::string> names;
	std::set<unsigned int> groups;
	unsigned int pos = 0;
	for (const OLM::UnitData* u : list) {
		EXPECT_EQ(u->m_id, pos) << u->m_name;
		// insert reports false in second when the name is already in the set, which makes a lookup
		// by name ambiguous.
		EXPECT_TRUE(names.insert(u->m_name).second) << "duplicate name " << u->m_name;
		// A base never stands behind its members: C has id 183 and its base K has 182. For id 0
		// this leaves only 0, so "undefined" is its own base.
		EXPECT_LE(u->m_baseUnit, u->m_id);
		const OLM::UnitData* base = list.retrieve(u->m_baseUnit);
		// The base of a base is the base itself, so there are no chains: C leads to K, and K leads
		// to K.
		EXPECT_EQ(base->m_baseUnit, base->m_id) << u->m_name;
		EXPECT_EQ(base->m_operation, 0u);
		// A row that is its own base stands for one group and must have the neutral factor 1.
		// Operation 5 marks units that convert by a formula and carry factor 0. For the remaining
		// rows a factor of 0 would lead to a division by zero or wipe out the value.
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
	// Each group contributes its base exactly once, and "undefined" counts as a group of its own.
	// Adding a unit to an existing group leaves this number alone, while a new base unit raises
	// it.
	EXPECT_EQ(groups.size(), 78u);

	// ids listed for reference; several of them are relied upon by project and climate files
	const std::vector<std::pair<const char*, unsigned int> > ids = {
		{"undefined", 0}, {"m", 1}, {"s", 13}, {"sqrt(s)", 18}, {"ms", 20}, {"kg/m3", 65},
		{"log(\xC2\xB5g/m3)", 75}, {"\xC2\xB5g/s", 50}, {"W/m2", 144}, {"---", 175}, {"%", 176},
		{"1/8", 179}, {"K", 182}, {"C", 183}, {"Pa", 187}, {"Rad", 198}, {"Deg", 199}, {"-", 223},
		{"1/h", 237}, {"W/m2s", 238}, {"kW/Person", 246}, {"m2/m3", 250}
	};
	// The names with a micro sign are spelled with its two UTF-8 bytes C2 B5, the spelling that
	// the lookup has to match.
	for (const auto& c : ids)
		EXPECT_EQ(idOf(c.first), c.second) << c.first;
	// A lookup by name answers an unknown unit with a null pointer, while a lookup by index
	// throws, as the error test shows.
	EXPECT_EQ(units().retrieve(std::string("degC")), nullptr);
}


// Converts to the base and back. A wrong factor can pass unnoticed here because it cancels on the
// way back; the reference tests below are there to catch that.
TEST(UnitTable, roundTripThroughBaseUnit) {
	const OLM::UnitList& list = units();
	for (const OLM::UnitData* u : list) {
		// Formula units cannot take both test values: -4.5 sqrt(s) squares to 20.25 s, and its
		// root is 4.5, so the sign is lost.
		if (u->m_operation == 5 || u->m_id == 0)
			continue;
		const OLM::UnitData* base = list.retrieve(u->m_baseUnit);
		for (double v : {37.25, -4.5}) {
			double x = v;
			// This overload takes the table rows themselves and overwrites x, so the second call
			// starts from the result of the first.
			list.convert(u, base, x);
			list.convert(base, u, x);
			EXPECT_NEAR(x, v, 1e-12*std::fabs(v)) << u->m_name;
		}
	}
}


TEST(UnitConversion, physicalReferences) {
	// relTol is relative to the expected value. It is wide for Torr, PSI and Deg, where rounded
	// constants meet, and near double precision for most other rows.
	struct Case { double value; const char* from; const char* to; double expected; double relTol; };
	// The rows can be checked by hand: 1 m3/h is 1000 dm3 in 3600 s, which is 1/3.6 dm3/s, and 1
	// kJ/d is 1000 J in 86400 s, about 0.01157 W.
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
	// EXPECT_NEAR wants an absolute bound, so relTol is scaled: 20 C to K allows 293.15*1e-14,
	// about 2.9e-12.
	for (const Case& c : cases)
		EXPECT_NEAR(convert(c.value, c.from, c.to), c.expected, c.relTol*std::fabs(c.expected))
			<< c.value << " " << c.from << " -> " << c.to;
}


// One reference value per unit, from the physical definitions of the units and not from the
// table: "1 <unit> is <inBase> of its group's base unit". Every unit of the list has an entry, so
// a wrong factor or offset of any unit fails here, in both directions of conversion.
TEST(UnitConversion, independentReferenceForEveryUnit) {
	// SI prefixes and units of time, volume and mass
	const double milli = 1e-3, centi = 1e-2, deci = 1e-1, kilo = 1e3, mega = 1e6, giga = 1e9, micro = 1e-6;
	// Built up in seconds: 60, 3600, 86400 and 31536000. A year of 365.25 days would make the
	// units per year fail.
	const double minute = 60, hour = 60*minute, day = 24*hour, year = 365*day;	// the 365-day year
	const double litre = 1e-3;													// m3
	const double gram = 1e-3;													// kg
	const double pi = 3.14159265358979323846;
	// 1 Torr = 1/760 of the standard atmosphere; 1 psi = 1 lbf/in2 with the avoirdupois pound
	// (0.45359237 kg), standard gravity (9.80665 m/s2) and the inch (0.0254 m)
	const double torr = 101325.0/760;
	// Works out to 4.44822 N on 0.00064516 m2, about 6894.757 Pa.
	const double psi = 0.45359237*9.80665/(0.0254*0.0254);
	const double degree = pi/180;

	// the table gives Torr, PSI and Deg with six significant digits: their tolerances allow that
	// rounding and nothing more
	const double exact = 1e-14;
	// The tolerance can be applied to inBase without fabs because the reference factors are
	// positive.
	struct Ref { const char* unit; double inBase; double relTol; };
	const Ref refs[] = {
		{"undefined", 1, exact},
		// length, area, volume
		{"m", 1, exact}, {"mm", milli, exact}, {"cm", centi, exact}, {"dm", deci, exact},
		{"m2", 1, exact}, {"mm2", milli*milli, exact}, {"cm2", centi*centi, exact}, {"dm2", deci*deci, exact},
		{"m3", 1, exact}, {"mm3", milli*milli*milli, exact}, {"cm3", centi*centi*centi, exact}, {"dm3", deci*deci*deci, exact},
		// time and time per time
		{"s", 1, exact}, {"min", minute, exact}, {"h", hour, exact}, {"d", day, exact}, {"a", year, exact}, {"ms", milli, exact},
		{"s/s", 1, exact}, {"min/s", minute, exact}, {"h/s", hour, exact}, {"d/s", day, exact}, {"a/s", year, exact},
		// velocity, diffusivity, acceleration
		{"m/s", 1, exact}, {"cm/s", centi, exact}, {"cm/h", centi/hour, exact}, {"cm/d", centi/day, exact},
		{"m2/s", 1, exact}, {"cm2/s", centi*centi, exact}, {"m2/h", 1/hour, exact}, {"cm2/h", centi*centi/hour, exact},
		{"m/s2", 1, exact},
		// vapour permeability: kg/(m2 s Pa) = kg/(m2 s kg/(m s2)) = s/m
		{"s/m", 1, exact}, {"kg/m2sPa", 1, exact}, {"s2/m2", 1, exact},
		// mass and mass flows
		{"kg", 1, exact}, {"g", gram, exact}, {"mg", milli*gram, exact},
		{"kg/ms", 1, exact},
		{"kg/s", 1, exact}, {"kg/h", 1/hour, exact}, {"kg/d", 1/day, exact}, {"g/s", gram, exact}, {"g/h", gram/hour, exact},
		{"g/d", gram/day, exact}, {"g/a", gram/year, exact}, {"mg/s", milli*gram, exact}, {"\xC2\xB5g/s", micro*gram, exact},
		{"kg/m2", 1, exact}, {"kg/dm2", 1/(deci*deci), exact}, {"g/dm2", gram/(deci*deci), exact},
		{"g/cm2", gram/(centi*centi), exact}, {"mg/m2", milli*gram, exact},
		{"kg/m2s", 1, exact}, {"g/m2s", gram, exact}, {"g/m2h", gram/hour, exact}, {"g/m2d", gram/day, exact},
		{"kg/m2h", 1/hour, exact}, {"mg/m2s", milli*gram, exact}, {"\xC2\xB5g/m2s", micro*gram, exact},
		{"mg/m2h", milli*gram/hour, exact}, {"\xC2\xB5g/m2h", micro*gram/hour, exact},
		// densities and their rates
		{"kg/m3", 1, exact}, {"kg/dm3", 1/(deci*deci*deci), exact}, {"g/dm3", gram/(deci*deci*deci), exact},
		{"g/cm3", gram/(centi*centi*centi), exact}, {"g/m3", gram, exact}, {"mg/m3", milli*gram, exact},
		{"\xC2\xB5g/m3", micro*gram, exact},
		{"kg/m3s", 1, exact}, {"g/m3s", gram, exact}, {"g/m3h", gram/hour, exact}, {"kg/m3h", 1/hour, exact},
		{"mg/m3s", milli*gram, exact}, {"\xC2\xB5g/m3s", micro*gram, exact}, {"mg/m3h", milli*gram/hour, exact},
		{"\xC2\xB5g/m3h", micro*gram/hour, exact},
		{"kg/m", 1, exact}, {"g/m", gram, exact}, {"g/mm", gram/milli, exact}, {"kg/mm", 1/milli, exact},
		{"kg/kg", 1, exact}, {"g/kg", gram, exact}, {"mg/kg", milli*gram, exact},
		// energy: 1 Wh = 3600 J
		{"J", 1, exact}, {"kJ", kilo, exact}, {"MJ", mega, exact}, {"MWh", mega*hour, exact}, {"kWh", kilo*hour, exact},
		{"Wh", hour, exact},
		{"J/m2", 1, exact}, {"kJ/m2", kilo, exact}, {"MJ/m2", mega, exact}, {"GJ/m2", giga, exact},
		{"J/dm2", 1/(deci*deci), exact}, {"J/cm2", 1/(centi*centi), exact}, {"kWh/m2", kilo*hour, exact},
		{"J/m3", 1, exact}, {"Ws/m3", 1, exact}, {"kJ/m3", kilo, exact}, {"MJ/m3", mega, exact}, {"GJ/m3", giga, exact},
		{"J/dm3", 1/(deci*deci*deci), exact}, {"J/cm3", 1/(centi*centi*centi), exact}, {"kWh/m3", kilo*hour, exact},
		// power densities: 1 W = 1 J/s
		{"J/m3s", 1, exact}, {"kJ/m3s", kilo, exact}, {"MJ/m3s", mega, exact}, {"J/dm3s", 1/(deci*deci*deci), exact},
		{"J/cm3s", 1/(centi*centi*centi), exact}, {"J/m3h", 1/hour, exact}, {"W/m3", 1, exact}, {"kW/m3", kilo, exact},
		{"MW/m3", mega, exact}, {"W/dm3", 1/(deci*deci*deci), exact}, {"W/cm3", 1/(centi*centi*centi), exact},
		{"W/mm3", 1/(milli*milli*milli), exact},
		{"J/m3K", 1, exact}, {"kJ/m3K", kilo, exact},
		{"J/s", 1, exact}, {"J/h", 1/hour, exact}, {"J/d", 1/day, exact}, {"kJ/d", kilo/day, exact}, {"W", 1, exact},
		{"kW", kilo, exact}, {"MW", mega, exact}, {"Nm/s", 1, exact},
		{"J/kg", 1, exact}, {"kJ/kg", kilo, exact},
		{"J/kgK", 1, exact}, {"kJ/kgK", kilo, exact}, {"Ws/kgK", 1, exact}, {"J/gK", 1/gram, exact}, {"Ws/gK", 1/gram, exact},
		{"J/K", 1, exact}, {"kJ/K", kilo, exact},
		{"J/m2s", 1, exact}, {"W/m2", 1, exact}, {"kW/m2", kilo, exact}, {"MW/m2", mega, exact},
		{"W/dm2", 1/(deci*deci), exact}, {"W/cm2", 1/(centi*centi), exact},
		{"W/mK", 1, exact}, {"kW/mK", kilo, exact},
		{"W/m2K", 1, exact}, {"W/m2K2", 1, exact}, {"W/mK2", 1, exact},
		// water flows: 1 l/m2 is a water column of 1 mm
		{"l/m2s", 1, exact}, {"l/m2h", 1/hour, exact}, {"l/m2d", 1/day, exact},
		{"mm/d", milli/litre/day, exact}, {"mm/h", milli/litre/hour, exact},
		{"l/m3s", 1, exact}, {"l/m3h", 1/hour, exact},
		{"m3/m2s", 1, exact}, {"m3/m2h", 1/hour, exact}, {"dm3/m2s", deci*deci*deci, exact},
		{"dm3/m2h", deci*deci*deci/hour, exact},
		{"m3/m2sPa", 1, exact}, {"m3/m2hPa", 1/hour, exact},
		{"m3/s", 1, exact}, {"m3/h", 1/hour, exact}, {"dm3/s", deci*deci*deci, exact}, {"dm3/h", deci*deci*deci/hour, exact},
		// ratios
		{"m3/m3", 1, exact}, {"Vol%", 0.01, exact},
		{"m3/m3d", 1, exact}, {"Vol%/d", 0.01, exact},
		{"---", 1, exact}, {"%", 0.01, exact}, {"1", 1, exact}, {"1/10", 0.1, exact}, {"1/8", 0.125, exact},
		{"---/d", 1, exact}, {"%/d", 0.01, exact},
		{"K", 1, exact}, {"1/K", 1, exact}, {"K/m", 1, exact}, {"m2s/kg", 1, exact},
		// pressure: 1 bar = 1e5 Pa
		{"Pa", 1, exact}, {"hPa", 100, exact}, {"kPa", kilo, exact}, {"Bar", 1e5, 1e-12},
		{"PSI", psi, 4e-6}, {"Torr", torr, 1e-6},
		{"1/Pa", 1, exact}, {"Pa/m", 1, exact}, {"kPa/m", kilo, exact},
		{"Lux", 1, exact}, {"kLux", kilo, exact},
		{"Rad", 1, exact}, {"Deg", degree, 1e-6},
		{"m2/kg", 1, exact}, {"m2K/W", 1, exact}, {"1/m", 1, exact}, {"1/cm", 1/centi, exact},
		{"logcm", 1, exact}, {"logm", 1, exact}, {"logPa", 1, exact}, {"K/Pa", 1, exact},
		{"mol/kg", 1, exact}, {"mol/g", 1/gram, exact}, {"kg/mol", 1, exact}, {"g/mol", gram, exact},
		{"J/mol", 1, exact}, {"kJ/mol", kilo, exact},
		// 1 kg/(m2 h^0.5) = 1 kg/(m2 (3600 s)^0.5)
		{"kg/m2s05", 1, exact}, {"kg/m2h05", 1/std::sqrt(hour), exact},
		{"1/logcm", 1, exact},
		{"mol/m3", 1, exact}, {"mol/ltr", 1/litre, exact}, {"mol/dm3", 1/(deci*deci*deci), exact},
		{"mol/cm3", 1/(centi*centi*centi), exact},
		{"mol", 1, exact}, {"mmol", milli, exact},
		{"-", 1, exact}, {"mm/m", 1, exact},
		{"m3m/m3m", 1, exact}, {"m3mm/m3m", milli, exact},
		{"kg/m3sK", 1, exact}, {"g/m3sK", gram, exact}, {"g/m3hK", gram/hour, exact}, {"kg/m3hK", 1/hour, exact},
		{"mg/m3sK", milli*gram, exact}, {"\xC2\xB5g/m3sK", micro*gram, exact}, {"mg/m3hK", milli*gram/hour, exact},
		{"\xC2\xB5g/m3hK", micro*gram/hour, exact},
		{"1/s", 1, exact}, {"1/min", 1/minute, exact}, {"1/h", 1/hour, exact},
		{"W/m2s", 1, exact}, {"W/m2h", 1/hour, exact}, {"kW/m2s", kilo, exact}, {"MW/m2s", mega, exact},
		{"W/dm2s", 1/(deci*deci), exact}, {"W/cm2s", 1/(centi*centi), exact},
		{"Person/m2", 1, exact}, {"W/Person", 1, exact}, {"kW/Person", kilo, exact},
		{"W/K", 1, exact}, {"kWh/m2a", 1, exact}, {"kWh/a", 1, exact}, {"m2/m3", 1, exact},
	};

	// Collects the names that have a reference, so that the last loop can find units of the list
	// without one.
	std::set<std::string> covered;
	for (const Ref& r : refs) {
		SCOPED_TRACE(r.unit);
		// Recorded before the skip below, so "undefined" counts as covered although nothing is
		// converted for it.
		covered.insert(r.unit);
		const OLM::Unit u(r.unit);
		// The base is taken from the table, so inBase is tied to the table's choice of base.
		// Moving a group to another base means changing the references of that group.
		const std::string base = units().retrieve(u.baseUnitId())->m_name;
		if (u.id() == 0)
			continue;	// "undefined" converts to nothing
		// 1 unit in the base, and the reference back in the unit
		EXPECT_NEAR(convert(1, r.unit, base), r.inBase, r.relTol*r.inBase);
		// The way back must give 1 again: for "h", 3600 s become 1 h.
		EXPECT_NEAR(convert(r.inBase, base, r.unit), 1, r.relTol);
		// a value of another size, so that an offset would show
		EXPECT_NEAR(convert(-37.5, r.unit, base), -37.5*r.inBase, r.relTol*37.5*r.inBase);
	}

	// offsets: degrees Celsius against kelvin, at the ice point, the boiling point and below 0
	struct OffsetRef { double celsius; double kelvin; };
	// C is missing from the list above because a single factor cannot describe an offset. The
	// tolerance is absolute here, since a relative one would shrink to nothing where 0 is
	// expected.
	for (const OffsetRef& r : { OffsetRef{0, 273.15}, OffsetRef{100, 373.15}, OffsetRef{-40, 233.15}, OffsetRef{-273.15, 0} }) {
		EXPECT_NEAR(convert(r.celsius, "C", "K"), r.kelvin, 1e-12) << r.celsius;
		EXPECT_NEAR(convert(r.kelvin, "K", "C"), r.celsius, 1e-12) << r.kelvin;
	}
	covered.insert("C");

	// units defined by a formula: the square root of a time, the logarithm of a density
	struct SpecialRef { const char* unit; double value; const char* base; double inBase; };
	// Each row pairs a value in the formula unit with its plain counterpart: 2 sqrt(h) is 4 h or
	// 14400 s, and 3 log(g/m3) is 1000 g/m3 or 1 kg/m3.
	const SpecialRef specials[] = {
		{"sqrt(s)", 3, "s", 9}, {"sqrt(h)", 2, "s", 4*hour},
		{"log(kg/m3)", 1, "kg/m3", 10}, {"log(g/m3)", 3, "kg/m3", 1000*gram},
		{"log(mg/m3)", 6, "kg/m3", 1e6*milli*gram}, {"log(\xC2\xB5g/m3)", 9, "kg/m3", 1e9*micro*gram},
	};
	for (const SpecialRef& r : specials) {
		SCOPED_TRACE(r.unit);
		covered.insert(r.unit);
		EXPECT_NEAR(convert(r.value, r.unit, r.base), r.inBase, 1e-12*r.inBase);
		EXPECT_NEAR(convert(r.inBase, r.base, r.unit), r.value, 1e-12*r.value);
	}

	// every unit of the list has its reference
	for (const OLM::UnitData* u : units())
		EXPECT_EQ(covered.count(u->m_name), 1u) << "no reference for unit '" << u->m_name << "'";
}


// Pins the operation codes that callers see: 1 means add f, 3 means multiply by f, 0 stands for a
// base unit related to itself, and 5 asks for a formula.
TEST(UnitConversion, relationsOfTheTable) {
	double f = 0;
	// 99 is none of the codes, so a call that fails to set op is noticed.
	unsigned int op = 99;
	// A subtraction comes out as an addition of a negative factor: 293.15 K + (-273.15) is 20 C.
	OLM::Unit("K").conversionTo(OLM::Unit("C"), f, op);
	EXPECT_EQ(op, 1u);
	EXPECT_DOUBLE_EQ(f, -273.15);
	// Both units go through the base s, which gives 60/3600: 90 min become 1.5 h. This call uses
	// the overload that takes an id.
	OLM::Unit("min").conversionTo(OLM::Unit("h").id(), f, op);
	EXPECT_EQ(op, 3u);
	EXPECT_DOUBLE_EQ(f, 60.0/3600);
	OLM::Unit("C").conversionTo(OLM::Unit("C"), f, op);	// the unit itself: short cut
	EXPECT_EQ(op, 3u);
	EXPECT_EQ(f, 1.0);
	// Called directly, the rules take off the offset and put it on again, which leaves "add 0".
	// The short cut above says "multiply by 1", and both keep the value.
	units().relate_units(units().retrieve(183u), units().retrieve(183u), f, op);	// C to C by the rules
	EXPECT_EQ(op, 1u);
	EXPECT_EQ(f, 0.0);
	units().relate_units(units().retrieve(182u), units().retrieve(182u), f, op);
	EXPECT_EQ(op, 0u);
	// No single factor describes a logarithm, so f is only the neutral 1 and the caller has to act
	// on the code 5.
	OLM::Unit("g/m3").conversionTo(OLM::Unit("log(g/m3)"), f, op);
	EXPECT_EQ(op, 5u);
	EXPECT_EQ(f, 1.0);
}


// Exercises the relation rules apart from the real table. The last argument of a row is its
// operation from the base: 1 adds, 2 subtracts, 3 multiplies and 4 divides by the factor.
TEST(UnitConversion, relationRulesOnHandMadeUnits) {
	// Units of one group with base B: P = B + 10, S = B - 4, M = B * 8, D = B / 2, Z = B * 0.
	const OLM::UnitData B(0, "B", 0, 1, 0), P(1, "P", 0, 10, 1), S(2, "S", 0, 4, 2),
						M(3, "M", 0, 8, 3), D(4, "D", 0, 2, 4), Z(5, "Z", 0, 0, 3), Z2(6, "Z2", 0, 0, 4);
	// value 6 in B is: 16 P, 2 S, 48 M, 3 D
	struct Case { const OLM::UnitData* a; double va; const OLM::UnitData* b; double vb; };
	// Relations between two members go through B: P to S is 16 - 10 - 4 = 2, so f is -14, and M to
	// D is 48/8/2 = 3, so f is 1/16.
	const Case cases[] = {
		{&B, 6, &P, 16}, {&B, 6, &S, 2}, {&B, 6, &M, 48}, {&B, 6, &D, 3},
		{&P, 16, &B, 6}, {&S, 2, &B, 6}, {&M, 48, &B, 6}, {&D, 3, &B, 6},
		{&P, 16, &S, 2}, {&S, 2, &P, 16}, {&M, 48, &D, 3}, {&D, 3, &M, 48}, {&M, 48, &M, 48}
	};
	for (const Case& c : cases) {
		double f;
		unsigned int op;
		units().relate_units(c.a, c.b, f, op);
		// Only adding and multiplying may come out. Subtraction turns into a negative f and
		// division into a reciprocal, so the line below needs just two branches.
		ASSERT_TRUE(op == 1 || op == 3) << c.a->m_name << "->" << c.b->m_name;
		const double v = (op == 1) ? c.va + f : c.va*f;
		EXPECT_DOUBLE_EQ(v, c.vb) << c.a->m_name << "->" << c.b->m_name;
	}

	double f;
	unsigned int op;
	const std::string loc = "[UnitList::relate_units]";
	// M to P would have to divide by 8 and then add 10, which one operation with one factor cannot
	// express. The text of the error depends on which kind the source unit is.
	expectThrow([&]{ units().relate_units(&M, &P, f, op); },
		"+ and - operations not allowed when using * and / operations! (tried to convert [M] to [P] )!", loc);
	expectThrow([&]{ units().relate_units(&S, &D, f, op); },
		"* and / operations not allowed when using + and - operations! (tried to convert [S] to [D] )!", loc);
	// Z reaches the base by dividing by its factor 0, and Z2 is reached from the base by dividing
	// by 0. Both directions must be refused, also when the other unit is a valid M.
	expectThrow([&]{ units().relate_units(&Z, &B, f, op); }, "Div by zero! (tried to convert [Z] to [B] )!", loc);
	expectThrow([&]{ units().relate_units(&B, &Z2, f, op); }, "Div by zero! (tried to convert [B] to [Z2] )!", loc);
	expectThrow([&]{ units().relate_units(&M, &Z2, f, op); }, "Div by zero! (tried to convert [M] to [Z2] )!", loc);
}


// Checks the texts and locations of errors and that a failed call leaves its target alone.
TEST(UnitConversion, errors) {
	double v = 5;
	expectThrow([&]{ units().convert(OLM::Unit("m").id(), OLM::Unit("s").id(), v); },
		"Can't relate unit [m] to [s]!", "[UnitList::relate_units]");
	// The relation fails before the value is touched, so v keeps its 5.
	EXPECT_EQ(v, 5);
	expectThrow([]{ OLM::Unit u("degC"); }, "Unit 'degC' not found.", "[Unit::Unit]");
	OLM::Unit u("K");
	expectThrow([&]{ u.set("degC"); }, "Unit 'degC' not found.", "[Unit::set]");
	// A failed set keeps the unit held before, so the object stays usable.
	EXPECT_EQ(u.name(), "K");
	// 251 is the first index behind the end, and 250 below is the last valid one.
	expectThrow([]{ OLM::Unit u(251u); }, "Unit index 251 out of range 0..250.", "[Unit::Unit]");
	expectThrow([]{ units().retrieve(251u); }, "[UnitList::retrieve]  Unit index 251 out of range 0..250!",
		"[UnitList::retrieve]");
	EXPECT_EQ(OLM::Unit(250u).name(), "m2/m3");
	EXPECT_EQ(OLM::Unit().name(), "undefined");
	EXPECT_EQ(OLM::Unit("C").baseUnitId(), 182u);
}


// Converts directly between formula units and their plain or formula relatives, without the caller
// passing through the base.
TEST(UnitConversion, specialUnitsInTheList) {
	EXPECT_NEAR(convert(1000, "g/m3", "log(g/m3)"), 3, 1e-14);
	// 10^3 kg/m3 is 1000 kg/m3, which makes 1e6 g/m3.
	EXPECT_NEAR(convert(3, "log(kg/m3)", "g/m3"), 1e6, 1e-6);
	EXPECT_NEAR(convert(2, "log(mg/m3)", "log(\xC2\xB5g/m3)"), 5, 1e-14);
	// 1 sqrt(h) stands for 1 h, that is 3600 s, and the root of 3600 is 60.
	EXPECT_NEAR(convert(1, "sqrt(h)", "sqrt(s)"), 60, 1e-12);
	EXPECT_NEAR(convert(3, "sqrt(s)", "min"), 9.0/60, 1e-15);
	EXPECT_NEAR(convert(7200, "s", "sqrt(h)"), std::sqrt(2.0), 1e-14);
	EXPECT_NEAR(convert(-60, "log(kg/m3)", "log(g/m3)"), -57, 1e-12);	// no floor in the list

	const std::string loc = "[UnitList::convert_special]";
	double v = -1;
	expectThrow([&]{ units().convert(OLM::Unit("s").id(), OLM::Unit("sqrt(s)").id(), v); },
		"Trying to take square root of negative number!", loc);
	// The value is still the input, so a caller that catches the error holds no half-converted
	// number.
	EXPECT_EQ(v, -1);
	// Zero is the boundary case of the logarithm and is refused like a negative number.
	v = 0;
	expectThrow([&]{ units().convert(OLM::Unit("g/m3").id(), OLM::Unit("log(g/m3)").id(), v); },
		"Trying to take logarithm of zero or negative number!", loc);
	EXPECT_EQ(v, 0);
}


// A series carries its unit along: convert changes the data and m_unit together. Unlike the list,
// it limits logarithms at -50 instead of throwing.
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
	// 1000 g/m3 is 1 kg/m3 with logarithm 0. The value 1e-60 g/m3 is 1e-63 kg/m3, whose logarithm
	// -63 lies below the floor.
	vec.m_data = {1000, 0, 1e-60};
	vec.convert(OLM::Unit("log(kg/m3)"));
	EXPECT_NEAR(vec.m_data[0], 0, 1e-14);
	EXPECT_EQ(vec.m_data[1], -50);		// floored instead of failing
	EXPECT_EQ(vec.m_data[2], -50);
	// A valid logarithm shifts by 3 from kg to g, but the floor does not: -50 stays -50 and does
	// not become -47.
	vec.convert(OLM::Unit("log(g/m3)"));
	EXPECT_NEAR(vec.m_data[0], 3, 1e-14);
	EXPECT_EQ(vec.m_data[1], -50);
	vec.convert(OLM::Unit("mg/m3"));
	EXPECT_NEAR(vec.m_data[0], 1e6, 1e-6);
	EXPECT_DOUBLE_EQ(vec.m_data[1], 1e-50*1e6);	// the floor is 1e-50 kg/m3, whatever the scale

	double x = -60;
	OLM::UnitVector logs;
	logs.m_unit = OLM::Unit("log(kg/m3)");
	// The same input gives -57 through the list, as tested above, while the series version stops
	// at -50.
	logs.convert_special(OLM::Unit("log(g/m3)").id(), x);
	EXPECT_EQ(x, -50);

	// Assigning m_unit only sets the label and converts nothing, so the data is replaced along
	// with it.
	vec.m_unit = OLM::Unit("s");
	vec.m_data = {16, 3600};
	vec.convert(OLM::Unit("sqrt(s)"));
	EXPECT_DOUBLE_EQ(vec.m_data[0], 4);
	EXPECT_DOUBLE_EQ(vec.m_data[1], 60);
	// 3600 s went to 60 sqrt(s) and now to 1 sqrt(h), which the next call turns into 1 h.
	vec.convert(OLM::Unit("sqrt(h)"));
	EXPECT_NEAR(vec.m_data[1], 1, 1e-15);
	vec.convert(OLM::Unit("h"));
	EXPECT_NEAR(vec.m_data[1], 1, 1e-15);
}


// A conversion of a series either succeeds as a whole or changes neither data nor unit.
TEST(UnitVector, failedConversionLeavesSeriesUnchanged) {
	OLM::UnitVector vec;
	vec.m_unit = OLM::Unit("s");
	// The bad value stands in the middle, so a conversion that wrote into the series directly
	// would already have turned the 4 into a 2.
	vec.m_data = {4, -1, 9};
	expectThrow([&]{ vec.convert(OLM::Unit("sqrt(s)")); },
		"Conversion error (square-root of negative number)!", "[UnitVector::convert_special]");
	EXPECT_EQ(vec.m_unit, OLM::Unit("s"));
	EXPECT_EQ(vec.m_data, (std::vector<double>{4, -1, 9}));

	vec.m_unit = OLM::Unit("log(kg/m3)");
	vec.m_data = {1, 60};	// 10^60 is out of range of the checked power function
	// The 1 in front converts to 10 kg/m3 without trouble, and only the second value fails. Just
	// the exception type is checked here.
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
	// Null pointers are exempt from the duplicate check, so two of them are accepted and the size
	// becomes 3.
	list.add(nullptr);
	list.add(nullptr);
	// The same non-null pointer is refused, and the size checked below shows that the refused
	// entry was not added.
	expectThrow([&]{ list.add(p); }, "Pointer already exists in the list.", "[ptr_list<T>::add]");
	EXPECT_EQ(list.size(), 3u);
	list.clear();
	EXPECT_TRUE(list.empty());
}
