#include "BV_Material.h"

#include <cmath>
#include <map>

#include <QCoreApplication>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include "BV_ValueRange.h"
#include "BV_XMLHelpers.h"

namespace BV {

namespace {

// The tolerance is absolute, whatever the size of the values. NaN compares unequal to everything,
// itself included.
bool equalWithin(double a, double b) {
	return a + 1e-10 >= b && b + 1e-10 >= a;
}

// Comparing the sizes first keeps the index into b within range in both loops.
bool sameCurve(const OLM::LinearSpline & a, const OLM::LinearSpline & b) {
	if (a.m_valid != b.m_valid || a.m_x.size() != b.m_x.size() || a.m_y.size() != b.m_y.size())
		return false;
	for (std::size_t i = 0; i < a.m_x.size(); ++i)
		if (!equalWithin(a.m_x[i], b.m_x[i]))
			return false;
	for (std::size_t i = 0; i < a.m_y.size(); ++i)
		if (!equalWithin(a.m_y[i], b.m_y[i]))
			return false;
	return true;
}

} // namespace


Material::Material() :
	lambda(0.1),
	rho(1800),
	cT(780),
	mu(300),
	TPCMLow(23),
	HPCM(0)
{
}


QString Material::tr(const char * text) {
	return QCoreApplication::translate("Material", text);
}


void Material::setText(int index, const QString & text) {
	if (index == 0) {
		setName(text);
		return;
	}
	// textField() maps every index other than 1 to 3 to productID, so an index out of range has to
	// be stopped here or it would overwrite that text.
	if (index < 1 || index > 4)
		return;
	parseMultiLanguageText(text, textField(index));
}


QMap<QString,QString> & Material::textField(int index) {
	switch (index) {
		case 1 : return comment;
		case 2 : return source;
		case 3 : return producer;
		default: return productID;
	}
}


void Material::readXML(QXmlStreamReader & reader) {
	const char * const FUNC_ID = "[Material::readXML]";
	const QXmlStreamAttributes attribs = reader.attributes();
	m_id = XMLHelpers::toUIntOrZero(attribs.value("id").toString());
	category = MaterialCategory(XMLHelpers::toUIntOrZero(attribs.value("category").toString()));
	setName(attribs.value("name").toString());

	double w80 = 0;
	double wsat = 0;
	XMLHelpers::readDoubleAttribute(reader, "lambda", lambda, false);
	XMLHelpers::readDoubleAttribute(reader, "rho", rho, false);
	XMLHelpers::readDoubleAttribute(reader, "cT", cT, false);
	XMLHelpers::readDoubleAttribute(reader, "mu", mu, true);
	XMLHelpers::readDoubleAttribute(reader, "w80", w80, true);
	XMLHelpers::readDoubleAttribute(reader, "wsat", wsat, true);
	XMLHelpers::readDoubleAttribute(reader, "HPCM", HPCM, true);
	XMLHelpers::readDoubleAttribute(reader, "TPCMLow", TPCMLow, true);
	if (reader.hasError())
		return;

	// the construction solver divides by these
	const char * const POSITIVE[] = { "lambda", "rho", "cT" };
	const double values[] = { lambda, rho, cT };
	for (int i = 0; i < 3; ++i) {
		if (!(values[i] > 0)) {
			reader.raiseError(tr("Invalid value for attribute '%1' of material with id '%2', value must be > 0.")
							  .arg(QString(POSITIVE[i])).arg(m_id));
			return;
		}
	}
	// what no material has; the lower bounds of lambda, rho and cT are checked above
	const std::string where = OLM::FormatText("in material with id '%1'").addArg(m_id).text();
	if (!CONDUCTIVITY_RANGE.checkAttribute(reader, "lambda", lambda, where)
		|| !DENSITY_RANGE.checkAttribute(reader, "rho", rho, where)
		|| !HEAT_CAPACITY_RANGE.checkAttribute(reader, "cT", cT, where)
		|| !LATENT_HEAT_RANGE.checkAttribute(reader, "HPCM", HPCM, where)
		|| !TEMPERATURE_RANGE.checkAttribute(reader, "TPCMLow", TPCMLow, where))
		return;

	setText(1, attribs.value("comment").toString());
	setText(2, attribs.value("source").toString());
	setText(3, attribs.value("producer").toString());
	setText(4, attribs.value("productID").toString());

	// isotherm points: attributes wXX with the relative humidity XX in percent
	std::map<double,double> points;
	bool highPointGiven = false;
	for (const QXmlStreamAttribute & a : attribs) {
		const QString aname = a.name().toString();
		if (aname.isEmpty() || aname[0] != 'w' || aname == "w80" || aname == "wsat")
			continue;
		const double rh = XMLHelpers::toDoubleOrZero(aname.mid(1)) / 100;
		const double w = XMLHelpers::toDoubleOrZero(a.value().toString());
		points[rh] = w;
		if (rh >= 0.92)
			highPointGiven = true;
	}

	XMLHelpers::skipChildElements(reader);

	if (std::fabs(w80) <= 1e-10 || std::fabs(wsat) <= 1e-10)
		return; // material without moisture storage

	if (!highPointGiven) {
		double w92 = w80 / 0.8 * 0.92;
		if (w80 <= 0 || wsat <= 0 || w92 > wsat) {
			reader.raiseError(tr("Invalid sorption isotherm data for material for material name '%1'.").arg(name()));
			return;
		}
		if (std::fabs(w92 - wsat) <= 1e-10)
			w92 *= 0.99; // keeps the inverse isotherm strictly increasing
		points[0.92] = w92;
	}
	points[0] = 0;
	points[0.8] = w80;
	points[1.0] = wsat;

	std::vector<double> rhs, ws;
	for (const auto & p : points) {
		rhs.push_back(p.first);
		ws.push_back(p.second);
	}
	if (highPointGiven || points.size() >= 5) {
		for (const auto & p : points)
			OLM::postMessage(OLM::FormatText("%1 %    %2 kg/m3\n").addArg(p.first * 100, 4, 'f', 0).addArg(p.second),
							 OLM::MT_Progress, FUNC_ID, 4);
	}
	init(rhs, ws);
}


// Both directions use the same points with the axes swapped, so w has to increase strictly just as
// rh does.
void Material::init(const std::vector<double> & rh, const std::vector<double> & w) {
	const char * const FUNC_ID = "[Material::init]";
	m_sorptionIsotherm.setValues(rh, w);
	m_inverseSorptionIsotherm.setValues(w, rh);
	// setValues() has built both splines; only a failed one is built again, for its reason
	std::string errmsg;
	if (!m_sorptionIsotherm.m_valid && !m_sorptionIsotherm.makeSpline(errmsg))
		throw OLM::Exception(OLM::FormatText("Error initializing Sorption Isotherm spline for material '%1': %2.")
							 .addArg(name().toStdString()).addArg(errmsg), FUNC_ID);
	if (!m_inverseSorptionIsotherm.m_valid && !m_inverseSorptionIsotherm.makeSpline(errmsg))
		throw OLM::Exception(OLM::FormatText("Error initializing reversed Sorption Isotherm spline for material '%1': %2")
							 .addArg(name().toStdString()).addArg(errmsg), FUNC_ID);
}


// Id, category and descriptive texts do not count, but the name does, in all its languages. The
// inverse isotherm needs no test of its own, since init() builds it from the same points.
bool Material::sameParametersAs(const Material & other) const {
	return multiLanguageName() == other.multiLanguageName()
		&& equalWithin(lambda, other.lambda)
		&& equalWithin(rho, other.rho)
		&& equalWithin(cT, other.cT)
		&& equalWithin(TPCMLow, other.TPCMLow)
		&& equalWithin(HPCM, other.HPCM)
		&& equalWithin(mu, other.mu)
		&& sameCurve(m_sorptionIsotherm, other.m_sorptionIsotherm);
}

} // namespace BV
