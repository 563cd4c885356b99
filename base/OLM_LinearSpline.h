#ifndef OLM_LinearSplineH
#define OLM_LinearSplineH

#include <string>
#include <vector>

namespace OLM {

/*! A table function: x/y points with linear interpolation between them and constant (or linear)
	continuation beyond the ends. Building removes runs of equal x values (with warnings), checks
	that x increases strictly and precomputes the slope of every interval.
*/
class LinearSpline {
public:
	/*! Behaviour outside [x first, x last]. */
	enum ExtrapolationMethod {
		/*! The end value is continued. */
		EM_Constant	= 0,
		/*! The end interval's slope is continued. */
		EM_Linear	= 1
	};

	/*! Empty spline: constant extrapolation, no points, not valid. */
	LinearSpline() = default;
	LinearSpline(const LinearSpline&) = default;
	LinearSpline& operator=(const LinearSpline&) = default;
	virtual ~LinearSpline() = default;

	/*! The spline becomes equal to a default-constructed one. */
	void clear();

	/*! Builds the spline from the table: repeated x values are removed (warnings), the table is
		checked and the slopes are computed. Throws OLM::Exception when x and y differ in length
		or are empty (the spline is then unchanged). A table that is not strictly increasing is
		reported as a warning and leaves an invalid spline. Resets the extrapolation method to 0. */
	void setValues(const std::vector<double>& x, const std::vector<double>& y);

	/*! Checks m_x/m_y and computes the slopes; true on success, otherwise false with the reason
		in errmsg. */
	bool makeSpline(std::string& errmsg);

	/*! The interpolated y. Throws OLM::Exception for an empty or invalid spline and for an
		extrapolation method other than 0 and 1; a NaN argument gives NaN. */
	double value(double x) const;

	/*! Copies the table without repeated consecutive x values: the first y of a run is kept,
		except at the end of the table, where the last y of the run wins. */
	static void eliminateConsecutive(const std::vector<double>& x, const std::vector<double>& y,
									 std::vector<double>& xOut, std::vector<double>& yOut);

	/*! clear(), then copies the pairs into m_x/m_y; the spline is not valid afterwards. */
	template <typename XIt, typename YIt>
	void assignValues(XIt xFirst, XIt xLast, YIt yFirst) {
		clear();
		for (; xFirst != xLast; ++xFirst, ++yFirst) {
			m_x.push_back(*xFirst);
			m_y.push_back(*yFirst);
		}
	}

	/*! One of ExtrapolationMethod. */
	int					m_extrapolationMethod = EM_Constant;
	/*! x values, strictly increasing in a valid spline. */
	std::vector<double>	m_x;
	/*! y values, one per x. */
	std::vector<double>	m_y;
	/*! Slope of each interval (n-1 entries in a valid spline with n > 1 points). */
	std::vector<double>	m_slope;
	/*! Set by a successful build. */
	bool				m_valid = false;
};

} // namespace OLM

#endif // OLM_LinearSplineH
