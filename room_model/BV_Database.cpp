/*
 * Hands out ids for the four component tables and finds stored items again by id. One shared
 * routine does the adding and writes the chosen id into the caller's item before storing the copy,
 * so item, table key and return value agree. Each table has its own counter.
 */
#include "BV_Database.h"

namespace BV {

namespace {

template <typename T>
unsigned int addItem(std::map<unsigned int, T> & table, unsigned int & lastId, T & item, unsigned int requestedId) {
	unsigned int id;
	if (requestedId != 0 && table.find(requestedId) == table.end())
		id = requestedId;
	else {
		// Incrementing first makes 10001 the first new id. Items stored under a requested id do
		// not move the counter, so the loop steps over them: with 10001 taken, the next new item
		// gets 10002.
		++lastId;
		while (table.find(lastId) != table.end())
			++lastId;
		id = lastId;
	}
	item.m_id = id;
	table[id] = item;
	return id;
}

template <typename T>
const T * lookup(const std::map<unsigned int, T> & table, unsigned int id) {
	typename std::map<unsigned int, T>::const_iterator it = table.find(id);
	if (it == table.end())
		return nullptr;
	// Points into the map itself, so it stays valid while other items are added, until this entry
	// is erased.
	return &it->second;
}

} // namespace


Database::Database() :
	m_lastMaterialId(10000),
	m_lastConstructionTypeId(10000),
	m_lastWindowTypeId(10000),
	m_lastShadingTypeId(10000)
{
}


unsigned int Database::addMaterial(Material & item, unsigned int requestedId) {
	return addItem(m_materials, m_lastMaterialId, item, requestedId);
}


unsigned int Database::addConstructionType(ConstructionType & item, unsigned int requestedId) {
	return addItem(m_constructionTypes, m_lastConstructionTypeId, item, requestedId);
}


unsigned int Database::addWindowType(WindowType & item, unsigned int requestedId) {
	return addItem(m_windowTypes, m_lastWindowTypeId, item, requestedId);
}


unsigned int Database::addShadingType(ShadingType & item, unsigned int requestedId) {
	return addItem(m_shadingTypes, m_lastShadingTypeId, item, requestedId);
}


const ConstructionType * Database::constructionType(unsigned int id) const {
	return lookup(m_constructionTypes, id);
}


const WindowType * Database::windowType(unsigned int id) const {
	return lookup(m_windowTypes, id);
}


const ShadingType * Database::shadingType(unsigned int id) const {
	return lookup(m_shadingTypes, id);
}

} // namespace BV
