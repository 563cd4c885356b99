/*
 * Parses a delimited table of numbers into local containers and swaps them into the members only
 * once the whole input has been accepted. The caption line fixes the column count, and each later
 * non-blank line must split into exactly that many values. A parse or open error passes through
 * one handler that empties the reader and throws again with the file name added. The column
 * selector in a path is handled separately: it works on the path text alone and touches no table
 * state.
 */
#include "OLM_CSVReader.h"

#include <charconv>
#include <fstream>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_Path.h"
#include "OLM_StringUtils.h"

namespace OLM {

namespace {

/*! Reads one line (up to '\n') and drops a trailing CR of a Windows line end. */
bool readLine(std::istream& in, std::string& line) {
	if (!std::getline(in, line))
		return false;
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	return true;
}

} // namespace


void CSVReader::read(const Path& file, bool headerOnly, bool extractUnits) {
	const char* const loc = "[CSVReader::read]";
	// Read into local storage and commit only a complete table.
	std::vector<std::string> captions;
	std::vector<std::string> units;
	std::vector<std::vector<double> > values;
	try {
		std::ifstream in;
		// a folder can be opened as a stream on this platform, but is no table
		if (file.isValid() && file.isFile())
			in.open(file.utf8().c_str(), std::ios_base::in | std::ios_base::binary);
		if (!in.is_open())
			throw OLM::Exception("File doesn't exist or cannot open/access file.", loc);

		std::string line;
		// An empty file is no error: no line is read, the captions stay empty and the result is a
		// table with 0 columns and 0 rows.
		if (readLine(in, line))
			splitText(line, captions, m_separator, false);
		const unsigned int nColumns = static_cast<unsigned int>(captions.size());

		if (extractUnits) {
			for (std::string& caption : captions) {
				const std::string::size_type open = caption.find('[');
				const std::string::size_type close = caption.find(']');
				// A ']' in front of the '[' means no unit, while a missing ']' takes the rest of
				// the caption. "Temperature [C]" has its brackets at 12 and 14, so len is 1, the
				// unit "C" and the caption "Temperature"; text after the ']' is dropped.
				if (open != std::string::npos && (close == std::string::npos || open < close)) {
					const std::string::size_type len = (close == std::string::npos) ? std::string::npos : close - open - 1;
					units.push_back(caption.substr(open + 1, len));
					caption = trimmedCopy(caption.substr(0, open), " \t\r");
				}
				else
					units.push_back(std::string());
			}
		}

		if (!headerOnly) {
			unsigned int lineCount = 0; // lines read after the caption line
			std::vector<std::string> tokens;
			while (readLine(in, line)) {
				++lineCount;
				if (line.find_first_not_of("\n\r\t ") == std::string::npos)
					continue;
				splitText(line, tokens, m_separator, false);
				const unsigned int lineNo = lineCount + 1;
				// This check also guards the loop below, which indexes tokens up to nColumns.
				if (tokens.size() != nColumns)
					throw OLM::Exception(FormatText("Wrong number of columns in line #%1!").addArg(lineNo), loc);
				std::vector<double> row(nColumns);
				for (unsigned int i = 0; i < nColumns; ++i) {
					try {
						row[i] = m_finiteNumbersOnly ? string2finite(tokens[i]) : string2val<double>(tokens[i]);
					}
					catch (OLM::Exception& ex) {
						throw OLM::Exception(ex, FormatText("Error reading value in column %1 in line #%2.")
											 .addArg(i).addArg(lineNo), loc);
					}
				}
				values.push_back(row);
			}
			// The loop ends both at the end of the file and on a read error; only bad() tells a
			// broken read from a complete table.
			if (in.bad())
				throw OLM::Exception("File doesn't exist or cannot open/access file.", loc);
		}
	}
	catch (OLM::Exception& ex) {
		m_captions.clear();
		m_units.clear();
		m_values.clear();
		m_nColumns = 0;
		m_nRows = 0;
		throw OLM::Exception(ex, FormatText("Error reading file '%1'.").addArg(file), loc);
	}

	// The count must be taken before the swap, after which captions holds the previous table's
	// texts.
	m_nColumns = static_cast<unsigned int>(captions.size());
	m_captions.swap(captions);
	m_units.swap(units);
	m_values.swap(values);
	m_nRows = static_cast<unsigned int>(m_values.size());
}


bool CSVReader::extractColumnIndex(const Path& file, Path& fileWithoutIndex, unsigned int& column) {
	try {
		const std::string ext = file.extension();
		const std::string::size_type pos = ext.find('?');
		if (pos == std::string::npos) {
			fileWithoutIndex = file;
			return false;
		}
		// the selector is a column number and nothing else: "?3x" selects no column
		const std::string number = ext.substr(pos + 1);
		unsigned int col = 0;
		const std::from_chars_result res = std::from_chars(number.data(), number.data() + number.size(), col);
		// Conversion must consume every character: "?3x" stops at the 'x', "?-1" fails because an
		// unsigned number takes no sign, and a number too large sets res.ec. column is written
		// only on success.
		if (number.empty() || res.ec != std::errc() || res.ptr != number.data() + number.size()) {
			fileWithoutIndex = file;
			return false;
		}
		fileWithoutIndex = file.stripExtension() + ("." + ext.substr(0, pos));
		column = col;
		return true;
	}
	catch (...) {
		fileWithoutIndex = file;
		return false;
	}
}

} // namespace OLM
