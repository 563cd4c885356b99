#ifndef BV_NaturalVentilationModelH
#define BV_NaturalVentilationModelH

#include <QString>
#include <QTime>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Air change through windows and leaks. */
class NaturalVentilationModel {
public:
	enum ModelType : unsigned int {
		NONE	= 0,
		SIMPLE	= 1,
		MANAGED	= 2,
		DIN		= 3
	};

	NaturalVentilationModel();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedule pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Air change of the room at the hour of the year 'hour' (0..8759) and time t [s].
		Inputs: room and outdoor air temperature T_room, T_out [K], room and outdoor vapour
		density rhoV_room, rhoV_out [kg/m3], room volume V [m3].
		Results (into the room positive): vapour flow vaporFlow [kg/s] (0 without the moisture
		balance) and heat flow heatFlow [W]. Stores the air change rate in m_currentAirChangeRate.
	*/
	void ventilationLoads(bool moistureBalance, unsigned int hour, double t, double T_room, double T_out,
						  double rhoV_room, double rhoV_out, double V, double & vaporFlow, double & heatFlow);

	/*! Air change rate [1/h] of the last call of ventilationLoads (0 before the first). */
	double currentAirChangeRate() const { return m_currentAirChangeRate; }

	QString		m_name;
	ModelType	m_modelType;
	/*! Air change rate [1/h]. */
	Schedule	m_scheduleAirChangeRates;
	/*! Base air change rate by day [1/h]. */
	double		BaseAirChangeRate;
	/*! Base air change rate by night [1/h]. */
	double		BaseAirChangeRateNight;
	/*! Room temperature [C] above which windows open by day. */
	double		MinTRoom;
	/*! Temperature difference [K] to the outdoor air by day. */
	double		TRoomDifference;
	/*! Room temperature [C] above which windows open by night. */
	double		SetTRoom;
	/*! Temperature difference [K] to the outdoor air by night. */
	double		TRoomDifferenceNight;
	/*! Start of the occupancy (day rule); invalid when the project text is no time. */
	QTime		OccupancyStartTime;
	/*! End of the occupancy. */
	QTime		OccupancyEndTime;
	/*! Current air change rate [1/h], set by every evaluation. */
	double		m_currentAirChangeRate;
};

} // namespace BV

#endif // BV_NaturalVentilationModelH
