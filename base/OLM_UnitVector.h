#ifndef OLM_UnitVectorH
#define OLM_UnitVectorH

#include <string>
#include <vector>

#include "OLM_Unit.h"

namespace OLM {

/*! A series of values with its unit that converts itself. */
class UnitVector {
public:
	/*! Converts all values to the target unit and sets the unit. Throws OLM::Exception when the
		units cannot be related or a value cannot be converted; the series and its unit are then
		left as they were. */
	void convert(Unit target);

	/*! Converts one value from the series' unit to the unit with id targetId, when one of the
		two is special. A logarithmic value at or below -50 stands for 1e-50 kg/m3, and a
		concentration at or below 1e-50 kg/m3 gives the logarithm -50. */
	void convert_special(unsigned int targetId, double& value) const;

	/*! The quantity's name (the conversions do not touch it). */
	std::string			m_name;
	/*! The unit of the values. */
	Unit				m_unit;
	/*! The values in m_unit. */
	std::vector<double>	m_data;
};

} // namespace OLM

#endif // OLM_UnitVectorH
