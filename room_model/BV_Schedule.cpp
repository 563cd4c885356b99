#include "BV_Schedule.h"

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Unit.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

const char * const READ_ID = "Schedule::readXML()";

// The index of a keyword is cast to ScheduleType in readXML(), so the order must match the enum:
// "DAILY_WEEK" at index 2 gives DAILY_WEEK = 2. A new type also needs a larger loop bound there.
const char * const TYPE_KEYWORDS[] = { "CONSTANT", "DAILY_SEASONAL", "DAILY_WEEK", "ANNUAL", "DATLINEAR" };

const char * const WEEKDAY_NAMES[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };

/*! Children of a schedule element and the type they belong to. */
struct ChildInfo {
	const char *			name;
	Schedule::ScheduleType	type;
};

// Lets readXML() tell an unknown element from one of another type. A child added to the reading
// chain must be listed here too, or it is skipped as unknown before the chain is reached.
const ChildInfo TYPED_CHILDREN[] = {
	{ "ConstantValue",		Schedule::CONSTANT },
	{ "SummerSchedule",		Schedule::DAILY_SEASONAL },
	{ "WinterSchedule",		Schedule::DAILY_SEASONAL },
	{ "SummerStartDay",		Schedule::DAILY_SEASONAL },
	{ "WinterStartDay",		Schedule::DAILY_SEASONAL },
	{ "WeekDaySchedule",	Schedule::DAILY_WEEK },
	{ "WeekEndSchedule",	Schedule::DAILY_WEEK },
	{ "WeekEndDays",		Schedule::DAILY_WEEK },
	{ "AnnualSchedule",		Schedule::ANNUAL },
	{ "AnnualScheduleCCD",	Schedule::ANNUAL }
};

/*! Reads up to values.size() numbers of a text into 'values'; reading ends at the first number
	that cannot be read, later entries keep their values.
*/
template <typename Container>
void readValues(const QString & text, Container & values) {
	// The limit keeps the index in range: a day profile takes at most 24 numbers. The text "1 2 x
	// 4" sets entries 0 and 1 only.
	std::vector<double> numbers = XMLHelpers::readNumbers(text, values.size());
	for (std::size_t i = 0; i < numbers.size(); ++i)
		values[i] = numbers[i];
}

} // namespace


// Days count from 0 = 1 January, so in a year of 365 days 90 is 1 April and 273 is 1 October.
Schedule::Schedule() :
	m_name("UndefinedSchedule"),
	type(DAILY_WEEK),
	ConstantValue(0),
	SummerStartDay(90),
	WinterStartDay(273),
	m_datLinearXUnit(0u)
{
	SummerSchedule.fill(0);
	WinterSchedule.fill(0);
	WeekDaySchedule.fill(0);
	WeekEndSchedule.fill(0);
	WeekEndDays = { {false, false, false, false, false, true, true} };
}


void Schedule::setProfile(std::array<double,24> & profile, double val) {
	profile.fill(val);
}


// Both ends are included: 8 to 18 sets 11 hours. A toHour past the day is cut at 23, and fromHour
// > toHour changes nothing.
void Schedule::setProfile(std::array<double,24> & profile, unsigned int fromHour, unsigned int toHour, double val) {
	for (unsigned int h = fromHour; h <= toHour && h < 24; ++h)
		profile[h] = val;
}


