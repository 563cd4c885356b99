// ILU(0) and band preconditioners of M = I - gamma*J.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "OLM_Exception.h"
#include "OLMMK_SparseMatrix.h"
#include "TRELVO_IntegratorErrorControlled.h"
#include "TRELVO_JacobianSparseCSR.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondBand.h"
#include "TRELVO_PrecondILU.h"

#include "support_RecordDamage.h"
#include "support_SparsePattern.h"

namespace {

// linear model f = A*y on a banded pattern with half-bandwidth w; A(i,j) = coef(i,j)
class BandedLinearModel : public TRELVO::ModelInterface {
public:
	// Builds the pattern as a position set first and then lets makePattern derive the index arrays
	// from it. Rows near the corners are clipped to the matrix: for n = 12, w = 1, row 0 holds
	// columns 0..1 and row 11 holds columns 10..11. The test i > w keeps the unsigned i - w from
	// wrapping below zero.
	BandedLinearModel(unsigned int n, unsigned int w, bool unsymmetricExtra = false) : m_n(n), m_w(w), m_y(n, 0.0) {
		for (unsigned int i = 0; i < n; ++i)
			for (unsigned int j = (i > w ? i - w : 0); j <= std::min(n - 1, i + w); ++j)
				m_pos.insert({i, j});
		// Adds (0,n-1) without its mirror (n-1,0). For n = 9, w = 1 this puts column 8 into row 0
		// while row 8 still starts at column 7, so the CSR arrays no longer describe the
		// transposed pattern as well.
		if (unsymmetricExtra)
			m_pos.insert({0, n - 1});
		const Pattern p = makePattern(n, m_pos);
		m_ia = p.ia;
		m_ja = p.ja;
		m_iaT = p.iaT;
		m_jaT = p.jaT;
	}
	// Depends on i and j alone, so models of different bandwidth agree wherever their patterns
	// overlap. Off-diagonal values are unsymmetric, coef(0,1) = 1/3 but coef(1,0) = 1/2, which
	// exposes mixed-up rows and columns. The diagonal is at most -4, so for the positive gammas
	// used here the diagonal of M is above 1 and dominates its row.
	static double coef(unsigned int i, unsigned int j) {
		if (i == j) return -4.0 - 0.1*i;
		return 1.0/(1.0 + i + 2.0*j);
	}
	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double * y) override { m_y.assign(y, y + m_n); return CalculationSuccess; }
	// Evaluates at the state stored by the last setY, or at zero if there was none, so setY has to
	// come first.
	CalculationResult ydot(double * yd) override {
		for (unsigned int i = 0; i < m_n; ++i) {
			yd[i] = 0;
			// The set is ordered by row and then column, so lower_bound({i, 0}) lands on the first
			// entry of row i and the walk ends as soon as the row number changes.
			for (auto it = m_pos.lower_bound({i, 0}); it != m_pos.end() && it->first == i; ++it)
				yd[i] += coef(i, it->second)*m_y[it->second];
		}
		return CalculationSuccess;
	}
	// M = I - gamma*J times x, over the model's full pattern
	std::vector<double> applyM(double gamma, const std::vector<double> & x) const {
		// Starts each row with the identity part x[i] and subtracts gamma*J*x. The tests multiply
		// a solution z by M this way and compare with the right-hand side, so no reference solver
		// is needed.
		std::vector<double> r(m_n);
		for (unsigned int i = 0; i < m_n; ++i) {
			r[i] = x[i];
			for (auto it = m_pos.lower_bound({i, 0}); it != m_pos.end() && it->first == i; ++it)
				r[i] -= gamma*coef(i, it->second)*x[it->second];
		}
		return r;
	}
	// Passes null for both transposed arrays unless they are requested, which fits the symmetric
	// band patterns; the pattern with the extra corner entry needs withTranspose = true.
	std::unique_ptr<TRELVO::JacobianSparseCSR> makeJacobian(bool withTranspose = false) {
		std::unique_ptr<TRELVO::JacobianSparseCSR> jac(new TRELVO::JacobianSparseCSR(
			m_n, static_cast<unsigned int>(m_ja.size()), m_ia.data(), m_ja.data(),
			withTranspose ? m_iaT.data() : nullptr, withTranspose ? m_jaT.data() : nullptr));
		jac->init(this);
		std::vector<double> y(m_n, 0.0), yd(m_n, 0.0);
		// Zero vectors are a consistent pair here: f = A*y gives ydot = 0 at y = 0. As the model
		// is linear, the Jacobian is the same at every state, so this single setup serves for the
		// whole test.
		jac->setup(0, y.data(), yd.data(), nullptr, 0);
		return jac;
	}
	unsigned int m_n, m_w;
	PosSet m_pos;
	std::vector<unsigned int> m_ia, m_ja, m_iaT, m_jaT;
	std::vector<double> m_y;
};

