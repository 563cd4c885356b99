// Zone-temperature series in CCD form: any bytes as the file; the reader returns a code, never crashes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_Path.h>
#include <OLM_Unit.h>

#include <ZAM_ClimateDataLoader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	const OLM::Path path(BVFuzz::writeInput("zone.ccd", data, size));
	std::vector<double> t, v;
	std::string comment, quantity, errorLine;
	OLM::Unit unit;
	try {
		if (ZAM::ClimateDataLoader::readCCDFile(path, t, v, comment, quantity, unit, errorLine) == 0 && !t.empty())
			ZAM::ClimateDataLoader::checkForValidCyclicData(t);
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
