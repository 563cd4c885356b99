// Zone-temperature series in a tab-separated table: the first byte chooses the column suffix, the
// rest is the file; the reader returns a code, never crashes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_Unit.h>

#include <ZAM_ClimateDataLoader.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	if (size == 0)
		return 0;
	BVFuzz::silenceMessages();
	const std::string path = BVFuzz::writeInput("zone.tsv", data + 1, size - 1);
	// no suffix, a column number (also 0 and ones past the table), or a suffix that is no number
	const int choice = data[0] % 8;
	const std::string suffix = choice == 0 ? "" : choice == 7 ? "?x" : "?" + std::to_string(choice - 1);
	std::vector<double> t, v;
	std::string quantity, errorLine;
	OLM::Unit unit;
	try {
		if (ZAM::ClimateDataLoader::readTSVFile(path + suffix, t, v, quantity, unit, errorLine) == 0 && !t.empty())
			ZAM::ClimateDataLoader::checkForValidCyclicData(t);
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