// an integrator that is neither CVODE nor anything else known
class OtherIntegrator : public TRELVO::IntegratorErrorControlled {
public:
	const char * identifier() const override { return "other"; }
	void init(TRELVO::ModelInterface *, double, const double *, TRELVO::LESInterface *, TRELVO::PrecondInterface *,
			  TRELVO::JacobianInterface *) override {}
	// Computes nothing; the tests hand this object to PrecondBand::init and never step it.
	int step() override { return -1; }
	double t() const override { return 0; }
	double dt() const override { return 0; }
	const double * y_out(double) override { return nullptr; }
};

// a Jacobian that is not sparse
class OtherJacobian : public TRELVO::JacobianInterface {
public:
	void init(TRELVO::ModelInterface *) override {}
	// Reports success without producing a matrix, so a refusal in the tests comes from the type of
	// the Jacobian and not from a failed setup.
	int setup(double, const double *, const double *, const double *, double) override { return 0; }
	int jacTimesVec(const double *, double *) override { return 0; }
	unsigned int nRHSEvals() const override { return 0; }
};

} // namespace


// Eliminating a tridiagonal matrix creates no entries outside its pattern, so ILU(0) drops nothing
// and equals the full LU. That is why M*z must give r back to rounding, both with and without the
// transposed index.
TEST(PrecondILU, TridiagonalIsExactAndGammaZeroIsIdentity) {
	for (bool withTranspose : {false, true}) {
		BandedLinearModel model(12, 1);
		auto jac = model.makeJacobian(withTranspose);
		TRELVO::PrecondILU prec(TRELVO::PrecondInterface::Right);
		prec.init(&model, nullptr, jac.get());
		std::vector<double> r(12), z(12);
		for (unsigned int i = 0; i < 12; ++i) r[i] = 1.0 + 0.5*i;

		// With gamma = 0 the matrix M is the identity, so the solve must return r exactly; hence
		// EXPECT_EQ and no tolerance.
		ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, 0.0), 0);
		prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), 0.0, 0.0, 2);
		for (unsigned int i = 0; i < 12; ++i) EXPECT_EQ(z[i], r[i]);

		const double gamma = 0.7;
		ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, gamma), 0);
		// The last argument is 1 here and 2 in the solve above; the full solution is expected for
		// either value.
		prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), gamma, 0.0, 1);
		std::vector<double> Mz = model.applyM(gamma, z);
		for (unsigned int i = 0; i < 12; ++i) EXPECT_NEAR(Mz[i], r[i], 1e-13);
	}
}


// The entry (0,8) causes fill at (1,8) when row 0 is eliminated from row 1, and ILU(0) drops it.
// L*U therefore differs from M as a whole, so the check covers pattern positions and not a
// solution.
TEST(PrecondILU, UnsymmetricPatternFactorsAreExactOnThePattern) {
	// with an unsymmetric pattern the factor matrix must use the transposed index of the Jacobian
	BandedLinearModel model(9, 1, true);
	auto jac = model.makeJacobian(true);
	TRELVO::PrecondILU prec(TRELVO::PrecondInterface::Right);
	prec.init(&model, nullptr, jac.get());
	const double gamma = 0.3;
	ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, gamma), 0);
	const OLMMK::SparseMatrix * F = prec.factorMatrix();
	for (auto & e : model.m_pos) {
		unsigned int i = e.first, j = e.second;
		double lu = 0;
		// L carries the diagonal and U has an implied unit diagonal, hence the 1.0 at k == j,
		// where the stored value belongs to L. For (0,8) the sum has one term, F(0,0)*F(0,8),
		// which must equal -0.3/17.
		for (unsigned int k = 0; k <= std::min(i, j); ++k)
			lu += F->value(i, k)*(k == j ? 1.0 : F->value(k, j));
		double m = (i == j ? 1.0 : 0.0) - gamma*BandedLinearModel::coef(i, j);
		EXPECT_NEAR(lu, m, 1e-13) << "(" << i << "," << j << ")";
	}
}


