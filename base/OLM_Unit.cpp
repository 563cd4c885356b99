/*
 * Resolves a unit name or id to an id and stores only that; name, base unit and conversions are
 * looked up in the shared unit list on each call.
 */
#include "OLM_Unit.h"

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_UnitList.h"

namespace OLM {

Unit::Unit(const std::string& name) {
	const UnitData* u = UnitList::instance().retrieve(name);
	if (u == nullptr)
		throw OLM::Exception(FormatText("Unit '%1' not found.").addArg(name), "[Unit::Unit]");
	m_id = u->m_id;
}


Unit::Unit(unsigned int id) {
	const UnitList& list = UnitList::instance();
	// Checked here because the other methods use the id without a test of their own.
	if (id >= list.size())
		throw OLM::Exception(FormatText("Unit index %1 out of range 0..%2.").addArg(id)
							 .addArg(static_cast<int>(list.size()) - 1), "[Unit::Unit]");
	m_id = id;
}


void Unit::set(const std::string& name) {
	const UnitData* u = UnitList::instance().retrieve(name);
	if (u == nullptr)
		throw OLM::Exception(FormatText("Unit '%1' not found.").addArg(name), "[Unit::set]");
	m_id = u->m_id;
}


const std::string& Unit::name() const {
	return UnitList::instance().retrieve(m_id)->m_name;
}


unsigned int Unit::baseUnitId() const {
	return UnitList::instance().retrieve(m_id)->m_baseUnit;
}


void Unit::conversionTo(unsigned int targetId, double& factor, unsigned int& operation) const {
	// Without this shortcut a base unit would report OP_Base and a special unit OP_Special for
	// itself, not the multiplication by 1 that callers are promised.
	if (targetId == m_id) {
		factor = 1.0;
		operation = UnitData::OP_Multiply;
		return;
	}
	const UnitList& list = UnitList::instance();
	list.relate_units(list.retrieve(m_id), list.retrieve(targetId), factor, operation);
}


void Unit::conversionTo(Unit target, double& factor, unsigned int& operation) const {
	conversionTo(target.m_id, factor, operation);
}

} // namespace OLM
