#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <OLM_FormatText.h>
#include <OLM_MessageHandler.h>

#include <BV_MeshGenerator.h>

#include "support_construction_wall.h"
#include "support_room_model.h"

namespace {

/*! Width of the outermost element of a layer of thickness d divided into N elements by the
	symmetric two-sided tanh stretching with factor alpha: d * (1 - tanh(alpha (1/2 - 1/N)) / tanh(alpha/2)) / 2. */
double outermostWidth(double d, int N, double alpha) {
	return d * 0.5 * (1 - std::tanh(alpha * (0.5 - 1.0 / N)) / std::tanh(0.5 * alpha));
}

} // namespace


TEST(MeshGenerator, UniformAndStretchedWeightsSumToOne) {
	std::vector<double> w;
	BV::MeshGenerator uniform(0, 2.0, 1.0);
	uniform.generateWeights(5, w);
	ASSERT_EQ(w.size(), 5u);
	for (double v : w)
		EXPECT_NEAR(v, 0.2, 1e-15);

	// one-sided: narrow towards x0, widening monotonically
	BV::MeshGenerator oneSided(1, 2.0, 1.0);
	oneSided.generateWeights(10, w);
	double sum = 0;
	for (std::size_t i = 0; i < w.size(); ++i) {
		sum += w[i];
		if (i > 0) {
			EXPECT_GT(w[i], w[i-1]) << i;
		}
	}
	EXPECT_NEAR(sum, 1.0, 1e-14);
	// first weight of s = 1 + tanh(a (s - 1)) / tanh(a) at s = 1/10
	EXPECT_NEAR(w[0], 1 + std::tanh(2.0 * (0.1 - 1)) / std::tanh(2.0), 1e-15);

	// two-sided with a ratio other than 1: no longer symmetric
	BV::MeshGenerator twoSided(2, 2.0, 2.0);
	twoSided.generateWeights(11, w);
	sum = 0;
	for (double v : w)
		sum += v;
	EXPECT_NEAR(sum, 1.0, 1e-14);
	EXPECT_GT(std::fabs(w[0] - w[10]), 1e-3);

	// a single element is the whole interval
	twoSided.generateWeights(1, w);
	ASSERT_EQ(w.size(), 1u);
	EXPECT_EQ(w[0], 1.0);
}


TEST(MeshGenerator, InvalidTypeIsRefusedExceptForOneElement) {
	std::vector<double> w, x;
	for (int type : {-1, 3, 17}) {
		BV::MeshGenerator g(type, 2.0, 1.0);
		try {
			g.generate(4, 0, 1, w, x);
			FAIL() << "type " << type << " accepted";
		}
		catch (std::runtime_error & ex) {
			EXPECT_EQ(std::string(ex.what()), "Invalid mesh type");
		}
		// the type is looked at only between elements
		EXPECT_NO_THROW(g.generateWeights(1, w));
		EXPECT_EQ(w, std::vector<double>(1, 1.0));
	}
}


TEST(MeshGenerator, GenerateGivesWidthsAndCentresFromTheSmallerEnd) {
	BV::MeshGenerator g(1, 2.0, 1.0);
	std::vector<double> dx, x, dxr, xr;
	g.generate(6, 0.1, 0.4, dx, x);
	ASSERT_EQ(dx.size(), 6u);
	double p = 0.1;
	for (std::size_t i = 0; i < dx.size(); ++i) {
		EXPECT_NEAR(x[i], p + dx[i] / 2, 1e-15);
		p += dx[i];
	}
	EXPECT_NEAR(p, 0.4, 1e-15);

	// reversed interval: the narrow end is now at the upper coordinate, vectors still run upwards
	g.generate(6, 0.4, 0.1, dxr, xr);
	for (std::size_t i = 0; i < 6; ++i) {
		EXPECT_NEAR(dxr[i], dx[5 - i], 1e-15) << i;
		EXPECT_GT(dxr[i], 0);
		if (i > 0) {
			EXPECT_GT(xr[i], xr[i-1]);
		}
	}
	EXPECT_NEAR(xr[5], 0.4 - dxr[5] / 2, 1e-15);
}


// *** Layer meshes of the construction solver ***

struct LayerCase {
	double	d;				// layer width [m]
	unsigned int N;			// element count
	double	outerWidth;		// expected outermost width [m], 0 = not checked
	const char * warning;	// expected width warning, null = none
};

class LayerMesh : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayerMesh, ElementCountWidthsAndWarning) {
	const LayerCase & c = GetParam();
	CapturingHandler capture;
	TestWall wall;
	wall.addMaterial(1, 1.0, 1000, 1000);
	wall.addLayer(c.d, 1);
	wall.init(false);
	const BV::ConstructionSolver & s = wall.solver;

	ASSERT_EQ(s.m_elementCount, c.N);
	ASSERT_EQ(s.m_elements.size(), c.N);
	const double dx0 = s.m_elements.front().dx;
	if (c.outerWidth > 0) {
		EXPECT_NEAR(dx0, c.outerWidth, 0.005e-3);
	}
	// the fewest elements whose outermost element is at most 2.2 mm wide, unless 101 are reached
	EXPECT_NEAR(dx0, outermostWidth(c.d, static_cast<int>(c.N), 2.0), 1e-15);
	if (c.N < 101) {
		EXPECT_LE(dx0, 0.0022);
	}
	if (c.N > 3) {
		EXPECT_GT(outermostWidth(c.d, static_cast<int>(c.N) - 1, 2.0), 0.0022);
	}