TEST(PrecondILU, NonFiniteFactorsAreReportedAsRecoverable) {
	// M = I - gamma*J with gamma = 1/J(0,0) has a zero first pivot
	BandedLinearModel model(5, 1);
	auto jac = model.makeJacobian();
	TRELVO::PrecondILU prec(TRELVO::PrecondInterface::Right);
	prec.init(&model, nullptr, jac.get());
	// J(0,0) is about -4, so gamma is about -0.25 and M(0,0) = 1 - (-0.25)*(-4) = 0. Dividing by
	// this pivot makes the factors non-finite.
	double gamma = 1.0/jac->sparseMatrix()->value(0, 0);
	EXPECT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, gamma), 1);
	// A failed setup must not stick: the same object has to factor normally once gamma is usable
	// again.
	EXPECT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, 0.1), 0);

	OtherJacobian other;
	TRELVO::PrecondILU bad(TRELVO::PrecondInterface::Right);
	EXPECT_THROW(bad.init(&model, nullptr, &other), OLM::Exception);
	EXPECT_THROW(bad.init(&model, nullptr, nullptr), OLM::Exception);
	EXPECT_EQ(bad.serializationSize(), 0u);

	// a Jacobian recreated with a smaller pattern after init: refused, not read past its values
	BandedLinearModel wider(5, 2);
	auto jacWide = wider.makeJacobian();
	TRELVO::PrecondILU precWide(TRELVO::PrecondInterface::Right);
	precWide.init(&wider, nullptr, jacWide.get());
	// The 5 x 5 pattern with half-bandwidth 1 has 13 entries, the one with 2 has 19. Recreating
	// jacWide from this record shrinks it under a preconditioner that was initialized for 19.
	std::vector<char> record(jac->serializationSize());
	void * ptr = record.data();
	jac->serialize(ptr);
	ptr = record.data();
	jacWide->recreate(ptr);
	EXPECT_THROW(precWide.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, 0.1), OLM::Exception);
	// A new init adopts the present pattern, after which setup works again.
	precWide.init(&model, nullptr, jacWide.get());
	EXPECT_EQ(precWide.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, 0.1), 0);
}


TEST(PrecondILU, SerializationRestoresFactors) {
	BandedLinearModel model(10, 2);
	auto jac = model.makeJacobian();
	TRELVO::PrecondILU prec(TRELVO::PrecondInterface::Right);
	prec.init(&model, nullptr, jac.get());
	prec.setupODE(0, nullptr, nullptr, nullptr, false, nullptr, 0.45);
	// The record holds the factor values at 8 bytes each and no pattern, so a reader must first be
	// initialized with a Jacobian of the same pattern, as copy is below.
	ASSERT_EQ(prec.serializationSize(), 8u*jac->sparseMatrix()->dataSize());
	std::vector<char> buf(prec.serializationSize());
	void * ptr = buf.data();
	prec.serialize(ptr);
	EXPECT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - buf.data()), buf.size());

	TRELVO::PrecondILU copy(TRELVO::PrecondInterface::Right);
	copy.init(&model, nullptr, jac.get());
	ptr = buf.data();
	copy.deserialize(ptr);
	EXPECT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - buf.data()), buf.size());
	std::vector<double> r(10, 1.0), z1(10), z2(10);
	prec.solve(0, nullptr, nullptr, nullptr, r.data(), z1.data(), 0, 0, 2);
	copy.solve(0, nullptr, nullptr, nullptr, r.data(), z2.data(), 0, 0, 2);
	// Compared bit by bit, since restored factors must reproduce the solve exactly and not just
	// closely.
	EXPECT_EQ(std::memcmp(z1.data(), z2.data(), sizeof(double)*10), 0);
}


