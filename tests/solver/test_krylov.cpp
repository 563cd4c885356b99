// Krylov solvers: the own GMRES against dense solves (with and without Jacobian, left, right and
// both preconditioning), and SPGMR / SPBCGS attached through LESGMRES / LESBiCGStab under CVODE
// integrating the stiff heat chain to its closed-form solution.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>
#include <set>
#include <vector>

#include <sundials/sundials_dense.h>

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"
#include "TRELVO_IntegratorErrorControlled.h"
#include "TRELVO_IntegratorImplicitEuler.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_JacobianSparseCSR.h"
#include "TRELVO_LESBiCGStab.h"
#include "TRELVO_LESGMRES.h"
#include "TRELVO_PrecondBand.h"
#include "TRELVO_PrecondILU.h"

#include "support_HeatChainModel.h"
#include "support_RecordDamage.h"

namespace {

// Collects the messages sent through the global router while it is in scope, so tests can check
// warnings and count errors. The constructor installs the object and the destructor puts back the
// default handler, not an earlier one, so use one at a time and create it before the code whose
// messages matter.
class CaptureHandler : public OLM::MessageHandler {
public:
	CaptureHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~CaptureHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char *, int) override {
		m_msgs.push_back(msg);
		if (type == OLM::MT_Error) ++m_errors;
	}
	// Searches for a substring in the stored messages of whatever type, so a test can leave out
	// prefixes or trailing text.
	bool has(const std::string & text) const {
		for (const std::string & m : m_msgs) if (m.find(text) != std::string::npos) return true;
		return false;
	}
	std::vector<std::string> m_msgs;
	unsigned int m_errors = 0;
};

// an integrator that runs its own Newton iteration; only tolerances and time are used
class NewtonIntegratorStub : public TRELVO::IntegratorErrorControlled {
public:
	const char * identifier() const override { return "stub"; }
	void init(TRELVO::ModelInterface *, double, const double *, TRELVO::LESInterface *, TRELVO::PrecondInterface *,
			  TRELVO::JacobianInterface *) override {}
	// Neither step() nor y_out() yields anything usable: -1 is not the success code 1 and the
	// pointer is null. The stub serves only to hand over tolerances and to be an integrator type
	// that LESGMRES::init and LESBiCGStab::init refuse.
	int step() override { return -1; }
	double t() const override { return 0.25; }
	double dt() const override { return 0; }
	const double * y_out(double) override { return nullptr; }
};

// The using declaration makes initOwnGMRES publicly callable, so tests can choose its last
// argument, a factor of the tolerance, themselves instead of getting it through an integrator's
// init.
class OwnGMRES : public TRELVO::LESGMRES {
public:
	using TRELVO::LESGMRES::initOwnGMRES;
};

// nonlinear, unsymmetric model on a pentadiagonal pattern: f_i = sum_j c_ij y_j + 0.1 y_i^2
class PentaModel : public TRELVO::ModelInterface {
public:
	explicit PentaModel(unsigned int n) : m_n(n), m_y(n, 0.0), m_y0(n, 1.0) {
		m_ia.push_back(0);
		for (unsigned int i = 0; i < n; ++i) {
			// The test i > 2 keeps the unsigned subtraction from wrapping below zero. For n = 6
			// the rows have 3, 4, 5, 5, 4 and 3 entries, 24 in total, with ascending columns.
			for (unsigned int j = (i > 2 ? i - 2 : 0); j <= std::min(n - 1, i + 2); ++j)
				m_ja.push_back(j);
			m_ia.push_back(static_cast<unsigned int>(m_ja.size()));
		}
	}
	// Coupling coefficient, larger above the diagonal than below it: c(0,1) = 0.9/2 = 0.45 but
	// c(1,0) = 0.4/2 = 0.2. The diagonal of at most -3 outweighs the off-diagonal sum of at most
	// about 1.08 per row.
	static double c(unsigned int i, unsigned int j) {
		if (i == j) return -3.0 - 0.05*i;
		return (j > i ? 0.9 : 0.4)/(1.0 + std::abs(int(i) - int(j)));
	}
	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y0.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double * y) override { m_y.assign(y, y + m_n); return CalculationSuccess; }
	// Evaluates at the state last stored by setY, so the caller must set that first. The
	// assignment of the quadratic term also clears the old content of yd before the linear terms
	// are added.
	CalculationResult ydot(double * yd) override {
		for (unsigned int i = 0; i < m_n; ++i) {
			yd[i] = 0.1*m_y[i]*m_y[i];
			for (unsigned int k = m_ia[i]; k < m_ia[i+1]; ++k)
				yd[i] += c(i, m_ja[k])*m_y[m_ja[k]];
		}
		return CalculationSuccess;
	}
	// exact Jacobian at y
	double jac(const std::vector<double> & y, unsigned int i, unsigned int j) const {
		if (std::abs(int(i) - int(j)) > 2) return 0;
		return c(i, j) + (i == j ? 0.2*y[i] : 0.0);
	}
	unsigned int m_n;
	std::vector<double> m_y, m_y0;
	std::vector<unsigned int> m_ia, m_ja;
};

