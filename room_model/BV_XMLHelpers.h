#ifndef BV_XMLHelpersH
#define BV_XMLHelpersH

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QXmlStreamReader>

namespace OLM {
	class LinearSpline;
	class Unit;
}

namespace BV {

/*! Shared reading functions of the project-file readers.

	Every function follows the readers' convention: it is called with the reader on its
	element's start element and returns with the reader on that element's end element (or at
	the end, after an error). Errors inside elements are raised on the reader; a reader in error
	state is at its end, so every reading loop ends. While the reader has an error, every function
	does nothing.
*/
class XMLHelpers {
public:
	/*! Reads the attribute 'name' of the current element as a double.
		On failure of a mandatory attribute the reader error "Invalid value for attribute '%1'."
		is raised; an optional attribute that is missing or invalid leaves 'value' unchanged.
		Non-finite numbers ("nan", "inf", overflowing numbers) are invalid values.
	*/
	static void readDoubleAttribute(QXmlStreamReader & reader, const QString & name, double & value, bool optional);

	/*! Returns the text of the current (text) element and leaves the reader on its end element.
		A child element inside it raises the reader's error.
	*/
	static QString readTextElement(QXmlStreamReader & reader);

	/*! Skips the current element with all its content. */
	static void skipUnknownElement(QXmlStreamReader & reader);

	/*! Posts the warning 'text' with the current element's name as %1 (verbosity 1, at 'location')
		and skips the element with all its content; the handling of unknown child elements.
	*/
	static void warnAndSkipUnknownElement(QXmlStreamReader & reader, const char * text, const char * location);

	/*! Reads up to the end element of the current element, skipping every child element. */
	static void skipChildElements(QXmlStreamReader & reader);

	/*! Reads up to the next child start element of the current element and returns true there;
		returns false on the current element's end element, or at the reader's end (also after
		an error). Text, comments and other tokens are passed over. The reading loop of every
		element reader.
	*/
	static bool readNextChild(QXmlStreamReader & reader);

	/*! Reads a "LinearSpline" element with the attribute "name" and the children "X" and "Y"
		(each with the attribute "unit" and a text of numbers).
		Throws OLM::Exception when the spline cannot be built from the values (size mismatch,
		no values).
	*/
	static void readNamedOLMSplineData(QXmlStreamReader & reader, QString & name,
									   QString & xUnit, QString & yUnit, OLM::LinearSpline & spline);

	// *** Number conversion shared by the readers ***

	/*! Reads a text as a finite double (C locale, surrounding white space allowed).
		Returns false for texts that are not numbers and for non-finite values; 'value' is then
		unchanged.
	*/
	static bool toDouble(const QString & text, double & value);

	/*! Reads a text as double, giving 0 for texts that are not (finite) numbers. */
	static double toDoubleOrZero(const QString & text);

	/*! Reads a text as unsigned decimal number, giving 0 for texts that are not numbers. */
	static unsigned int toUIntOrZero(const QString & text);

	/*! Reads a text as signed decimal number, giving 0 for texts that are not numbers. */
	static int toIntOrZero(const QString & text);

	/*! Reads the numbers of a text one by one with the standard stream extraction of doubles
		(C locale) until the first failed extraction or until maxCount numbers are read.
		Non-finite results end the reading as a failed extraction does.
	*/
	static std::vector<double> readNumbers(const QString & text, std::size_t maxCount = std::size_t(-1));

	/*! Converts every value of a curve read from the file from unit 'from' to unit 'to'.
		Throws OLM::Exception when the units cannot be related or a value cannot be converted.
	*/
	static void convertValues(std::vector<double> & values, const OLM::Unit & from, const OLM::Unit & to);

	/*! Reads the start-element attributes that every control model carries: the optional
		"name" (stored in 'name' when present) and "modelType", looked up in 'types'; an unknown
		or missing model type leaves 'modelType' unchanged.
	*/
	template <typename T>
	static void readModelAttributes(const QXmlStreamReader & reader, QString & name, T & modelType,
									std::initializer_list<std::pair<const char *, T> > types)
	{
		const QXmlStreamAttributes attribs = reader.attributes();
		if (attribs.hasAttribute("name"))
			name = attribs.value("name").toString();
		const QStringRef type = attribs.value("modelType");
		for (const std::pair<const char *, T> & t : types) {
			if (type == QLatin1String(t.first)) {
				modelType = t.second;
				return;
			}
		}
	}

	/*! Translation function with the context "XMLHelpers". */
	static QString tr(const char * text);
};

} // namespace BV

#endif // BV_XMLHelpersH
