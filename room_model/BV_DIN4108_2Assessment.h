#ifndef BV_DIN4108_2AssessmentH
#define BV_DIN4108_2AssessmentH

#include <QString>
#include <QXmlStreamReader>

namespace BV {

class Room;
class ShadingType;

/*! Settings of the summer overheating assessment of DIN 4108-2 and, when the assessment is
	active, the boundary conditions the standard prescribes in place of the user's models:
	internal gains, heating, passive cooling, the air change (base rate, enhanced day and night
	ventilation) and the shading of the windows. It computes no assessment result.

	Units: times t_h are the model time in hours (seconds / 3600, not folded into one year);
	the day index is t_h / 24 truncated, day 0 is a Monday, week days are d mod 7 < 5, the hour
	of day is t_h - 24 d. The usage time of a non-residential room is a week day with
	7 <= hour of day <= 18. Room temperatures T_room are in K, arguments named ..._C in C.
	Loads are positive into the room air (heating >= 0, passive cooling <= 0).

	Air change and its update clock
	-------------------------------
	The room model reads the air change rate of the assessment in every evaluation; the model
	interface updates it on a 300 s clock (its first setTime, completed steps, output times).
	Until the first update the stored rate m_currentAirChangeRate holds the placeholder -1,
	which must never reach a load or an output. Therefore:
	- initAirChangeRate() is called once at the end of the model's initialisation, with the
	  initial room temperature, the outdoor temperature at the start time and the start time;
	  it computes the rate and leaves the clock (m_lastAirChangeUpdate = -1) untouched.
	- currentAirChangeRate() is the accessor the loads use: it returns the stored rate and,
	  should that still be the placeholder, computes it from the arguments first.
	- updateAirChangeRateAtFirstTime() and updateAirChangeRateWhenDue() are the clock: the
	  first setTime and the completed-step / output-time updates of the model interface.
	The calls, with the assessment a = m_room.m_din4108_2Assessment active, temperatures in K
	converted to C and the model time m_t in s:
	- end of the model's init, after the climate has been moved to m_t:
	    a.initAirChangeRate(T_room - 273.15, T_out - 273.15, m_t / 3600, m_room);
	- loads of every evaluation: n_a = a.currentAirChangeRate(T_room - 273.15, T_out - 273.15, m_t / 3600, m_room);
	- setTime(t), after the climate update, tf = t folded into one year:
	    a.updateAirChangeRateAtFirstTime(T_room - 273.15, T_out - 273.15, t, tf, m_room);
	- stepCompleted(t, y) (after the gain adaptation) and writeOutputs(t, y):
	    a.updateAirChangeRateWhenDue(T_room - 273.15, T_out - 273.15, t, m_room);
	The per-evaluation operations (internalLoads, heatingLoad, passiveCoolingLoad,
	shadingFactor, currentAirChangeRate) allocate nothing; only the one-time warning on an
	enhanced rate at or above its limit (see updateAirChangeRate) builds a message.
*/
class DIN4108_2Assessment {
public:
	/*! Upper limit [1/h] of the enhanced day air change rate. */
	static constexpr double MaxEnhancedDayVentilation = 3;
	/*! Interval [s] of the air change update clock. */
	static constexpr double AirChangeUpdateInterval = 300;

	DIN4108_2Assessment();

	/*! Reads one child element of the assessment section; the reader stands on its start element
		and is left on its end element. Throws OLM::Exception for values out of range.
	*/
	void readXML(QXmlStreamReader & reader);

	// *** Internal gains, heating and passive cooling ***

	/*! Internal gains [W/m2] at time t_h [h]: residential 100/24 at every hour; non-residential
		144/11 in the usage time, 0 otherwise.
	*/
	double internalLoads(double t_h) const;

	/*! Heating load [W] (>= 0) at room temperature T_room [K]: proportional to the deficit below
		20 C (residential) or 21 C (non-residential) with m_heatingGain, limited to
		MaximumHeatingPower; 0 when that power is <= 0.
	*/
	double heatingLoad(double T_room) const;

	/*! Passive cooling load [W] (<= 0) at room temperature T_room [K]: proportional to the excess
		over 25, 26 or 27 C (ClimateRegion 0, 1, 2) with m_coolingGain, limited to
		-MaximumPassiveCoolingPower; 0 when that power is <= 0. The room model applies it only
		when PassiveCooling is set.
	*/
	double passiveCoolingLoad(double T_room) const;

	// *** Air change ***

	/*! Base air change rate [1/s] at time t_h [h]: residential 0.5 1/h; non-residential in the
		usage time 4 m3 per m2 floor area and hour (4 / room height 1/h), otherwise 0.24 1/h.
	*/
	double baseAirChangeRate(double t_h, const Room & room) const;

	/*! True when enhanced day ventilation applies: allowed, hour of day in the day window
		(residential 6..23, non-residential 7..18, any week day), T_room_C > 23 and
		T_room_C > T_out_C, and m_enhancedDayVentilationValue > 0. Temperatures in C.
	*/
	bool enhancedDayVentilationActive(double T_room_C, double T_out_C, double t_h) const;

	/*! True when enhanced night ventilation applies: allowed, hour of day outside the day
		window, T_room_C > 20 (residential) or 21 (non-residential) and T_room_C > T_out_C, and
		m_enhancedNightVentilationValue > 0. Temperatures in C.
	*/
	bool enhancedNightVentilationActive(double T_room_C, double T_out_C, double t_h) const;

	/*! Enhanced night air change rate [1/s] when enhanced night ventilation applies, else 0. */
	double enhancedNightVentilationRate(double T_room_C, double T_out_C, double t_h) const;

