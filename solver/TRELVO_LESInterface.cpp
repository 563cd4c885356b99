/*
 * Starts every LES solver with null pointers and a zero counter, and closes the statistics file on
 * destruction.
 */
#include "TRELVO_LESInterface.h"

#include <fstream>

namespace TRELVO {

LESInterface::LESInterface() :
	m_nRHSEvals(0),
	m_integrator(nullptr),
	m_model(nullptr),
	m_statsFileStream(nullptr)
{
}

LESInterface::~LESInterface() {
	delete m_statsFileStream;
}

} // namespace TRELVO
