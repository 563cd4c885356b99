#ifndef BV_DIN4108_2AssessmentH
#define BV_DIN4108_2AssessmentH

#include <QString>
#include <QXmlStreamReader>

namespace BV {

/*! Settings of the summer overheating assessment of DIN 4108-2. */
class DIN4108_2Assessment {
public:
	DIN4108_2Assessment();

	/*! Reads one child element of the assessment section; the reader stands on its start element
		and is left on its end element. Throws OLM::Exception for values out of range.
	*/
	void readXML(QXmlStreamReader & reader);

	bool			Active;
	bool			Residential;
	/*! Summer climate region 0..2. */
	unsigned int	ClimateRegion;
	bool			EnhancedDayVentilation;
	bool			EnhancedNightVentilation;
	bool			PassiveCooling;
	/*! 0 always, 1 never, 2 by radiation intensity, 3 the user's shading control. */
	unsigned int	ShadingControlType;
	QString			EnhancedDayVentilationExplanation;
	QString			EnhancedNightVentilationExplanation;
	/*! [W] */
	double			MaximumHeatingPower;
	/*! [W] */
	double			MaximumPassiveCoolingPower;
	QString			ShadingControlExplanation;
	QString			PassiveCoolingExplanation;
	/*! [1/s], -1 until the first update. */
	double			m_currentAirChangeRate;
	/*! [s], -1: no update yet. */
	double			m_lastAirChangeUpdate;
	/*! Night-ventilation class 0..2. */
	unsigned int	VentilationType;
	/*! [1/h] */
	double			m_enhancedDayVentilationValue;
	/*! [1/h] */
	double			m_enhancedNightVentilationValue;
	/*! [W/K] */
	double			m_heatingGain;
	/*! [W/K] */
	double			m_coolingGain;
};

} // namespace BV

#endif // BV_DIN4108_2AssessmentH