// dense solve of (I - gamma*J) x = b with the exact Jacobian
std::vector<double> denseReference(const PentaModel & model, const std::vector<double> & y, double gamma,
								   std::vector<double> b)
{
	// SUNDIALS dense matrices are arrays of column pointers, hence a[j][i] for row i and column j.
	// GETRF overwrites a with its LU factors and p with the pivots, both of which GETRS needs; b
	// is passed by value, so the caller's right-hand side survives.
	sunindextype n = model.m_n;
	realtype ** a = SUNDlsMat_newDenseMat(n, n);
	for (sunindextype j = 0; j < n; ++j)
		for (sunindextype i = 0; i < n; ++i)
			a[j][i] = (i == j ? 1.0 : 0.0) - gamma*model.jac(y, unsigned(i), unsigned(j));
	std::vector<sunindextype> p(n);
	EXPECT_EQ(SUNDlsMat_denseGETRF(a, n, n, p.data()), 0);
	SUNDlsMat_denseGETRS(a, n, p.data(), b.data());
	SUNDlsMat_destroyMat(a);
	return b;
}

// Continues from the current time, so successive targets must increase; a target already reached
// returns true without a step. Callers compare the result with the exact solution at tOut and so
// rely on m_stopTime ending the last step there. Any return value of step() other than 1 gives
// false.
bool integrateTo(TRELVO::IntegratorSundialsCVODE & integ, double tOut) {
	integ.m_stopTime = tOut;
	while (integ.t() < tOut)
		if (integ.step() != 1)
			return false;
	return true;
}

// Maximum norm of the difference. The length comes from ref, so y must point to at least that many
// values.
double maxAbsError(const double * y, const std::vector<double> & ref) {
	double e = 0;
	for (std::size_t i = 0; i < ref.size(); ++i) e = std::max(e, std::fabs(y[i] - ref[i]));
	return e;
}

// tridiagonal pattern of the heat chain
struct ChainPattern {
	std::vector<unsigned int> ia, ja;
	// For n = 3 this gives ia = {0, 2, 5, 7} and ja = {0, 1, 0, 1, 2, 1, 2}. In general there are
	// 3n - 2 entries, as the first and last rows lack one neighbour.
	explicit ChainPattern(unsigned int n) {
		ia.push_back(0);
		for (unsigned int i = 0; i < n; ++i) {
			if (i > 0) ja.push_back(i - 1);
			ja.push_back(i);
			if (i + 1 < n) ja.push_back(i + 1);
			ia.push_back(static_cast<unsigned int>(ja.size()));
		}
	}
	unsigned int nnz() const { return static_cast<unsigned int>(ja.size()); }
};

// the heat chain under CVODE with GMRES, right ILU(0) and the coloured sparse Jacobian
struct IluGmresChain {
	// The member order matters twice. jac is built from p, and integ, which is given the addresses
	// of model, gmres, prec and jac, is destroyed first. Tests also unpack the struct with
	// structured bindings, which follow the declaration order.
	HeatChainModel model;
	ChainPattern p;
	TRELVO::JacobianSparseCSR jac;
	TRELVO::PrecondILU prec;
	TRELVO::LESGMRES gmres;
	TRELVO::IntegratorSundialsCVODE integ;
	// krylovDim 0 keeps the solver's defaults of the Krylov dimension and the linear tolerance factor
	IluGmresChain(unsigned int n, unsigned int krylovDim, double epsLin) :
		model(n, 50, 0.5, 1, 0), p(n), jac(n, p.nnz(), p.ia.data(), p.ja.data()),
		prec(TRELVO::PrecondInterface::Right)
	{
		// With krylovDim 0 the argument epsLin is ignored as well. The settings are made before
		// integ.init, which hands the solver to CVODE.
		if (krylovDim != 0) {
			gmres.m_maxKrylovDim = krylovDim;
			gmres.m_epsLin = epsLin;
		}
		integ.init(&model, 0, model.y0(), &gmres, &prec, &jac);
	}
};

} // namespace


// One variant of the comparison with the dense solve. withJacobian chooses between products from
// the sparse Jacobian and difference quotients, and krylovDim is also the exact iteration count
// expected when expectConverged is false.
struct OwnGMRESCase {
	const char * name;
	bool withJacobian;
	int precondType; // -1: no preconditioner
	unsigned int krylovDim;
	bool expectConverged;
};

