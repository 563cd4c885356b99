#ifndef BV_ValueRangeH
#define BV_ValueRangeH

#include <string>

#include <QString>
#include <QXmlStreamReader>

namespace BV {

/*! The physically possible values of one kind of quantity read from the project file, and the
	text that names them in a refusal ("an area >= 0 and <= 1e6 in [m2]").

	The readers check every value once, where they read it, against one of the ranges below; a
	value outside is refused with the message "Invalid <parameter> '<value>' <where>, expected
	<range>." (the project reader adds the file). NaN is outside every range.
*/
struct ValueRange {
	double		lower;
	bool		lowerIncluded;
	double		upper;
	bool		upperIncluded;
	/*! Names the range in the refusal, with its article: "a share within [0, 1] in [---]". */
	std::string	expected;

	/*! True when v lies in the range (never for NaN). */
	bool contains(double v) const;

	/*! The refusal of 'valueText' (the value as written) for 'parameter' at 'where' ("in room
		construction #2"). */
	std::string refusal(const std::string & parameter, const std::string & valueText, const std::string & where) const;

	/*! A value in the refusals: up to 15 significant digits, so that a value just beyond a bound
		does not print as the bound. */
	static std::string valueText(double v);

	/*! Throws OLM::Exception with the refusal at 'location' unless v lies in the range; the
		value is shown as valueText(). */
	void check(double v, const std::string & parameter, const std::string & where, const char * location) const;

	/*! Reads the current text element as a number, as the readers read numbers (a text that is not
		a number gives 0), and throws OLM::Exception with the refusal at 'location' when the number
		(also an overflowing or non-finite one) lies outside the range; the message shows the text
		as written. Returns the number, or 0 when the reader has an error.
	*/
	double readNumber(QXmlStreamReader & reader, const std::string & parameter, const std::string & where,
					  const char * location) const;

	/*! Raises the refusal on the reader, as the database items report their errors, when the
		value read from the attribute 'name' of the current element lies outside the range; the
		message shows the attribute's text as written (the value itself when the attribute is
		missing). Returns false when refused or when the reader already has an error.
	*/
	bool checkAttribute(QXmlStreamReader & reader, const QString & name, double value, const std::string & where) const;
};

/*! "<kind> '<name>'", or only the kind when the name is empty: the owner of a value in the messages. */
std::string ownerText(const char * kind, const QString & name);

// *** The ranges of the project file's quantities ***

/*! Temperatures: above absolute zero (-273.15 C) and below 1000 C. */
extern const ValueRange TEMPERATURE_RANGE;
/*! Shares and fractions: within [0, 1]. */
extern const ValueRange SHARE_RANGE;
/*! Relative humidities: within [0, 100] %. */
extern const ValueRange RELATIVE_HUMIDITY_RANGE;
/*! Humidity set points: not negative (above 100 % the controller never acts). */
extern const ValueRange HUMIDITY_SETPOINT_RANGE;
/*! Floor, wall and window areas: within [0, 1e6] m2. */
extern const ValueRange AREA_RANGE;
/*! Room height: above 0 and up to 1000 m. */
extern const ValueRange HEIGHT_RANGE;
/*! Masses: within [0, 1e9] kg. */
extern const ValueRange MASS_RANGE;
/*! Specific heat capacities: within [0, 1e5] J/(kg K) (no substance exceeds 1.5e4). */
extern const ValueRange HEAT_CAPACITY_RANGE;
/*! Thermal conductivities: above 0 and up to 1e4 W/(m K). */
extern const ValueRange CONDUCTIVITY_RANGE;
/*! Densities: above 0 and up to 1e5 kg/m3. */
extern const ValueRange DENSITY_RANGE;
/*! Layer widths: above 0 and up to 10 m. */
extern const ValueRange LAYER_WIDTH_RANGE;
/*! Latent heat of a phase-change material: within [0, 1e7] J/kg. */
extern const ValueRange LATENT_HEAT_RANGE;
/*! Thermal transmittance of a window: not negative. */
extern const ValueRange TRANSMITTANCE_RANGE;
/*! Vapour transfer coefficients: not negative. */
extern const ValueRange VAPOR_TRANSFER_RANGE;
/*! Heat load of one person: within [0, 1e4] W. */
extern const ValueRange PERSON_LOAD_RANGE;
/*! Air-change rates: within [0, 1000] 1/h (beyond, the room air is no longer one mixed volume). */
extern const ValueRange AIR_CHANGE_RANGE;
/*! Equipment loads per floor area, a sink negative: within [-1e3, 1e4] W/m2 (a source of 10 kW/m2
	exceeds the densest server room; a constant sink larger than 1 kW/m2 drains a room below any
	temperature it can have within minutes). */
extern const ValueRange EQUIPMENT_LOAD_RANGE;
/*! Powers (of a power curve): not negative. */
extern const ValueRange POWER_RANGE;
/*! Factors of the angle curve of a window: not negative (the curve is relative, above 1 is allowed). */
extern const ValueRange RELATIVE_FACTOR_RANGE;

/*! Occupancy of a room of the given floor area [m2]: not negative and at most 10 persons per m2. */
ValueRange occupancyRange(double floorArea);
/*! Ventilation flow rate [m3/h] through a room of the given volume [m3]: not negative and at most
	the air-change rate bound times the volume. */
ValueRange flowRateRange(double volume);
/*! Moisture production [g/h] in a room of the given floor area [m2], a sink negative: within
	[-100, 1e4] g/h per m2 (the strongest dehumidifiers remove some 40 g/h per m2, a source of
	10 kg/h per m2 exceeds any evaporating surface). */
ValueRange moistureLoadRange(double floorArea);

} // namespace BV

#endif // BV_ValueRangeH
