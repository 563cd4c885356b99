#ifndef OLM_UnitListH
#define OLM_UnitListH

#include <algorithm>
#include <list>
#include <string>

#include "OLM_Exception.h"
#include "OLM_UnitData.h"

namespace OLM {

/*! An owning list of pointers: the objects are deleted by clear() and by the destructor. */
template <typename T>
class ptr_list : public std::list<T*> {
public:
	ptr_list() = default;
	virtual ~ptr_list() { clear(); }

	ptr_list(const ptr_list&) = delete;
	ptr_list& operator=(const ptr_list&) = delete;

	/*! Appends a pointer; a non-null pointer that is already in the list throws (it would be
		deleted twice). Null pointers may be added repeatedly. */
	void add(T* p) {
		if (p != nullptr && std::find(this->begin(), this->end(), p) != this->end())
			throw OLM::Exception("Pointer already exists in the list.", "[ptr_list<T>::add]");
		this->push_back(p);
	}

	/*! Deletes every owned object and empties the list. */
	void clear() {
		for (T* p : *this)
			delete p;
		std::list<T*>::clear();
	}
};


/*! The process-wide list of all known units, built on first use from the built-in unit table.
	The unit with id i is the element at position i; ids run from 0 without gaps; names are unique.
	Every unit belongs to a group with one base unit and converts to it by adding or multiplying
	a factor, except the special units (square-root times, logarithmic concentrations), which
	convert by formula.
*/
class UnitList : public ptr_list<UnitData> {
public:
	/*! The process-wide list, built from the built-in table on the first call. */
	static UnitList& instance();

	/*! Parses the built-in table into the list (replacing its content); true.
		Throws OLM::Exception for a duplicate unit name. */
	bool read_default();

	/*! The first unit with that name, or null. */
	const UnitData* retrieve(const std::string& name) const;
	/*! The unit with that id; throws when the id is out of range. */
	const UnitData* retrieve(unsigned int id) const;

	/*! How to get a value in b from a value in a: operation 0 (leave), 1 (add factor),
		3 (multiply by factor) or 5 (special, factor 1). Throws when the units cannot be related. */
	void relate_units(const UnitData* a, const UnitData* b, double& factor, unsigned int& operation) const;

	/*! Converts the value from unit a to unit b in place; on failure the value is unchanged. */
	void convert(const UnitData* a, const UnitData* b, double& value) const;
	/*! Converts the value from the unit with id a to the unit with id b in place. */
	void convert(unsigned int a, unsigned int b, double& value) const;

	/*! The conversion when a or b is a special unit; on failure the value is unchanged. */
	void convert_special(const UnitData* a, const UnitData* b, double& value) const;

private:
	UnitList() = default;
};

} // namespace OLM

#endif // OLM_UnitListH
