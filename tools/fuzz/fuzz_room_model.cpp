// Room model: any bytes as the project file, read, initialised with the shipped climate and
// evaluated at a few times of the year, as the FMU's initialisation and its first steps do it.
// Either the project is refused (OLM::Exception, or an evaluation that reports an error) or every
// evaluation gives finite states, derivatives and loads and temperatures above absolute zero.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <QString>

#include <OLM_Exception.h>

#include <BV_BramveldeModelInterface.h>
#include <BV_Database.h>

#include "FuzzSupport.h"

namespace {

const QString RESOURCES = QString::fromUtf8(BV_RESOURCES_DIR);

/*! Reading the shipped climate year takes longer than all the rest: it is read once for each
	setting of the moisture balance and copied into the model when the project names it. */
const BV::Climate* loadedClimate(const BV::Room& room) {
	static std::map<bool, std::unique_ptr<BV::BramveldeModel> > models;
	std::unique_ptr<BV::BramveldeModel>& m = models[room.MoistureBalanceEnabled];
	if (!m) {
		m.reset(new BV::BramveldeModel);
		m->m_room.MoistureBalanceEnabled = room.MoistureBalanceEnabled;
		m->m_room.ClimateLocation = "climate/DEU_Mannheim_TRY_average_year.epw";
		m->initClimate(RESOURCES, QString());
	}
	return room.ClimateLocation == m->m_room.ClimateLocation ? &m->m_climate : nullptr;
}

[[noreturn]] void fail(const char* what, double t, double value) {
	std::fprintf(stderr, "room model evaluation at t = %.17g s: %s (%.17g)\n", t, what, value);
	std::abort();
}

void expectFinite(const char* what, double t, double v) {
	if (!std::isfinite(v))
		fail(what, t, v);
}

void expectTemperature(const char* what, double t, double T) {
	if (!std::isfinite(T) || !(T > 0))
		fail(what, t, T);
}

/*! Evaluates the initial state at time t; false when the model reports an error (a refusal). */
bool evaluate(BV::BramveldeModelInterface& model, const std::vector<double>& y0, double t, std::vector<double>& ydot) {
	if (model.setTime(t) != TRELVO::ModelInterface::CalculationSuccess)
		return false;
	if (model.setY(y0.data()) != TRELVO::ModelInterface::CalculationSuccess)
		return false;
	if (model.ydot(ydot.data()) != TRELVO::ModelInterface::CalculationSuccess)
		return false;
	for (double v : ydot)
		expectFinite("derivative", t, v);
	expectTemperature("room air temperature", t, model.m_roomTemperature);
	expectTemperature("mean surface temperature", t, model.m_meanSurfaceTemperature);
	expectTemperature("operative temperature", t, model.m_operativeTemperature);
	for (std::size_t i = 0; i < model.m_usedConstructions.size(); ++i)
		if (model.m_usedConstructions[i].m_windowType != nullptr)
			expectTemperature("window surface temperature", t, model.m_windowSurfaceTemperatures[i]);
	const double loads[] = { model.m_heatingLoad, model.m_coolingLoad, model.m_personLoad, model.m_equipmentLoad,
							 model.m_naturalVentilationHeatFlow, model.m_mechanicalVentilationHeatFlow,
							 model.m_windowSolarGain, model.m_windowTransmissionLoad, model.m_wallConvectionLoad,
							 model.m_moistureSourceRate, model.m_wallVaporFlow, model.m_roomRelativeHumidity };
	for (double v : loads)
		expectFinite("load", t, v);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	const std::string path = BVFuzz::writeInput("bramvelde_project.rmxml", data, size);
	BV::Database db;
	std::unique_ptr<BV::BramveldeModelInterface> model(new BV::BramveldeModelInterface);
	try {
		model->readProject(QString::fromStdString(path), db);
		const BV::Climate* climate = loadedClimate(model->m_room);
		if (climate != nullptr) {
			model->m_climate = *climate;
		}
		else {
			// another climate file: the catalogue of the shipped resources decides
			model->initClimate(RESOURCES, QString());
		}
		model->init(db);
	}
	catch (OLM::Exception&) {
		return 0;
	}
	for (double v : std::vector<double>(model->y0(), model->y0() + model->n()))
		expectFinite("initial state", 0, v);

	// the start, a winter night, a summer noon with sun on every surface, the last hour of the year
	const std::vector<double> y0(model->y0(), model->y0() + model->n());
	std::vector<double> ydot(model->n());
	const double times[] = { 0, 3 * 3600.0, 4380 * 3600.0, 31536000 - 1800.0 };
	for (double t : times)
		if (!evaluate(*model, y0, t, ydot))
			break;
	return 0;
}