TEST(PrecondBand, TridiagonalExactOutsideBandIgnoredAndReuse) {
	// a pentadiagonal Jacobian with band (1,1): the preconditioner is the exact inverse of the
	// tridiagonal part of M
	BandedLinearModel model(10, 2);
	auto jac = model.makeJacobian();
	OtherIntegrator integ;
	TRELVO::PrecondBand prec(1, 1, TRELVO::PrecondInterface::Right);
	prec.init(&model, &integ, jac.get());
	ASSERT_TRUE(prec.ownMode());
	bool updated = false;
	const double gamma = 0.2;
	ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, &updated, gamma), 0);
	EXPECT_TRUE(updated);
	std::vector<double> r(10), z(10);
	for (unsigned int i = 0; i < 10; ++i) r[i] = std::cos(1.0*i);
	prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), gamma, 0, 2);
	// coef does not depend on the bandwidth, so this model's M is exactly the tridiagonal part of
	// the M that the preconditioner was given.
	BandedLinearModel tri(10, 1);
	std::vector<double> Mz = tri.applyM(gamma, z);
	for (unsigned int i = 0; i < 10; ++i) EXPECT_NEAR(Mz[i], r[i], 1e-13);

	// reuse of the saved band Jacobian with a new gamma
	const double gamma2 = 0.6;
	// The fifth argument true asks for reuse of the saved Jacobian. Factoring must therefore leave
	// that copy intact: M is rebuilt from it with gamma2 = 0.6, and updated comes back false
	// because J was not evaluated again.
	ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, true, &updated, gamma2), 0);
	EXPECT_FALSE(updated);
	prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), gamma2, 0, 2);
	Mz = tri.applyM(gamma2, z);
	for (unsigned int i = 0; i < 10; ++i) EXPECT_NEAR(Mz[i], r[i], 1e-13);

	// the FMU-state section: two band records with the stored upper bandwidth min(mu+ml+1, n)
	EXPECT_EQ(prec.serializationSize(), 2u*(17 + 8*10*(3 + 1 + 1) + 4*10));
	// For n = 10 and band (1,1) the two records take 2*(17 + 400 + 40) = 914 bytes.
	std::vector<char> buf(prec.serializationSize());
	void * ptr = buf.data();
	prec.serialize(ptr);
	TRELVO::PrecondBand copy(1, 1, TRELVO::PrecondInterface::Right);
	// copy is initialized but never set up before its first solve, so the factors it uses can only
	// come from the record.
	copy.init(&model, &integ, jac.get());
	ptr = buf.data();
	copy.deserialize(ptr);
	EXPECT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - buf.data()), buf.size());
	std::vector<double> z2(10);
	copy.solve(0, nullptr, nullptr, nullptr, r.data(), z2.data(), gamma2, 0, 2);
	EXPECT_EQ(std::memcmp(z.data(), z2.data(), sizeof(double)*10), 0);
	// reuse after the restore uses the restored saved Jacobian
	ASSERT_EQ(copy.setupODE(0, nullptr, nullptr, nullptr, true, &updated, gamma), 0);

	// a record of another band is refused and leaves the preconditioner unchanged
	TRELVO::PrecondBand wide(2, 2, TRELVO::PrecondInterface::Right);
	wide.init(&model, &integ, jac.get());
	ptr = buf.data();
	EXPECT_THROW(wide.deserialize(ptr), OLM::Exception);
}


// Half-bandwidths of 6 exceed the largest possible distance of 3 from the diagonal in a 4 x 4
// matrix. The band then covers the full matrix, nothing is left out, and the solve must be exact.
TEST(PrecondBand, BandwidthBeyondTheMatrixIsAnExactLU) {
	BandedLinearModel model(4, 3); // a full 4 x 4 pattern
	auto jac = model.makeJacobian();
	OtherIntegrator integ;
	TRELVO::PrecondBand prec(6, 6, TRELVO::PrecondInterface::Right);
	prec.init(&model, &integ, jac.get());
	bool updated = false;
	const double gamma = 0.9;
	ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, &updated, gamma), 0);
	std::vector<double> r = {1, -1, 2, 0.5}, z(4);
	prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), gamma, 0, 2);
	std::vector<double> Mz = model.applyM(gamma, z);
	for (unsigned int i = 0; i < 4; ++i) EXPECT_NEAR(Mz[i], r[i], 1e-13);
}