void Schedule::readXML(QXmlStreamReader & reader) {
	// Kept as a copy because the loop compares later end elements with it to find the end of the
	// schedule.
	m_name = reader.name().toString();
	const QString typeText = reader.attributes().value("type").toString();
	// An unknown or missing keyword leaves the type that was set before. The type must be known
	// before the loop, which filters the children by it.
	for (unsigned int i = 0; i < 5; ++i) {
		if (typeText == TYPE_KEYWORDS[i]) {
			type = static_cast<ScheduleType>(i);
			break;
		}
	}

	while (!reader.atEnd()) {
		reader.readNext();
		if (reader.isEndElement()) {
			// The curve is tested only here because it may stand anywhere among the children. A
			// reader error ends the loop without coming here, so the caller must also check the
			// reader's error state.
			if (reader.name() == m_name) {
				// a curve schedule cannot be evaluated without its curve
				if (type == DATLINEAR && (!DatLinear.m_valid || DatLinear.m_x.empty()))
					throw OLM::Exception(OLM::FormatText("Schedule '%1' of type DATLINEAR requires a valid 'DatLinear' linear spline.")
										 .addArg(m_name.toStdString()), READ_ID);
				return;
			}
			// Children that were read or skipped are already on their end element, so an end
			// element with another name closes a child that was passed over.
			OLM::postMessage(OLM::FormatText("Leaving element '%1'.\n").addArg(reader.name().toString().toStdString()),
							 OLM::MT_Progress, READ_ID, 1);
			continue;
		}
		if (!reader.isStartElement())
			continue;

		const QString ename = reader.name().toString();

		if (ename == "LinearSpline") {
			QString splineName, xUnit, yUnit;
			OLM::LinearSpline spline;
			XMLHelpers::readNamedOLMSplineData(reader, splineName, xUnit, yUnit, spline);
			if (splineName != "DatLinear")
				continue;
			try {
				OLM::Unit u(xUnit.toStdString());
				if (OLM::Unit(u.baseUnitId()) != OLM::Unit("s"))
					throw OLM::Exception(OLM::FormatText("Invalid x unit in linear spline '%1', expected time point in [s] or convertible unit.")
										 .addArg(splineName.toStdString()), READ_ID);
				std::vector<double> x = spline.m_x;
				const OLM::Unit seconds("s");
				// With the unit h, the points 0, 1, 2 become 0, 3600, 7200, matching the t in
				// seconds that value() receives.
				XMLHelpers::convertValues(x, u, seconds);
				DatLinear.setValues(x, spline.m_y);
				m_datLinearXUnit = u;
				if (!DatLinear.m_valid)
					throw OLM::Exception(OLM::FormatText("Invalid data in linear spline '%1', cannot create monotonically increasing spline.")
										 .addArg(splineName.toStdString()), READ_ID);
			}
			catch (OLM::Exception & ex) {
				throw OLM::Exception(ex, "Error reading LinearSpline data in schedule.", READ_ID);
			}
			continue;
		}

		// children that belong to one schedule type
		const ChildInfo * child = nullptr;
		for (const ChildInfo & c : TYPED_CHILDREN)
			if (ename == c.name) {
				child = &c;
				break;
			}

		if (child == nullptr) {
			OLM::postMessage(OLM::FormatText("Found unknown element in '%1' tag %2.")
							 .addArg(m_name.toStdString()).addArg(ename.toStdString()), OLM::MT_Warning, READ_ID, 1);
			XMLHelpers::skipUnknownElement(reader);
			continue;
		}

		if (child->type != type) {
			// the child's content is passed over by the reading loop
			OLM::postMessage(OLM::FormatText(std::string(child->name) + " is ignored for Schedule with name %1 of type %2.")
							 .addArg(m_name.toStdString()).addArg(typeText.toStdString()), OLM::MT_Warning, READ_ID, 1);
			continue;
		}

		if (ename == "ConstantValue")
			ConstantValue = XMLHelpers::toDoubleOrZero(XMLHelpers::readTextElement(reader));
		else if (ename == "SummerSchedule")
			readValues(XMLHelpers::readTextElement(reader), SummerSchedule);
		else if (ename == "WinterSchedule")
			readValues(XMLHelpers::readTextElement(reader), WinterSchedule);
		else if (ename == "WeekDaySchedule")
			readValues(XMLHelpers::readTextElement(reader), WeekDaySchedule);
		else if (ename == "WeekEndSchedule")
			readValues(XMLHelpers::readTextElement(reader), WeekEndSchedule);
		else if (ename == "SummerStartDay")
			SummerStartDay = static_cast<unsigned int>(XMLHelpers::toIntOrZero(XMLHelpers::readTextElement(reader)));
		else if (ename == "WinterStartDay")
			WinterStartDay = static_cast<unsigned int>(XMLHelpers::toIntOrZero(XMLHelpers::readTextElement(reader)));
		else if (ename == "WeekEndDays") {
			// The listed days replace the Saturday and Sunday default instead of adding to it:
			// "Fri Sat" sets the flags 4 and 5 and leaves Sunday a week day. An empty list leaves
			// no week-end day.
			WeekEndDays.fill(false);
			const QString text = XMLHelpers::readTextElement(reader);
			const QStringList words = text.split(QRegExp("\\s+"), Qt::SkipEmptyParts);
			for (const QString & w : words) {
				bool found = false;
				for (unsigned int d = 0; d < 7; ++d) {
					if (w == WEEKDAY_NAMES[d]) {
						WeekEndDays[d] = true;
						found = true;
						break;
					}
				}
				if (!found)
					OLM::postMessage(OLM::FormatText("Found unknown weekEndDay: '%1' in Schedule with name %2.")
									 .addArg(w.toStdString()).addArg(m_name.toStdString()), OLM::MT_Warning, READ_ID, 1);
			}
		}
		else if (ename == "AnnualSchedule") {
			// The full size is what value() requires before it uses the hourly values; hours added
			// here that the text does not reach are 0.
			AnnualSchedule.resize(8760, 0.0);
			readValues(XMLHelpers::readTextElement(reader), AnnualSchedule);
		}
		else if (ename == "AnnualScheduleCCD")
			AnnualScheduleCCD = XMLHelpers::readTextElement(reader).toUtf8().toStdString();
	}
}


