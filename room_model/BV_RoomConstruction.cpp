#include "BV_RoomConstruction.h"

#include <limits>

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const FUNC_ID = "RoomConstruction::readXML()";

/*! Any finite number: angles, and the surface resistances that the model initialisation checks. */
const ValueRange ANY_NUMBER = { -std::numeric_limits<double>::infinity(), false,
								std::numeric_limits<double>::infinity(), false, "a finite number" };
/*! Solar absorptance: at most 1 here; a negative one is refused by the model initialisation. */
const ValueRange ABSORPTANCE_UPPER_RANGE = { -std::numeric_limits<double>::infinity(), false, 1, true,
											 "an absorptance <= 1 in [---]" };

} // namespace


void RoomConstruction::readXML(QXmlStreamReader & reader, unsigned int index) {
	const std::string where = OLM::FormatText("in room construction #%1").addArg(index).text();
	while (XMLHelpers::readNextChild(reader)) {
		const QString ename = reader.name().toString();

		double * number = nullptr;
		const ValueRange * range = &ANY_NUMBER;
		if (ename == "orientation")			number = &orientation;
		else if (ename == "inclination")	number = &inclination;
		else if (ename == "R_ue")			number = &R_ue;
		else if (ename == "R_ui")			number = &R_ui;
		else if (ename == "beta_e")			{ number = &beta_e;	range = &VAPOR_TRANSFER_RANGE; }
		else if (ename == "beta_i")			{ number = &beta_i;	range = &VAPOR_TRANSFER_RANGE; }
		else if (ename == "AW")				{ number = &AW;		range = &AREA_RANGE; }
		else if (ename == "AF")				{ number = &AF;		range = &AREA_RANGE; }
		else if (ename == "ad")				{ number = &ad;		range = &ABSORPTANCE_UPPER_RANGE; }

		unsigned int * id = nullptr;
		if (ename == "constructionId")		id = &constructionId;
		else if (ename == "windowId")		id = &windowId;
		else if (ename == "shadingTypeId")	id = &shadingTypeId;

		if (number != nullptr)
			*number = range->readNumber(reader, ename.toStdString(), where, FUNC_ID);
		else if (id != nullptr)
			*id = XMLHelpers::toUIntOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "zoneT")
			zoneT = TEMPERATURE_RANGE.readNumber(reader, "zoneT", where, FUNC_ID) + 273.15;
		else if (ename == "zoneRH")
			zoneRH = RELATIVE_HUMIDITY_RANGE.readNumber(reader, "zoneRH", where, FUNC_ID) / 100;
		else if (ename == "zoneTCCD")
			zoneTCCD = OLM::Path(XMLHelpers::readTextElement(reader).toUtf8().toStdString());
		else if (ename == "type") {
			const QString t = XMLHelpers::readTextElement(reader);
			if (t == "Inside")
				type = Inside;
			else if (t == "FixedTemperature")
				type = FixedTemperature;
			else
				type = Outside;
		}
		else {
			XMLHelpers::warnAndSkipUnknownElement(reader, "Found unknown element in RoomConstruction tag: '%1'.", FUNC_ID);
		}
	}
}

} // namespace BV
