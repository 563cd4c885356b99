/*
 * Builds the process-wide unit table from a built-in text and converts values between units of the
 * same group. The first access parses the text into entries whose id is their position and which
 * refer to the base unit of their group. A conversion first reduces the two entries to one
 * operation and one factor. Additions and multiplications are applied directly, while units with a
 * formula are taken through the base unit in two steps. Units of different groups cannot be
 * related and cause an exception.
 */
#include "OLM_UnitList.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_StringUtils.h"

namespace OLM {

namespace {

/*! The built-in unit table.
	Groups are separated by ';'. The first token of a group is its base unit, then follow triples
	of operator, factor and unit name: "* f x" means x = base * f, "/ f x" x = base / f,
	"- f x" x = base - f, "% 0 x" a special unit converted by formula. */
const char* const DEFAULT_UNITS =
	"undefined;"
	"m * 1000 mm * 100 cm * 10 dm;"
	"m2 * 1e6 mm2 * 10000 cm2 * 100 dm2;"
	"m3 * 1e9 mm3 * 1e6 cm3 * 1000 dm3;"
	"s / 60 min / 3600 h / 86400 d / 3.1536e7 a % 0 sqrt(s) % 0 sqrt(h) * 1000 ms;"
	"s/s / 60 min/s / 3600 h/s / 86400 d/s / 3.1536e7 a/s;"
	"m/s * 100 cm/s * 360000 cm/h * 8.64e6 cm/d;"
	"m2/s * 10000 cm2/s * 3600 m2/h * 3.6e7 cm2/h;"
	"m/s2;"
	"s/m * 1 kg/m2sPa;"
	"s2/m2;"
	"kg * 1000 g * 1e6 mg;"
	"kg/ms;"
	"kg/s * 3600 kg/h * 86400 kg/d * 1000 g/s * 3.6e6 g/h * 8.64e7 g/d * 3.1536e10 g/a"
		" * 1e6 mg/s * 1e9 \xC2\xB5g/s;"
	"kg/m2 / 100 kg/dm2 * 10 g/dm2 / 10 g/cm2 * 1e6 mg/m2;"
	"kg/m2s * 1000 g/m2s * 3.6e6 g/m2h * 8.64e7 g/m2d * 3600 kg/m2h * 1e6 mg/m2s"
		" * 1e9 \xC2\xB5g/m2s * 3.6e9 mg/m2h * 3.6e12 \xC2\xB5g/m2h;"
	"kg/m3 / 1000 kg/dm3 * 1 g/dm3 / 1000 g/cm3 * 1000 g/m3 * 1e6 mg/m3 * 1e9 \xC2\xB5g/m3"
		" % 0 log(kg/m3) % 0 log(g/m3) % 0 log(mg/m3) % 0 log(\xC2\xB5g/m3);"
	"kg/m3s * 1000 g/m3s * 3.6e6 g/m3h * 3600 kg/m3h * 1e6 mg/m3s * 1e9 \xC2\xB5g/m3s"
		" * 3.6e9 mg/m3h * 3.6e12 \xC2\xB5g/m3h;"
	"kg/m * 1000 g/m * 1 g/mm / 1000 kg/mm;"
	"kg/kg * 1000 g/kg * 1e6 mg/kg;"
	"J / 1000 kJ / 1e6 MJ / 3.6e9 MWh / 3.6e6 kWh / 3600 Wh;"
	"J/m2 / 1000 kJ/m2 / 1e6 MJ/m2 / 1e9 GJ/m2 / 100 J/dm2 / 10000 J/cm2 / 3.6e6 kWh/m2;"
	"J/m3 * 1 Ws/m3 / 1000 kJ/m3 / 1e6 MJ/m3 / 1e9 GJ/m3 / 1000 J/dm3 / 1e6 J/cm3 / 3.6e6 kWh/m3;"
	"J/m3s / 1000 kJ/m3s / 1e6 MJ/m3s / 1000 J/dm3s / 1e6 J/cm3s * 3600 J/m3h * 1 W/m3"
		" / 1000 kW/m3 / 1e6 MW/m3 / 1000 W/dm3 / 1e6 W/cm3 / 1e9 W/mm3;"
	"J/m3K / 1000 kJ/m3K;"
	"J/s * 3600 J/h * 86400 J/d * 86.4 kJ/d * 1 W / 1000 kW / 1e6 MW * 1 Nm/s;"
	"J/kg / 1000 kJ/kg;"
	"J/kgK / 1000 kJ/kgK * 1 Ws/kgK / 1000 J/gK / 1000 Ws/gK;"
	"J/K / 1000 kJ/K;"
	"J/m2s * 1 W/m2 / 1000 kW/m2 / 1e6 MW/m2 / 100 W/dm2 / 10000 W/cm2;"
	"W/mK / 1000 kW/mK;"
	"W/m2K;"
	"W/m2K2;"
	"W/mK2;"
	"l/m2s * 3600 l/m2h * 86400 l/m2d * 86400 mm/d * 3600 mm/h;"
	"l/m3s * 3600 l/m3h;"
	"m3/m2s * 3600 m3/m2h * 1000 dm3/m2s * 3.6e6 dm3/m2h;"
	"m3/m2sPa * 3600 m3/m2hPa;"
	"m3/s * 3600 m3/h * 1000 dm3/s * 3.6e6 dm3/h;"
	"m3/m3 * 100 Vol%;"
	"m3/m3d * 100 Vol%/d;"
	"--- * 100 % * 1 1 * 10 1/10 * 8 1/8;"
	"---/d * 100 %/d;"
	"K - 273.15 C;"
	"1/K;"
	"K/m;"
	"m2s/kg;"
	"Pa / 100 hPa / 1000 kPa * 1e-5 Bar * 0.000145038 PSI * 0.00750062 Torr;"
	"1/Pa;"
	"Pa/m / 1000 kPa/m;"
	"Lux / 1000 kLux;"
	"Rad * 57.2958 Deg;"
	"m2/kg;"
	"m2K/W;"
	"1/m / 100 1/cm;"
	"logcm;"
	"logm;"
	"logPa;"
	"K/Pa;"
	"mol/kg / 1000 mol/g;"
	"kg/mol * 1000 g/mol;"
	"J/mol / 1000 kJ/mol;"
	"kg/m2s05 * 60 kg/m2h05;"
	"1/logcm;"
	"mol/m3 / 1000 mol/ltr / 1000 mol/dm3 / 1e6 mol/cm3;"
	"mol * 1000 mmol;"
	"-;"
	"mm/m;"
	"m3m/m3m * 1000 m3mm/m3m;"
	"kg/m3sK * 1000 g/m3sK * 3.6e6 g/m3hK * 3600 kg/m3hK * 1e6 mg/m3sK * 1e9 \xC2\xB5g/m3sK"
		" * 3.6e9 mg/m3hK * 3.6e12 \xC2\xB5g/m3hK;"
	"1/s * 60 1/min * 3600 1/h;"
	"W/m2s * 3600 W/m2h / 1000 kW/m2s / 1e6 MW/m2s / 100 W/dm2s / 10000 W/cm2s;"
	"Person/m2;"
	"W/Person / 1000 kW/Person;"
	"W/K;"
	"kWh/m2a;"
	"kWh/a;"
	"m2/m3;";

const char* const LOC_RELATE = "[UnitList::relate_units]";
const char* const LOC_SPECIAL = "[UnitList::convert_special]";

/*! The operation encoded by the first character of an operator token. */
unsigned int operationOf(const std::string& op) {
	// The splitter drops empty tokens, so there is a first character to test. An unlisted
	// character yields OP_Base.
	switch (op[0]) {
		case '+' : return UnitData::OP_Add;
		case '-' : return UnitData::OP_Subtract;
		case '*' : return UnitData::OP_Multiply;
		case '/' : return UnitData::OP_Divide;
		case '%' : return UnitData::OP_Special;
		default  : return UnitData::OP_Base;
	}
}

std::string tried(const UnitData* a, const UnitData* b) {
	return " (tried to convert [" + a->m_name + "] to [" + b->m_name + "] )!";
}

} // namespace


UnitList& UnitList::instance() {
	static UnitList list;
	// The initializer of this static runs the parser once, on the first call. If parsing throws,
	// the static counts as uninitialized, so the next call tries again.
	static const bool filled = list.read_default();
	(void)filled;
	return list;
}


bool UnitList::read_default() {
	// Parse into a temporary list first so that a failure leaves this list as it was.
	ptr_list<UnitData> units;
	// Names must be unique across all groups, not just within one, because the lookup by name
	// returns the first match.
	std::set<std::string> names;
	unsigned int nextId = 0;

	std::vector<std::string> groups;
	splitText(DEFAULT_UNITS, groups, ';', false);
	for (const std::string& group : groups) {
		std::vector<std::string> tokens;
		// With flags 0 empty tokens are dropped, so several blanks in a row separate just like
		// one.
		splitText(group, tokens, std::string(" \t"), 0);
		if (tokens.empty())
			continue;
		// Each entry of the group stores this id. The table starts with "undefined" as 0, then m
		// is 1 and mm is 2 with base 1.
		const unsigned int baseId = nextId;
		if (!names.insert(tokens[0]).second)
			throw OLM::Exception(FormatText("Duplicate unit '%1' defined.").addArg(tokens[0]), "[UnitList::read_default]");
		// The counter advances only when an entry is added, which keeps id and list position
		// equal. The lookup by id depends on this.
		units.add(new UnitData(nextId++, tokens[0], baseId, 1.0, UnitData::OP_Base));
		// triples of operator, factor, name; a triple cut short by the end of the group is ignored
		for (std::size_t i = 1; i + 2 < tokens.size(); i += 3) {
			unsigned int op = operationOf(tokens[i]);
			double factor = string2val<double>(tokens[i+1]);
			const std::string& name = tokens[i+2];
			if (!names.insert(name).second)
				throw OLM::Exception(FormatText("Duplicate unit '%1' defined.").addArg(name), "[UnitList::read_default]");
			// Special units carry factor 0 by design. For other units a zero would later end up as
			// a divisor, so the entry is left out with a warning; its name stays reserved, but no
			// id is used up.
			if (factor == 0 && op != UnitData::OP_Special) {
				postMessage("Invalid unit definition: factor = 0, but not a special unit conversion!",
							MT_Warning, "UnitList::read_default", 3);
				continue;
			}
			units.add(new UnitData(nextId++, name, baseId, factor, op));
		}
	}

	clear();
	splice(end(), units);
	return true;
}


// Compares bytes, so case matters, and walks the list from the start. An unknown name gives a null
// pointer, which the caller must test, whereas the lookup by id throws.
const UnitData* UnitList::retrieve(const std::string& name) const {
	for (const UnitData* u : *this)
		if (u->m_name == name)
			return u;
	return nullptr;
}


const UnitData* UnitList::retrieve(unsigned int id) const {
	// The size is cast to int before subtracting, so an empty list would report the upper bound as
	// -1 and not as a huge unsigned number.
	if (id >= size())
		throw OLM::Exception("[UnitList::retrieve]  Unit index " + val2string(id) + " out of range 0.."
							 + val2string(static_cast<int>(size()) - 1) + "!", "[UnitList::retrieve]");
	const_iterator it = begin();
	// Steps through the list node by node, so the cost grows with the id.
	std::advance(it, id);
	return *it;
}


// Finds the operation that turns a value in a into a value in b. Subtract and Divide are folded
// into Add with a changed sign and Multiply with a reciprocal, so callers only meet Base, Add,
// Multiply or Special.
void UnitList::relate_units(const UnitData* a, const UnitData* b, double& factor, unsigned int& operation) const {
	if (a->m_baseUnit != b->m_baseUnit)
		throw OLM::Exception("Can't relate unit [" + a->m_name + "] to [" + b->m_name + "]!", LOC_RELATE);
	// Has to come before the factors are used: special entries hold factor 0, which means nothing
	// as a scale. The factor 1 returned here is only a filler, as the formula does the work.
	if (a->m_operation == UnitData::OP_Special || b->m_operation == UnitData::OP_Special) {
		operation = UnitData::OP_Special;
		factor = 1.0;
		return;
	}
	const double fa = a->m_factor;
	const double fb = b->m_factor;
	switch (a->m_operation) {
		case UnitData::OP_Multiply :
		case UnitData::OP_Divide : {
			// Scale from a to the base unit, the inverse of the table's direction: 1/1000 for mm,
			// but 60 for min, since min = s / 60.
			double s;
			if (a->m_operation == UnitData::OP_Multiply) {
				if (fa == 0)
					throw OLM::Exception("Div by zero!" + tried(a, b), LOC_RELATE);
				s = 1/fa;
			}
			else
				s = fa;
			// Chains a to base with base to b. From cm to mm this is 1/100 * 1000 = 10; from min
			// to h it is 60/3600, about 0.0167.
			switch (b->m_operation) {
				case UnitData::OP_Multiply : operation = UnitData::OP_Multiply; factor = s*fb; return;
				case UnitData::OP_Divide :
					if (fb == 0)
						throw OLM::Exception("Div by zero!" + tried(a, b), LOC_RELATE);
					operation = UnitData::OP_Multiply; factor = s/fb; return;
				// A shift combined with a scale cannot be expressed by a single operation and
				// factor, so the mix is refused.
				case UnitData::OP_Add :
				case UnitData::OP_Subtract :
					throw OLM::Exception("+ and - operations not allowed when using * and / operations!" + tried(a, b), LOC_RELATE);
				default : operation = UnitData::OP_Multiply; factor = s; return;
			}
		}

		case UnitData::OP_Add :
		case UnitData::OP_Subtract : {
			// Shift from a to the base unit. C is defined as K - 273.15, so going back adds 273.15
			// and 20 C becomes 293.15 K.
			const double o = (a->m_operation == UnitData::OP_Add) ? -fa : fa;
			switch (b->m_operation) {
				case UnitData::OP_Add : operation = UnitData::OP_Add; factor = o + fb; return;
				case UnitData::OP_Subtract : operation = UnitData::OP_Add; factor = o - fb; return;
				case UnitData::OP_Multiply :
				case UnitData::OP_Divide :
					throw OLM::Exception("* and / operations not allowed when using + and - operations!" + tried(a, b), LOC_RELATE);
				default : operation = UnitData::OP_Add; factor = o; return;
			}
		}

		default : // a is the base unit
			// The value is already in the base unit, so b's own definition applies directly: K to
			// C becomes Add with -273.15.
			switch (b->m_operation) {
				case UnitData::OP_Add : operation = UnitData::OP_Add; factor = fb; return;
				case UnitData::OP_Subtract : operation = UnitData::OP_Add; factor = -fb; return;
				case UnitData::OP_Multiply : operation = UnitData::OP_Multiply; factor = fb; return;
				case UnitData::OP_Divide :
					if (fb == 0)
						throw OLM::Exception("Div by zero!" + tried(a, b), LOC_RELATE);
					operation = UnitData::OP_Multiply; factor = 1/fb; return;
				// Both are the same base unit; OP_Base makes convert() leave the value alone.
				default : operation = UnitData::OP_Base; factor = 1.0; return;
			}
	}
}


// Changes the value in place. An exception from relating the units or from a formula leaves it as
// it was.
void UnitList::convert(const UnitData* a, const UnitData* b, double& value) const {
	double factor;
	unsigned int operation;
	relate_units(a, b, factor, operation);
	switch (operation) {
		case UnitData::OP_Add : value += factor; break;
		case UnitData::OP_Multiply : value *= factor; break;
		case UnitData::OP_Special : convert_special(a, b, value); break;
		default : break;
	}
}


void UnitList::convert(unsigned int a, unsigned int b, double& value) const {
	convert(retrieve(a), retrieve(b), value);
}


void UnitList::convert_special(const UnitData* a, const UnitData* b, double& value) const {
	if (a->m_baseUnit != b->m_baseUnit)
		throw OLM::Exception("Can't relate unit [" + a->m_name + "] to [" + b->m_name + "]!", LOC_SPECIAL);
	// Works on a copy, so that an exception in the second step cannot leave a half-converted value
	// behind.
	double x = value;
	// 1. to the base of a
	if (a->m_operation == UnitData::OP_Special) {
		// Undoes the formula to reach s or kg/m3: 2 sqrt(h) gives 2*2*3600 = 14400 s, and 3
		// log(g/m3) gives 1000/1000 = 1 kg/m3. Logarithms above 50 make f_pow10() throw.
		if (a->m_name == "sqrt(s)")					x = x*x;
		else if (a->m_name == "sqrt(h)")			x = x*x*3600;
		else if (a->m_name == "log(kg/m3)")			x = f_pow10(x);
		else if (a->m_name == "log(g/m3)")			x = f_pow10(x)/1000;
		else if (a->m_name == "log(mg/m3)")			x = f_pow10(x)/1e6;
		else if (a->m_name == "log(\xC2\xB5g/m3)")	x = f_pow10(x)/1e9;
	}
	else {
		// This call cannot come back here: a is not special and a base unit is OP_Base, so the
		// relation is a plain one. The same holds for the call towards b below.
		convert(a, retrieve(a->m_baseUnit), x);
	}

	// 2. from the base to b
	if (b->m_operation == UnitData::OP_Special) {
		if (b->m_name == "sqrt(s)" || b->m_name == "sqrt(h)") {
			if (x < 0)
				throw OLM::Exception("Trying to take square root of negative number!", LOC_SPECIAL);
			// For sqrt(h) the seconds become hours before the root: 14400 s gives sqrt(4) = 2.
			x = (b->m_name == "sqrt(s)") ? std::sqrt(x) : std::sqrt(x/3600);
		}
		else {
			double scale = 0;
			if (b->m_name == "log(kg/m3)")				scale = 1;
			else if (b->m_name == "log(g/m3)")			scale = 1000;
			else if (b->m_name == "log(mg/m3)")			scale = 1e6;
			else if (b->m_name == "log(\xC2\xB5g/m3)")	scale = 1e9;
			else
				return; // a special unit without formula leaves the value as it was
			if (x <= 0)
				throw OLM::Exception("Trying to take logarithm of zero or negative number!", LOC_SPECIAL);
			// The scale belongs inside the logarithm, as it converts kg/m3 to the unit named in
			// the brackets. 1 kg/m3 as log(mg/m3) is log10(1e6) = 6.
			x = f_log10(x*scale);
		}
	}
	else {
		convert(retrieve(b->m_baseUnit), b, x);
	}
	value = x;
}

} // namespace OLM