	/*! Upper limit [1/h] of the enhanced night air change rate by VentilationType: 2 (type 0),
		5 (type 1), no limit (type 2, infinity); 0 for any other type.
	*/
	double maxEnhancedNightVentilation() const;

	/*! Sets m_currentAirChangeRate [1/s]: the enhanced day rate when that rule applies, else the
		enhanced night rate when that rule applies, else the base rate. Leaves
		m_lastAirChangeUpdate unchanged. An enhanced rate at or above its limit is used as given;
		the first time this happens for the day and for the night rate a warning is posted.
	*/
	void updateAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room);

	/*! Called once at the end of the room model's initialisation (assessment active):
		computes m_currentAirChangeRate from the initial state, so that the placeholder -1 never
		reaches the first evaluations. The clock is not touched (m_lastAirChangeUpdate stays -1,
		so the first setTime still makes its update).
		\param T_room_C initial room air temperature [C] (TInitial)
		\param T_out_C outdoor air temperature [C] at the start time
		\param t_h start time [h] (m_t / 3600)
	*/
	void initAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room);

	/*! The current air change rate [1/s] used by the loads; never the placeholder: when no rate
		was computed yet, it is computed from the arguments (as updateAirChangeRate does) and
		kept. Arguments as for updateAirChangeRate (temperatures in C, time in h).
	*/
	double currentAirChangeRate(double T_room_C, double T_out_C, double t_h, const Room & room);

	/*! The clock's update of the model interface's setTime: when no clock update was made yet
		(m_lastAirChangeUpdate is -1), updates the rate at time t [s] and stores tFolded [s]
		(t folded into one year) as time of the update.
		\return true when the rate was updated
	*/
	bool updateAirChangeRateAtFirstTime(double T_room_C, double T_out_C, double t, double tFolded, const Room & room);

	/*! The clock's update after a completed step and at an output time: when no clock update was
		made yet or t [s] lies more than AirChangeUpdateInterval after the last one, updates the
		rate at t and stores t as time of the update.
		\return true when the rate was updated
	*/
	bool updateAirChangeRateWhenDue(double T_room_C, double T_out_C, double t, const Room & room);

	// *** Shading ***

	/*! Radiation threshold [W/m2] of the intensity-controlled shading for orientation [Deg]
		(0 north, 90 east): 45 < o < 315: 300 residential, 200 non-residential; otherwise
		(north-facing) 200 residential, 150 non-residential.
	*/
	double shadingThreshold(double orientation) const;

	/*! Factor [-] on the solar gain of a window with shading 'shading' (ShadingControlType 0..2;
		the room model uses the user's shading control for 3): type 0: z (non-residential: z on
		week days, 1 on others); type 2: z when inclination >= 45 Deg and the global radiation
		'intensity' [W/m2] on the surface exceeds shadingThreshold(orientation), else 1;
		any other type 1. Angles in Deg.
	*/
	double shadingFactor(const ShadingType & shading, double t_h, double intensity, double orientation, double inclination) const;

	// *** Gain adaptation after completed steps ***

	/*! Grows m_heatingGain by 20 % (at most to 5e5 W/K) when the last heating load lies strictly
		between 0 and MaximumHeatingPower and the room is still more than 0.2 K below the set point.
		\param T_room room air temperature [K]
		\param lastLoad heating load [W] of the completed step
	*/
	void adjustHeatingSlope(double T_room, double lastLoad);

	/*! Grows m_coolingGain likewise when the last passive cooling load lies strictly between
		-MaximumPassiveCoolingPower and 0 and the room is more than 0.2 K above the limit.
		\param T_room room air temperature [K]
		\param lastLoad passive cooling load [W] (<= 0) of the completed step
	*/
	void adjustCoolingSlope(double T_room, double lastLoad);

	bool			Active;
	bool			Residential;
	/*! Summer climate region 0..2. */
	unsigned int	ClimateRegion;
	bool			EnhancedDayVentilation;
	bool			EnhancedNightVentilation;
	bool			PassiveCooling;
	/*! 0 always, 1 never, 2 by radiation intensity, 3 the user's shading control. */
	unsigned int	ShadingControlType;
	QString			EnhancedDayVentilationExplanation;
	QString			EnhancedNightVentilationExplanation;
	/*! [W] */
	double			MaximumHeatingPower;
	/*! [W] */
	double			MaximumPassiveCoolingPower;
	QString			ShadingControlExplanation;
	QString			PassiveCoolingExplanation;
	/*! [1/s], -1 until the first computation; read it through currentAirChangeRate(). */
	double			m_currentAirChangeRate;
	/*! [s], -1: no clock update yet. */
	double			m_lastAirChangeUpdate;
	/*! Night-ventilation class 0..2. */
	unsigned int	VentilationType;
	/*! [1/h] */
	double			m_enhancedDayVentilationValue;
	/*! [1/h] */
	double			m_enhancedNightVentilationValue;
	/*! [W/K] */
	double			m_heatingGain;
	/*! [W/K] */
	double			m_coolingGain;

private:
	/*! Set point [C] of the heating rule. */
	double heatingSetPoint() const;
	/*! Limit [C] of the passive cooling rule. */
	double passiveCoolingLimit() const;

	/*! Set when the warning on an enhanced day rate at or above its limit was posted. */
	bool			m_dayLimitWarned;
	/*! Set when the warning on an enhanced night rate at or above its limit was posted. */
	bool			m_nightLimitWarned;
};

} // namespace BV

#endif // BV_DIN4108_2AssessmentH
