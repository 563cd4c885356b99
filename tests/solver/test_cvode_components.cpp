// The CVODE integrator with the system's own Krylov solver, ILU preconditioner and coloured sparse
// Jacobian (the set-up of every running instance): accuracy against the closed-form heat-chain
// solution, and an FMU state of all four sections that continues the integration identically.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_PrecondILU.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! Heat chain with the solver components of a running instance. */
struct KrylovSetup {
	explicit KrylovSetup(unsigned int n) : model(n, 40, 0.5) {
		ia.push_back(0);
		for (unsigned int i = 0; i < n; ++i) {
			if (i > 0)
				ja.push_back(i - 1);
			ja.push_back(i);
			if (i + 1 < n)
				ja.push_back(i + 1);
			ia.push_back(static_cast<unsigned int>(ja.size()));
		}
		les.m_maxKrylovDim = 10;
		les.m_epsLin = 0.05;
		jac.reset(new TRELVO::JacobianSparseCSR(n, static_cast<unsigned int>(ja.size()), ia.data(), ja.data()));
		integ.m_relTol = 1e-7;
		integ.m_absTol = 1e-9;
		integ.init(&model, 0, model.y0(), &les, &prec, jac.get());
	}
	size_t stateSize() const {
		return integ.serializationSize() + les.serializationSize() + jac->serializationSize() + prec.serializationSize();
	}
	void save(std::vector<char> & buf) {
		buf.resize(stateSize());
		void * p = buf.data();
		integ.serialize(p);
		les.serialize(p);
		jac->serialize(p);
		prec.serialize(p);
		ASSERT_EQ(static_cast<char *>(p) - buf.data(), static_cast<std::ptrdiff_t>(buf.size()));
	}
	void restore(std::vector<char> & buf) {
		void * p = buf.data();
		integ.deserialize(p);
		les.deserialize(p);
		jac->deserialize(p);
		prec.deserialize(p);
		ASSERT_EQ(static_cast<char *>(p) - buf.data(), static_cast<std::ptrdiff_t>(buf.size()));
	}
	std::vector<double> steps(int k) {
		std::vector<double> trace;
		for (int i = 0; i < k; ++i) {
			EXPECT_EQ(integ.step(), 1);
			trace.push_back(integ.t());
			const double * y = integ.y_out(integ.t());
			trace.insert(trace.end(), y, y + model.n());
		}
		return trace;
	}

	std::vector<unsigned int>						ia, ja;
	HeatChainModel									model;
	TRELVO::LESGMRES								les;
	TRELVO::PrecondILU								prec{TRELVO::PrecondInterface::Right};
	std::unique_ptr<TRELVO::JacobianSparseCSR>		jac;
	TRELVO::IntegratorSundialsCVODE					integ;
};

} // namespace

TEST(CVODEKrylovComponents, MatchesClosedFormSolution) {
	SilentHandler silent;
	KrylovSetup s(40);
	for (double tOut : {0.01, 0.1, 1.0}) {
		s.integ.m_stopTime = tOut;
		while (s.integ.t() < tOut)
			ASSERT_EQ(s.integ.step(), 1);
		std::vector<double> ref = s.model.exact(tOut);
		const double * y = s.integ.y_out(tOut);
		for (unsigned int i = 0; i < 40; ++i)
			EXPECT_NEAR(y[i], ref[i], 2e-6) << "t=" << tOut << " i=" << i;
	}
	EXPECT_GT(s.jac->nRHSEvals(), 0u);
}

TEST(CVODEKrylovComponents, FMUStateContinuesIdentically) {
	SilentHandler silent;
	KrylovSetup s(30);
	s.integ.m_stopTime = 0.02;
	while (s.integ.t() < 0.02)
		ASSERT_EQ(s.integ.step(), 1);
	s.integ.m_stopTime = 0;
	s.steps(3);
	std::vector<char> state;
	s.save(state);
	ASSERT_GT(s.integ.serializationSize(), 0u);
	std::vector<double> reference = s.steps(20);

	// back into the same objects, and into a second set-up that never stepped
	s.restore(state);
	EXPECT_EQ(s.steps(20), reference);
	KrylovSetup s2(30);
	s2.restore(state);
	EXPECT_EQ(s2.steps(20), reference);
}
