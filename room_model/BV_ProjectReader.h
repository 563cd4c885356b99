#ifndef BV_ProjectReaderH
#define BV_ProjectReaderH

#include <QString>

namespace BV {

class Database;
class Room;

/*! Reads the project file into 'room' and merges its embedded database into 'db'.
	This is the body of the model's project reading; messages and errors carry the location
	"[BramveldeModel::readProject]".
	Throws OLM::Exception when the file cannot be opened or read; an XML error is reported with
	the reader's error text, its line and column, and the file name.
*/
void readProject(const QString & projectFile, Room & room, Database & db);

} // namespace BV

#endif // BV_ProjectReaderH
