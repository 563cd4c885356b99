#ifndef RoomBenchProjectVariantH
#define RoomBenchProjectVariantH

#include <filesystem>
#include <string>

namespace RoomBench {

/*! A project generated from the sample project to have more unknowns: every room construction is
	split into `copies` room constructions that share its wall and window area equally (the room
	keeps its geometry, the model gets more constructions), and every layer of every construction
	type is `thicknessFactor` times as thick (more mesh elements per layer).
*/
struct ProjectVariant {
	/*! Name shown in the table. */
	std::string		name;
	/*! Room constructions per room construction of the sample (at least 1). */
	unsigned int	copies = 1;
	/*! Factor of every layer width (positive). */
	double			thicknessFactor = 1;

	/*! The project text of the variant from the sample's text. Throws std::runtime_error when the
		text lacks the expected elements or holds a number that cannot be read.
	*/
	std::string generate(const std::string & sampleProject) const;

	/*! Writes a resources folder at target: the variant's project as "bramvelde_project.rmxml" and a
		copy of the "climate" folder of sampleResources. Throws std::runtime_error on failure.
	*/
	void writeResources(const std::filesystem::path & sampleResources, const std::filesystem::path & target) const;
};

} // namespace RoomBench

#endif // RoomBenchProjectVariantH
