#include "BV_Climate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include <OLM_Exception.h>
#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

namespace BV {

namespace {

const char * const LOC_PARSE = "[Climate::parseClimateDataDir]";
const char * const LOC_LOAD = "[Climate::loadClimateData]";

const unsigned int HOURS_PER_YEAR = 8760;
const unsigned int DAYS_PER_YEAR = 365;

std::string utf8(const QString & s) {
	return s.toUtf8().toStdString();
}

/*! Adds the climate files found under dir to the catalogue, keyed relative to dir. */
void scanFolder(const QString & dir, QMap<QString, ClimateLocationData> & catalogue) {
	QMap<QString, ClimateLocationData> tmp;
	ClimateLocationData::gatherClimateLocationInfo(dir, dir, tmp);
	QDir d(dir);
	for (auto it = tmp.constBegin(); it != tmp.constEnd(); ++it)
		catalogue[d.relativeFilePath(it.key())] = it.value();
}

/*! Air temperature [C] of hour k (the value belonging to the end of hour k) of the loader's
	data, or false when the hour has no valid value: a missing or non-finite value, an hour
	beyond the end of a short hourly series, or, for data with time points, a full hour outside
	the time points or next to a missing point.
*/
bool hourlyTemperature(ZAM::ClimateDataLoader & loader, unsigned int k, double & value) {
	const std::vector<double> & series = loader.m_series[ZAM::AmbientTemperature];
	if (loader.m_timePoints.empty()) {
		if (k >= series.size())
			return false;
		value = series[k];
	}
	else {
		const std::vector<double> & tp = loader.m_timePoints;
		const double t = (k + 1)*3600.0;
		if (tp.empty() || t < tp.front() || t > tp.back())
			return false;
		// the time points that the interpolation weights; a missing one makes the hour invalid
		const std::size_t upper = static_cast<std::size_t>(std::lower_bound(tp.begin(), tp.end(), t) - tp.begin());
		if (ZAM::ClimateDataLoader::isMissing(series[upper]))
			return false;
		if (upper > 0 && t < tp[upper] && ZAM::ClimateDataLoader::isMissing(series[upper - 1]))
			return false;
		loader.setTime(loader.m_startYear, t);
		value = loader.m_currentValues[ZAM::AmbientTemperature];
	}
	return std::isfinite(value) && !ZAM::ClimateDataLoader::isMissing(value);
}

/*! Smoothed daily mean outdoor temperature [K] for the 8760 hours of the year: the mean of the
	valid hours of each day, smoothed with 0.8 times the previous day's result. A day without any
	valid hour keeps the previous day's result; days before the first day with data take that
	day's mean. Throws OLM::Exception for data with time points of inconsistent size.
*/
void computeGlidingAverage(ZAM::ClimateDataLoader & loader, std::vector<double> & average) {
	if (!loader.m_timePoints.empty() &&
		loader.m_timePoints.size() != loader.m_series[ZAM::AmbientTemperature].size())
	{
		// the loader's own check and message
		loader.setTime(loader.m_startYear, loader.m_timePoints.front());
	}
	average.assign(HOURS_PER_YEAR, 273.15);
	bool started = false;
	double previous = 273.15;
	for (unsigned int d = 0; d < DAYS_PER_YEAR; ++d) {
		double sum = 0;
		unsigned int count = 0;
		for (unsigned int k = 24*d; k < 24*d + 24; ++k) {
			double v;
			if (hourlyTemperature(loader, k, v)) {
				sum += v;
				++count;
			}
		}
		double m = previous;
		if (count > 0) {
			m = sum/count + 273.15;
			if (!started) {
				// the first day with data starts the average; earlier days take its value
				std::fill(average.begin(), average.begin() + 24*d, m);
				started = true;
			}
			else
				m = 0.8*previous + 0.19999999999999996*m;
		}
		std::fill(average.begin() + 24*d, average.begin() + 24*d + 24, m);
		previous = m;
	}
}

} // namespace


Climate::Climate() :
	m_moistureBalanceEnabled(false),
	m_t(0)
{
}


void Climate::parseClimateDataDir(const QString & baseDir, const QString & userDir) {
	OLM::postMessage(OLM::FormatText("Parsing climate base directory '%1'.\n").addArg(utf8(baseDir)),
					 OLM::MT_Progress, LOC_PARSE, OLM::VL_Standard);
	m_baseDir = baseDir;
	m_userDir = userDir;
	m_climateDataFiles.clear();
	scanFolder(baseDir, m_climateDataFiles);
	if (userDir.isEmpty())
		return;
	if (!QDir(userDir).exists())
		QDir().mkpath(userDir);
	OLM::postMessage(OLM::FormatText("Parsing user climate data directory '%1'.\n").addArg(utf8(userDir)),
					 OLM::MT_Progress, LOC_PARSE, OLM::VL_Standard);
	scanFolder(userDir, m_climateDataFiles);
}


QStringList Climate::climateDataFileKeys() const {
	return m_climateDataFiles.keys();
}


bool Climate::loadClimateData(const QString & key) {
	if (!m_climateDataFiles.contains(key)) {
		OLM::postMessage(OLM::FormatText("Expected climate data path '%1' in list of climate data files.").addArg(utf8(key)),
						 OLM::MT_Error, LOC_LOAD, OLM::VL_Always);
	}
	m_glidingAverageTemperature.assign(HOURS_PER_YEAR, 273.15);
	try {
		QString path;
		if (!m_userDir.isEmpty() && QFileInfo::exists(QDir(m_userDir).absoluteFilePath(key)))
			path = QDir(m_userDir).absoluteFilePath(key);
		else
			path = QDir(m_baseDir).absoluteFilePath(key);
		OLM::postMessage(OLM::FormatText("Reading climate data [%2] from file '%1'\n").addArg(utf8(path)).addArg(utf8(key)),
						 OLM::MT_Progress, LOC_LOAD, OLM::VL_Standard);
		// read and check into a fresh record, so that a failure leaves no half-read data behind
		ZAM::ClimateDataLoader loader;
		loader.readClimateData(OLM::Path(utf8(path)), false);
		std::vector<double> average;
		computeGlidingAverage(loader, average);
		m_solarRadiationModel.m_loader = std::move(loader);
		m_glidingAverageTemperature.swap(average);
	}
	catch (OLM::Exception & ex) {
		ex.logMessageStack();
		m_climateFileKey.clear();
		return false;
	}
	m_climateFileKey = key;
	return true;
}


void Climate::setTime(double t) {
	m_t = t;
	m_solarRadiationModel.setTime(m_solarRadiationModel.m_loader.m_startYear, t);
}

} // namespace BV
