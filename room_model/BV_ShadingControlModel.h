#ifndef BV_ShadingControlModelH
#define BV_ShadingControlModelH

#include <QString>
#include <QXmlStreamReader>

#include "BV_Schedule.h"
#include "BV_ShadingType.h"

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

	/*! Factor [-] on the solar gain of a window with the shading device 'shading' at the hour of
		the year 'hour' (0..8759) and time t [s]; 'intensity' is the global radiation on the
		window's surface [W/m2], 'orientation' [deg] (0 north, 90 east, 180 south, 270 west) and
		'inclination' [deg] (0 horizontal, 90 vertical) select the threshold of the intensity
		control.
	*/
	double shadingFactor(const ShadingType & shading, unsigned int hour, double t, double intensity,
						 double orientation, double inclination) const;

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