	// widths sum to the layer, mirror symmetry, centres in the middle of each element
	double sum = 0;
	for (unsigned int j = 0; j < c.N; ++j) {
		const BV::ConstructionSolver::Element & e = s.m_elements[j];
		EXPECT_EQ(e.index, j);
		EXPECT_EQ(e.material, &wall.materials[1]);
		EXPECT_NEAR(e.x, sum + e.dx / 2, 1e-14);
		sum += e.dx;
		EXPECT_NEAR(e.dx, s.m_elements[c.N - 1 - j].dx, 1e-15 * c.d) << j;
	}
	EXPECT_NEAR(sum, c.d, 1e-14 * c.d);
	EXPECT_DOUBLE_EQ(s.m_thickness, c.d);
	EXPECT_DOUBLE_EQ(s.m_outsideExtrapolationWeight, dx0 / (dx0 + s.m_elements[1].dx));
	EXPECT_NEAR(s.m_insideExtrapolationWeight, s.m_outsideExtrapolationWeight, 1e-12);
	EXPECT_EQ(s.m_T.size(), c.N);
	EXPECT_EQ(s.m_q.size(), c.N + 1);
	EXPECT_EQ(s.m_g.size(), c.N + 1);

	std::vector<CapturedMessage> warnings = capture.ofType(OLM::MT_Warning);
	if (c.warning != nullptr) {
		ASSERT_EQ(warnings.size(), 1u);
		EXPECT_EQ(warnings[0].text, c.warning);
		EXPECT_EQ(warnings[0].location, "[ConstructionSolver::mesh]");
		EXPECT_EQ(warnings[0].verbosity, -1);
	}
	else
		EXPECT_TRUE(warnings.empty());

	// the mesh summary of init
	bool summary = false;
	for (const CapturedMessage & m : capture.ofType(OLM::MT_Progress))
		if (m.location == "[ConstructionSolver::init]" && m.verbosity == 1 &&
			m.text.find("  Mesh generated, n = " + std::to_string(c.N) + ", min_dx = ") == 0)
			summary = true;
	EXPECT_TRUE(summary);
}

INSTANTIATE_TEST_SUITE_P(Widths, LayerMesh, ::testing::Values(
	LayerCase{0.010, 4, 1.97e-3, nullptr},
	LayerCase{0.020, 7, 0, nullptr},
	LayerCase{0.100, 27, 0, nullptr},
	LayerCase{0.300, 77, 0, nullptr},
	LayerCase{0.500, 101, 2.77e-3, nullptr},
	LayerCase{1.0, 101, 0, nullptr},
	LayerCase{1.2, 101, 0, "Layer #1 has a width of 1.2 m, which may be an input error."},
	LayerCase{0.0005, 3, 0, "Layer #1 has a width of 0.0005 m, which may be an input error."},
	LayerCase{0.001, 3, 0, nullptr}
));


TEST(LayerMesh, LayersFollowEachOtherWithTheirMaterials) {
	CapturingHandler capture;
	TestWall wall;
	wall.addMaterial(1, 1.0, 1000, 1000);
	wall.addMaterial(2, 0.04, 30, 1500);
	wall.addLayer(0.010, 1);
	wall.addLayer(0.020, 2);
	wall.addLayer(0.010, 1);
	wall.init(false);
	const BV::ConstructionSolver & s = wall.solver;
	ASSERT_EQ(s.m_elementCount, 4u + 7u + 4u);
	EXPECT_NEAR(s.m_thickness, 0.040, 1e-15);
	for (unsigned int j = 0; j < s.m_elementCount; ++j) {
		const unsigned int expectedId = (j >= 4 && j < 11) ? 2 : 1;
		EXPECT_EQ(s.m_elements[j].material->m_id, expectedId) << j;
		EXPECT_EQ(s.m_elements[j].index, j);
	}
	// the second layer starts at 10 mm
	EXPECT_NEAR(s.m_elements[4].x, 0.010 + s.m_elements[4].dx / 2, 1e-15);
	EXPECT_NEAR(s.m_elements[14].x, 0.040 - s.m_elements[14].dx / 2, 1e-15);
	// the smallest outermost width of all layers is reported (here the one of the 20 mm layer)
	const double dMin = std::min(s.m_elements[0].dx, s.m_elements[4].dx);
	EXPECT_LT(s.m_elements[4].dx, s.m_elements[0].dx);
	bool minDx = false;
	for (const CapturedMessage & m : capture.ofType(OLM::MT_Progress))
		if (m.location == "[ConstructionSolver::mesh]" && m.verbosity == 3
			&& m.text == OLM::FormatText("  Min DX = %1 m\n").addArg(dMin).text())
			minDx = true;
	EXPECT_TRUE(minDx);
}


TEST(LayerMesh, FreshSolverIsEmpty) {
	BV::ConstructionSolver s;
	EXPECT_FALSE(s.m_moistureBalanceEnabled);
	EXPECT_EQ(s.m_elementCount, 0u);
	EXPECT_EQ(s.m_thickness, 0.0);
	EXPECT_EQ(s.m_construction, nullptr);
	EXPECT_TRUE(s.m_elements.empty());
	EXPECT_TRUE(s.m_T.empty());
	EXPECT_TRUE(s.m_q.empty());
	EXPECT_EQ(s.m_outsideExtrapolationWeight, 0.0);
	EXPECT_EQ(s.m_insideVaporFlux, 0.0);
}
