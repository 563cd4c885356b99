#ifndef OLMMK_VectorOperationsH
#define OLMMK_VectorOperationsH

namespace OLMMK {

/*! Vector operations on caller-owned arrays of n doubles. They allocate nothing; n <= 0 does
	nothing. The element-wise results do not depend on the unrolling.
*/

/*! y[i] += a*x[i] (y[i] += x[i] when a is exactly 1). */
void vector_add(int n, double a, const double * x, double * y);
/*! y[i] = x[i]. */
void vector_copy(unsigned int n, const double * x, double * y);
/*! z[i] = a*x[i] + b*y[i]; z may be the same array as x or y. */
void vector_linear_sum(int n, double a, const double * x, double b, const double * y, double * z);
/*! z[i] = a*x[i]. */
void vector_scale(int n, double a, const double * x, double * z);
/*! x[i] *= a. */
void vector_scale_by(int n, double a, double * x);
/*! y[i] -= x[i]. */
void vector_sub(int n, const double * x, double * y);

} // namespace OLMMK

#endif // OLMMK_VectorOperationsH