class OwnGMRESSolve : public ::testing::TestWithParam<OwnGMRESCase> {};

// Solves (I - gamma*J) x = b once with GMRES and once by dense LU and compares the two. The order
// is fixed by the dependencies: Jacobian, then preconditioner, then solver are initialised, and
// setup() comes before solve().
TEST_P(OwnGMRESSolve, MatchesDenseSolve) {
	const OwnGMRESCase & c = GetParam();
	CaptureHandler capture;
	const unsigned int n = 30;
	PentaModel model(n);
	NewtonIntegratorStub integ;
	// weights of order 1: the difference-quotient product perturbs the state by sigma times the
	// scaled Krylov vector, which must stay well above rounding
	integ.m_relTol = 0.1;
	integ.m_absTol = 0.1;
	// the Jacobian's pattern is tridiagonal only, so the ILU is an approximation
	ChainPattern tri(n);
	std::unique_ptr<TRELVO::JacobianSparseCSR> jac;
	// A Jacobian is also needed without Jacobian products, because the ILU takes its values from
	// one. With products it has the full pentadiagonal pattern; the tridiagonal one is used only
	// by the case DQRight.
	if (c.withJacobian || c.precondType >= 0) {
		// These copies end with this block while jac lives on, so the test relies on the
		// constructor not keeping the pointers.
		std::vector<unsigned int> ia = model.m_ia, ja = model.m_ja;
		if (c.withJacobian)
			jac.reset(new TRELVO::JacobianSparseCSR(n, static_cast<unsigned int>(ja.size()), ia.data(), ja.data()));
		else
			jac.reset(new TRELVO::JacobianSparseCSR(n, tri.nnz(), tri.ia.data(), tri.ja.data()));
		jac->init(&model);
	}
	std::unique_ptr<TRELVO::PrecondILU> prec;
	if (c.precondType >= 0) {
		prec.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::PreconditionerType(c.precondType)));
		prec->init(&model, &integ, jac.get());
	}
	OwnGMRES gmres;
	gmres.m_maxKrylovDim = c.krylovDim;
	gmres.m_epsLin = 1e-9;
	// In the DQ cases the solver gets no Jacobian, even if one exists for the ILU; a null pointer
	// here is what selects the difference quotients.
	gmres.m_jacobian = c.withJacobian ? jac.get() : nullptr;
	gmres.m_precond = prec.get();
	// The tolerance is sqrt(n) times the last argument times m_epsLin, here sqrt(30)*0.5*1e-9,
	// about 2.7e-9. The public fields are filled in beforehand, as they are the solver's input.
	gmres.initOwnGMRES(&model, &integ, 0.5);
	EXPECT_DOUBLE_EQ(gmres.tolerance(), std::sqrt(30.0)*0.5e-9);

	std::vector<double> y(n), ydot(n);
	for (unsigned int i = 0; i < n; ++i) y[i] = 1.0 + 0.1*i;
	model.setY(y.data());
	model.ydot(ydot.data());
	const double gamma = 0.8;
	// Here the solver holds no Jacobian that its own setup() could refresh, so the values are
	// computed by hand before gmres.setup(). The state is then set again, because the difference
	// quotients must start from y.
	if (!c.withJacobian && jac) { // the preconditioner reads the Jacobian's values
		jac->setup(0, y.data(), ydot.data(), nullptr, gamma);
		model.setY(y.data());
	}
	gmres.setup(y.data(), ydot.data(), nullptr, gamma);
	model.setY(y.data()); // the Jacobian's set-up left a perturbed state in the model

	std::vector<double> b(n);
	for (unsigned int i = 0; i < n; ++i) b[i] = std::sin(0.3*i) + 0.2;
	// Computed before solve(), which overwrites b with the solution.
	std::vector<double> ref = denseReference(model, y, gamma, b);
	gmres.solve(b.data());
	double err = 0;
	for (unsigned int i = 0; i < n; ++i) err = std::max(err, std::fabs(b[i] - ref[i]));
	if (c.expectConverged) {
		// the difference-quotient Jacobian is accurate to about 1e-7 relative
		EXPECT_LT(err, 1e-5) << c.name;
		EXPECT_EQ(gmres.m_nLinConvFails, 0u) << c.name;
	}
	else {
		// Three Krylov vectors are too few for the tolerance of about 2.7e-9. The solver stops
		// after one cycle without a restart, counts one failure and still writes its approximation
		// to b.
		EXPECT_EQ(gmres.m_nLinConvFails, 1u) << c.name;
		EXPECT_EQ(gmres.m_nLinIters, c.krylovDim) << c.name;
		EXPECT_LT(err, 1.0) << c.name; // still an improvement over x = 0
	}
	// For the dimension 40 the bound is n = 30, since 30 independent vectors already span the
	// whole space.
	EXPECT_LE(gmres.m_nLinIters, std::min(c.krylovDim, n));
	if (prec) {
		EXPECT_GT(gmres.m_nPrecSolves, 0u);
	}
	if (!c.withJacobian) {
		// A difference quotient costs one right-hand side evaluation per product, so the two
		// counters must agree.
		EXPECT_EQ(gmres.m_nRHSEvals, gmres.m_nJtimesEvals) << c.name;
	}
	EXPECT_TRUE(capture.has("Setting LinIterConvCoeff to 1e-09."));
}

