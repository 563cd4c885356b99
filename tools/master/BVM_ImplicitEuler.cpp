/*
 * Integrates a stiff system step by step. Each step predicts with explicit Euler, corrects with
 * Newton iterations that use LU factors of I - h J, and is accepted or repeated by an error test.
 * The derivatives, Jacobian, factors and step size are kept between calls of advance, so each call
 * must continue from the t and y the previous one left. A new Jacobian makes the factors invalid,
 * which m_factorH = 0 records.
 */
#include "BVM_ImplicitEuler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace BVM {

ImplicitEuler::ImplicitEuler(unsigned int n, Rhs rhs, double relTol, double absTolFactor, double maxStep) :
	m_n(n), m_rhs(std::move(rhs)), m_relTol(relTol), m_absTolFactor(absTolFactor), m_maxStep(maxStep)
{
}


bool ImplicitEuler::evaluate(double t, const std::vector<double>& y, std::vector<double>& ydot) {
	++m_rhsEvals;
	if (!m_rhs(t, y, ydot))
		return false;
	// A NaN or infinity counts as a failed evaluation, so it leads to a smaller step instead of
	// spreading into the states.
	for (double v : ydot)
		if (!std::isfinite(v))
			return false;
	return true;
}


bool ImplicitEuler::evaluateJacobian(double t, const std::vector<double>& y, const std::vector<double>& f) {
	++m_jacobianEvals;
	m_jacobian.assign(static_cast<std::size_t>(m_n) * m_n, 0.0);
	std::vector<double> yp(y), fp(m_n);
	const double sqrtEps = std::sqrt(std::numeric_limits<double>::epsilon());
	for (unsigned int j = 0; j < m_n; ++j) {
		// The floor keeps the increment above zero for a state at 0. With m_relTol = 1e-5 and
		// m_absTol[j] = 1e-5 the floor is 1, and delta is about 1.5e-8.
		const double delta = sqrtEps * std::max(std::fabs(y[j]), m_absTol[j] / m_relTol);
		yp[j] = y[j] + delta;
		const double dj = yp[j] - y[j]; // the increment actually represented
		if (!evaluate(t, yp, fp))
			return false;
		for (unsigned int i = 0; i < m_n; ++i)
			m_jacobian[static_cast<std::size_t>(i) * m_n + j] = (fp[i] - f[i]) / dj;
		yp[j] = y[j];
	}
	m_haveJacobian = true;
	m_jacobianCurrent = true;
	// The factors were made from the old Jacobian, so this forces advance to call factorize before
	// the next solve.
	m_factorH = 0;
	return true;
}


bool ImplicitEuler::factorize(double h) {
	++m_factorizations;
	const std::size_t n = m_n;
	m_lu.resize(n * n);
	for (std::size_t k = 0; k < n * n; ++k)
		m_lu[k] = -h * m_jacobian[k];
	for (std::size_t i = 0; i < n; ++i)
		m_lu[i * n + i] += 1.0;
	m_pivots.resize(n);
	for (std::size_t k = 0; k < n; ++k) {
		std::size_t p = k;
		double best = std::fabs(m_lu[k * n + k]);
		for (std::size_t i = k + 1; i < n; ++i) {
			const double v = std::fabs(m_lu[i * n + k]);
			if (v > best) {
				best = v;
				p = i;
			}
		}
		// Written as a negation so that a NaN pivot is refused as well as a zero one.
		if (!(best > 0)) {
			m_factorH = 0;
			return false;
		}
		m_pivots[k] = static_cast<int>(p);
		// Whole rows are swapped, including the multipliers already stored left of column k. That
		// is why solve can apply all interchanges to b before it starts substituting.
		if (p != k)
			std::swap_ranges(m_lu.begin() + static_cast<std::ptrdiff_t>(k * n), m_lu.begin() + static_cast<std::ptrdiff_t>((k + 1) * n),
							 m_lu.begin() + static_cast<std::ptrdiff_t>(p * n));
		const double inv = 1.0 / m_lu[k * n + k];
		for (std::size_t i = k + 1; i < n; ++i) {
			double& lik = m_lu[i * n + k];
			if (lik == 0)
				continue;
			lik *= inv;
			const double* rowK = &m_lu[k * n];
			double* rowI = &m_lu[i * n];
			for (std::size_t j = k + 1; j < n; ++j)
				rowI[j] -= lik * rowK[j];
		}
	}
	m_factorH = h;
	return true;
}


void ImplicitEuler::solve(std::vector<double>& b) const {
	const std::size_t n = m_n;
	for (std::size_t k = 0; k < n; ++k) {
		const std::size_t p = static_cast<std::size_t>(m_pivots[k]);
		if (p != k)
			std::swap(b[k], b[p]);
	}
	// Forward substitution with L, whose diagonal of ones is not stored; the loop after it
	// substitutes backward with U.
	for (std::size_t i = 0; i < n; ++i) {
		double s = b[i];
		const double* row = &m_lu[i * n];
		for (std::size_t j = 0; j < i; ++j)
			s -= row[j] * b[j];
		b[i] = s;
	}
	for (std::size_t i = n; i-- > 0;) {
		double s = b[i];
		const double* row = &m_lu[i * n];
		for (std::size_t j = i + 1; j < n; ++j)
			s -= row[j] * b[j];
		b[i] = s / row[i];
	}
}


