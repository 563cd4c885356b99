#include "OLM_UnitVector.h"

#include <cmath>

#include "OLM_Exception.h"
#include "OLM_StringUtils.h"
#include "OLM_UnitData.h"
#include "OLM_UnitList.h"

namespace OLM {

namespace {

/*! Ids of the special units, looked up once in the unit list. */
struct SpecialUnitIds {
	SpecialUnitIds() {
		const UnitList& list = UnitList::instance();
		sqrt_s		= list.retrieve(std::string("sqrt(s)"))->m_id;
		sqrt_h		= list.retrieve(std::string("sqrt(h)"))->m_id;
		log_kgm3	= list.retrieve(std::string("log(kg/m3)"))->m_id;
		log_gm3		= list.retrieve(std::string("log(g/m3)"))->m_id;
		log_mgm3	= list.retrieve(std::string("log(mg/m3)"))->m_id;
		log_ugm3	= list.retrieve(std::string("log(\xC2\xB5g/m3)"))->m_id;
	}

	/*! Scale from kg/m3 to the concentration of a logarithmic unit, 0 when id is not one. */
	double logScale(unsigned int id) const {
		if (id == log_kgm3) return 1;
		if (id == log_gm3)  return 1000;
		if (id == log_mgm3) return 1e6;
		if (id == log_ugm3) return 1e9;
		return 0;
	}

	unsigned int sqrt_s, sqrt_h, log_kgm3, log_gm3, log_mgm3, log_ugm3;
};

const SpecialUnitIds& specialUnitIds() {
	static const SpecialUnitIds ids;
	return ids;
}

/*! Logarithms of concentrations are floored at this value, concentrations at 1e-50 kg/m3. */
const double LOG_FLOOR = -50;
const double CONCENTRATION_FLOOR = 1e-50;

} // namespace


void UnitVector::convert(Unit target) {
	if (target == m_unit)
		return;
	double factor;
	unsigned int operation;
	m_unit.conversionTo(target, factor, operation);
	// convert a copy so that a failing value leaves the series as it was
	std::vector<double> values(m_data);
	switch (operation) {
		case UnitData::OP_Add :
			for (double& v : values)
				v += factor;
			break;
		case UnitData::OP_Multiply :
			for (double& v : values)
				v *= factor;
			break;
		case UnitData::OP_Special :
			for (double& v : values)
				convert_special(target.id(), v);
			break;
		default : break;
	}
	m_data.swap(values);
	m_unit = target;
}


void UnitVector::convert_special(unsigned int targetId, double& value) const {
	const UnitList& list = UnitList::instance();
	const SpecialUnitIds& ids = specialUnitIds();
	const UnitData* source = list.retrieve(m_unit.id());
	const UnitData* target = list.retrieve(targetId);
	if (source->m_baseUnit != target->m_baseUnit)
		throw OLM::Exception("Can't relate unit [" + source->m_name + "] to [" + target->m_name + "]!",
							 "[UnitVector::convert_special]");

	double x = value;
	// 1. to the base of the source unit
	const unsigned int sid = source->m_id;
	if (sid == ids.sqrt_s)
		x = x*x;
	else if (sid == ids.sqrt_h)
		x = x*x*3600;
	else if (double scale = ids.logScale(sid)) {
		if (x <= LOG_FLOOR)
			x = CONCENTRATION_FLOOR;
		else
			x = f_pow10(x)/scale;
	}
	else if (source->m_operation != UnitData::OP_Special)
		list.convert(source, list.retrieve(source->m_baseUnit), x);

	// 2. from the base to the target unit
	const unsigned int tid = target->m_id;
	if (tid == ids.sqrt_s || tid == ids.sqrt_h) {
		if (x < 0)
			throw OLM::Exception("Conversion error (square-root of negative number)!", "[UnitVector::convert_special]");
		x = (tid == ids.sqrt_s) ? std::sqrt(x) : std::sqrt(x/3600);
	}
	else if (double scale = ids.logScale(tid)) {
		if (x <= CONCENTRATION_FLOOR)
			x = LOG_FLOOR;
		else
			x = f_log10(x*scale);
	}
	else if (target->m_operation != UnitData::OP_Special)
		list.convert(list.retrieve(target->m_baseUnit), target, x);
	else
		return; // a special unit without formula leaves the value as it was
	value = x;
}

} // namespace OLM