// Type numbers 1, 2 and 3 stand for left, right and both sides, as the case names say. The names
// become test name suffixes and must therefore be unique and valid in a GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Variants, OwnGMRESSolve, ::testing::Values(
	OwnGMRESCase{"DQNoPrecond", false, -1, 40, true},
	OwnGMRESCase{"JacobianNoPrecond", true, -1, 40, true},
	OwnGMRESCase{"JacobianLeft", true, 1, 40, true},
	OwnGMRESCase{"JacobianRight", true, 2, 40, true},
	OwnGMRESCase{"JacobianBoth", true, 3, 40, true},
	OwnGMRESCase{"DQRight", false, 2, 40, true},
	OwnGMRESCase{"ShortCycleNotConverged", true, -1, 3, false}
), [](const ::testing::TestParamInfo<OwnGMRESCase> & info) { return std::string(info.param.name); });


TEST(OwnGMRES, EarlyExitIdentityAndSmallSystems) {
	CaptureHandler capture;
	const unsigned int n = 6;
	PentaModel model(n);
	NewtonIntegratorStub integ;
	std::vector<unsigned int> pia = model.m_ia, pja = model.m_ja;
	TRELVO::JacobianSparseCSR jac(n, static_cast<unsigned int>(pja.size()), pia.data(), pja.data());
	jac.init(&model);
	std::vector<double> y(n, 1.0), ydot(n);
	model.setY(y.data());
	model.ydot(ydot.data());

	OwnGMRES gmres; // m_epsLin 0: becomes 0.1
	gmres.m_jacobian = &jac;
	gmres.initOwnGMRES(&model, &integ, 0.05);
	EXPECT_TRUE(capture.has("Setting LinIterConvCoeff to 0.1."));
	EXPECT_DOUBLE_EQ(gmres.tolerance(), std::sqrt(6.0)*0.05*0.1);

	// gamma 0: M = I, one iteration, b comes back
	gmres.setup(y.data(), ydot.data(), nullptr, 0.0);
	std::vector<double> b = {1, -2, 3, -4, 5, -6}, b0 = b;
	gmres.solve(b.data());
	EXPECT_EQ(gmres.m_nLinIters, 1u);
	for (unsigned int i = 0; i < n; ++i) EXPECT_NEAR(b[i], b0[i], 1e-12);

	// a right-hand side below the tolerance is returned unchanged, without iterations
	std::vector<double> tiny(n, 1e-9), tiny0 = tiny;
	gmres.setup(y.data(), ydot.data(), nullptr, 0.5);
	gmres.solve(tiny.data());
	EXPECT_EQ(tiny, tiny0);
	// The counter adds up over calls of solve(), so the 1 still comes from the solve with gamma 0.
	EXPECT_EQ(gmres.m_nLinIters, 1u);

	// n below the Krylov dimension: at most n iterations
	OwnGMRES g2;
	g2.m_maxKrylovDim = 50;
	// The tolerance becomes sqrt(6)*1e-3*1e-14, about 2.4e-17, which is below rounding for a
	// right-hand side of order 1. The iteration therefore needs the limit n = 6 as well, not just
	// the residual test or the dimension 50.
	g2.m_epsLin = 1e-14;
	g2.m_jacobian = &jac;
	g2.initOwnGMRES(&model, &integ, 1e-3);
	jac.setup(0, y.data(), ydot.data(), nullptr, 0.5);
	g2.setup(y.data(), ydot.data(), nullptr, 0.5);
	std::vector<double> rhs = b0;
	g2.solve(rhs.data());
	EXPECT_LE(g2.m_nLinIters, n);
	// Without CVODE the solver has no section in the saved state; attached to CVODE it has one of
	// 64 bytes.
	EXPECT_EQ(g2.serializationSize(), 0u);

	// BiCGStab does nothing outside CVODE
	TRELVO::LESBiCGStab bicg;
	// The object was never initialised, yet setup() must report success with 0. rhs is just a
	// valid buffer here.
	EXPECT_EQ(bicg.setup(y.data(), ydot.data(), nullptr, 0.5), 0);
	bicg.solve(rhs.data());
}


