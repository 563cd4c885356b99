// Benchmark of the coloured sparse Jacobian and the ILU(0) preconditioner: for growing numbers of
// unknowns and two patterns (the tridiagonal heat chain and a room-like chain of nodes with 2x2
// blocks plus a room node), prints the time of the constructor, of init (the colouring), of one
// setup (difference quotients), of one ILU(0) setup and solve, the number of colours, and, for
// comparison, the time of a colouring that clears its used-colour table for every column. For the
// tridiagonal pattern it also gives the mean ILU(0) solve time per unknown over repeated solves,
// beside that of a plain tridiagonal (Thomas) solve of the same matrix.
//
//   bench_jacobian [--sizes 1000,10000,100000] [--naive-limit 100000]

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <OLMMK_SparseMatrix.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_ModelInterface.h>
#include <TRELVO_PrecondILU.h>

#include "BenchSilentHandler.h"
#include "BenchTiming.h"

namespace {

struct Pattern {
	unsigned int n = 0;
	std::vector<unsigned int> ia, ja;
};

// symmetric pattern from the couplings of each row (the diagonal is added)
Pattern fromRows(std::vector<std::set<unsigned int> > & rows) {
	Pattern p;
	p.n = static_cast<unsigned int>(rows.size());
	p.ia.push_back(0);
	for (unsigned int i = 0; i < p.n; ++i) {
		rows[i].insert(i);
		p.ja.insert(p.ja.end(), rows[i].begin(), rows[i].end());
		p.ia.push_back(static_cast<unsigned int>(p.ja.size()));
	}
	return p;
}

Pattern tridiagonal(unsigned int n) {
	std::vector<std::set<unsigned int> > rows(n);
	for (unsigned int i = 0; i + 1 < n; ++i) { rows[i].insert(i + 1); rows[i + 1].insert(i); }
	return fromRows(rows);
}

// nodes with two unknowns, full 2x2 blocks to the neighbours, cut into 12 constructions whose
// inner surface nodes are coupled to the last node (the room air)
Pattern roomLike(unsigned int n) {
	const unsigned int nodes = n/2;
	std::vector<std::set<unsigned int> > rows(2*nodes);
	auto couple = [&](unsigned int a, unsigned int b) {
		for (unsigned int i = 0; i < 2; ++i)
			for (unsigned int j = 0; j < 2; ++j) { rows[2*a + i].insert(2*b + j); rows[2*b + j].insert(2*a + i); }
	};
	const unsigned int walls = 12;
	const unsigned int perWall = (nodes - 1)/walls;
	for (unsigned int k = 0; k < nodes; ++k) couple(k, k);
	for (unsigned int w = 0; w < walls; ++w) {
		for (unsigned int k = w*perWall; k + 1 < (w + 1)*perWall; ++k) couple(k, k + 1);
		couple((w + 1)*perWall - 1, nodes - 1);
	}
	return fromRows(rows);
}

class PatternModel : public TRELVO::ModelInterface {
public:
	explicit PatternModel(const Pattern & p) : m_p(p), m_y(p.n, 1.0) {}
	unsigned int n() const override { return m_p.n; }
	double * y0() override { return m_y.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double * y) override { std::memcpy(m_y.data(), y, sizeof(double)*m_p.n); return CalculationSuccess; }
	CalculationResult ydot(double * yd) override {
		for (unsigned int i = 0; i < m_p.n; ++i) {
			double s = -3.0*m_y[i];
			for (unsigned int k = m_p.ia[i]; k < m_p.ia[i+1]; ++k) s += 0.5*m_y[m_p.ja[k]];
			yd[i] = s;
		}
		return CalculationSuccess;
	}
	const Pattern & m_p;
	std::vector<double> m_y;
};

// greedy colouring clearing the used-colour table for every column (cost grows with n^2)
unsigned int naiveColoring(const Pattern & p) {
	std::vector<unsigned int> color(p.n, 0);
	std::vector<char> used(p.n + 1);
	unsigned int nColors = 0;
	for (unsigned int j = 0; j < p.n; ++j) {
		std::memset(used.data(), 0, used.size());
		for (unsigned int t = p.ia[j]; t < p.ia[j+1]; ++t) {
			unsigned int r = p.ja[t];
			for (unsigned int k = p.ia[r]; k < p.ia[r+1] && p.ja[k] < j; ++k) used[color[p.ja[k]]] = 1;
		}
		unsigned int c = 1;
		while (c < p.n && used[c]) ++c;
		color[j] = c;
		nColors = std::max(nColors, c);
	}
	return nColors;
}

double seconds(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/*! Plain tridiagonal LU solve (factors given: l = sub-diagonal multipliers, d = reciprocal
	pivots, u = super-diagonal), b in place: the lower bound of any triangular solve on the chain.
*/
void thomasSolve(unsigned int n, const double * l, const double * d, const double * u, double * b) {
	b[0] *= d[0];
	for (unsigned int i = 1; i < n; ++i)
		b[i] = (b[i] - l[i]*b[i-1])*d[i];
	for (unsigned int i = n - 1; i-- > 0; )
		b[i] -= u[i]*b[i+1];
}

} // namespace


int main(int argc, char * argv[]) {
	std::vector<unsigned int> sizes = {1000, 10000, 100000};
	unsigned int naiveLimit = 100000;
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		if (arg == "--sizes" && i + 1 < argc) {
			sizes.clear();
			std::istringstream in(argv[++i]);
			in.imbue(std::locale::classic());
			std::string item;
			while (std::getline(in, item, ',')) {
				std::istringstream v(item);
				v.imbue(std::locale::classic());
				unsigned long n = 0;
				if (!(v >> n) || n < 4 || n > 50000000) {
					std::cerr << "Invalid size '" << item << "'." << std::endl;
					return 1;
				}
				sizes.push_back(static_cast<unsigned int>(n));
			}
		}
		else if (arg == "--naive-limit" && i + 1 < argc) {
			std::istringstream v(argv[++i]);
			v.imbue(std::locale::classic());
			if (!(v >> naiveLimit)) {
				std::cerr << "Invalid limit." << std::endl;
				return 1;
			}
		}
		else {
			std::cerr << "Usage: bench_jacobian [--sizes 1000,10000,100000] [--naive-limit 100000]" << std::endl;
			return 1;
		}
	}
	Bench::SilentHandler quiet;
	std::cout.imbue(std::locale::classic());
	std::cout << std::left << std::setw(12) << "Pattern" << std::right
			  << std::setw(9) << "n" << std::setw(10) << "nnz" << std::setw(8) << "colors"
			  << std::setw(12) << "ctor [s]" << std::setw(12) << "init [s]" << std::setw(12) << "setup [s]"
			  << std::setw(12) << "ILU [s]" << std::setw(12) << "solve [s]" << std::setw(16) << "naive init [s]"
			  << std::setw(14) << "ILU ns/unkn" << std::setw(14) << "plain ns/unkn" << "\n";
	std::cout << std::string(143, '-') << "\n";
	try {
		for (int kind = 0; kind < 2; ++kind) {
			for (unsigned int n : sizes) {
				Pattern p = (kind == 0) ? tridiagonal(n) : roomLike(n);
				PatternModel model(p);
				auto t0 = std::chrono::steady_clock::now();
				TRELVO::JacobianSparseCSR jac(p.n, static_cast<unsigned int>(p.ja.size()), p.ia.data(), p.ja.data());
				double tCtor = seconds(t0);
				t0 = std::chrono::steady_clock::now();
				jac.init(&model);
				double tInit = seconds(t0);
				std::vector<double> y(p.n, 1.0), ydot(p.n);
				model.setY(y.data());
				model.ydot(ydot.data());
				t0 = std::chrono::steady_clock::now();
				jac.setup(0, y.data(), ydot.data(), nullptr, 0);
				double tSetup = seconds(t0);
				TRELVO::PrecondILU ilu(TRELVO::PrecondInterface::Right);
				ilu.init(&model, nullptr, &jac);
				t0 = std::chrono::steady_clock::now();
				ilu.setupODE(0, y.data(), ydot.data(), nullptr, false, nullptr, 0.1);
				double tIlu = seconds(t0);
				std::vector<double> z(p.n);
				t0 = std::chrono::steady_clock::now();
				ilu.solve(0, y.data(), ydot.data(), nullptr, ydot.data(), z.data(), 0.1, 0, 2);
				double tSolve = seconds(t0);
				std::cout << std::left << std::setw(12) << (kind == 0 ? "tridiagonal" : "room-like") << std::right
						  << std::setw(9) << p.n << std::setw(10) << p.ja.size()
						  << std::setw(8) << jac.colorGroups().size() << std::fixed << std::setprecision(5)
						  << std::setw(12) << tCtor << std::setw(12) << tInit << std::setw(12) << tSetup
						  << std::setw(12) << tIlu << std::setw(12) << tSolve;
				if (p.n <= naiveLimit) {
					t0 = std::chrono::steady_clock::now();
					unsigned int c = naiveColoring(p);
					double tNaive = seconds(t0);
					std::cout << std::setw(16) << tNaive;
					if (c != jac.colorGroups().size())
						std::cout << " (colour count differs!)";
				}
				else
					std::cout << std::setw(16) << "-";
				if (kind == 0) {
					// repeated solves with the same factors, and the plain tridiagonal solve of M = I - 0.1 J
					std::vector<double> r(ydot);
					const double tIluSolve = Bench::bestBatchTime([&]() {
						ilu.solve(0, y.data(), ydot.data(), nullptr, r.data(), z.data(), 0.1, 0, 2);
						r[0] = z[p.n/2]*1e-30 + ydot[0];
					}, 0.2);
					std::vector<double> l(p.n, 0.0), d(p.n), u(p.n, 0.0), b(p.n);
					const OLMMK::SparseMatrix * J = jac.sparseMatrix();
					double piv = 1.0 - 0.1*J->value(0, 0);
					d[0] = 1.0/piv;
					for (unsigned int i = 1; i < p.n; ++i) {
						u[i-1] = -0.1*J->value(i-1, i)*d[i-1];
						l[i] = -0.1*J->value(i, i-1);
						piv = 1.0 - 0.1*J->value(i, i) - l[i]*u[i-1];
						d[i] = 1.0/piv;
					}
					const double tPlain = Bench::bestBatchTime([&]() {
						std::copy(ydot.begin(), ydot.end(), b.begin());
						thomasSolve(p.n, l.data(), d.data(), u.data(), b.data());
					}, 0.2);
					std::cout << std::setprecision(2) << std::setw(14) << tIluSolve/p.n*1e9 << std::setw(14) << tPlain/p.n*1e9;
				}
				std::cout << std::defaultfloat << "\n";
			}
		}
	}
	catch (OLM::Exception & ex) {
		std::cerr << "Error: " << ex.what() << std::endl;
		return 1;
	}
	return 0;
}
