// Climate reader (epw): any bytes as the climate file; a file that reads is interpolated at a few
// times of the year. A broken file is an OLM::Exception, never a crash or a hang.

#include <cstddef>
#include <cstdint>

#include <OLM_Exception.h>
#include <OLM_Path.h>

#include <ZAM_ClimateDataLoader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	const OLM::Path path(BVFuzz::writeInput("climate.epw", data, size));
	ZAM::ClimateDataLoader loader;
	try {
		loader.readClimateDataEPW(path, size > 0 && (data[0] & 1) != 0 && size % 7 == 0);
		for (double t : {0.0, 1800.0, 3600.0 * 4000.5, 31535999.0, 31536000.0 * 2.25})
			loader.setTime(2007, t);
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