// Checks that init refuses unsuitable input by an exception. Where the text matters, try and catch
// replace EXPECT_THROW, and FAIL() leaves the test if nothing was thrown.
TEST(KrylovInit, RefusedIntegratorsAndPreconditionerTypes) {
	CaptureHandler capture;
	HeatChainModel model(5, 1.0);
	NewtonIntegratorStub other;
	TRELVO::LESGMRES gmres;
	try {
		gmres.init(&model, &other, nullptr, nullptr);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Error initializing Sundials GMRES linear solver: Only 'IntegratorSundialsIDA' or "
								"'IntegratorSundialsCVODE' are suitable integrators.");
	}
	// This message must appear although init ended with an exception, so it has to be sent before
	// the integrator type is refused.
	EXPECT_TRUE(capture.has("No Preconditioner is set for LESGMRES linear equation solver."));
	TRELVO::LESBiCGStab bicg;
	try {
		bicg.init(&model, &other, nullptr, nullptr);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Error initializing LESBiCGStab linear solver: Only 'IntegratorSundialsCVODE' is currently supported.");
	}

	// a linear tolerance factor that is not a number or negative is refused
	for (double bad : {std::nan(""), -0.1, HUGE_VAL}) {
		TRELVO::IntegratorSundialsCVODE cv;
		TRELVO::LESGMRES g;
		// HUGE_VAL is infinity in IEEE arithmetic, so a check for negative values and NaN alone
		// would not be enough.
		g.m_epsLin = bad;
		EXPECT_THROW(cv.init(&model, 0, model.y0(), &g, nullptr, nullptr), OLM::Exception);
		TRELVO::LESBiCGStab bc;
		bc.m_epsLin = bad;
		EXPECT_THROW(cv.init(&model, 0, model.y0(), &bc, nullptr, nullptr), OLM::Exception);
	}

	// a preconditioner of type none is refused under CVODE
	TRELVO::IntegratorSundialsCVODE integ;
	TRELVO::PrecondILU none(TRELVO::PrecondInterface::None);
	ChainPattern p(5);
	TRELVO::JacobianSparseCSR jac(5, p.nnz(), p.ia.data(), p.ja.data());
	try {
		// gmres was refused above and is used again, so a failed init must leave it fit for
		// another one. The exact text shows that the preconditioner's type is the reason this
		// time.
		integ.init(&model, 0, model.y0(), &gmres, &none, &jac);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Error initialising preconditioner for LESGMRES linear equation solver: "
								"Preconditioner attribute 'Left', 'Right' or 'Both is enforced.");
	}
	EXPECT_THROW(integ.init(&model, 0, model.y0(), &bicg, &none, &jac), OLM::Exception);
}


struct CVODEKrylovCase {
	const char * name;
	enum Solver { GMRES, BiCGStab } solver;
	// BandOwn and BandCVODE build the same PrecondBand. What separates them is withJacobian: with
	// a Jacobian the class works on its own, without one it uses the band preconditioner of CVODE.
	enum Precond { ILU, BandOwn, BandCVODE, NoPrecond } precond;
	int precondType;
	bool withJacobian;
};

class CVODEKrylov : public ::testing::TestWithParam<CVODEKrylovCase> {};

