// Coloured finite-difference sparse Jacobian: the greedy colouring, its validity, the difference
// quotients against a column-by-column evaluation, failures and the FMU-state section.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "OLM_Exception.h"
#include "OLMMK_SparseMatrixCSR.h"
#include "TRELVO_JacobianSparseCSR.h"
#include "TRELVO_ModelInterface.h"

#include "support_RecordDamage.h"
#include "support_SparsePattern.h"

namespace {

// The other pattern builders except blockChain start from this one, so their diagonal positions
// are stored even where a column has no neighbour.
PosSet diagonal(unsigned int n) {
	PosSet s;
	for (unsigned int i = 0; i < n; ++i) s.insert({i, i});
	return s;
}

PosSet tridiagonal(unsigned int n) {
	PosSet s = diagonal(n);
	// The bound is written as i + 1 < n because n - 1 would wrap around for n = 0. For n = 1 the
	// loop does not run and only the diagonal remains.
	for (unsigned int i = 0; i + 1 < n; ++i) { s.insert({i, i+1}); s.insert({i+1, i}); }
	return s;
}

// a chain of nodes with two unknowns each, full 2x2 blocks on and beside the diagonal, and a last
// "room" node coupled to the nodes listed in roomNeighbours (like the room air and wall surfaces)
PosSet blockChain(unsigned int nodes, const std::vector<unsigned int> & roomNeighbours) {
	PosSet s;
	// The room comes after the chain nodes, so there are nodes + 1 nodes and 2*(nodes + 1)
	// unknowns. blockChain(30, ...) therefore belongs to a pattern of size 2*31, with the room at
	// unknowns 60 and 61.
	const unsigned int room = nodes; // node index of the room
	// Inserts the 2x2 block (a, b) and its mirror image, which keeps the pattern symmetric. For a
	// == b the same positions are inserted more than once, which relies on the set keeping each
	// one once.
	auto coupleNodes = [&](unsigned int a, unsigned int b) {
		for (unsigned int i = 0; i < 2; ++i)
			for (unsigned int j = 0; j < 2; ++j) {
				s.insert({2*a + i, 2*b + j});
				s.insert({2*b + j, 2*a + i});
			}
	};
	for (unsigned int k = 0; k <= nodes; ++k)
		coupleNodes(k, k);
	// Ends at node nodes - 1, so the last chain node is not coupled to the room unless
	// roomNeighbours lists it.
	for (unsigned int k = 0; k + 1 < nodes; ++k)
		coupleNodes(k, k + 1);
	for (unsigned int k : roomNeighbours)
		coupleNodes(k, room);
	return s;
}

// Draws once for each pair above the diagonal and mirrors a hit, so the pattern is symmetric. The
// generator is taken by reference: successive calls continue one sequence and give different
// patterns.
PosSet randomSymmetric(unsigned int n, double density, std::mt19937 & rng) {
	std::uniform_real_distribution<double> u(0, 1);
	PosSet s = diagonal(n);
	for (unsigned int i = 0; i < n; ++i)
		for (unsigned int j = i + 1; j < n; ++j)
			if (u(rng) < density) { s.insert({i, j}); s.insert({j, i}); }
	return s;
}

// the greedy colouring written out directly: a cleared table of used colours per column
std::vector<unsigned int> referenceColoring(const Pattern & p) {
	const unsigned int n = p.n;
	std::vector<unsigned int> color(n, 0);
	for (unsigned int j = 0; j < n; ++j) {
		// Colours start at 1 and can reach n when every column conflicts with the others, hence n
		// + 1 entries with entry 0 unused.
		std::vector<bool> used(n + 1, false);
		// Columns conflict when some row stores both. Each row that stores column j marks the
		// colours of its columns before j; later columns have no colour yet and are skipped.
		for (unsigned int i = 0; i < n; ++i) {
			bool rowHasJ = false;
			for (unsigned int k = p.ia[i]; k < p.ia[i+1]; ++k) rowHasJ |= (p.ja[k] == j);
			if (!rowHasJ) continue;
			for (unsigned int k = p.ia[i]; k < p.ia[i+1]; ++k)
				if (p.ja[k] < j) used[color[p.ja[k]]] = true;
		}
		// Takes the smallest free colour. In a tridiagonal pattern column 2 meets columns 0 and 1
		// with colours 1 and 2 and gets 3; column 3 meets only columns 1 and 2 with colours 2 and
		// 3 and gets 1 again. For n = 1 the search ends at once with colour 1.
		unsigned int c = 1;
		while (c <= n - 1 && used[c]) ++c;
		color[j] = c;
	}
	return color;
}

// f_i depends only on the y_k of the stored positions of row i (nonlinear)
class PatternModel : public TRELVO::ModelInterface {
public:
	// One coefficient per stored position, in storage order, so m_coef[k] belongs to the same row
	// and column as entry k of a Jacobian with this pattern. The varying cosine values make an
	// exchanged entry visible.
	explicit PatternModel(const Pattern & p) : m_p(p), m_y(p.n, 0.0), m_y0(p.n, 0.0) {
		for (unsigned int k = 0; k < p.nnz(); ++k) m_coef.push_back(std::cos(1.0 + k));
	}
	unsigned int n() const override { return m_p.n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	// The counter tells how many points were evaluated. The tests compare it with the number of
	// colour groups.
	CalculationResult setY(const double * y) override { m_y.assign(y, y + m_p.n); ++m_nSetY; return CalculationSuccess; }
	CalculationResult ydot(double * yd) override {
		for (unsigned int i = 0; i < m_p.n; ++i) {
			double s = 0;
			for (unsigned int k = m_p.ia[i]; k < m_p.ia[i+1]; ++k) {
				double yk = m_y[m_p.ja[k]];
				// In linear mode the derivative at each stored position is m_coef[k] itself. The
				// added term makes the quotient depend on y and on the increment. Both forms give
				// 0 for y = 0.
				s += m_linear ? m_coef[k]*yk : m_coef[k]*yk + 0.3*yk*yk*std::sin(yk);
			}
			yd[i] = s;
		}
		return CalculationSuccess;
	}
	Pattern m_p;
	std::vector<double> m_y, m_y0, m_coef;
	bool m_linear = false;
	unsigned int m_nSetY = 0;
};

// Turns the groups back into one colour per column, numbered from 1 as in referenceColoring. A
// column that is in no group keeps 0 and so fails the comparison.
std::vector<unsigned int> colorsOf(const TRELVO::JacobianSparseCSR & jac, unsigned int n) {
	std::vector<unsigned int> c(n, 0);
	for (std::size_t g = 0; g < jac.colorGroups().size(); ++g)
		for (unsigned int j : jac.colorGroups()[g]) c[j] = static_cast<unsigned int>(g + 1);
	return c;
}

} // namespace


TEST(JacobianSparseCSR, ColoringIsTheGreedyColoringAndValid) {
	// The fixed seed repeats the same random patterns in each run with a given standard library.
	std::mt19937 rng(99);
	struct Case { const char * name; Pattern p; };
	std::vector<Case> cases = {
		{"diagonal", makePattern(7, diagonal(7))},
		{"tridiagonal", makePattern(10, tridiagonal(10))},
		{"block chain", makePattern(2*31, blockChain(30, {0, 9, 19, 29}))},
		{"block chain, room coupled to all", makePattern(2*13, blockChain(12, {0,1,2,3,4,5,6,7,8,9,10,11}))},
		{"single unknown", makePattern(1, diagonal(1))},
	};
	// The sizes run from 20 to 95 and the densities from 0.04 to 0.19.
	for (int k = 0; k < 6; ++k)
		cases.push_back({"random symmetric", makePattern(20 + 15*k, randomSymmetric(20 + 15*k, 0.04 + 0.03*k, rng))});
	for (const Case & c : cases) {
		const Pattern & p = c.p;
		TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data());
		PatternModel model(p);
		jac.init(&model);
		EXPECT_EQ(colorsOf(jac, p.n), referenceColoring(p)) << c.name;
		// brute force: no two columns of one group share a row
		for (const auto & group : jac.colorGroups()) {
			EXPECT_TRUE(std::is_sorted(group.begin(), group.end()));
			for (unsigned int i = 0; i < p.n; ++i) {
				// Columns of one group are perturbed together in one evaluation. With two hits in
				// a row the change of f_i would be a sum of two contributions and could not be
				// assigned to one entry.
				unsigned int hits = 0;
				for (unsigned int j : group)
					for (unsigned int k = p.ia[i]; k < p.ia[i+1]; ++k) hits += (p.ja[k] == j);
				EXPECT_LE(hits, 1u) << c.name << " row " << i;
			}
		}
	}
	// known colourings
	Pattern tri = makePattern(8, tridiagonal(8));
	TRELVO::JacobianSparseCSR jt(tri.n, tri.nnz(), tri.ia.data(), tri.ja.data());
	PatternModel mt(tri);
	jt.init(&mt);
	EXPECT_EQ(colorsOf(jt, 8), (std::vector<unsigned int>{1, 2, 3, 1, 2, 3, 1, 2}));
	// Row 0 stores all six columns, so each pair of columns conflicts and the colouring needs as
	// many groups as there are columns.
	PosSet star = diagonal(6);
	for (unsigned int j = 1; j < 6; ++j) { star.insert({0, j}); star.insert({j, 0}); }
	Pattern ps = makePattern(6, star);
	TRELVO::JacobianSparseCSR js(ps.n, ps.nnz(), ps.ia.data(), ps.ja.data());
	PatternModel ms(ps);
	js.init(&ms);
	EXPECT_EQ(js.colorGroups().size(), 6u);
}


