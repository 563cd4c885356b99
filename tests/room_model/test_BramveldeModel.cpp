// Room model initialisation: the sample project's state vector, the initial states, and the
// refusals of broken input.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <BV_ConstructionType.h>
#include <BV_Material.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;

namespace {

const char * const SAMPLE_PROJECT = BV_SOURCE_DIR "/resources/bramvelde_project.rmxml";
const char * const SAMPLE_RESOURCES = BV_SOURCE_DIR "/resources";

/*! Elements of one layer of thickness d: the first count from 3 whose outermost element of the
	symmetric two-sided tanh stretching (factor 2) is at most 2.2 mm, at most 101. */
unsigned int layerElements(double d) {
	for (unsigned int n = 3; ; ++n) {
		const double s = (std::tanh(2.0 * (1.0 / n - 0.5)) / std::tanh(1.0) + 1) * 0.5;
		if (s * d <= 0.0022 || n > 100)
			return n;
	}
}

std::string messageWith(const CapturingHandler & h, const std::string & start) {
	for (const CapturedMessage & m : h.m_messages)
		if (m.text.compare(0, start.size(), start) == 0)
			return m.text;
	return std::string();
}

std::string what(const OLM::Exception & ex) {
	std::string s;
	for (const std::string & t : recordTexts(ex))
		s += t + "\n";
	return s;
}

} // namespace


TEST(BramveldeModelInit, sampleProjectLayoutAndInitialStates) {
	for (bool moisture : { false, true }) {
		SCOPED_TRACE(moisture ? "moisture balance" : "energy only");
		CapturingHandler h;
		LoadedModel lm;
		lm.model.readProject(SAMPLE_PROJECT, lm.db);
		lm.model.m_room.MoistureBalanceEnabled = moisture;
		lm.model.initClimate(SAMPLE_RESOURCES, QString());
		lm.model.init(lm.db);
		BV::BramveldeModelInterface & m = lm.model;
		const unsigned int b = moisture ? 2 : 1;

		// expected element counts from the layers of the construction types
		std::string list = "[";
		unsigned int nodes = 0;
		std::vector<unsigned int> offsets;
		for (const BV::RoomConstruction & rc : m.m_room.m_constructions) {
			const BV::ConstructionType * ct = lm.db.constructionType(rc.constructionId);
			unsigned int e = 0;
			for (double d : ct->m_d)
				e += layerElements(d);
			offsets.push_back(nodes);
			nodes += e;
			list += (list.size() > 1 ? "," : "") + std::to_string(e * b);
		}
		list += "]";
		const unsigned int n = (nodes + 1) * b;
		EXPECT_EQ(moisture ? 746u : 373u, n);
		EXPECT_EQ(n, m.n());
		EXPECT_EQ(b, m.m_nEq);
		EXPECT_EQ(offsets, m.m_constructionOffsets);
		EXPECT_EQ("Unknowns in walls = '" + list + "'.\n", messageWith(h, "Unknowns in walls"));
		EXPECT_EQ("Total number of unknowns = '" + std::to_string(n) + "'.\n", messageWith(h, "Total number"));

		// the sample's window sits on the Outside wall, which got a solar surface of its own
		EXPECT_EQ(6u, m.m_constructionCount);
		EXPECT_NE(nullptr, m.m_usedConstructions[0].m_windowType);
		EXPECT_NE(nullptr, m.m_usedConstructions[0].m_shadingType);
		EXPECT_EQ(1u, m.m_usedConstructions[0].m_surfaceId);
		EXPECT_DOUBLE_EQ(11 + 14 + 11.2 + 11.2 + 20 + 20, m.m_totalWallArea);

		// the initial states: elements at T0 (energy density rho c T), room node energy
		const double T0 = 20 + 273.15;
		for (unsigned int k = 0; k < m.m_constructionCount; ++k) {
			const BV::ConstructionSolver & cs = m.m_constructionSolvers[k];
			for (unsigned int j = 0; j < cs.m_elementCount; ++j) {
				const BV::Material & mat = *cs.m_elements[j].material;
				EXPECT_NEAR(mat.rho * mat.cT * T0, m.m_y[(offsets[k] + j) * b], 1e-6 * mat.rho * mat.cT * T0);
			}
		}
		const double V = 56;
		const double mc = 400 * 1500;
		if (moisture) {
			const double pv = BV::saturationPressure(T0) * 0.5;
			const double rhoV = pv / (461.89 * T0);
			EXPECT_NEAR(V * rhoV, m.m_y[n - 1], 1e-12);
			EXPECT_NEAR(mc * T0 + V * ((rhoV * 2050 + 1.205 * 1006) * T0 + rhoV * 3.08e6), m.m_y[n - 2], 1e-3);
		}
		else {
			EXPECT_NEAR((mc + V * 1.205 * 1006) * T0, m.m_y[n - 1], 1e-3);
		}

		// updateStates right after init returns the initial temperatures and humidities
		m.updateStates();
		EXPECT_NEAR(T0, m.m_roomTemperature, 1e-9);
		for (const BV::ConstructionSolver & cs : m.m_constructionSolvers) {
			for (double T : cs.m_T)
				EXPECT_NEAR(T0, T, 1e-9);
			EXPECT_NEAR(T0, cs.insideSurfaceTemperature(), 1e-9);
			if (moisture) {
				EXPECT_NEAR(0.5, cs.insideSurfaceRelativeHumidity(), 1e-6);
			}
		}
		if (moisture) {
			EXPECT_NEAR(0.5, m.m_roomRelativeHumidity, 1e-9);
		}
	}
}


