/*
 * Generates larger variants of the sample project by editing its XML as plain text, without a
 * parser. generate() first repeats the room constructions with divided areas, then scales the
 * layer widths. Text outside the edited numbers and repeated blocks is carried over unchanged.
 * writeResources() wraps this with file access and builds a complete resources folder. Failures
 * are thrown as std::runtime_error.
 */
#include "RoomBenchProjectVariant.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace RoomBench {

namespace {

// Accepts white space around the number but nothing else: " 0.2 " is read as 0.2, while "0.2m"
// throws.
double parseNumber(const std::string & text) {
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	double v = 0;
	in >> v;
	if (in.fail() || !std::isfinite(v))
		throw std::runtime_error("cannot read the number '" + text + "' of the sample project");
	in >> std::ws;
	// Only eof() is tested here, because skipping white space on a stream already at its end may
	// set the fail bit, which would not mean a bad number.
	if (!in.eof())
		throw std::runtime_error("cannot read the number '" + text + "' of the sample project");
	return v;
}

std::string formatNumber(double v) {
	std::ostringstream out;
	out.imbue(std::locale::classic());
	// Twelve significant digits: 1.0/3 is written as 0.333333333333.
	out << std::setprecision(12) << v;
	return out.str();
}

/*! Divides the number between <tag> and </tag> inside block by divisor (nothing when the block
	has no such element). */
void divideElementValue(std::string & block, const std::string & tag, double divisor) {
	const std::string open = "<" + tag + ">";
	const std::string close = "</" + tag + ">";
	// Only the first element of this name in the block is changed.
	const std::size_t start = block.find(open);
	if (start == std::string::npos)
		return;
	const std::size_t valueStart = start + open.size();
	const std::size_t end = block.find(close, valueStart);
	if (end == std::string::npos)
		throw std::runtime_error("the sample project's element <" + tag + "> is not closed");
	const double v = parseNumber(block.substr(valueStart, end - valueStart));
	// With divisor 4, <AW>12.5</AW> becomes <AW>3.125</AW>.
	block.replace(valueStart, end - valueStart, formatNumber(v / divisor));
}

/*! Each <RoomConstruction> block repeated `copies` times with AW and AF divided by copies. */
std::string splitRoomConstructions(const std::string & text, unsigned int copies) {
	const std::string open = "<RoomConstruction>";
	const std::string close = "</RoomConstruction>";
	std::string result;
	std::size_t pos = 0;
	unsigned int blocks = 0;
	for (;;) {
		const std::size_t start = text.find(open, pos);
		if (start == std::string::npos)
			break;
		// The first closing tag ends the block, so blocks must not be nested.
		const std::size_t end = text.find(close, start);
		if (end == std::string::npos)
			throw std::runtime_error("a <RoomConstruction> element of the sample project is not closed");
		const std::size_t blockEnd = end + close.size();
		// the indentation in front of the block repeats it on lines of its own
		const std::size_t lineStart = text.rfind('\n', start);
		const std::string indent = (lineStart != std::string::npos) ? text.substr(lineStart + 1, start - lineStart - 1)
																	: std::string();
		// This stretch already holds the indentation of the first copy, which is why only later
		// copies get a line break and indent of their own.
		result += text.substr(pos, start - pos);
		std::string block = text.substr(start, blockEnd - start);
		divideElementValue(block, "AW", copies);
		divideElementValue(block, "AF", copies);
		for (unsigned int c = 0; c < copies; ++c) {
			if (c > 0)
				result += "\n" + indent;
			result += block;
		}
		// A position in the source text, not in result, so the copies just written are not visited
		// again.
		pos = blockEnd;
		++blocks;
	}
	// Without this check a project with no such block would pass unchanged as a supposedly larger
	// variant.
	if (blocks == 0)
		throw std::runtime_error("the sample project has no <RoomConstruction> element");
	result += text.substr(pos);
	return result;
}

/*! Every d="..." attribute of a <Layer .../> element multiplied by factor. */
std::string thickenLayers(const std::string & text, double factor) {
	std::string result = text;
	std::size_t pos = 0;
	unsigned int layers = 0;
	for (;;) {
		const std::size_t start = result.find("<Layer ", pos);
		if (start == std::string::npos)
			break;
		const std::size_t end = result.find('>', start);
		if (end == std::string::npos)
			throw std::runtime_error("a <Layer> element of the sample project is not closed");
		// The leading space keeps attributes whose names merely end in d, such as id="...", from
		// matching. The pattern is 4 characters long, hence the offset to the value below.
		const std::size_t attr = result.find(" d=\"", start);
		// A match behind the closing '>' belongs to a later element and must not be taken for this
		// one's width.
		if (attr == std::string::npos || attr > end)
			throw std::runtime_error("a <Layer> element of the sample project has no width");
		const std::size_t valueStart = attr + 4;
		const std::size_t valueEnd = result.find('"', valueStart);
		if (valueEnd == std::string::npos || valueEnd > end)
			throw std::runtime_error("a <Layer> width of the sample project is not closed");
		const std::string value = formatNumber(parseNumber(result.substr(valueStart, valueEnd - valueStart)) * factor);
		result.replace(valueStart, valueEnd - valueStart, value);
		// The new number may differ in length from the old one (0.15 times 2 becomes 0.3), so the
		// search resumes behind the new value and end is no longer used.
		pos = valueStart + value.size();
		++layers;
	}
	if (layers == 0)
		throw std::runtime_error("the sample project has no <Layer> element");
	return result;
}

} // namespace


std::string ProjectVariant::generate(const std::string & sampleProject) const {
	// The negated comparison also rejects NaN; infinity needs the separate test.
	if (copies < 1 || !(thicknessFactor > 0) || !std::isfinite(thicknessFactor))
		throw std::runtime_error("invalid project variant '" + name + "'");
	std::string text = sampleProject;
	if (copies > 1)
		text = splitRoomConstructions(text, copies);
	if (thicknessFactor != 1)
		text = thickenLayers(text, thicknessFactor);
	return text;
}


void ProjectVariant::writeResources(const std::filesystem::path & sampleResources,
									const std::filesystem::path & target) const
{
	namespace fs = std::filesystem;
	const fs::path sampleFile = sampleResources / "bramvelde_project.rmxml";
	std::ifstream in(sampleFile, std::ios::binary);
	if (!in)
		throw std::runtime_error("cannot read '" + sampleFile.string() + "'");
	std::ostringstream sample;
	sample << in.rdbuf();
	// Generated before the target is touched, so an unusable sample leaves no folder behind.
	const std::string text = generate(sample.str());

	std::error_code ec;
	fs::create_directories(target, ec);
	if (ec)
		throw std::runtime_error("cannot create '" + target.string() + "': " + ec.message());
	// Files from an earlier run in the same target are overwritten instead of causing an error.
	fs::copy(sampleResources / "climate", target / "climate",
			 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
	if (ec)
		throw std::runtime_error("cannot copy the climate folder of '" + sampleResources.string() + "': " + ec.message());

	const fs::path projectFile = target / "bramvelde_project.rmxml";
	std::ofstream out(projectFile, std::ios::binary | std::ios::trunc);
	out << text;
	// The flush pushes buffered bytes out now, so that a full disk is reported here and not lost
	// in the destructor.
	if (!out.flush())
		throw std::runtime_error("cannot write '" + projectFile.string() + "'");
}

} // namespace RoomBench
