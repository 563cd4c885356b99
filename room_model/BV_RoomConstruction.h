#ifndef BV_RoomConstructionH
#define BV_RoomConstructionH

#include <QXmlStreamReader>

#include <OLM_LinearSpline.h>
#include <OLM_Path.h>

namespace BV {

class ConstructionType;
class WindowType;
class ShadingType;

/*! One wall, floor or ceiling of the room. */
class RoomConstruction {
public:
	/*! What lies on the outer side of the construction. */
	enum BoundaryType {
		/*! Ambient air and sun. */
		Outside				= 0,
		/*! A space with the room's own conditions. */
		Inside				= 1,
		/*! A zone with the temperature zoneT (or the curve of zoneTCCD) and humidity zoneRH. */
		FixedTemperature	= 2
	};

	/*! Reads the children of one "RoomConstruction" element; the reader stands on its start
		element and is left on its end element. Fields without a child keep their values.
		A value that no construction can have throws OLM::Exception naming the construction by
		'index', its position in the room's list of constructions.
	*/
	void readXML(QXmlStreamReader & reader, unsigned int index);

	/*! Construction type id; 0 = none. */
	unsigned int				constructionId = 0;
	/*! Window type id; 0 = no window. */
	unsigned int				windowId = 0;
	/*! Shading type id; 0 = none. */
	unsigned int				shadingTypeId = 0;
	BoundaryType				type = Outside;
	/*! [Deg] */
	double						orientation = 270;
	/*! [Deg] */
	double						inclination = 90;
	/*! Solar surface id, set by the model initialisation for Outside constructions. */
	unsigned int				m_surfaceId = 0;
	/*! Outside surface resistance [m2 K/W]. */
	double						R_ue = 0.04;
	/*! Inside surface resistance [m2 K/W]. */
	double						R_ui = 0.13;
	/*! Inside vapour transfer coefficient [kg/(m2 s Pa)]. */
	double						beta_i = 3e-8;
	/*! Outside vapour transfer coefficient [kg/(m2 s Pa)]. */
	double						beta_e = 2e-7;
	/*! Solar absorptance of the outer surface [-]. */
	double						ad = 0.7;
	/*! Zone-temperature file of a FixedTemperature construction. */
	OLM::Path					zoneTCCD;
	/*! Zone temperature over time, loaded from zoneTCCD by the model initialisation. */
	OLM::LinearSpline			m_zoneTSpline;
	/*! Zone temperature [K]. */
	double						zoneT = 285.15;
	/*! Zone relative humidity [fraction]. */
	double						zoneRH = 0.5;
	/*! Wall area [m2]. */
	double						AW = 10;
	/*! Window area [m2]. */
	double						AF = 0;
	/*! Resolved by the model initialisation. */
	const ConstructionType *	m_constructionType = nullptr;
	const WindowType *			m_windowType = nullptr;
	const ShadingType *			m_shadingType = nullptr;
};

} // namespace BV

#endif // BV_RoomConstructionH