class BramveldeModelBadInput : public ::testing::Test {
protected:
	void SetUp() override {
		writeText(m_dir.file("climate.epw"), epwText([](std::size_t) { return 5.0; }, 60));
	}
	std::string writeProject(const Project & p) {
		const std::string file = m_dir.file("project.rmxml");
		writeText(file, p.xml());
		return file;
	}
	/*! Loads the project into m; returns the exception text, empty on success. */
	std::string load(LoadedModel & lm, const Project & p) {
		try {
			lm.load(writeProject(p), m_dir.m_path);
		}
		catch (OLM::Exception & ex) {
			return what(ex);
		}
		return std::string();
	}
	TempFolder m_dir;
};


TEST_F(BramveldeModelBadInput, roomWithoutUsedConstructionIsRefused) {
	Project p;
	p.constructions.resize(1);
	LoadedModel lm;
	ASSERT_EQ("", load(lm, p));
	// the reader refuses such a project, so the model is given one directly
	LoadedModel lm2;
	lm2.model.readProject(QString::fromStdString(writeProject(p)), lm2.db);
	lm2.model.initClimate(QString::fromStdString(m_dir.m_path), QString());
	for (BV::RoomConstruction & rc : lm2.model.m_room.m_constructions)
		rc.constructionId = 0;
	try {
		lm2.model.init(lm2.db);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_NE(std::string::npos, what(ex).find("The room has no construction that references a construction type")) << what(ex);
	}
}


TEST_F(BramveldeModelBadInput, windowOnInsideConstruction) {
	Project p;
	Construction c;
	c.type = "Inside";
	c.windowId = 1;
	c.AW = 8;
	c.AF = 2;
	p.constructions = { c };
	CapturingHandler h;
	LoadedModel lm;
	ASSERT_EQ("", load(lm, p));
	// init removes the window and adds its area to the wall
	EXPECT_TRUE(h.has(OLM::MT_Warning, "Warning: Window specified for inside/floor construction #0. Window type and area set to zero!"));
	BV::RoomConstruction & rc = lm.model.m_usedConstructions[0];
	EXPECT_EQ(nullptr, rc.m_windowType);
	EXPECT_DOUBLE_EQ(10, rc.AW);
	EXPECT_EQ(0, rc.AF);
	// a window that reaches an Inside construction all the same is refused by the evaluation
	rc.windowId = 1;
	rc.m_windowType = lm.db.windowType(1);
	rc.AF = 2;
	ASSERT_EQ(BV::BramveldeModelInterface::CalculationSuccess, lm.model.setTime(0));
	try {
		lm.model.setY(lm.model.y0());
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_EQ("Cannot have window in inside construction!", std::string(ex.what()));
	}
}


