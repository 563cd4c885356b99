// The results writer: every number of every results file reads back to the double it was.

#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <OLM_Path.h>

#include <BV_OutputManager.h>

#include "ResultsFiles.h"

namespace {

/*! The rows of a tab-separated file below its caption line, as text fields. */
std::vector<std::vector<std::string> > readRows(const std::string & path) {
	std::ifstream in(path, std::ios::binary);
	std::vector<std::vector<std::string> > rows;
	std::string line;
	if (!std::getline(in, line))
		return rows;
	while (std::getline(in, line)) {
		std::vector<std::string> fields;
		std::istringstream s(line);
		std::string field;
		while (std::getline(s, field, '\t'))
			fields.push_back(field);
		rows.push_back(fields);
	}
	return rows;
}

/*! The bits of a double, so that -0 and 0 or two NaNs are told apart as stored. */
std::uint64_t bits(double v) {
	std::uint64_t b;
	std::memcpy(&b, &v, sizeof b);
	return b;
}

} // namespace


TEST(ResultsFiles, numbersReadBackBitForBit) {
	// values whose shortest form needs 16 or 17 significant digits, and the ends of the range
	const std::vector<double> values = {
		0.1, 1.0/3, 2.0/3*1e-7, -2.0/3, 1e300/3, 0.1 + 0.2, 293.15 + 1.0/7,
		std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
		std::numeric_limits<double>::denorm_min(), -0.0, 0, 123456789.0123456789,
	};
	BV::OutputManager out;
	out.m_constructionCount = 1;
	typedef BV::OutputManager OM;
	// value r of column k: the values rotated by k, so every column holds every value
	auto column = [&](unsigned int k) {
		std::vector<double> c(values.size());
		for (std::size_t r = 0; r < values.size(); ++r)
			c[r] = values[(r + k) % values.size()];
		return c;
	};
	for (unsigned int k = 0; k < OM::NUM_STATES; ++k)
		out.m_stateBuffers[k] = column(k);
	for (unsigned int k = 0; k < OM::NUM_FLUXES; ++k) {
		out.m_fluxBuffers[k] = column(k + 1);
		out.m_integratedFluxBuffers[k] = column(k + 2);
	}
	for (unsigned int k = 0; k < OM::NUM_WALL_STATES; ++k)
		out.m_wallStateBuffers[k].assign(1, column(k + 3));
	for (unsigned int k = 0; k < OM::NUM_WALL_FLUXES; ++k) {
		out.m_wallFluxBuffers[k].assign(1, column(k + 4));
		out.m_integratedWallFluxBuffers[k].assign(1, column(k + 5));
	}

	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	writeResultsFiles(out, OLM::Path(dir.path().toStdString()));

	// the columns of each file, in the order the writer puts them
	struct File {
		const char *						name;
		std::vector<const std::vector<double> *> columns;
	};
	std::vector<File> files(4);
	files[0].name = "room_states.tsv";
	files[1].name = "room_fluxes.tsv";
	files[2].name = "room_flux_integrals.tsv";
	files[3].name = "construction_1.tsv";
	for (unsigned int k = 0; k < OM::NUM_STATES; ++k)
		files[0].columns.push_back(&out.m_stateBuffers[k]);
	for (std::size_t f = 1; f < 4; ++f)
		files[f].columns.push_back(&out.m_stateBuffers[0]);
	for (unsigned int k = 0; k < OM::NUM_FLUXES; ++k) {
		files[1].columns.push_back(&out.m_fluxBuffers[k]);
		files[2].columns.push_back(&out.m_integratedFluxBuffers[k]);
	}
	for (unsigned int k = 0; k < OM::NUM_WALL_STATES; ++k)
		files[3].columns.push_back(&out.m_wallStateBuffers[k][0]);
	for (unsigned int k = 0; k < OM::NUM_WALL_FLUXES; ++k)
		files[3].columns.push_back(&out.m_wallFluxBuffers[k][0]);
	for (unsigned int k = 0; k < OM::NUM_WALL_FLUXES; ++k)
		files[3].columns.push_back(&out.m_integratedWallFluxBuffers[k][0]);

	for (const File & f : files) {
		const std::vector<std::vector<std::string> > rows = readRows(dir.path().toStdString() + "/" + f.name);
		ASSERT_EQ(values.size(), rows.size()) << f.name;
		for (std::size_t r = 0; r < rows.size(); ++r) {
			ASSERT_EQ(f.columns.size(), rows[r].size()) << f.name << " row " << r;
			for (std::size_t c = 0; c < f.columns.size(); ++c) {
				const std::string & text = rows[r][c];
				double v = 0;
				const std::from_chars_result res = std::from_chars(text.data(), text.data() + text.size(), v);
				ASSERT_EQ(std::errc(), res.ec) << f.name << ": '" << text << "'";
				EXPECT_EQ(text.data() + text.size(), res.ptr) << f.name << ": '" << text << "'";
				EXPECT_EQ(bits((*f.columns[c])[r]), bits(v)) << f.name << " row " << r << " column " << c << ": '" << text << "'";
			}
		}
	}
}
