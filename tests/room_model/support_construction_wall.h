#ifndef support_construction_wallH
#define support_construction_wallH

#include <map>

#include <BV_ConstructionSolver.h>
#include <BV_ConstructionType.h>
#include <BV_Material.h>
#include <BV_RoomConstruction.h>

/*! A room construction with its construction type, its materials and a solver, all kept together
	because the solver points into them. */
struct TestWall {
	TestWall() {
		type.m_id = 42;
		construction.constructionId = 42;
		construction.m_constructionType = &type;
	}
	TestWall(const TestWall &) = delete;
	TestWall & operator=(const TestWall &) = delete;

	BV::Material & addMaterial(unsigned int id, double lambda, double rho, double cT, double mu = 10) {
		BV::Material & m = materials[id];
		m.m_id = id;
		m.setName(QString("en:Material %1").arg(id));
		m.lambda = lambda;
		m.rho = rho;
		m.cT = cT;
		m.mu = mu;
		return m;
	}

	/*! Gives the material a sorption isotherm (rh -> w) and its inverse. */
	static void addIsotherm(BV::Material & m) {
		m.init({0, 0.5, 0.8, 0.95, 1.0}, {0, 4, 8, 15, 60});
	}

	void addLayer(double d, unsigned int materialId) {
		type.m_d.push_back(d);
		type.m_materialIds.push_back(materialId);
	}

	void init(bool moisture) {
		solver.init(moisture, construction, materials);
	}

	std::map<unsigned int, BV::Material>	materials;
	BV::ConstructionType					type;
	BV::RoomConstruction					construction;
	BV::ConstructionSolver					solver;
};

#endif // support_construction_wallH