// Unequal half-bandwidths and a null Jacobian are refused by init, whereas an unsupported Jacobian
// type passes init and is refused by setupODE.
TEST(PrecondBand, Refusals) {
	BandedLinearModel model(6, 1);
	auto jac = model.makeJacobian();
	OtherIntegrator integ;
	TRELVO::PrecondBand unequal(1, 2, TRELVO::PrecondInterface::Right);
	try {
		unequal.init(&model, &integ, jac.get());
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "No band preconditioner implementation available for ml != mu or missig Jacobian interface.");
	}
	TRELVO::PrecondBand noJac(1, 1, TRELVO::PrecondInterface::Right);
	EXPECT_THROW(noJac.init(&model, &integ, nullptr), OLM::Exception);

	OtherJacobian other;
	TRELVO::PrecondBand p(1, 1, TRELVO::PrecondInterface::Right);
	p.init(&model, &integ, &other);
	bool updated;
	try {
		p.setupODE(0, nullptr, nullptr, nullptr, false, &updated, 0.1);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "No transfer algorithm from selected Jacobian matrix implementation toBand preconditioner "
								"implemented, currently supported are JacobianDense and JacobianSparse!");
	}

	// a zero pivot is returned, not thrown: gamma = 1/J(0,0) cancels the first diagonal element
	// and the neighbour below is outside band (0,0)
	TRELVO::PrecondBand diag(0, 0, TRELVO::PrecondInterface::Right);
	diag.init(&model, &integ, jac.get());
	// coef(0,0) = -4 gives gamma = -0.25 and M(0,0) = 1 - 0.25*4 = 0. With no subdiagonal in the
	// band there is no other row to pivot with, so the factorization has to report column 1.
	EXPECT_EQ(diag.setupODE(0, nullptr, nullptr, nullptr, false, &updated, 1.0/BandedLinearModel::coef(0, 0)), 1);

	// half-bandwidths far beyond the matrix (a user's keyword) whose storage cannot be held:
	// a clear error, no wrapped column length and no crash
	for (unsigned int w : {2000000000u, 4000000000u}) {
		// For w = 4000000000 the sum mu + ml + 1 is 8000000001, beyond a 32-bit unsigned value.
		// For 2000000000 the sum still fits, but the columns are too long to store. After the
		// refusal the object must report an empty section.
		TRELVO::PrecondBand huge(w, w, TRELVO::PrecondInterface::Right);
		EXPECT_THROW(huge.init(&model, &integ, jac.get()), OLM::Exception) << w;
		EXPECT_EQ(huge.serializationSize(), 0u);
	}
}


TEST(PrecondBand, DamagedSectionsAreRefusedOrReadConsistently) {
	// every cut and a fixed-seed set of byte changes of the two band records: a refused section
	// leaves the preconditioner as it was, an accepted one can be solved with and set up again
	BandedLinearModel model(6, 2);
	auto jac = model.makeJacobian();
	OtherIntegrator integ;
	TRELVO::PrecondBand prec(1, 1, TRELVO::PrecondInterface::Right);
	prec.init(&model, &integ, jac.get());
	bool updated = false;
	ASSERT_EQ(prec.setupODE(0, nullptr, nullptr, nullptr, false, &updated, 0.3), 0);
	// Serializes the complete state to bytes, so that states before and after a refused read can
	// be compared for equality.
	auto state = [&]() {
		std::vector<char> b(prec.serializationSize());
		void * q = b.data();
		prec.serialize(q);
		return b;
	};
	// The undamaged section serves both as the source of the damaged variants and as the record
	// that resets prec between them.
	const std::vector<char> valid = state();
	std::vector<double> r(6, 1.0), z(6);
	unsigned int refused = feedDamagedSections(valid,
		[&](void *& ptr) { prec.deserialize(ptr); },
		[&]() { std::vector<char> b(valid); void * q = b.data(); prec.deserialize(q); },
		state,
		[&]() {
			// The first solve uses the factors that were read; the setup with reuse then refactors
			// from the saved Jacobian that was read, and the second solve uses that result. Both
			// band records are exercised this way. Return codes are not checked, as changed values
			// may well be singular.
			prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), 0.3, 0, 2);
			prec.setupODE(0, nullptr, nullptr, nullptr, true, &updated, 0.3);
			prec.solve(0, nullptr, nullptr, nullptr, r.data(), z.data(), 0.3, 0, 2);
			EXPECT_EQ(prec.serializationSize(), valid.size());
		});
	// Guards against a vacuous pass in which no damaged section was refused at all.
	EXPECT_GT(refused, 0u);
}
