#ifndef BV_WindowTypeH
#define BV_WindowTypeH

#include <QXmlStreamReader>

#include <OLM_LinearSpline.h>

#include "BV_AbstractDatabaseItem.h"

namespace BV {

/*! A window (glazing and frame) with its solar and thermal parameters. */
class WindowType : public AbstractDatabaseItem {
public:
	WindowType();

	/*! Reads one window type element; errors are raised on the reader. */
	void readXML(QXmlStreamReader & reader);

	/*! True when name, f, g, U and the incidence-angle curve are equal. */
	bool sameParametersAs(const WindowType & other) const;

	static QString tr(const char * text);

	/*! Factor [-] on the window area for the solar gain. */
	double				f;
	/*! Total solar energy transmittance [-] at normal incidence. */
	double				g;
	/*! Thermal transmittance [W/(m2 K)]. */
	double				U;
	/*! Incidence angle [Deg] -> factor [fraction] on g; empty unless the project gives it. */
	OLM::LinearSpline	RelativeSHGC;
};

} // namespace BV

#endif // BV_WindowTypeH