TEST(JacobianSparseCSR, ColoredDifferenceQuotientsEqualColumnByColumnOnes) {
	for (bool withTranspose : {false, true}) {
		// Unknown 20 belongs to node 10, which is not coupled to node 0, so adding (0, 20) without
		// (20, 0) makes the pattern unsymmetric. The transposed arrays are passed only in that
		// case.
		PosSet pos = blockChain(15, {0, 7, 14});
		if (withTranspose) // an unsymmetric extra coupling needs the transposed index
			pos.insert({0, 20});
		Pattern p = makePattern(32, pos);
		TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data(),
									  withTranspose ? p.iaT.data() : nullptr, withTranspose ? p.jaT.data() : nullptr);
		PatternModel model(p);
		jac.init(&model);
		std::vector<double> y(p.n), ydot(p.n);
		for (unsigned int i = 0; i < p.n; ++i) y[i] = (i % 5 == 0) ? 0.0 : 1.0 + std::sin(i); // y = 0 gives increment 1e-8
		// The setup takes f(y) as the base value of its quotients, so ydot has to be evaluated at
		// exactly this y first.
		model.setY(y.data());
		model.ydot(ydot.data());
		const unsigned int before = jac.nRHSEvals();
		jac.setup(0, y.data(), ydot.data(), nullptr, 0.1);
		// One evaluation per group and none for the base point, which the caller has supplied in
		// ydot.
		EXPECT_EQ(jac.nRHSEvals() - before, jac.colorGroups().size());
		EXPECT_LT(jac.colorGroups().size(), p.n / 2);

		// reference: one perturbed evaluation per column with the same increments
		const OLMMK::SparseMatrix * J = jac.sparseMatrix();
		for (unsigned int j = 0; j < p.n; ++j) {
			std::vector<double> yp = y, fp(p.n);
			// Has to be the same formula as in the Jacobian, down to rounding, because the
			// quotients are compared exactly. For y = 1 the increment is 1.1e-7.
			double d = std::fabs(y[j])*1e-7 + 1e-8;
			yp[j] += d;
			model.setY(yp.data());
			model.ydot(fp.data());
			for (unsigned int i = 0; i < p.n; ++i) {
				// An index equal to dataSize() means that the position is not stored, so there is
				// no value to compare.
				if (J->dataIndex(i, j) == J->dataSize()) continue;
				// Exact equality is possible because row i reads just one perturbed column of a
				// group. Its sum is then computed from the same numbers as with that column
				// perturbed alone.
				EXPECT_EQ(J->value(i, j), (fp[i] - ydot[i])/d) << "(" << i << "," << j << ")";
			}
		}
	}
}


