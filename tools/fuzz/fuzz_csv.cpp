// Tables from CSV and TSV files: the first byte chooses the reading options, the rest is the file.

#include <cstddef>
#include <cstdint>

#include <OLM_CSVReader.h>
#include <OLM_Exception.h>
#include <OLM_Path.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	if (size == 0)
		return 0;
	BVFuzz::silenceMessages();
	const OLM::Path path(BVFuzz::writeInput("table.tsv", data + 1, size - 1));
	OLM::CSVReader reader;
	reader.m_separator = (data[0] & 4) != 0 ? ',' : '\t';
	try {
		reader.read(path, (data[0] & 1) != 0, (data[0] & 2) != 0);
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
