// Two integrations with the sparse direct solver in one process, stepped in turns, give exactly the
// results of each one run alone: nothing of one solver's Jacobian callback reaches the other.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESKLU.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! One heat chain under CVODE with KLU and the coloured sparse Jacobian. */
struct KLURun {
	KLURun(unsigned int n, double a) : model(n, a, 0.0) {
		std::vector<unsigned int> ia(1, 0), ja;
		for (unsigned int i = 0; i < n; ++i) {
			for (unsigned int j = (i > 0 ? i - 1 : 0); j <= std::min(i + 1, n - 1); ++j)
				ja.push_back(j);
			ia.push_back(static_cast<unsigned int>(ja.size()));
		}
		jacobian.reset(new TRELVO::JacobianSparseCSR(n, static_cast<unsigned int>(ja.size()), ia.data(), ja.data()));
		integrator.m_relTol = 1e-7;
		integrator.m_absTol = 1e-9;
		integrator.m_stopTime = 2.0;
		integrator.init(&model, 0, model.y0(), &klu, nullptr, jacobian.get());
	}
	/*! One step; returns the states reached and the time as the last value. */
	std::vector<double> step() {
		EXPECT_EQ(integrator.step(), 1);
		std::vector<double> r(integrator.y_out(integrator.t()), integrator.y_out(integrator.t()) + model.n());
		r.push_back(integrator.t());
		return r;
	}
	bool done() const { return integrator.t() >= 2.0; }

	HeatChainModel									model;
	TRELVO::LESKLU									klu;
	std::unique_ptr<TRELVO::JacobianSparseCSR>		jacobian;
	TRELVO::IntegratorSundialsCVODE					integrator;
};

std::vector<std::vector<double> > runAlone(unsigned int n, double a, unsigned int & jacEvals) {
	KLURun run(n, a);
	std::vector<std::vector<double> > steps;
	while (!run.done())
		steps.push_back(run.step());
	run.klu.updateStatistics();
	jacEvals = run.klu.m_nJacEvals;
	return steps;
}

} // namespace


TEST(LESKLUInstances, InterleavedRunsEqualSeparateRuns) {
	WarningCapture capture;
	// different sizes and couplings, so that a Jacobian of the other chain would not fit either
	unsigned int jacEvalsA = 0, jacEvalsB = 0;
	const std::vector<std::vector<double> > aloneA = runAlone(12, 5.0, jacEvalsA);
	const std::vector<std::vector<double> > aloneB = runAlone(17, 1.5, jacEvalsB);
	ASSERT_GT(jacEvalsA, 1u);
	ASSERT_GT(jacEvalsB, 1u);

	std::unique_ptr<KLURun> a(new KLURun(12, 5.0));
	std::unique_ptr<KLURun> b(new KLURun(17, 1.5));
	std::vector<std::vector<double> > stepsA, stepsB;
	while (!a->done() || !b->done()) {
		if (!a->done())
			stepsA.push_back(a->step());
		if (!b->done())
			stepsB.push_back(b->step());
	}
	// bit for bit, step by step
	EXPECT_EQ(stepsA, aloneA);
	EXPECT_EQ(stepsB, aloneB);
	a->klu.updateStatistics();
	b->klu.updateStatistics();
	EXPECT_EQ(a->klu.m_nJacEvals, jacEvalsA);
	EXPECT_EQ(b->klu.m_nJacEvals, jacEvalsB);

	// one run ended and freed while the other goes on: the remaining one still steps as alone
	const std::vector<std::vector<double> > aloneB2 = runAlone(17, 1.5, jacEvalsB);
	a.reset(new KLURun(12, 5.0));
	b.reset(new KLURun(17, 1.5));
	std::vector<std::vector<double> > stepsB2;
	for (int k = 0; k < 5 && !b->done(); ++k) {
		a->step();
		stepsB2.push_back(b->step());
	}
	a.reset();
	while (!b->done())
		stepsB2.push_back(b->step());
	EXPECT_EQ(stepsB2, aloneB2);
	EXPECT_TRUE(capture.m_messages.empty());
}
