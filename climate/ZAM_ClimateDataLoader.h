#ifndef ZAM_ClimateDataLoaderH
#define ZAM_ClimateDataLoaderH

#include <string>
#include <vector>

#include <OLM_LinearSpline.h>

namespace OLM {
	class Path;
	class Unit;
}

namespace ZAM {

/*! Index of the nine climate series, used alike for the series, their splines and the
	current values. */
enum ClimateSeries {
	AmbientTemperature,			///< Air temperature [C], substitute 20
	AmbientRelativeHumidity,	///< Relative humidity [%], substitute 80
	DirectRadiationNormal,		///< Direct normal radiation [W/m2], substitute 0
	DiffuseRadiationHorizontal,	///< Diffuse horizontal radiation [W/m2], substitute 0
	WindDirection,				///< Wind direction [Deg], substitute 0
	WindVelocity,				///< Wind velocity [m/s], substitute 0
	LongWaveRadiation,			///< Long-wave counter radiation [W/m2], substitute 0
	AirPressure,				///< Air pressure [Pa], substitute 101325
	RainIntensity,				///< Rain [l/m2h], substitute 0
	NUM_CLIMATE_SERIES
};

/*! The record of one climate data file: site, nine climate series in fixed order, optional time
	points and the values of all series at the time last set.

	Annual hourly data (no time points) holds 8760 values per series; value k belongs to the end of
	hour k, t = (k + 1) * 3600 s, and value 8759 also to t = 0. Years have 365 days.
	Data with time points holds one value per time point in every series; the time points are
	seconds from the start of m_startYear and increase strictly.
	Missing values are stored as the sentinel -9999.

	The static functions at the end read zone-temperature series (CCD and TSV files); they do not
	touch a loader's fields.
*/
class ClimateDataLoader {
public:
	/*! Result codes of readCCDFile() and readTSVFile(). */
	enum ReaderResult {
		RR_Success			= 0,	///< File read.
		RR_CannotOpen		= 1,	///< File cannot be opened (CCD) or does not exist (TSV).
		RR_BadHeader		= 2,	///< Bad header line, unknown unit or missing value column.
		RR_BadTimePoint		= 3,	///< Time point not strictly increasing.
		RR_BadDataLine		= 4		///< Invalid data line, or an error inside the table reader.
	};

	/*! Sentinel of a missing value. */
	static const double MISSING_VALUE;
	/*! Seconds of a 365-day year. */
	static const double SECONDS_PER_YEAR;

	/*! Unit names of the series in ClimateSeries order. */
	static const char* const SERIES_UNITS[NUM_CLIMATE_SERIES];
	/*! Values used in place of missing values, in ClimateSeries order. */
	static const double SERIES_SUBSTITUTES[NUM_CLIMATE_SERIES];

	/*! An empty loader (empty city, no data). */
	ClimateDataLoader();

	/*! Reads a climate file chosen by the extension of the path (epw, c6b or wac, any case).
		With headerOnly set only the site fields and strings are filled. Throws OLM::Exception. */
	void readClimateData(const OLM::Path& path, bool headerOnly);

	/*! Reads a binary c6b climate data file. */
	void readClimateDataOLM(const OLM::Path& path, bool headerOnly);
	/*! Reads an EnergyPlus weather file (8760 hourly rows). */
	void readClimateDataEPW(const OLM::Path& path, bool headerOnly);
	/*! Reads a WAC climate file. */
	void readClimateDataWAC(const OLM::Path& path, bool headerOnly);

	/*! Computes m_currentValues for the time t [s] of the calendar year `year`.
		Annual hourly data is folded into the year (negative times too); the year matters only for
		data with time points. Throws OLM::Exception for a non-finite t, an empty loader, data of
		inconsistent size and a time outside the time points. */
	void setTime(int year, double t);

	/*! True when the value counts as missing, that is its truncation toward zero is -9999. */
	static bool isMissing(double v) { return v > -10000.0 && v <= -9999.0; }

	// *** Zone-temperature series ***

	/*! Reads a CCD file. Times are returned in s, values in the file's unit.
		Returns a ReaderResult; for codes 2 to 4 errorLine names the offending line. */
	static int readCCDFile(const OLM::Path& path, std::vector<double>& timePoints,
						   std::vector<double>& values, std::string& comment, std::string& quantity,
						   OLM::Unit& unit, std::string& errorLine);

	/*! Reads one value column of a tab-separated table. The path may end in a column selector
		'?n' (default column 1); column 0 holds the time, converted to s. */
	static int readTSVFile(const std::string& pathWithColumn, std::vector<double>& timePoints,
						   std::vector<double>& values, std::string& quantity, OLM::Unit& unit,
						   std::string& errorLine);

	/*! The message text for a reader result code. */
	static std::string errorCodeMessage(int code, const OLM::Path& path, const std::string& errorLine);

	/*! Throws OLM::Exception unless the time points can be repeated every year. */
	static void checkForValidCyclicData(const std::vector<double>& timePoints);

	/*! Value of the spline at t, continued linearly across the year's end between its last and
		its first point. */
	static double cyclicSplineValue(const OLM::LinearSpline& spline, double t);

	// *** Public members ***

	/*! Site longitude [Deg], east positive. */
	double						m_longitude;
	/*! Site latitude [Deg], north positive. */
	double						m_latitude;
	/*! Site elevation [m]. */
	double						m_elevation;
	/*! Time zone [h] relative to UTC. */
	int							m_timeZone;
	/*! City name (UTF-8); a loader with an empty city holds no data. */
	std::string					m_city;
	/*! Country. */
	std::string					m_country;
	/*! WMO station code. */
	std::string					m_wmoCode;
	/*! Data source. */
	std::string					m_source;
	/*! Free comment. */
	std::string					m_comment;
	/*! The nine series in ClimateSeries order. */
	std::vector<double>			m_series[NUM_CLIMATE_SERIES];
	/*! Time of each value [s]; empty means annual hourly data. */
	std::vector<double>			m_timePoints;
	/*! Calendar year of the data's time 0. */
	int							m_startYear;
	/*! Optional replacement of a series' table; a spline holding points is used by setTime(). */
	OLM::LinearSpline			m_seriesSplines[NUM_CLIMATE_SERIES];
	/*! Values at the time last set. */
	double						m_currentValues[NUM_CLIMATE_SERIES];
};

} // namespace ZAM

#endif // ZAM_ClimateDataLoaderH