double Schedule::value(unsigned int hourOfYear, double t) const {
	if (hourOfYear >= 8760)
		throw OLM::Exception(OLM::FormatText("Hour of year %1 out of range 0..8759 in schedule '%2'.")
							 .addArg(hourOfYear).addArg(m_name.toStdString()), "[Schedule::value]");
	// Hour 2172 gives day 90 and hour 12, since 90*24 = 2160. For DAILY_WEEK, 90 % 7 = 6 then
	// selects the Sunday flag.
	const unsigned int day = hourOfYear / 24;
	const unsigned int hour = hourOfYear % 24;
	switch (type) {
		case CONSTANT:
			return ConstantValue;

		case DAILY_SEASONAL: {
			// Summer may run over the turn of the year: with summer from 273 and winter from 90,
			// days 0 to 89 and 273 to 364 are summer. Equal start days make the winter range
			// empty, so the whole year is summer.
			bool summer;
			if (SummerStartDay < WinterStartDay)
				summer = (SummerStartDay <= day && day < WinterStartDay);
			else
				summer = !(WinterStartDay <= day && day < SummerStartDay);
			return summer ? SummerSchedule[hour] : WinterSchedule[hour];
		}

		case DAILY_WEEK:
			// the year starts on a Monday (2007-01-01)
			return WeekEndDays[day % 7] ? WeekEndSchedule[hour] : WeekDaySchedule[hour];

		case ANNUAL:
			if (AnnualSchedule.size() == 8760)
				return AnnualSchedule[hourOfYear];
			// Without a full set of 8760 hourly values the constant value stands in.
			return ConstantValue;

		case DATLINEAR:
			if (DatLinear.m_x.empty())
				throw OLM::Exception(OLM::FormatText("Schedule '%1' of type DATLINEAR has no curve.")
									 .addArg(m_name.toStdString()), "[Schedule::value]");
			return DatLinear.value(t);
	}
	return ConstantValue;
}


void Schedule::checkValues(const ValueRange & range, const std::string & owner, const char * location) const {
	const std::string where = OLM::FormatText("in schedule '%1' of %2").addArg(m_name.toStdString()).addArg(owner).text();
	// a value of a series, named by its child element and its hour
	auto checkSeries = [&](const char * child, const double * values, std::size_t count) {
		for (std::size_t h = 0; h < count; ++h)
			if (!range.contains(values[h]))
				range.check(values[h], OLM::FormatText("%1 value").addArg(child).text(),
							OLM::FormatText("at hour %1 %2").addArg(static_cast<unsigned int>(h)).addArg(where).text(), location);
	};
	switch (type) {
		case DAILY_SEASONAL:
			checkSeries("SummerSchedule", SummerSchedule.data(), 24);
			checkSeries("WinterSchedule", WinterSchedule.data(), 24);
			return;

		case DAILY_WEEK:
			checkSeries("WeekDaySchedule", WeekDaySchedule.data(), 24);
			checkSeries("WeekEndSchedule", WeekEndSchedule.data(), 24);
			return;

		case ANNUAL:
			if (AnnualSchedule.size() == 8760) {
				checkSeries("AnnualSchedule", AnnualSchedule.data(), AnnualSchedule.size());
				return;
			}
			break;

		case DATLINEAR:
			for (std::size_t i = 0; i < DatLinear.m_y.size(); ++i)
				if (!range.contains(DatLinear.m_y[i]))
					range.check(DatLinear.m_y[i], "DatLinear value",
								OLM::FormatText("at %1 s %2").addArg(DatLinear.m_x[i], 0, 'f', 0).addArg(where).text(), location);
			return;

		case CONSTANT:
			break;
	}
	range.check(ConstantValue, "ConstantValue", where, location);
}

} // namespace BV