// Integrates the chain in five stages without restarting and compares each stage with the closed
// form. The solver and preconditioner are declared before integ and so outlive it, as it is given
// raw pointers to them.
TEST_P(CVODEKrylov, HeatChainMatchesClosedFormSolution) {
	const CVODEKrylovCase & c = GetParam();
	CaptureHandler capture;
	const unsigned int n = 40;
	const double a = 50;
	HeatChainModel model(n, a, 0.5, 1, 0);
	ChainPattern p(n);
	TRELVO::JacobianSparseCSR jac(n, p.nnz(), p.ia.data(), p.ja.data());
	std::unique_ptr<TRELVO::PrecondInterface> prec;
	auto type = TRELVO::PrecondInterface::PreconditionerType(c.precondType);
	if (c.precond == CVODEKrylovCase::ILU) prec.reset(new TRELVO::PrecondILU(type));
	if (c.precond == CVODEKrylovCase::BandOwn) prec.reset(new TRELVO::PrecondBand(1, 1, type));
	if (c.precond == CVODEKrylovCase::BandCVODE) prec.reset(new TRELVO::PrecondBand(1, 1, type));
	std::unique_ptr<TRELVO::LESInterfaceIterative> les;
	if (c.solver == CVODEKrylovCase::GMRES) les.reset(new TRELVO::LESGMRES);
	else les.reset(new TRELVO::LESBiCGStab);
	les->m_maxKrylovDim = 10;
	les->m_epsLin = 0.05;

	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_relTol = 1e-7;
	integ.m_absTol = 1e-9;
	integ.init(&model, 0, model.y0(), les.get(), prec.get(), c.withJacobian ? &jac : nullptr);
	EXPECT_TRUE(capture.has("Setting EpsLin (eplifac,linIterConvCoeff) to 0.05."));

	// The times must ascend because integrateTo carries on from the last one. They reach from the
	// fast first phase to t = 2, so that errors in either show up.
	for (double tOut : {0.001, 0.01, 0.1, 0.5, 2.0}) {
		ASSERT_TRUE(integrateTo(integ, tOut)) << c.name;
		EXPECT_LT(maxAbsError(integ.y_out(integ.t()), model.exact(tOut)), 3e-6) << c.name << " t=" << tOut;
	}
	// Brings the counters up to date from CVODE before they are read. The tests of the own GMRES
	// read theirs without this call.
	les->updateStatistics();
	EXPECT_GT(les->m_nLinIters, 0u);
	if (c.withJacobian) {
		EXPECT_GT(jac.nRHSEvals(), 0u);
		// In a tridiagonal matrix column j has entries only in rows j-1 to j+1, so columns 0, 3, 6
		// and so on never share a row and can be perturbed together. Three groups cover the 40
		// columns.
		EXPECT_EQ(jac.colorGroups().size(), 3u);
		EXPECT_GT(les->m_nJtimesEvals, 0u);
		EXPECT_EQ(les->m_nRHSEvals, 0u); // no difference-quotient products by CVODE
	}
	if (prec) {
		EXPECT_GT(les->m_nPrecSolves, 0u);
	}
	if (c.precond == CVODEKrylovCase::BandCVODE) {
		EXPECT_TRUE(capture.has("Using Sundials::BandPrec implementation which generates Jacobian data itself."));
		EXPECT_EQ(prec->serializationSize(), 0u);
	}
	if (c.precond == CVODEKrylovCase::BandOwn) {
		// With n = 40 this is 2*(17 + 1600 + 160) = 3554 bytes.
		EXPECT_EQ(prec->serializationSize(), 2u*(17 + 8*40*(3 + 1 + 1) + 4*40));
	}
	// FMU-state sections: GMRES carries the Krylov record, BiCGStab none
	EXPECT_EQ(les->serializationSize(), c.solver == CVODEKrylovCase::GMRES ? 64u : 0u);
	EXPECT_EQ(capture.m_errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CVODEKrylov, ::testing::Values(
	CVODEKrylovCase{"GMRES_ILU_Right", CVODEKrylovCase::GMRES, CVODEKrylovCase::ILU, 2, true},
	CVODEKrylovCase{"GMRES_ILU_Left", CVODEKrylovCase::GMRES, CVODEKrylovCase::ILU, 1, true},
	CVODEKrylovCase{"GMRES_ILU_Both", CVODEKrylovCase::GMRES, CVODEKrylovCase::ILU, 3, true},
	CVODEKrylovCase{"GMRES_JacobianOnly", CVODEKrylovCase::GMRES, CVODEKrylovCase::NoPrecond, 0, true},
	CVODEKrylovCase{"GMRES_BandOwn", CVODEKrylovCase::GMRES, CVODEKrylovCase::BandOwn, 2, true},
	CVODEKrylovCase{"GMRES_BandCVODE", CVODEKrylovCase::GMRES, CVODEKrylovCase::BandCVODE, 2, false},
	CVODEKrylovCase{"BiCGStab_ILU_Right", CVODEKrylovCase::BiCGStab, CVODEKrylovCase::ILU, 2, true},
	CVODEKrylovCase{"BiCGStab_BandCVODE", CVODEKrylovCase::BiCGStab, CVODEKrylovCase::BandCVODE, 1, false}
), [](const ::testing::TestParamInfo<CVODEKrylovCase> & info) { return std::string(info.param.name); });


// Saves all four objects at t = 0.05, integrates to 0.2, restores them and integrates again. Both
// runs must agree bit for bit, which needs the solver, Jacobian and ILU sections as well as the
// integrator's.
TEST(CVODEKrylov, SerializedStateContinuesIdentically) {
	CaptureHandler capture;
	const unsigned int n = 30;
	IluGmresChain chain(n, 10, 0.05);
	auto & [model, p, jac, prec, gmres, integ] = chain;
	ASSERT_TRUE(integrateTo(integ, 0.05));

	const std::size_t size = integ.serializationSize() + gmres.serializationSize() + jac.serializationSize()
							 + prec.serializationSize();
	std::vector<char> state(size);
	void * ptr = state.data();
	integ.serialize(ptr);
	// each section moves the cursor by its own size: the Krylov record has 64 bytes, the
	// Jacobian its matrix record and the counter, the ILU its factor values
	char * before = static_cast<char*>(ptr);
	gmres.serialize(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - before, 64);
	before = static_cast<char*>(ptr);
	jac.serialize(ptr);
	// For n = 30 the pattern has 3*30 - 2 = 88 entries, which gives 17 + 1056 + 124 + 4 = 1201
	// bytes. The ILU section below then takes 8*88 = 704.
	EXPECT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - before), 17 + 12*std::size_t(p.nnz()) + 4*(n + 1) + 4);
	before = static_cast<char*>(ptr);
	prec.serialize(ptr);
	EXPECT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - before), 8*std::size_t(p.nnz()));
	ASSERT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - state.data()), size);

	ASSERT_TRUE(integrateTo(integ, 0.2));
	// Copied, because the second run may reuse the memory behind the pointer from y_out.
	std::vector<double> first(integ.y_out(integ.t()), integ.y_out(integ.t()) + n);
	const unsigned int evals = jac.nRHSEvals();

	// The sections carry no shared directory here, so they must be read in the order they were
	// written, each moving the cursor to the start of the next.
	ptr = state.data();
	integ.deserialize(ptr);
	gmres.deserialize(ptr);
	jac.deserialize(ptr);
	prec.deserialize(ptr);
	ASSERT_EQ(static_cast<std::size_t>(static_cast<char*>(ptr) - state.data()), size);
	// This steps again only because deserialize has put the integrator's time back before 0.2. The
	// evaluation counter is restored too, hence the equal count afterwards.
	ASSERT_TRUE(integrateTo(integ, 0.2));
	std::vector<double> second(integ.y_out(integ.t()), integ.y_out(integ.t()) + n);
	EXPECT_EQ(first, second);
	EXPECT_EQ(jac.nRHSEvals(), evals);
}


