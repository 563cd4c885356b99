#ifndef BV_MaterialH
#define BV_MaterialH

#include <vector>

#include <QMap>
#include <QString>
#include <QXmlStreamReader>

#include <OLM_LinearSpline.h>

#include "BV_AbstractDatabaseItem.h"

namespace BV {

/*! Material category id; stored only. */
class MaterialCategory {
public:
	MaterialCategory() : m_categoryId(13) {}
	explicit MaterialCategory(unsigned int id) : m_categoryId(id) {}

	unsigned int m_categoryId;
};


/*! A building material with its thermal and hygric parameters. */
class Material : public AbstractDatabaseItem {
public:
	Material();

	/*! Reads one material element (attributes only, children are skipped).
		Errors are raised on the reader; a failing isotherm build throws OLM::Exception.
	*/
	void readXML(QXmlStreamReader & reader);

	/*! Builds the sorption isotherm (rh -> w) and its inverse (w -> rh); throws OLM::Exception
		when either cannot be built.
	*/
	void init(const std::vector<double> & rh, const std::vector<double> & w);

	/*! Index 0 sets the name, 1..4 the texts comment, source, producer, productID. */
	void setText(int index, const QString & text);
	/*! The text map of index 1 to 4. */
	QMap<QString,QString> & textField(int index);

	/*! True when the parameters that the room model computes with are equal. */
	bool sameParametersAs(const Material & other) const;

	static QString tr(const char * text);

	MaterialCategory		category;
	/*! Thermal conductivity [W/(m K)]. */
	double					lambda;
	/*! Bulk density [kg/m3]. */
	double					rho;
	/*! Specific heat capacity [J/(kg K)]. */
	double					cT;
	/*! Vapour diffusion resistance factor [-]. */
	double					mu;
	/*! Sorption isotherm: relative humidity [fraction] -> moisture content [kg/m3]. */
	OLM::LinearSpline		m_sorptionIsotherm;
	/*! Inverse sorption isotherm: moisture content [kg/m3] -> relative humidity [fraction]. */
	OLM::LinearSpline		m_inverseSorptionIsotherm;
	/*! Start temperature of the phase change [C]. */
	double					TPCMLow;
	/*! Latent heat of the phase change [J/kg]; 0 means no phase-change material. */
	double					HPCM;
	QMap<QString,QString>	comment;
	QMap<QString,QString>	source;
	QMap<QString,QString>	producer;
	QMap<QString,QString>	productID;
};

} // namespace BV

#endif // BV_MaterialH
