#ifndef BV_ProjectInformationH
#define BV_ProjectInformationH

#include <QString>
#include <QXmlStreamReader>

namespace BV {

/*! Descriptive texts of the project; stored only. */
class ProjectInformation {
public:
	/*! Reads the children of "ProjectInformation"; unknown children are skipped silently. */
	void readXML(QXmlStreamReader & reader);

	QString ProjectName;
	QString ConstructionID;
	QString UserName;
	QString Company;
	QString Description;
	QString Location;
	QString DisclaimerText;
};

} // namespace BV

#endif // BV_ProjectInformationH