TEST_F(BramveldeModelBadInput, zoneTemperatureFiles) {
	// a table with two value columns: column 2 is selected by the suffix
	writeText(m_dir.file("zones/zone.tsv"), "Time [h]\tA [C]\tB [C]\n0\t10\t30\n4380\t20\t40\n8000\t12\t32\n");
	writeText(m_dir.file("zones/zone.ccd"), "# a zone\nTemperature C\n0 01:00:00 15\n200 00:00:00 25\n");
	writeText(m_dir.file("zones/zone.txt"), "x");
	struct Case {
		std::string file;	// as written in the project
		std::string error;	// empty: the curve loads
	};
	// relative paths are found next to the project file
	const std::vector<Case> cases = {
		{ "zones/zone.tsv?2", "" },
		{ "zones/zone.tsv", "" },
		{ m_dir.file("zones/zone.tsv?1"), "" },
		{ "zones/zone.ccd", "" },
		{ "zones/missing.tsv?2", "Referenced climate data file 'zones/missing.tsv?2' does not exists." },
		{ "zones/zone.txt", "Unsupported format of climate data file 'zones/zone.txt'." },
		{ "zones/zone.tsv?7", "Bad header format in line " },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.file);
		Project p;
		Construction fixedT;
		fixedT.type = "FixedTemperature";
		fixedT.zoneTCCD = c.file;
		p.constructions = { Construction(), fixedT };
		LoadedModel lm;
		const std::string err = load(lm, p);
		if (!c.error.empty()) {
			EXPECT_NE(std::string::npos, err.find(c.error)) << err;
			EXPECT_NE(std::string::npos, err.find("Error reading temperature spline from CCD file '" + c.file + "'")) << err;
			continue;
		}
		ASSERT_EQ("", err);
		const OLM::LinearSpline & s = lm.model.m_usedConstructions[1].m_zoneTSpline;
		ASSERT_TRUE(s.m_valid);
		EXPECT_EQ(0, s.m_x.front());
		EXPECT_EQ(31536000, s.m_x.back());
		EXPECT_EQ(s.m_y.front(), s.m_y.back());
		if (c.file.find(".ccd") != std::string::npos) {
			// points (3600 s, 15) and (200 d, 25): the cyclic value at 0 lies on the line from
			// (200 d - 365 d, 25) to (3600 s, 15)
			const double x0 = 3600, xn = 200 * 86400.0 - 31536000;
			const double w = (0 - xn) / (x0 - xn);
			EXPECT_NEAR(w * 15 + (1 - w) * 25 + 273.15, s.m_y.front(), 1e-9);
		}
		else {
			const double v0 = (c.file.find("?2") != std::string::npos) ? 30 : 10;
			EXPECT_NEAR(v0 + 273.15, s.m_y.front(), 1e-9);
		}
		// the evaluation takes the zone temperature from the curve, folded into the year, also for
		// huge times (a loop of years would not end)
		ASSERT_EQ(BV::BramveldeModelInterface::CalculationSuccess, lm.model.setTime(31536000 + 4380 * 3600.0));
		EXPECT_NEAR(s.value(4380 * 3600.0), lm.model.m_usedConstructions[1].zoneT, 1e-9);
		lm.model.m_t = 1e300;
		lm.model.updateClimate();
		EXPECT_TRUE(std::isfinite(lm.model.m_usedConstructions[1].zoneT));
	}
}


TEST_F(BramveldeModelBadInput, missingDatabaseItems) {
	struct Case {
		unsigned int constructionId, windowId, shadingId;
		std::string error;
	};
	const std::vector<Case> cases = {
		{ 77, 0, 0, "Construction type with Id '77' not defined." },
		{ 1, 77, 0, "Window type with Id '77' not defined." },
		{ 1, 1, 77, "Shading type with Id '77' not defined." },
		{ 1, 0, 77, "" },	// shading without window: a warning only
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.error);
		LoadedModel lm;
		lm.model.readProject(QString::fromStdString(writeProject([] { Project p; p.constructions.resize(1); return p; }())), lm.db);
		lm.model.initClimate(QString::fromStdString(m_dir.m_path), QString());
		BV::RoomConstruction & rc = lm.model.m_room.m_constructions[0];
		rc.constructionId = c.constructionId;
		rc.windowId = c.windowId;
		rc.AF = c.windowId ? 1 : 0;
		rc.shadingTypeId = c.shadingId;
		CapturingHandler h;
		try {
			lm.model.init(lm.db);
			EXPECT_EQ("", c.error);
			EXPECT_TRUE(h.has(OLM::MT_Warning, "Shading type (Id '77') defined for construction #0, but this construction "
											   "has no window. Ignoring shading type."));
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(c.error, std::string(ex.what()));
		}
	}
}


TEST_F(BramveldeModelBadInput, climateLocationMustBeCatalogued) {
	Project p;
	p.constructions.resize(1);
	// a file whose header reads but whose data does not
	std::string broken = epwText([](std::size_t) { return 5.0; }, 60);
	broken.resize(broken.size() / 2);
	writeText(m_dir.file("sub/broken.epw"), broken);
	writeText(m_dir.file("sub/good.epw"), epwText([](std::size_t) { return 7.0; }, 60));
	struct Case {
		std::string location;
		std::string error;
	};
	const std::vector<Case> cases = {
		{ "sub/good.epw", "" },
		{ "sub/Good.epw", "Missing climate data for location 'sub/Good.epw'." },
		{ "sub/none.epw", "Missing climate data for location 'sub/none.epw'." },
		{ "sub/broken.epw", "Climata data initialization failed." },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.location);
		p.climateLocation = c.location;
		LoadedModel lm;
		lm.model.readProject(QString::fromStdString(writeProject(p)), lm.db);
		CapturingHandler h;
		try {
			lm.model.initClimate(QString::fromStdString(m_dir.m_path), QString());
			EXPECT_EQ("", c.error);
			// the site reaches the sun in radians
			EXPECT_NEAR(49.5 * 0.01745329252, lm.model.m_climate.m_solarRadiationModel.m_latitude, 1e-12);
			EXPECT_NEAR(8.5 * 0.01745329252, lm.model.m_climate.m_solarRadiationModel.m_longitude, 1e-12);
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(c.error, std::string(ex.what()));
			EXPECT_EQ("[BramveldeModel::initClimate]", ex.messageStack().back().location);
		}
	}
}