TEST(JacobianSparseCSR, LinearModelGivesItsMatrix) {
	Pattern p = makePattern(2*9, blockChain(8, {3}));
	PatternModel model(p);
	// With the linear model the exact Jacobian is known, so the result is checked against the
	// coefficients instead of other difference quotients.
	model.m_linear = true;
	TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data());
	jac.init(&model);
	std::vector<double> y(p.n, 0.0), ydot(p.n, 0.0); // f(0) = 0
	jac.setup(0, y.data(), ydot.data(), nullptr, 0);
	for (unsigned int k = 0; k < p.nnz(); ++k)
		EXPECT_NEAR(jac.sparseMatrix()->data()[k], model.m_coef[k], 1e-7);
	// J*v
	std::vector<double> v(p.n), Jv(p.n);
	for (unsigned int i = 0; i < p.n; ++i) v[i] = 0.5 + i;
	// Uses the matrix of the setup before. The tolerance below is wider than for single entries
	// because their errors are multiplied by v, up to 17.5, and added up over a row.
	jac.jacTimesVec(v.data(), Jv.data());
	for (unsigned int i = 0; i < p.n; ++i) {
		double ref = 0;
		for (unsigned int k = p.ia[i]; k < p.ia[i+1]; ++k) ref += model.m_coef[k]*v[p.ja[k]];
		EXPECT_NEAR(Jv[i], ref, 1e-5);
	}
}


