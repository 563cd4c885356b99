#ifndef OLM_UnitDataH
#define OLM_UnitDataH

#include <string>

namespace OLM {

/*! One entry of the unit list: a unit and how it follows from the base unit of its group.
	Created on the heap by OLM::UnitList and owned by it.
*/
class UnitData {
public:
	/*! How a unit follows from its base unit. */
	enum Operation {
		/*! The unit is the base unit. */
		OP_Base		= 0,
		/*! unit = base + factor */
		OP_Add		= 1,
		/*! unit = base - factor */
		OP_Subtract	= 2,
		/*! unit = base * factor */
		OP_Multiply	= 3,
		/*! unit = base / factor */
		OP_Divide	= 4,
		/*! Converted by formula, recognised by the unit's name. */
		OP_Special	= 5
	};

	UnitData(unsigned int id, const std::string& name, unsigned int baseUnit, double factor, unsigned int operation) :
		m_id(id), m_name(name), m_baseUnit(baseUnit), m_factor(factor), m_operation(operation)
	{}

	/*! The unit's id, equal to its position in the list. */
	unsigned int	m_id;
	/*! The unit's name (UTF-8, compared byte for byte). */
	std::string		m_name;
	/*! Id of the base unit of its group (its own id for a base unit). */
	unsigned int	m_baseUnit;
	/*! Factor of the operation (1 for a base unit, 0 for a special unit). */
	double			m_factor;
	/*! One of Operation. */
	unsigned int	m_operation;
};

} // namespace OLM

#endif // OLM_UnitDataH
