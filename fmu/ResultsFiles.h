#ifndef ResultsFilesH
#define ResultsFilesH

#include <string>

namespace OLM {
	class Path;
}

namespace BV {
	class OutputManager;
}

/*! Writes the room model's hourly results, held by its output manager, as tab-separated text
	files into the results folder: "room_states.tsv", "room_fluxes.tsv", "room_flux_integrals.tsv"
	and one "construction_<k>.tsv" per used construction (k counted from 1). Every file has a
	caption line and one line per output time; numbers are written in the classic notation with 17
	significant digits, so that they read back to the same doubles. Each file is written under a
	temporary name and then renamed, so a failure never leaves half a file behind. Raises
	OLM::Exception naming the file that could not be written.
*/
/*! The caption of a flux integral's column: "Integral of " and the flux caption with the
	integrated unit in its brackets ([W] becomes [J], [kg/s] [kg], [m3/s] [m3], [W/m2] [J/m2], and
	the air-change rate's [1/h], integrated in 1/s, becomes the count [-]). */
std::string integralCaption(const std::string & fluxCaption);

void writeResultsFiles(const BV::OutputManager & outputs, const OLM::Path & resultsDir);

#endif // ResultsFilesH