TEST(JacobianSparseCSR, FailedInitLeavesObjectUnchanged) {
	Pattern p = makePattern(6, tridiagonal(6));
	TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data());
	PatternModel good(p);
	jac.init(&good);
	// Five unknowns against the Jacobian's six, so init has to refuse the model.
	Pattern q = makePattern(5, tridiagonal(5));
	PatternModel wrong(q);
	try {
		jac.init(&wrong);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Mismatching dimensions in JacobianSparseCSR and model.");
	}
	// These are the three groups of the first init; the refused call has not cleared them.
	EXPECT_EQ(jac.colorGroups().size(), 3u);
	// the model bound before is still the one evaluated
	std::vector<double> y(6, 1.0), yd(6, 0.0);
	good.setY(y.data());
	good.ydot(yd.data());
	// The counter is read after the direct setY above, so the difference below contains only the
	// calls made by setup, one for each colour.
	unsigned int goodCalls = good.m_nSetY;
	jac.setup(0, y.data(), yd.data(), nullptr, 0);
	EXPECT_EQ(good.m_nSetY - goodCalls, 3u);
	EXPECT_EQ(wrong.m_nSetY, 0u);

	TRELVO::JacobianSparseCSR fresh(p.n, p.nnz(), p.ia.data(), p.ja.data());
	// A failed first init must not leave a half-bound object: the setup after it is refused as
	// well.
	EXPECT_THROW(fresh.init(&wrong), OLM::Exception);
	EXPECT_THROW(fresh.setup(0, y.data(), yd.data(), nullptr, 0), OLM::Exception); // never initialised
	unsigned int zero = 0;
	EXPECT_THROW(TRELVO::JacobianSparseCSR(0, 1, &zero, &zero), OLM::Exception);
}


TEST(JacobianSparseCSR, CreateAPtrCopiesPatternAndTransposedIndex) {
	PosSet pos = tridiagonal(5);
	// The mirrored position (3, 0) is missing, so this pattern needs its transposed index.
	pos.insert({0, 3});
	Pattern p = makePattern(5, pos);
	TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
	// The caller owns the returned matrix, so it is held in a unique_ptr.
	std::unique_ptr<OLMMK::SparseMatrix> A(jac.createAPtr());
	OLMMK::SparseMatrixCSR * csr = dynamic_cast<OLMMK::SparseMatrixCSR*>(A.get());
	ASSERT_NE(csr, nullptr);
	EXPECT_TRUE(csr->hasTransposeIndex());
	EXPECT_EQ(csr->nnz(), p.nnz());
	EXPECT_TRUE(std::equal(p.jaT.begin(), p.jaT.end(), csr->jaT()));
	// The copy takes over the pattern only; its values start at zero.
	for (unsigned int k = 0; k < csr->nnz(); ++k) EXPECT_EQ(csr->data()[k], 0.0);

	// Counterpart without transposed arrays: the created matrix must then report no transposed
	// index either.
	Pattern s = makePattern(5, tridiagonal(5));
	TRELVO::JacobianSparseCSR sym(s.n, s.nnz(), s.ia.data(), s.ja.data());
	std::unique_ptr<OLMMK::SparseMatrix> B(sym.createAPtr());
	EXPECT_FALSE(dynamic_cast<OLMMK::SparseMatrixCSR*>(B.get())->hasTransposeIndex());
}


