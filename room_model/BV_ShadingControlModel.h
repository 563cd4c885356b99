#ifndef BV_ShadingControlModelH
#define BV_ShadingControlModelH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"

namespace BV {

/*! Control of the shading devices of the windows. */
class ShadingControlModel {
public:
	enum ModelType : unsigned int {
		CONSTANT				= 0,
		SCHEDULED				= 1,
		INTENSITY_CONTROLLED	= 2
	};

	ShadingControlModel();

	/*! Reads the model's element; the reader stands on its start element and is left on its end
		element. Exceptions of the schedule pass unchanged.
	*/
	void readXML(QXmlStreamReader & reader);

	QString		m_name;
	ModelType	m_modelType;
	/*! Radiation thresholds [W/m2] above which the shading closes. */
	double		MaxRadiationIntensityHorizontal;
	double		MaxRadiationIntensityWest;
	double		MaxRadiationIntensityNorth;
	double		MaxRadiationIntensitySouth;
	double		MaxRadiationIntensityEast;
	/*! Degree of shading [0..1]. */
	Schedule	m_scheduleShadingDegree;
};

} // namespace BV

#endif // BV_ShadingControlModelH
