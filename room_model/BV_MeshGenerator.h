#ifndef BV_MeshGeneratorH
#define BV_MeshGeneratorH

#include <vector>

namespace BV {

/*! Divides an interval into n elements, uniformly or stretched by a hyperbolic tangent so that the
	elements become narrow towards one or both ends of the interval.
*/
class MeshGenerator {
public:
	/*! Stores the three parameters. */
	MeshGenerator(int type, double stretchFactor, double ratio);

	/*! Relative element widths: n values (n >= 1) that sum to 1.
		Throws std::runtime_error "Invalid mesh type" for a type other than 0, 1, 2 (tested only
		when n > 1).
	*/
	void generateWeights(int n, std::vector<double> & w) const;

	/*! Element widths dx [m] and centre positions x [m] of n elements between x0 and x1.
		Both vectors run from the smaller coordinate upwards, also when x1 < x0.
	*/
	void generate(int n, double x0, double x1, std::vector<double> & dx, std::vector<double> & x) const;

	/*! 0 uniform, 1 one-sided (narrow towards x0), 2 two-sided hyperbolic-tangent stretching. */
	int		type;
	/*! Strength of the stretching. */
	double	stretchFactor;
	/*! Two-sided stretching: ratio of the element widths at the two ends (1 gives a symmetric mesh). */
	double	ratio;
};

} // namespace BV

#endif // BV_MeshGeneratorH
