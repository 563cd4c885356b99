// Defaults of the model contract and of the solver component interfaces.

#include <limits>
#include <string>


#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <TRELVO_FMUModelInterface.h>
#include <TRELVO_IntegratorErrorControlled.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianInterface.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_ModelInterface.h>
#include <TRELVO_OutputScheduler.h>
#include <TRELVO_PrecondInterface.h>

namespace {

// Supplies one unknown with derivative 0 and leaves the component getters and the error weight
// functions alone, so a test on it reads what the base class returns.
class MinimalModel : public TRELVO::ModelInterface {
public:
	unsigned int n() const override { return 1; }
	double * y0() override { return &m_y; }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override { return 1; }
	CalculationResult setTime(double) override { return CalculationSuccess; }
	CalculationResult setY(const double *) override { return CalculationSuccess; }
	CalculationResult ydot(double * yd) override { yd[0] = 0; return CalculationSuccess; }
	double m_y = 0;
};

// Does no integration. The tolerances, the stop time and the serialization functions are not
// overridden, so the values checked on it are inherited.
class MinimalIntegrator : public TRELVO::IntegratorErrorControlled {
public:
	const char * identifier() const override { return "Minimal"; }
	void init(TRELVO::ModelInterface *, double, const double *, TRELVO::LESInterface *,
			  TRELVO::PrecondInterface *, TRELVO::JacobianInterface *) override {}
	int step() override { return 1; }
	double t() const override { return 0; }
	double dt() const override { return 0; }
	const double * y_out(double) override { return nullptr; }
};

class MinimalLES : public TRELVO::LESInterface {
public:
	void init(TRELVO::ModelInterface *, TRELVO::IntegratorInterface *, TRELVO::PrecondInterface *,
			  TRELVO::JacobianInterface *) override {}
	int setup(const double *, const double *, const double *, double) override { return 0; }
	void solve(double *) override {}
	void updateStatistics() override {}
};

class MinimalPrecond : public TRELVO::PrecondInterface {
public:
	// Returns the inherited member; this class declares no storage of its own for the type.
	PreconditionerType precondType() const override { return m_precondType; }
	void init(TRELVO::ModelInterface *, TRELVO::IntegratorInterface *, TRELVO::JacobianInterface *) override {}
	int setupODE(double, const double *, const double *, const double *, bool, bool *, double) override { return 0; }
	int solve(double, const double *, const double *, const double *, const double *, double *, double, double, int) override { return 0; }
	unsigned int nRHSEvals() const override { return 0; }
};

class MinimalJacobian : public TRELVO::JacobianInterface {
public:
	void init(TRELVO::ModelInterface *) override {}
	int setup(double, const double *, const double *, const double *, double) override { return 0; }
	int jacTimesVec(const double *, double *) override { return 0; }
	unsigned int nRHSEvals() const override { return 0; }
};

/*! Checks the default serialization of a component: size 0, pointer untouched. */
template <typename T>
void expectNoSerialization(T & component) {
	// The buffer gives the pointer a valid target. Its content is not checked, only that neither
	// call moves the pointer, which real components advance past their data.
	char buffer[16] = {};
	void * p = buffer;
	EXPECT_EQ(component.serializationSize(), 0u);
	component.serialize(p);
	EXPECT_EQ(p, static_cast<void *>(buffer));
	component.deserialize(p);
	EXPECT_EQ(p, static_cast<void *>(buffer));
}

} // namespace


// The result has to lie strictly after t: 1800 gives 3600, but 3600 itself already gives 7200, and
// -100 rounds up to 0. At 1e20 neighbouring doubles are 16384 apart, so adding 3600 rounds back to
// t and no later hour can be expressed.
TEST(OutputScheduler, DefaultIsNextFullHourAfterT) {
	// The last entry is 1e13/3600 = 2777777777.8, so the next full hour is number 2777777778,
	// above the largest signed 32-bit value 2147483647.
	struct { double t; double expected; } cases[] = {
		{0, 3600}, {1800, 3600}, {3600, 7200}, {-100, 0}, {3599.9, 3600}, {7199.99999, 7200},
		{31535999, 31536000},
		// beyond the range of a 32-bit hour counter the results still increase
		{1e13, 2777777778.0 * 3600}
	};
	TRELVO::OutputScheduler sched;
	for (const auto & c : cases)
		EXPECT_DOUBLE_EQ(sched.nextOutputTime(c.t), c.expected) << "t=" << c.t;
	// NaN and infinity have no following hour, so an exception is expected instead of a value that
	// a caller would wait for.
	EXPECT_THROW(sched.nextOutputTime(std::numeric_limits<double>::quiet_NaN()), OLM::Exception);
	EXPECT_THROW(sched.nextOutputTime(std::numeric_limits<double>::infinity()), OLM::Exception);
	// an hour below the resolution of the time: no output time after t exists
	EXPECT_THROW(sched.nextOutputTime(1e20), OLM::Exception);
}

