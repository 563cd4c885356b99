#ifndef BVM_StatesFileH
#define BVM_StatesFileH

#include <fstream>
#include <string>
#include <vector>

namespace BVM {

/*! The master's file of continuous states: one tab-separated line per communication point, the
	time and all states, numbers in the classic notation with 17 significant digits (they read
	back to the same doubles). */
class StatesFile {
public:
	/*! Opens the file (nothing when the name is empty); throws std::runtime_error when it cannot be written. */
	explicit StatesFile(const std::string& fileName);

	bool isOpen() const { return m_out.is_open(); }
	/*! Appends the line of time t. */
	void write(double t, const std::vector<double>& y);

private:
	std::ofstream	m_out;
};

} // namespace BVM

#endif // BVM_StatesFileH