TEST(CVODEKrylov, DamagedKrylovSectionsAreRefusedOrReadConsistently) {
	// every cut and a fixed-seed set of byte changes of the GMRES section (the Krylov record): a
	// refused section leaves the solver as it was, after an accepted one CVODE integrates on
	CaptureHandler capture;
	const unsigned int n = 10;
	IluGmresChain chain(n, 10, 0.05);
	auto & [model, p, jac, prec, gmres, integ] = chain;
	ASSERT_TRUE(integrateTo(integ, 0.01));
	// Takes the solver's current section as bytes, so that its state before and after a refused
	// section can be compared.
	auto state = [&]() {
		std::vector<char> b(gmres.serializationSize());
		void * q = b.data();
		gmres.serialize(q);
		return b;
	};
	const std::vector<char> valid = state();
	ASSERT_EQ(valid.size(), 64u);
	// the record holds values derived from the integrator's state: both are put back before each copy
	std::vector<char> integState(integ.serializationSize());
	void * ip = integState.data();
	integ.serialize(ip);
	unsigned int refused = feedDamagedSections(valid,
		[&](void *& ptr) { gmres.deserialize(ptr); },
		[&]() {
			// deserialize takes a writable cursor, so it gets copies and the saved originals stay
			// unchanged for the next round.
			std::vector<char> a(integState), b(valid);
			void * q = a.data();
			integ.deserialize(q);
			q = b.data();
			gmres.deserialize(q);
		},
		state,
		[&]() {
			const double tOut = integ.t() + 1e-3;
			integ.m_stopTime = tOut;
			// Bounded by 1000 steps, since accepted but altered values may lead to very small
			// steps. A failed step just ends the loop and is no test failure.
			for (int s = 0; s < 1000 && integ.t() < tOut; ++s)
				if (integ.step() != 1)
					break;
			gmres.updateStatistics();
		}, 200);
	EXPECT_GT(refused, 0u);
}


class ImplicitEulerGMRES : public ::testing::TestWithParam<int> {};