TEST(ModelInterface, DefaultsOfferNoComponentsAndNoErrorWeights) {
	MinimalModel m;
	EXPECT_EQ(m.lesInterface(), nullptr);
	EXPECT_EQ(m.integratorInterface(), nullptr);
	EXPECT_EQ(m.preconditionerInterface(), nullptr);
	EXPECT_EQ(m.jacobianInterface(), nullptr);
	EXPECT_FALSE(m.hasErrorWeightsFunction());
	// The 42 is a marker. Finding it unchanged after the call shows that the default returns its
	// code 2 without writing any weight.
	double w = 42;
	EXPECT_EQ(m.calculateErrorWeights(m.y0(), &w), 2);
	EXPECT_EQ(w, 42);
}

TEST(FMUModelInterface, DefaultsLeaveValuesAndGiveEmptyString) {
	TRELVO::FMUModelInterface f;
	// The start values differ from 0 and false, so a getter that stored a default would be
	// noticed.
	double r = 1.5;
	int i = 7;
	bool b = true;
	// Starts as null, so a non-null pointer afterwards can only come from getString.
	const char * s = nullptr;
	// The default setter keeps nothing that the getter could return: r remains 1.5 below, not 2.0.
	f.setReal(1, 2.0);
	f.getReal(1, r);
	f.getInteger(1, i);
	f.getBoolean(1, b);
	f.getString(42, s);
	EXPECT_EQ(r, 1.5);
	EXPECT_EQ(i, 7);
	EXPECT_TRUE(b);
	ASSERT_NE(s, nullptr);
	EXPECT_STREQ(s, "");
}

TEST(SolverComponents, DefaultsAndSerializationContract) {
	// No init is called on the components in this test, so the checks see the state straight after
	// construction.
	MinimalIntegrator integ;
	EXPECT_EQ(integ.m_relTol, 1e-5);
	EXPECT_EQ(integ.m_absTol, 1e-6);
	EXPECT_TRUE(integ.m_absTolVec.empty());
	EXPECT_EQ(integ.m_stopTime, 0);
	expectNoSerialization(integ);

	MinimalLES les;
	EXPECT_EQ(les.m_nRHSEvals, 0u);
	EXPECT_EQ(les.m_integrator, nullptr);
	EXPECT_EQ(les.m_model, nullptr);
	EXPECT_EQ(les.m_statsFileStream, nullptr);
	expectNoSerialization(les);

	MinimalPrecond prec;
	EXPECT_EQ(prec.m_statsFileStream, nullptr);
	EXPECT_EQ(prec.m_integrator, nullptr);
	EXPECT_EQ(prec.m_model, nullptr);
	expectNoSerialization(prec);
	// the side values are those of CVODE's Krylov interface
	EXPECT_EQ(static_cast<int>(TRELVO::PrecondInterface::Left), 1);
	EXPECT_EQ(static_cast<int>(TRELVO::PrecondInterface::Right), 2);
	EXPECT_EQ(static_cast<int>(TRELVO::PrecondInterface::Both), 3);

	MinimalJacobian jac;
	expectNoSerialization(jac);
}

TEST(IntegratorSundialsCVODE, Defaults) {
	// Without init no solver memory exists, hence the null cvodeMem and the serialization size 0
	// at the end. The options before them are the values a user gets when setting nothing.
	TRELVO::IntegratorSundialsCVODE integ;
	EXPECT_STREQ(integ.identifier(), "CVODE");
	EXPECT_EQ(integ.m_minStep, 0);
	EXPECT_EQ(integ.m_maxStep, 3600);
	EXPECT_EQ(integ.m_maxOrder, 5u);
	EXPECT_EQ(integ.m_maxNumSteps, 100000000u);
	EXPECT_EQ(integ.m_maxNonLinIters, 0u);
	EXPECT_EQ(integ.m_nonlinConvCoef, 0);
	EXPECT_FALSE(integ.m_stabLimDet);
	EXPECT_EQ(integ.cvodeMem(), nullptr);
	EXPECT_EQ(integ.serializationSize(), 0u);
}