TEST(JacobianSparseCSR, SerializationSectionRoundTrip) {
	Pattern p = makePattern(2*6, blockChain(5, {2}));
	PatternModel model(p);
	TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data());
	jac.init(&model);
	std::vector<double> y(p.n, 2.0), yd(p.n);
	model.setY(y.data());
	model.ydot(yd.data());
	jac.setup(0, y.data(), yd.data(), nullptr, 0);
	// The second setup raises the counter to twice the number of groups, so a counter restored as
	// that of a single setup would be noticed.
	jac.setup(0, y.data(), yd.data(), nullptr, 0);

	// Here n = 12, and 16 blocks of 2x2 give 64 stored positions. The record takes 17 + 768 + 52 =
	// 837 bytes, and with the 4 bytes of the counter the section has 841.
	const std::size_t recordSize = 17 + 12*std::size_t(p.nnz()) + 4*std::size_t(p.n + 1);
	ASSERT_EQ(jac.serializationSize(), recordSize + 4);
	std::vector<char> buf(jac.serializationSize());
	void * ptr = buf.data();
	jac.serialize(ptr);
	// The pointer has to end exactly behind the section, since the next component writes from
	// there.
	EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(recordSize + 4));
	// the matrix record, then the counter as u32
	std::vector<char> record(jac.sparseMatrix()->serializationSize());
	void * rp = record.data();
	jac.sparseMatrix()->serialize(rp);
	EXPECT_TRUE(std::equal(record.begin(), record.end(), buf.begin()));
	std::uint32_t counter = 0;
	// The counter starts at the odd offset 837, so it is copied bytewise instead of being read
	// through an unaligned pointer.
	std::memcpy(&counter, buf.data() + recordSize, 4);
	EXPECT_EQ(counter, jac.nRHSEvals());

	TRELVO::JacobianSparseCSR other(p.n, p.nnz(), p.ia.data(), p.ja.data());
	other.init(&model);
	ptr = buf.data();
	other.deserialize(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(recordSize + 4));
	EXPECT_EQ(other.nRHSEvals(), jac.nRHSEvals());
	// The values must return bit for bit; a restored Jacobian that differed in rounding would
	// change later steps.
	EXPECT_EQ(std::memcmp(other.sparseMatrix()->data(), jac.sparseMatrix()->data(), 8*p.nnz()), 0);

	// another size: two chained messages, the matrix's first
	Pattern q = makePattern(4, tridiagonal(4));
	TRELVO::JacobianSparseCSR small(q.n, q.nnz(), q.ia.data(), q.ja.data());
	ptr = buf.data();
	try {
		small.deserialize(ptr);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Error in Sparse Jacobian CSR deserialization.");
		// The text from what() is that of the Jacobian, added last; the cause from the matrix is
		// at the front of the stack.
		ASSERT_EQ(ex.messageStack().size(), 2u);
		EXPECT_EQ(ex.messageStack().front().what,
				  "Invalid matrix dimensions in binary data storage (target matrix not properly resized?).");
	}
	// The counter lies behind the matrix record and must not be taken over once the matrix has
	// been refused.
	EXPECT_EQ(small.nRHSEvals(), 0u);

	// same sizes but another pattern: refused, the Jacobian keeps its own pattern and values
	PosSet other4 = diagonal(4);
	// Three mirrored pairs and four diagonal positions give 10 entries, as many as in
	// tridiagonal(4). Size and count then agree and only the index arrays can reveal the
	// difference.
	for (auto e : PosSet{{0, 2}, {1, 3}, {0, 3}}) { other4.insert(e); other4.insert({e.second, e.first}); }
	Pattern r = makePattern(4, other4);
	ASSERT_EQ(r.nnz(), q.nnz());
	TRELVO::JacobianSparseCSR jr(r.n, r.nnz(), r.ia.data(), r.ja.data());
	std::vector<char> rbuf(jr.serializationSize());
	ptr = rbuf.data();
	jr.serialize(ptr);
	ptr = rbuf.data();
	EXPECT_THROW(small.deserialize(ptr), OLM::Exception);
	// Position (0, 2) exists only in the refused pattern, (0, 1) only in the Jacobian's own, where
	// it is the second entry of row 0.
	EXPECT_EQ(small.sparseMatrix()->dataIndex(0, 2), small.sparseMatrix()->dataSize());
	EXPECT_EQ(small.sparseMatrix()->dataIndex(0, 1), 1u);

	// recreate takes size, pattern and counter of the record; with a model of that size bound the
	// colouring follows the new pattern
	PatternModel model12(p), model4(q);
	TRELVO::JacobianSparseCSR re(q.n, q.nnz(), q.ia.data(), q.ja.data());
	re.init(&model4);
	ptr = buf.data();
	// Unlike deserialize, which refuses the same record for a Jacobian of size 4, this call
	// replaces the size and the pattern.
	re.recreate(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(recordSize + 4));
	EXPECT_EQ(re.sparseMatrix()->n(), p.n);
	EXPECT_EQ(re.nRHSEvals(), jac.nRHSEvals());
	EXPECT_EQ(std::memcmp(re.sparseMatrix()->data(), jac.sparseMatrix()->data(), 8*p.nnz()), 0);
	EXPECT_TRUE(re.colorGroups().empty()); // the bound model no longer fits: init is needed again
	EXPECT_THROW(re.setup(0, y.data(), yd.data(), nullptr, 0), OLM::Exception);
	re.init(&model12);
	EXPECT_EQ(colorsOf(re, p.n), referenceColoring(p));
}


