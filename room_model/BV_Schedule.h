#ifndef BV_ScheduleH
#define BV_ScheduleH

#include <array>
#include <string>
#include <vector>

#include <QString>
#include <QXmlStreamReader>

#include <OLM_LinearSpline.h>
#include <OLM_Unit.h>

namespace BV {

struct ValueRange;

/*! A schedule gives one value for every hour of the year (and, for the curve type, for any time).

	The owning model sets name, type and constant value in its constructor and reads the
	schedule from a child element of its own project-file element.
*/
class Schedule {
public:
	/*! Kinds of schedules, with the keyword of the project file. */
	enum ScheduleType : unsigned int {
		CONSTANT		= 0,	// Keyword: CONSTANT
		DAILY_SEASONAL	= 1,	// Keyword: DAILY_SEASONAL
		DAILY_WEEK		= 2,	// Keyword: DAILY_WEEK
		ANNUAL			= 3,	// Keyword: ANNUAL
		DATLINEAR		= 4		// Keyword: DATLINEAR
	};

	Schedule();

	/*! Reads one schedule element; the reader stands on its start element and is left on its
		end element. Throws OLM::Exception for errors of the DatLinear curve and for a DATLINEAR
		schedule that has no valid curve.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Value at the hour of the year 'hourOfYear' (0..8759) and, for DATLINEAR, at time t [s].
		Throws OLM::Exception for an hour outside the year and for a DATLINEAR schedule without
		curve.
	*/
	double value(unsigned int hourOfYear, double t) const;

	/*! Throws OLM::Exception at 'location' when a value that the schedule can return (those of its
		type) lies outside 'range'; 'owner' names the model that holds the schedule
		("user loads 'Office'"). The owners call it right after reading the schedule.
	*/
	void checkValues(const ValueRange & range, const std::string & owner, const char * location) const;

	/*! Sets all 24 values of a day profile. */
	static void setProfile(std::array<double,24> & profile, double val);
	/*! Sets the hours [fromHour, toHour] of a day profile to 'val'. */
	static void setProfile(std::array<double,24> & profile, unsigned int fromHour, unsigned int toHour, double val);

	QString						m_name;
	ScheduleType				type;
	double						ConstantValue;
	std::array<double,24>		SummerSchedule;
	std::array<double,24>		WinterSchedule;
	std::array<double,24>		WeekDaySchedule;
	std::array<double,24>		WeekEndSchedule;
	/*! Week-end flags, Monday first. */
	std::array<bool,7>			WeekEndDays;
	unsigned int				SummerStartDay;
	unsigned int				WinterStartDay;
	std::vector<double>			AnnualSchedule;
	OLM::LinearSpline			DatLinear;
	OLM::Unit					m_datLinearXUnit;
	std::string					AnnualScheduleCCD;
};

} // namespace BV

#endif // BV_ScheduleH
