/*
 * Fills the project's descriptive texts from the XML stream by matching each child element's name
 * to the field that takes its text.
 */
#include "BV_ProjectInformation.h"

#include "BV_XMLHelpers.h"

namespace BV {

void ProjectInformation::readXML(QXmlStreamReader & reader) {
	while (XMLHelpers::readNextChild(reader)) {
		// This view into the reader is used only before the reader moves on to the element's text.
		const QStringRef ename = reader.name();
		QString * field = nullptr;
		if (ename == "ProjectName")			field = &ProjectName;
		else if (ename == "ConstructionID")	field = &ConstructionID;
		else if (ename == "UserName")		field = &UserName;
		else if (ename == "Company")		field = &Company;
		else if (ename == "Location")		field = &Location;
		else if (ename == "Description")	field = &Description;
		else if (ename == "DisclaimerText")	field = &DisclaimerText;
		if (field != nullptr)
			*field = XMLHelpers::readTextElement(reader);
		else
			XMLHelpers::skipUnknownElement(reader);
	}
}

} // namespace BV
