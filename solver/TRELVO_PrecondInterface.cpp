/*
 * Gives the base class its null defaults and deletes the statistics stream it owns.
 */
#include "TRELVO_PrecondInterface.h"

#include <fstream>

namespace TRELVO {

PrecondInterface::PrecondInterface() :
	m_statsFileStream(nullptr),
	m_integrator(nullptr),
	m_model(nullptr),
	m_precondType(None)
{
}

PrecondInterface::~PrecondInterface() {
	delete m_statsFileStream;
}

} // namespace TRELVO
