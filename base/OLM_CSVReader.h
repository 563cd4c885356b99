#ifndef OLM_CSVReaderH
#define OLM_CSVReaderH

#include <string>
#include <vector>

namespace OLM {

class Path;

/*! Reads a text table of numbers: one caption line, then rows of numbers, all separated by one
	separator character (tab unless set otherwise). A caption may carry its unit in square
	brackets ("Temperature [C]"), which read() can split off.
*/
class CSVReader {
public:
	/*! Reads the table; every read starts from an empty table. Throws OLM::Exception (ending with
		"Error reading file '<path>'.") when the file cannot be opened, a row has the wrong number
		of columns or a value cannot be read; the reader is then left empty.
		\param headerOnly Only the caption line is read.
		\param extractUnits Units in square brackets are split off the captions into m_units.
	*/
	void read(const Path& file, bool headerOnly = false, bool extractUnits = false);

	/*! Takes apart a file name with a column suffix, such as "temp.tsv?3": true with the column
		and the path without the suffix. Without a suffix, or with one that is not entirely a
		column number ("?x", "?3x", "?-1"), false, and fileWithoutIndex is the input path. */
	static bool extractColumnIndex(const Path& file, Path& fileWithoutIndex, unsigned int& column);

	/*! The column separator. */
	char								m_separator = '\t';
	/*! One caption per column, from the first line. */
	std::vector<std::string>			m_captions;
	/*! One unit text per column when units are extracted (empty for a caption without unit). */
	std::vector<std::string>			m_units;
	/*! The data rows, each with one value per column. */
	std::vector<std::vector<double> >	m_values;
	/*! Number of columns (captions). */
	unsigned int						m_nColumns = 0;
	/*! Number of data rows. */
	unsigned int						m_nRows = 0;
	/*! When set, read() accepts a value only when its field is entirely one finite number
		(OLM::parseFiniteNumber); otherwise a value is read with the stream rules of
		OLM::string2val (trailing characters ignored). Readers of data series set it. */
	bool								m_finiteNumbersOnly = false;
};

} // namespace OLM

#endif // OLM_CSVReaderH
