/*
 * Turns a table of x/y points into a checked piecewise linear function and evaluates it. Building
 * runs in a fixed order: repeated x values are removed, the points are copied in after a full
 * reset, then the table is validated and the slopes computed. Evaluation refuses a spline whose
 * build failed. The slopes serve only linear extrapolation; between points the value comes from
 * the two neighbouring y values.
 */
#include "OLM_LinearSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace OLM {

void LinearSpline::clear() {
	*this = LinearSpline();
}


void LinearSpline::setValues(const std::vector<double>& x, const std::vector<double>& y) {
	if (x.size() != y.size())
		throw OLM::Exception("X and Y vector size mismatch.", "[LinearSpline::setValues]");
	if (x.empty())
		throw OLM::Exception("Input vectors are empty.", "[LinearSpline::setValues]");
	std::vector<double> xClean, yClean;
	eliminateConsecutive(x, y, xClean, yClean);
	// This resets the whole object, the extrapolation method included, so a caller that wants
	// EM_Linear has to set it after setValues().
	assignValues(xClean.begin(), xClean.end(), yClean.begin());
	std::string errmsg;
	m_valid = makeSpline(errmsg);
	// A table that fails the checks does not throw here; it is reported, and value() throws later
	// because m_valid is false.
	if (!errmsg.empty())
		postMessage(FormatText("Error while makeSpline in setValues. %1").addArg(errmsg),
					MT_Warning, "[LinearSpline::setValues]", 3);
}


bool LinearSpline::makeSpline(std::string& errmsg) {
	// Old results are dropped first, so that every failing return leaves the spline invalid and
	// without slopes.
	m_valid = false;
	m_slope.clear();
	if (m_x.empty() || m_x.size() != m_y.size()) {
		errmsg = "Invalid vector dimensions.";
		return false;
	}
	// Non-finite table values would give NaN slopes and silently wrong results.
	for (std::size_t i = 0; i < m_x.size(); ++i) {
		if (!std::isfinite(m_x[i]) || !std::isfinite(m_y[i])) {
			errmsg = FormatText("Non-finite value in spline table (at position/index %1).").addArg(static_cast<unsigned int>(i)).text();
			return false;
		}
	}
	if (m_x.size() == 1) {
		m_valid = true;
		return true;
	}
	for (std::size_t i = 0; i + 1 < m_x.size(); ++i) {
		// Strict increase keeps the divisors below from being zero and gives value() the sorted
		// order its binary search needs. Repeats that are not neighbours, such as 1, 2, 1, are
		// caught here.
		if (!(m_x[i] < m_x[i+1])) {
			errmsg = FormatText("X values are not strictly monotonic increasing (at position/index %1).")
					 .addArg(static_cast<unsigned int>(i)).text();
			return false;
		}
	}
	m_slope.reserve(m_x.size() - 1);
	for (std::size_t i = 1; i < m_x.size(); ++i)
		m_slope.push_back((m_y[i] - m_y[i-1])/(m_x[i] - m_x[i-1]));
	m_valid = true;
	return true;
}


double LinearSpline::value(double x) const {
	const std::size_t n = m_x.size();
	// Fields are public: check what the evaluation reads, not only the flag.
	if (!m_valid || n == 0 || m_y.size() != n || (n > 1 && m_slope.size() != n - 1))
		throw OLM::Exception("Cannot evaluate an empty or invalid spline.", "[LinearSpline::value]");
	if (m_extrapolationMethod != EM_Constant && m_extrapolationMethod != EM_Linear)
		throw OLM::Exception("Invalid extrapolation method.", "[LinearSpline::value]");
	// Every comparison with NaN is false, so without this test the search would end at the first
	// point and return an ordinary number.
	if (std::isnan(x))
		return std::numeric_limits<double>::quiet_NaN();
	if (n == 1)
		return m_y[0];
	if (x > m_x[n-1]) {
		// a flat end continues flat, also for an infinite x (inf * 0 would give NaN)
		if (m_extrapolationMethod == EM_Linear && m_slope[n-2] != 0)
			return m_y[n-1] + (x - m_x[n-1])*m_slope[n-2];
		return m_y[n-1];
	}
	// Finds the first point with x not below the argument. The test above has excluded arguments
	// beyond the last point, so i is a valid index.
	const std::size_t i = static_cast<std::size_t>(std::lower_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
	if (i == 0) {
		if (m_extrapolationMethod == EM_Linear && m_slope[0] != 0)
			return m_y[0] + (x - m_x[0])*m_slope[0];
		return m_y[0];
	}
	// For points (0, 10) and (2, 20), x = 0.5 gives t = 0.25 and 0.75*10 + 0.25*20 = 12.5. An x on
	// a table point gives t = 1 and exactly that point's y.
	const double t = (x - m_x[i-1])/(m_x[i] - m_x[i-1]);
	return (1 - t)*m_y[i-1] + t*m_y[i];
}


void LinearSpline::eliminateConsecutive(const std::vector<double>& x, const std::vector<double>& y,
										std::vector<double>& xOut, std::vector<double>& yOut)
{
	const char* const loc = "[LinearSpline::eliminateConsecutive]";
	xOut.clear();
	yOut.clear();
	const std::size_t n = std::min(x.size(), y.size());
	if (n == 0)
		return;
	xOut.push_back(x[0]);
	yOut.push_back(y[0]);
	unsigned int skipped = 0;
	bool warned = false;
	bool lastSkipped = false;
	double lastWarned = 0;
	for (std::size_t i = 1; i < n; ++i) {
		lastSkipped = (x[i] == xOut.back());
		if (!lastSkipped) {
			xOut.push_back(x[i]);
			yOut.push_back(y[i]);
			continue;
		}
		++skipped;
		// A long run of one value is reported once; the total of skipped points follows at the
		// end.
		if (!warned || x[i] != lastWarned) {
			postMessage(FormatText("Duplicate x-value %1 found (and skipped).").addArg(x[i]), MT_Warning, loc, 3);
			warned = true;
			lastWarned = x[i];
		}
	}
	// at the end of the table the last y of a run wins
	if (lastSkipped && y[n-1] != yOut.back()) {
		postMessage(FormatText("Duplicate x-value found at the end. End y value %1 copied to the new spline (old y value: %2.")
					.addArg(y[n-1]).addArg(yOut.back()), MT_Warning, loc, 3);
		// For x = 1, 2, 2 and y = 5, 6, 7 the result is (1, 5), (2, 7), so constant extrapolation
		// continues with 7.
		yOut.back() = y[n-1];
	}
	if (skipped > 0)
		postMessage(FormatText("Skipped a total of %1 values because of duplicate x-values.").addArg(skipped), MT_Warning, loc, 3);
}

} // namespace OLM
