// The master's Model Exchange integrator against closed-form solutions of stiff linear systems.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_ImplicitEuler.h"

namespace {

/*! Heat chain of n nodes between boundaries held at 0, y' = a (y_{i-1} - 2 y_i + y_{i+1}), started
	from its slowest eigenmode: y(t) = y(0) exp(lambda t), lambda = -4 a sin^2(pi / (2 (n + 1))).
	Its fastest mode decays about (2 (n + 1) / pi)^2 times faster: a stiff system. */
struct HeatChain {
	unsigned int n;
	double a;
	double lambda() const { return -4 * a * std::pow(std::sin(M_PI / (2.0 * (n + 1))), 2); }
	std::vector<double> mode() const {
		std::vector<double> y(n);
		for (unsigned int i = 0; i < n; ++i)
			y[i] = std::sin((i + 1) * M_PI / (n + 1));
		return y;
	}
	bool rhs(double, const std::vector<double>& y, std::vector<double>& ydot) const {
		ydot.resize(n);
		for (unsigned int i = 0; i < n; ++i) {
			const double left = (i > 0) ? y[i - 1] : 0.0;
			const double right = (i + 1 < n) ? y[i + 1] : 0.0;
			ydot[i] = a * (left - 2 * y[i] + right);
		}
		return true;
	}
};

} // namespace


TEST(ImplicitEuler, FollowsTheStiffHeatChainWithinItsTolerance) {
	const HeatChain chain{40, 1.0};
	const double t1 = 2.0 / -chain.lambda(); // two time constants of the slowest mode
	std::vector<double> errors;
	for (double relTol : {1e-3, 1e-5}) {
		SCOPED_TRACE(relTol);
		BVM::ImplicitEuler ie(chain.n, [&](double t, const std::vector<double>& y, std::vector<double>& f) { return chain.rhs(t, y, f); },
							  relTol, relTol, t1);
		std::vector<double> y = chain.mode();
		double t = 0;
		unsigned long completed = 0;
		double lastT = 0;
		ASSERT_TRUE(ie.advance(t, y, t1, [&](double tt, const std::vector<double>&) {
			EXPECT_GT(tt, lastT);
			lastT = tt;
			++completed;
			return true;
		})) << ie.m_error;
		EXPECT_EQ(t, t1);
		EXPECT_EQ(completed, ie.m_steps);
		const std::vector<double> y0 = chain.mode();
		double maxErr = 0;
		for (unsigned int i = 0; i < chain.n; ++i)
			maxErr = std::max(maxErr, std::fabs(y[i] - y0[i] * std::exp(chain.lambda() * t1)));
		// the local error is controlled: with a first-order method the global error is about the
		// tolerance times the number of steps, and it falls with the tolerance
		EXPECT_LT(maxErr, 1.5 * relTol * ie.m_steps);
		errors.push_back(maxErr);
		// the Jacobian of a linear system is reused: one evaluation serves the whole run
		EXPECT_EQ(ie.m_jacobianEvals, 1u);
	}
	// h ~ sqrt(tolerance) for a first-order method: a hundredth of the tolerance, a tenth of the error
	EXPECT_LT(errors[1], 0.2 * errors[0]);
}


TEST(ImplicitEuler, FailedDerivativesShrinkTheStepAndFinallyStop) {
	// derivatives that cannot be computed past t = 1 stop the integration there with a reason
	BVM::ImplicitEuler ie(1, [](double t, const std::vector<double>& y, std::vector<double>& f) {
		f.assign(1, -y[0]);
		return t <= 1.0;
	}, 1e-4, 1e-4, 0.5);
	std::vector<double> y{1.0};
	double t = 0;
	EXPECT_FALSE(ie.advance(t, y, 3.0, [](double, const std::vector<double>&) { return true; }));
	EXPECT_LE(t, 1.0);
	EXPECT_NEAR(y[0], std::exp(-t), 1e-2);
	EXPECT_FALSE(ie.m_error.empty());
}