double ImplicitEuler::norm(const std::vector<double>& v, const std::vector<double>& y) const {
	double sum = 0;
	for (unsigned int i = 0; i < m_n; ++i) {
		// The weight is the error allowed for this state, so a norm of 1 means just at the
		// tolerance. With m_relTol = 1e-5, y[i] = 2 and m_absTol[i] = 2e-5 it is 4e-5.
		const double w = m_relTol * std::fabs(y[i]) + m_absTol[i];
		const double r = v[i] / w;
		sum += r * r;
	}
	return (m_n > 0) ? std::sqrt(sum / m_n) : 0.0;
}


bool ImplicitEuler::advance(double& t, std::vector<double>& y, double tEnd, const StepDone& stepDone) {
	if (y.size() != m_n) {
		m_error = "state vector of the wrong size";
		return false;
	}
	// Done on the first call only, so the absolute tolerances stay tied to the initial values.
	if (m_absTol.size() != m_n) {
		m_absTol.resize(m_n);
		for (unsigned int i = 0; i < m_n; ++i)
			m_absTol[i] = m_absTolFactor * std::max(std::fabs(y[i]), 1.0);
	}
	if (!m_haveF) {
		m_f.resize(m_n);
		if (!evaluate(t, y, m_f)) {
			m_error = "the derivatives at the start cannot be computed";
			return false;
		}
		m_haveF = true;
	}
	if (m_h <= 0)
		m_h = std::min(m_maxStep, std::max(1e-3, 1e-3 * (tEnd - t)));

	std::vector<double> z(m_n), pred(m_n), fz(m_n), g(m_n), diff(m_n);
	while (t < tEnd) {
		// the last step of the interval lands on its end exactly
		double h = std::min(m_h, m_maxStep);
		bool last = false;
		// A remainder below 1e-9 h is added to this step, since a step of that size could fall
		// under the limit below.
		if (t + h >= tEnd || tEnd - (t + h) < 1e-9 * h) {
			h = tEnd - t;
			last = true;
		}
		if (!(h > 1e-10)) {
			std::ostringstream s;
			s << "the step size fell to " << h << " s at t = " << t << " s";
			m_error = s.str();
			return false;
		}
		if (!m_haveJacobian && !evaluateJacobian(t, y, m_f)) {
			m_error = "the Jacobian cannot be computed";
			return false;
		}
		// Factors made for h = 1 serve any step from 0.75 to 1.25.
		if (m_factorH == 0 || std::fabs(h - m_factorH) > 0.25 * m_factorH) {
			if (!factorize(h)) {
				// A smaller h brings I - h J closer to the identity, so the retry is less likely
				// to be singular.
				m_h = h * 0.25;
				++m_rejectedSteps;
				continue;
			}
		}
		const double tNew = t + h;
		for (unsigned int i = 0; i < m_n; ++i)
			pred[i] = y[i] + h * m_f[i];
		z = pred;
		// modified Newton on z - y - h f(tNew, z) = 0; a mismatch of h and the factors' step
		// size only slows the convergence
		bool converged = false;
		bool failed = false;
		double previous = 0;
		for (int it = 0; it < 6; ++it) {
			++m_newtonIterations;
			if (!evaluate(tNew, z, fz)) {
				failed = true;
				break;
			}
			for (unsigned int i = 0; i < m_n; ++i)
				g[i] = -(z[i] - y[i] - h * fz[i]);
			solve(g);
			for (unsigned int i = 0; i < m_n; ++i)
				z[i] += g[i];
			const double dn = norm(g, z);
			// The correction must be well below 1, the limit of the error test, so that the Newton
			// error hardly affects that test.
			if (dn < 0.05) {
				converged = true;
				break;
			}
			if (it > 0 && dn > 0.9 * previous)
				break; // diverging or too slow
			previous = dn;
		}
		if (!converged) {
			++m_rejectedSteps;
			// With an old Jacobian the same step is tried again after renewing it. If the Jacobian
			// is already current, or the derivatives could not be computed, only a smaller step
			// can help.
			if (!failed && !m_jacobianCurrent) {
				// first a fresh Jacobian at the step start, then a smaller step
				if (!evaluateJacobian(t, y, m_f)) {
					m_error = "the Jacobian cannot be computed";
					return false;
				}
			}
			else
				m_h = h * 0.25;
			continue;
		}
		// local error of the implicit step: half its distance from the explicit predictor
		for (unsigned int i = 0; i < m_n; ++i)
			diff[i] = 0.5 * (z[i] - pred[i]);
		const double err = norm(diff, z);
		// The error grows with the square of h, hence the root; 0.9 is a margin. An err of 4 gives
		// 0.45, while 0.01 would give 9 and is capped at 2.
		const double factor = std::min(2.0, std::max(0.2, 0.9 / std::sqrt(std::max(err, 1e-10))));
		if (err > 1.0) {
			++m_rejectedSteps;
			m_h = h * factor;
			continue;
		}
		// accepted: the derivatives at the new state are those of the last iterate's evaluation
		// only up to the last correction, so they are evaluated once more at the accepted state
		t = last ? tEnd : tNew;
		y = z;
		++m_steps;
		// m_f is now the predictor slope of the next step, and is kept for the next call too.
		if (!evaluate(t, y, m_f)) {
			m_error = "the derivatives at the accepted state cannot be computed";
			return false;
		}
		// The Jacobian stays in use although it belongs to an earlier state; clearing the flag
		// lets a failed iteration renew it.
		m_jacobianCurrent = false;
		if (!stepDone(t, y)) {
			m_error = "stopped after a completed step";
			return false;
		}
		// a small change of the step size is not worth new factors
		const double proposed = h * factor;
		if (!last || proposed < m_h)
			m_h = (std::fabs(proposed - h) > 0.2 * h) ? proposed : h;
	}
	return true;
}

} // namespace BVM
