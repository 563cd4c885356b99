#ifndef BV_ClimateH
#define BV_ClimateH

#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include <ZAM_SolarRadiationModel.h>

#include "BV_ClimateLocationData.h"

namespace BV {

/*! Connects the room model to the climate library: keeps the catalogue of climate files found
	under a base folder and an optional user folder, loads the room's climate file into the
	solar radiation model (which holds the climate data), derives the smoothed daily outdoor
	temperature of the year and moves the climate data, the sun and the radiation on all
	registered surfaces to each model time.
*/
class Climate {
public:
	/*! Empty catalogue, no file loaded, a default solar model. */
	Climate();

	/*! Rebuilds the catalogue from the base folder and, when userDir is not empty, the user
		folder (created when missing). Keys are the files' paths relative to the folder they were
		found in, with '/' separators; user files replace base files of the same key.
	*/
	void parseClimateDataDir(const QString & baseDir, const QString & userDir);

	/*! The catalogue's keys in ascending order. */
	QStringList climateDataFileKeys() const;

	/*! Reads the catalogued file with this key completely (a user file of that key takes
		precedence) and computes the gliding average temperature. Returns false, with the reason
		logged, when the file cannot be read.
	*/
	bool loadClimateData(const QString & key);

	/*! Moves the climate data, the sun and the radiation on all surfaces to the time t [s].
		Allocates nothing.
	*/
	void setTime(double t);

	/*! Copy of the room's moisture balance setting. */
	bool							m_moistureBalanceEnabled;
	/*! Time last passed to setTime() [s]. */
	double							m_t;
	/*! Sun, radiation and, inside it, the climate data. */
	ZAM::SolarRadiationModel		m_solarRadiationModel;
	/*! 8760 hourly values [K] of the smoothed daily mean outdoor temperature; empty until a
		file is loaded. */
	std::vector<double>				m_glidingAverageTemperature;
	/*! Key of the loaded climate file; empty when none is loaded. */
	QString							m_climateFileKey;
	/*! Base climate folder of the last scan. */
	QString							m_baseDir;
	/*! User climate folder of the last scan (may be empty). */
	QString							m_userDir;
	/*! The catalogue: relative path of each file to its entry. */
	QMap<QString, ClimateLocationData>	m_climateDataFiles;
};

} // namespace BV

#endif // BV_ClimateH
