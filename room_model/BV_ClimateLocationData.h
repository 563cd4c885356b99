#ifndef BV_ClimateLocationDataH
#define BV_ClimateLocationDataH

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

namespace BV {

/*! One entry of the climate catalogue: display names, the site names as stored in the file and
	the site's coordinates and time zone. Made by a scan that reads only the file headers.
*/
class ClimateLocationData {
public:
	/*! Adds an entry for every climate file (*.c6b, *.epw, *.wac) in dir and, depth first, in its
		subfolders, keyed by the file's absolute path. The display names hold the file's path
		relative to baseDir. A file that cannot be read is logged and left out. Links to folders
		are followed, and each real folder is scanned once (the first path that reaches it).
	*/
	static void gatherClimateLocationInfo(const QString & baseDir, const QString & dir,
										  QMap<QString, ClimateLocationData> & map);

	/*! One display name per language: (language id, "[key] city, country"). */
	QList<QPair<QString, QString> >	m_displayNames;
	/*! City as stored in the file (possibly an encoded multi-language text). */
	QString							m_city;
	/*! Country as stored in the file. */
	QString							m_country;
	/*! Latitude [Deg]. */
	double							m_latitude = 51.05;
	/*! Longitude [Deg]. */
	double							m_longitude = 13.73;
	/*! Time zone [h]. */
	int								m_timeZone = 1;

private:
	/*! The scan of one folder and, depth first, its subfolders; scanned holds the canonical paths
		of the folders scanned so far. */
	static void gatherFolder(const QString & baseDir, const QString & dir,
							 QMap<QString, ClimateLocationData> & map, QSet<QString> & scanned);
};

} // namespace BV

#endif // BV_ClimateLocationDataH
