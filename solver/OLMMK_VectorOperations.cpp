#include "OLMMK_VectorOperations.h"

#include <cstring>

namespace OLMMK {

// The loops handle the n mod 8 leading elements first and then blocks of eight, which keeps the
// inner loop free of remainder tests.

void vector_add(int n, double a, const double * x, double * y) {
	if (n <= 0)
		return;
	int m = n % 8;
	if (a == 1.0) {
		for (int i = 0; i < m; ++i)
			y[i] += x[i];
		for (int i = m; i < n; i += 8) {
			y[i  ] += x[i  ];	y[i+1] += x[i+1];
			y[i+2] += x[i+2];	y[i+3] += x[i+3];
			y[i+4] += x[i+4];	y[i+5] += x[i+5];
			y[i+6] += x[i+6];	y[i+7] += x[i+7];
		}
	}
	else {
		for (int i = 0; i < m; ++i)
			y[i] += a*x[i];
		for (int i = m; i < n; i += 8) {
			y[i  ] += a*x[i  ];	y[i+1] += a*x[i+1];
			y[i+2] += a*x[i+2];	y[i+3] += a*x[i+3];
			y[i+4] += a*x[i+4];	y[i+5] += a*x[i+5];
			y[i+6] += a*x[i+6];	y[i+7] += a*x[i+7];
		}
	}
}

void vector_copy(unsigned int n, const double * x, double * y) {
	if (n == 0 || x == y)
		return;
	std::memmove(y, x, n*sizeof(double));
}

void vector_linear_sum(int n, double a, const double * x, double b, const double * y, double * z) {
	if (n <= 0)
		return;
	// element i of z depends only on element i of x and y, so z may alias either of them
	int m = n % 8;
	for (int i = 0; i < m; ++i)
		z[i] = a*x[i] + b*y[i];
	for (int i = m; i < n; i += 8) {
		z[i  ] = a*x[i  ] + b*y[i  ];	z[i+1] = a*x[i+1] + b*y[i+1];
		z[i+2] = a*x[i+2] + b*y[i+2];	z[i+3] = a*x[i+3] + b*y[i+3];
		z[i+4] = a*x[i+4] + b*y[i+4];	z[i+5] = a*x[i+5] + b*y[i+5];
		z[i+6] = a*x[i+6] + b*y[i+6];	z[i+7] = a*x[i+7] + b*y[i+7];
	}
}

void vector_scale(int n, double a, const double * x, double * z) {
	if (n <= 0)
		return;
	int m = n % 8;
	for (int i = 0; i < m; ++i)
		z[i] = a*x[i];
	for (int i = m; i < n; i += 8) {
		z[i  ] = a*x[i  ];	z[i+1] = a*x[i+1];
		z[i+2] = a*x[i+2];	z[i+3] = a*x[i+3];
		z[i+4] = a*x[i+4];	z[i+5] = a*x[i+5];
		z[i+6] = a*x[i+6];	z[i+7] = a*x[i+7];
	}
}

void vector_scale_by(int n, double a, double * x) {
	if (n <= 0)
		return;
	int m = n % 8;
	for (int i = 0; i < m; ++i)
		x[i] *= a;
	for (int i = m; i < n; i += 8) {
		x[i  ] *= a;	x[i+1] *= a;
		x[i+2] *= a;	x[i+3] *= a;
		x[i+4] *= a;	x[i+5] *= a;
		x[i+6] *= a;	x[i+7] *= a;
	}
}

void vector_sub(int n, const double * x, double * y) {
	if (n <= 0)
		return;
	int m = n % 8;
	for (int i = 0; i < m; ++i)
		y[i] -= x[i];
	for (int i = m; i < n; i += 8) {
		y[i  ] -= x[i  ];	y[i+1] -= x[i+1];
		y[i+2] -= x[i+2];	y[i+3] -= x[i+3];
		y[i+4] -= x[i+4];	y[i+5] -= x[i+5];
		y[i+6] -= x[i+6];	y[i+7] -= x[i+7];
	}
}

} // namespace OLMMK
