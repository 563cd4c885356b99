/*
 * Reads one construction of the room from XML, converting the zone temperature and humidity to the
 * units kept in the members.
 */
#include "BV_RoomConstruction.h"

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_XMLHelpers.h"

namespace BV {

void RoomConstruction::readXML(QXmlStreamReader & reader) {
	while (XMLHelpers::readNextChild(reader)) {
		const QString ename = reader.name().toString();

		// The plain numbers only choose their target here; the text is read once below.
		double * number = nullptr;
		if (ename == "orientation")			number = &orientation;
		else if (ename == "inclination")	number = &inclination;
		else if (ename == "R_ue")			number = &R_ue;
		else if (ename == "R_ui")			number = &R_ui;
		else if (ename == "beta_e")			number = &beta_e;
		else if (ename == "beta_i")			number = &beta_i;
		else if (ename == "AW")				number = &AW;
		else if (ename == "AF")				number = &AF;
		else if (ename == "ad")				number = &ad;

		unsigned int * id = nullptr;
		if (ename == "constructionId")		id = &constructionId;
		else if (ename == "windowId")		id = &windowId;
		else if (ename == "shadingTypeId")	id = &shadingTypeId;

		// At most one of the two pointers is set. A member whose element is absent keeps its
		// value, and a repeated element overwrites the earlier one. The zone values are converted:
		// a zoneT of 20 is stored as 293.15 K and a zoneRH of 50 as 0.5.
		if (number != nullptr)
			*number = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (id != nullptr)
			*id = XMLHelpers::toUIntOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "zoneT")
			zoneT = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader)) + 273.15;
		else if (ename == "zoneRH")
			zoneRH = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader)) / 100;
		else if (ename == "zoneTCCD")
			zoneTCCD = OLM::Path(XMLHelpers::readTextElement(reader).toUtf8().toStdString());
		else if (ename == "type") {
			// Any text other than the two compared below, including an empty one, gives Outside.
			const QString t = XMLHelpers::readTextElement(reader);
			if (t == "Inside")
				type = Inside;
			else if (t == "FixedTemperature")
				type = FixedTemperature;
			else
				type = Outside;
		}
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in RoomConstruction tag: '%1'.", "RoomConstruction::readXML()");
		}
	}
}

} // namespace BV
