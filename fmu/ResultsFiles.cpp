#include "ResultsFiles.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_Path.h>

#include <BV_OutputManager.h>

namespace {

const char * const FUNC_ID = "[writeResultsFiles]";

/*! One column of a results file: its caption and its values, one per output time. */
struct Column {
	std::string					caption;
	const std::vector<double> *	values;
};

/*! Writes the columns as a table to `file` through a temporary file that is renamed at the end. */
void writeTable(const OLM::Path & file, const std::vector<Column> & columns) {
	// One line per output time, the last values of each column. An integral buffer starts with the
	// integral 0 of the start time; a run that wrote no output at the start (one continued from a
	// restored FMU state, Model Exchange) holds that one value more than there are output times.
	const std::size_t rows = columns.empty() ? 0 : columns.front().values->size();
	for (const Column & c : columns) {
		if (c.values->size() < rows || c.values->size() > rows + 1)
			throw OLM::Exception(OLM::FormatText("Cannot write results file '%1': column '%2' holds %3 values, the time column %4.")
								 .addArg(file.utf8()).addArg(c.caption).addArg(static_cast<unsigned long>(c.values->size()))
								 .addArg(static_cast<unsigned long>(rows)), FUNC_ID);
	}
	const std::string target = file.utf8();
	const std::string temporary = target + ".tmp";
	{
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		if (!out)
			throw OLM::Exception(OLM::FormatText("Cannot write results file '%1'.").addArg(temporary), FUNC_ID);
		for (std::size_t c = 0; c < columns.size(); ++c)
			out << (c > 0 ? "\t" : "") << columns[c].caption;
		out << '\n';
		// numbers as "%.17g" in the classic notation, whatever the process locale; a line is
		// formatted into one buffer and written at once
		std::string line;
		char number[64];
		for (std::size_t r = 0; r < rows; ++r) {
			line.clear();
			for (std::size_t c = 0; c < columns.size(); ++c) {
				if (c > 0)
					line += '\t';
				const std::vector<double> & values = *columns[c].values;
				const std::to_chars_result res = std::to_chars(number, number + sizeof(number), values[values.size() - rows + r],
															   std::chars_format::general, 17);
				line.append(number, res.ptr);
			}
			line += '\n';
			out.write(line.data(), static_cast<std::streamsize>(line.size()));
		}
		out.flush();
		if (!out) {
			out.close();
			std::remove(temporary.c_str());
			throw OLM::Exception(OLM::FormatText("Cannot write results file '%1'.").addArg(temporary), FUNC_ID);
		}
	}
	if (std::rename(temporary.c_str(), target.c_str()) != 0) {
		std::remove(temporary.c_str());
		throw OLM::Exception(OLM::FormatText("Cannot write results file '%1'.").addArg(target), FUNC_ID);
	}
}

} // namespace


std::string integralCaption(const std::string & fluxCaption) {
	// the unit is the last bracketed part; a caption may end with a blank behind it
	const std::size_t open = fluxCaption.rfind('[');
	const std::size_t close = (open == std::string::npos) ? std::string::npos : fluxCaption.find(']', open);
	if (close == std::string::npos)
		return "Integral of " + fluxCaption;
	const std::string unit = fluxCaption.substr(open + 1, close - open - 1);
	// the air-change rate is integrated in 1/s: its integral counts air changes
	static const std::pair<const char *, const char *> INTEGRATED_UNITS[] = {
		{"W", "J"}, {"kg/s", "kg"}, {"m3/s", "m3"}, {"1/h", "-"}, {"W/m2", "J/m2"}
	};
	std::string integrated = unit + "*s";
	for (const auto & u : INTEGRATED_UNITS)
		if (unit == u.first)
			integrated = u.second;
	return "Integral of " + fluxCaption.substr(0, open + 1) + integrated + fluxCaption.substr(close);
}


void writeResultsFiles(const BV::OutputManager & outputs, const OLM::Path & resultsDir) {
	typedef BV::OutputManager OM;
	const std::vector<double> & time = outputs.m_stateBuffers[0];
	const std::string timeCaption = outputs.m_stateCaptions[0];

	std::vector<Column> states;
	for (unsigned int k = 0; k < OM::NUM_STATES; ++k)
		states.push_back(Column{outputs.m_stateCaptions[k], &outputs.m_stateBuffers[k]});
	writeTable(resultsDir / "room_states.tsv", states);

	std::vector<Column> fluxes{Column{timeCaption, &time}};
	std::vector<Column> integrals{Column{timeCaption, &time}};
	for (unsigned int k = 0; k < OM::NUM_FLUXES; ++k) {
		fluxes.push_back(Column{outputs.m_fluxCaptions[k], &outputs.m_fluxBuffers[k]});
		integrals.push_back(Column{integralCaption(outputs.m_fluxCaptions[k]), &outputs.m_integratedFluxBuffers[k]});
	}
	writeTable(resultsDir / "room_fluxes.tsv", fluxes);
	writeTable(resultsDir / "room_flux_integrals.tsv", integrals);

	for (unsigned int i = 0; i < outputs.m_constructionCount; ++i) {
		std::vector<Column> columns{Column{timeCaption, &time}};
		for (unsigned int k = 0; k < OM::NUM_WALL_STATES; ++k)
			columns.push_back(Column{outputs.m_wallStateCaptions[k], &outputs.m_wallStateBuffers[k][i]});
		for (unsigned int k = 0; k < OM::NUM_WALL_FLUXES; ++k)
			columns.push_back(Column{outputs.m_wallFluxCaptions[k], &outputs.m_wallFluxBuffers[k][i]});
		for (unsigned int k = 0; k < OM::NUM_WALL_FLUXES; ++k)
			columns.push_back(Column{integralCaption(outputs.m_wallFluxCaptions[k]), &outputs.m_integratedWallFluxBuffers[k][i]});
		writeTable(resultsDir / ("construction_" + std::to_string(i + 1) + ".tsv"), columns);
	}
}