TEST(JacobianSparseCSR, DamagedSectionsAreRefusedOrReadConsistently) {
	// every cut and a fixed-seed set of byte changes of a saved section: a refused section leaves
	// the Jacobian as it was; an accepted one keeps its pattern, so the next setup gives exactly
	// the values of the undamaged Jacobian
	Pattern p = makePattern(2*4, blockChain(3, {1}));
	PatternModel model(p);
	TRELVO::JacobianSparseCSR jac(p.n, p.nnz(), p.ia.data(), p.ja.data());
	jac.init(&model);
	std::vector<double> y(p.n), yd(p.n), v(p.n, 1.0), jv(p.n);
	for (unsigned int i = 0; i < p.n; ++i) y[i] = 0.3*i - 1;
	model.setY(y.data());
	model.ydot(yd.data());
	jac.setup(0, y.data(), yd.data(), nullptr, 0);
	// Copied, because later calls overwrite the storage of the Jacobian. These are the reference
	// values for the setups after damaged input.
	const std::vector<double> values(jac.sparseMatrix()->data(), jac.sparseMatrix()->data() + p.nnz());
	// The serialized section serves as the state, so one byte comparison covers the pattern, the
	// values and the counter.
	auto state = [&]() {
		std::vector<char> b(jac.serializationSize());
		void * q = b.data();
		jac.serialize(q);
		return b;
	};
	const std::vector<char> valid = state();
	// The callbacks in order: read a damaged section, put the valid one back, return the state for
	// comparison, and check the Jacobian after an accepted section.
	unsigned int refused = feedDamagedSections(valid,
		[&](void *& ptr) { jac.deserialize(ptr); },
		[&]() { std::vector<char> b(valid); void * q = b.data(); jac.deserialize(q); },
		state,
		[&]() {
			// The product is not compared, since accepted damage may have changed values. It only
			// has to run with the pattern now held.
			jac.jacTimesVec(v.data(), jv.data());
			ASSERT_EQ(jac.serializationSize(), valid.size());
			model.setY(y.data());
			jac.setup(0, y.data(), yd.data(), nullptr, 0);
			// The setup overwrites each stored value, so no changed byte of the section may remain
			// in the result.
			EXPECT_EQ(std::memcmp(jac.sparseMatrix()->data(), values.data(), 8*values.size()), 0);
		});
	// Shows that the damage reaches the checks at all; if every section were accepted, the refusal
	// branch would go untested.
	EXPECT_GT(refused, 0u);
}
