#ifndef OLM_UnitH
#define OLM_UnitH

#include <string>

namespace OLM {

/*! A physical unit: the id of its entry in the process-wide unit list (OLM::UnitList).
	Copied by value; two units are equal when their ids are equal. Id 0 is "undefined".
*/
class Unit {
public:
	/*! The unit "undefined" (id 0). */
	Unit() = default;
	/*! The unit of that name; throws OLM::Exception "Unit '<name>' not found." when unknown. */
	explicit Unit(const std::string& name);
	/*! The unit of that id; throws OLM::Exception when the id is out of range. */
	explicit Unit(unsigned int id);

	/*! Makes this the unit of that name; throws when unknown (the unit is then unchanged). */
	void set(const std::string& name);

	/*! The unit's id. */
	unsigned int id() const { return m_id; }
	/*! The unit's name. */
	const std::string& name() const;
	/*! Id of the base unit of the unit's group. */
	unsigned int baseUnitId() const;

	/*! Factor and operation (see OLM::UnitList::relate_units) that convert a value in this unit
		to the target unit; the unit itself gives factor 1 and operation 3 (multiply).
		Throws when the units cannot be related. */
	void conversionTo(unsigned int targetId, double& factor, unsigned int& operation) const;
	void conversionTo(Unit target, double& factor, unsigned int& operation) const;

	bool operator==(const Unit& other) const { return m_id == other.m_id; }
	bool operator!=(const Unit& other) const { return m_id != other.m_id; }

private:
	unsigned int m_id = 0;
};

} // namespace OLM

#endif // OLM_UnitH