TEST_P(ImplicitEulerGMRES, HeatChainWithSparseJacobianAndILU) {
	// preconditioning side from the parameter (-1: none); the own GMRES solves the Newton systems
	CaptureHandler capture;
	const int type = GetParam();
	const unsigned int n = 12;
	HeatChainModel model(n, 2.0, 0.0);
	model.m_dt0 = 1e-3;
	ChainPattern p(n);
	TRELVO::JacobianSparseCSR jac(n, p.nnz(), p.ia.data(), p.ja.data());
	std::unique_ptr<TRELVO::PrecondILU> prec;
	if (type >= 0)
		prec.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::PreconditionerType(type)));
	TRELVO::LESGMRES gmres;
	gmres.m_maxKrylovDim = 10;
	TRELVO::IntegratorImplicitEuler integ;
	integ.m_relTol = 1e-5;
	integ.m_absTol = 1e-7;
	integ.init(&model, 0, model.y0(), &gmres, prec.get(), &jac);
	EXPECT_TRUE(capture.has("Setting LinIterConvCoeff to 0.1."));
	// Under this integrator the middle factor is its m_nonlinConvCoef, so the linear solves are
	// tied to the Newton tolerance. The 0.1 replaces m_epsLin, which the test leaves unset.
	EXPECT_DOUBLE_EQ(gmres.tolerance(), std::sqrt(double(n))*integ.m_nonlinConvCoef*0.1);
	EXPECT_EQ(gmres.serializationSize(), 0u);

	for (double stop : {0.5, 2.0, 10.0}) {
		integ.m_stopTime = stop;
		while (integ.t() < stop)
			ASSERT_EQ(integ.step(), 1);
		// a first-order method: the global error stays well below 1e-3 of the temperature step
		EXPECT_LT(maxAbsError(integ.y_out(stop), model.exact(stop)), 5e-4) << "t = " << stop;
	}
	EXPECT_GT(gmres.m_nLinIters, 0u);
	EXPECT_GT(jac.nRHSEvals(), 0u);
	EXPECT_EQ(gmres.m_nRHSEvals, 0u); // J*v from the Jacobian, no difference quotients
	// Convergence of each linear solve is asserted only with the ILU: the Krylov dimension 10 is
	// less than n = 12, so without it a cycle may end before the tolerance is met.
	if (type >= 0) {
		EXPECT_GT(gmres.m_nPrecEvals, 0u);
		EXPECT_GT(gmres.m_nPrecSolves, 0u);
		// the ILU of the tridiagonal Newton matrix is exact, so every cycle converges
		EXPECT_EQ(gmres.m_nLinConvFails, 0u);
	}
}

INSTANTIATE_TEST_SUITE_P(Sides, ImplicitEulerGMRES, ::testing::Values(-1, 1, 2, 3));


TEST(KrylovStatistics, FileAndMetrics) {
	CaptureHandler capture;
	const unsigned int n = 20;
	IluGmresChain chain(n, 0, 0);
	auto & [model, p, jac, prec, gmres, integ] = chain;
	ASSERT_TRUE(integrateTo(integ, 0.5));

	// mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
	// literal.
	char dirTemplate[] = "/tmp/bv_krylov_stats_XXXXXX";
	ASSERT_NE(mkdtemp(dirTemplate), nullptr);
	const std::string dir = dirTemplate;
	const std::string file = dir + "/LES_iterative_stats.tsv";
	gmres.writeStatisticsHeader(dir, false);
	gmres.writeStatistics(0.5);
	// Deleting the stream flushes and closes the file, which must happen before it is read below.
	// The pointer is then cleared so that nothing uses or deletes the stream again.
	delete gmres.m_statsFileStream;
	gmres.m_statsFileStream = nullptr;
	std::ifstream in(file.c_str());
	std::string header, row;
	std::getline(in, header);
	std::getline(in, row);
	EXPECT_EQ(header, "                    Time\t  NLIters\t NLCFails\t  NPEvals\t  NPSolve\t    NJvEvals\t    NRhsEvals");
	std::istringstream rs(row);
	double t;
	unsigned int iters, fails, pe, ps, jv, rhs;
	rs >> t >> iters >> fails >> pe >> ps >> jv >> rhs;
	EXPECT_EQ(t, 0.5);
	EXPECT_EQ(iters, gmres.m_nLinIters);
	EXPECT_GT(iters, 0u);
	EXPECT_EQ(ps, gmres.m_nPrecSolves);
	EXPECT_EQ(jv, gmres.m_nJtimesEvals);
	// The time column is 25 characters wide with ten decimals, followed by the tab as the 26th.
	EXPECT_EQ(row.substr(0, 26), "             0.5000000000\t");

	std::ostringstream metrics;
	// Metrics go two ways: readable lines to the message handler and key=value lines to the given
	// stream.
	gmres.writeMetrics(0.5, &metrics);
	EXPECT_TRUE(capture.has("LES: Linear iterations                     ="));
	EXPECT_TRUE(capture.has("LES: Preconditioner solves                 ="));
	const std::string m = metrics.str();
	for (const char * key : {"LESLinearIters=", "LESRHSEvalsJacGeneration=", "LESPreSetup=", "LESTimePreSolves="})
		EXPECT_NE(m.find(key), std::string::npos) << key;
	std::ostringstream expectedJacRHS;
	// The closing line break makes the match exact; without it an expected 12 would also be found
	// in 123. The value comes from the Jacobian's counter, not from the solver's.
	expectedJacRHS << "LESRHSEvalsJacGeneration=" << jac.nRHSEvals() << "\n";
	EXPECT_NE(m.find(expectedJacRHS.str()), std::string::npos);
	// The file goes first because rmdir removes only empty directories. After mkdtemp the test
	// uses only EXPECT checks, so a failed one still reaches this clean-up.
	std::remove(file.c_str());
	rmdir(dir.c_str());
}
