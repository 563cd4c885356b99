/*
 * Provides the token stepping and number conversion on which the element readers rest. Readers
 * loop with readNextChild() and hand each child to a function that consumes it up to its end
 * element. Malformed XML shows up as the reader's error state, which ends such loops, while spline
 * and unit problems are thrown as exceptions, so callers have to deal with both.
 */
#include "BV_XMLHelpers.h"

#include <cmath>
#include <locale>
#include <sstream>

#include <QCoreApplication>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_LinearSpline.h>
#include <OLM_MessageHandler.h>
#include <OLM_Unit.h>
#include <OLM_UnitList.h>

namespace BV {

QString XMLHelpers::tr(const char * text) {
	return QCoreApplication::translate("XMLHelpers", text);
}


bool XMLHelpers::toDouble(const QString & text, double & value) {
	bool ok = false;
	double v = text.toDouble(&ok); // C locale, surrounding white space ignored
	// The text "nan" converts successfully, so the success flag alone does not keep non-finite
	// values out.
	if (!ok || !std::isfinite(v))
		return false;
	value = v;
	return true;
}


double XMLHelpers::toDoubleOrZero(const QString & text) {
	double v = 0;
	if (!toDouble(text, v))
		return 0;
	return v;
}


// A sign, a fraction or a number too large for the type also gives 0, so the result does not tell
// a failure from a real 0.
unsigned int XMLHelpers::toUIntOrZero(const QString & text) {
	bool ok = false;
	unsigned int v = text.trimmed().toUInt(&ok, 10);
	return ok ? v : 0u;
}


int XMLHelpers::toIntOrZero(const QString & text) {
	bool ok = false;
	int v = text.trimmed().toInt(&ok, 10);
	return ok ? v : 0;
}


std::vector<double> XMLHelpers::readNumbers(const QString & text, std::size_t maxCount) {
	std::vector<double> values;
	std::istringstream in(text.toUtf8().toStdString());
	// Fixes the decimal point whatever the global locale is. A comma ends the reading: "1,5 2"
	// gives the single number 1.
	in.imbue(std::locale::classic());
	double v;
	while (values.size() < maxCount && (in >> v)) {
		if (!std::isfinite(v))
			break;
		values.push_back(v);
	}
	return values;
}


void XMLHelpers::readDoubleAttribute(QXmlStreamReader & reader, const QString & name, double & value, bool optional) {
	// When several attributes are read in a row, this keeps the message of the first failure.
	if (reader.hasError())
		return;
	QString text = reader.attributes().value(name).toString();
	double v = 0;
	if (toDouble(text, v)) {
		value = v;
		return;
	}
	// A missing attribute yields an empty text and so takes the same path as an invalid one.
	if (!optional)
		reader.raiseError(tr("Invalid value for attribute '%1'.").arg(name));
}


QString XMLHelpers::readTextElement(QXmlStreamReader & reader) {
	if (reader.hasError())
		return QString();
	QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
	if (reader.hasError())
		return QString();
	return text;
}


void XMLHelpers::skipUnknownElement(QXmlStreamReader & reader) {
	if (reader.hasError())
		return;
	reader.skipCurrentElement();
}


void XMLHelpers::warnAndSkipUnknownElement(QXmlStreamReader & reader, const char * text, const char * location) {
	if (reader.hasError())
		return;
	OLM::postMessage(OLM::FormatText(text).addArg(reader.name().toString().toStdString()), OLM::MT_Warning, location, 1);
	reader.skipCurrentElement();
}


void XMLHelpers::skipChildElements(QXmlStreamReader & reader) {
	// the reader's own skip ends at the first end element it does not balance: the end of the
	// current level
	if (reader.hasError() || reader.atEnd())
		return;
	reader.skipCurrentElement();
}


// The caller must consume each child up to its end element before the next call. Otherwise
// grandchildren are returned as children, and the child's end element is taken for the end of the
// parent.
bool XMLHelpers::readNextChild(QXmlStreamReader & reader) {
	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isEndElement())
			return false;
		if (reader.isStartElement())
			return true;
	}
	return false;
}


void XMLHelpers::convertValues(std::vector<double> & values, const OLM::Unit & from, const OLM::Unit & to) {
	// If a value throws, the earlier ones are already converted, so callers pass a copy and store
	// it only afterwards.
	for (double & v : values)
		OLM::UnitList::instance().convert(from.id(), to.id(), v);
}


// X and Y may come in either order, and a repeated one replaces the earlier values. Units are
// handed back as text without a check; comparing and converting them is left to the caller.
void XMLHelpers::readNamedOLMSplineData(QXmlStreamReader & reader, QString & name,
										QString & xUnit, QString & yUnit, OLM::LinearSpline & spline)
{
	const char * const FUNC_ID = "[readNamedOLMSplineData]";
	if (reader.hasError())
		return;
	name = reader.attributes().value("name").toString();
	std::vector<double> x, y;
	while (readNextChild(reader)) {
		const QStringRef ename = reader.name();
		if (ename == "X" || ename == "Y") {
			bool isX = (ename == "X");
			QString unit = reader.attributes().value("unit").toString();
			std::vector<double> & vals = isX ? x : y;
			vals.clear();
			if (isX)
				xUnit = unit;
			else
				yUnit = unit;
			QString text = readTextElement(reader);
			// An unreadable number cuts the list short: "0 30 x 90" gives two values, which
			// against four in the other list is a size mismatch when the spline is built.
			vals = readNumbers(text);
		}
		else {
			warnAndSkipUnknownElement(reader, "Found unknown element in ControlModules tag: '%1'.", FUNC_ID);
		}
	}
	// size mismatch and missing values throw here
	spline.setValues(x, y);
}

} // namespace BV
