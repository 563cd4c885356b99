// The CVODE integrator's section of an FMU state: CVODE's integrator record, the solution vector,
// the time reached and the last step size.

#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_IntegratorSundialsCVODEImpl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <CVStateSerialization.h>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>

#include "TRELVO_ModelInterface.h"

namespace TRELVO {

std::size_t IntegratorSundialsCVODE::serializationSize() const {
	if (!m_impl)
		return 0;
	int64_t recordSize = CVodeSerializationSize(m_impl->m_cvodeMem);
	if (recordSize <= 0)
		return 0;
	std::size_t n = static_cast<std::size_t>(NV_LENGTH_S(m_impl->m_yVec));
	return static_cast<std::size_t>(recordSize) + 8 + 8 * n + 8 + 8;
}


void IntegratorSundialsCVODE::serialize(void *& dataPtr) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::serialize]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	if (dataPtr == nullptr)
		throw OLM::Exception("Missing buffer for the integrator data.", FUNC_ID);
	if (CVodeSerialize(m_impl->m_cvodeMem, &dataPtr) < 0)
		throw OLM::Exception("Cannot serialize CVODE memory.", FUNC_ID);
	N_VSerialize(&dataPtr, m_impl->m_yVec);
	char * p = static_cast<char *>(dataPtr);
	std::memcpy(p, &m_impl->m_t, 8);
	std::memcpy(p + 8, &m_impl->m_dt, 8);
	dataPtr = p + 16;
}


void IntegratorSundialsCVODE::deserialize(void *& dataPtr) {
	const char * const FUNC_ID = "[IntegratorSundialsCVODE::deserialize]";
	if (!m_impl)
		throw OLM::Exception("Integrator is not initialized.", FUNC_ID);
	if (dataPtr == nullptr)
		throw OLM::Exception("Missing integrator data.", FUNC_ID);
	IntegratorSundialsCVODEImpl * impl = m_impl.get();

	// a block that is no integrator record at all is named as such, before any length in it is read
	std::uint32_t header[2];
	std::memcpy(header, dataPtr, sizeof(header));
	if (header[0] != CV_STATE_MAGIC)
		throw OLM::Exception("Invalid integrator data: not a CVODE integrator record (wrong magic number).", FUNC_ID);
	if (header[1] != CV_STATE_VERSION)
		throw OLM::Exception("Invalid integrator data: unsupported version of the CVODE integrator record.", FUNC_ID);

	// Check the items behind the CVODE record before anything is restored, so that a section that
	// does not fit leaves the integrator as it was. The record's size follows from the integrator's
	// own configuration, which the stored record must share.
	int64_t recordSize = CVodeSerializationSize(impl->m_cvodeMem);
	if (recordSize <= 0)
		throw OLM::Exception("Cannot deserialize CVODE memory.", FUNC_ID);
	const int64_t n = static_cast<int64_t>(NV_LENGTH_S(impl->m_yVec));
	const char * p = static_cast<const char *>(dataPtr) + recordSize;
	int64_t storedLength = 0;
	std::memcpy(&storedLength, p, 8);
	if (storedLength != n)
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: solution vector of length %1, expected %2.")
							 .addArg(static_cast<long long>(storedLength)).addArg(static_cast<long long>(n)), FUNC_ID);
	for (int64_t i = 0; i < n; ++i) {
		double v;
		std::memcpy(&v, p + 8 + 8 * i, 8);
		if (!std::isfinite(v))
			throw OLM::Exception("Invalid integrator data: solution vector holds invalid numbers.", FUNC_ID);
	}
	double t, dt;
	std::memcpy(&t, p + 8 + 8 * n, 8);
	std::memcpy(&dt, p + 16 + 8 * n, 8);
	if (!std::isfinite(t) || !std::isfinite(dt))
		throw OLM::Exception("Invalid integrator data: invalid time or step size.", FUNC_ID);
	// the integration only moves forward from the model's start
	const double t0 = impl->m_model->t0();
	if (!(t >= t0))
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: time %1 lies before the model's start time %2.")
							 .addArg(t).addArg(t0), FUNC_ID);

	// CVODE's own time in the record must be this time and its own solution this solution, else
	// the next step would run from elsewhere
	std::vector<double> y(static_cast<std::size_t>(n));
	if (n > 0)
		std::memcpy(y.data(), p + 8, static_cast<std::size_t>(8 * n));
	void * cursor = dataPtr;
	const char * field = nullptr;
	int64_t res = CVodeDeserializeChecked(impl->m_cvodeMem, &cursor, recordSize, t, t0, y.data(), n, &field);
	if (res == CV_STATE_WRONG_MAGIC)
		throw OLM::Exception("Invalid integrator data: not a CVODE integrator record (wrong magic number).", FUNC_ID);
	if (res == CV_STATE_WRONG_VERSION)
		throw OLM::Exception("Invalid integrator data: unsupported version of the CVODE integrator record.", FUNC_ID);
	if (res < 0 || res != recordSize) {
		if (field != nullptr)
			throw OLM::Exception(OLM::FormatText("Invalid integrator data: CVODE integrator record does not match this integrator's "
												 "set-up or its time %1 (field '%2').").addArg(t).addArg(field), FUNC_ID);
		throw OLM::Exception(OLM::FormatText("Invalid integrator data: CVODE integrator record does not match this integrator's "
											 "set-up or its time %1.").addArg(t), FUNC_ID);
	}
	if (N_VDeserialize(&cursor, impl->m_yVec) != 0)
		throw OLM::Exception("Invalid integrator data: solution vector does not match.", FUNC_ID);
	impl->m_t = t;
	impl->m_dt = dt;
	dataPtr = static_cast<char *>(cursor) + 16;
}

} // namespace TRELVO
