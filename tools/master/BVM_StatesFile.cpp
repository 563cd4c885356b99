#include "BVM_StatesFile.h"

#include <iomanip>
#include <locale>
#include <stdexcept>

namespace BVM {

StatesFile::StatesFile(const std::string& fileName) {
	if (fileName.empty())
		return;
	m_out.open(fileName, std::ios::trunc);
	if (!m_out)
		throw std::runtime_error("Cannot write the states file '" + fileName + "'.");
	m_out.imbue(std::locale::classic());
	m_out << std::setprecision(17);
}


void StatesFile::write(double t, const std::vector<double>& y) {
	if (!m_out.is_open())
		return;
	m_out << t;
	for (double v : y)
		m_out << '\t' << v;
	m_out << '\n';
}

} // namespace BVM
