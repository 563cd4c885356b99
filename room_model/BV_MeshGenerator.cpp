/*
 * Turns an element count and an interval into element widths and centres. generateWeights maps
 * evenly spaced node positions through the chosen stretching and stores their differences;
 * generate scales these weights to the interval.
 */
#include "BV_MeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace BV {

MeshGenerator::MeshGenerator(int type_, double stretchFactor_, double ratio_) :
	type(type_),
	stretchFactor(stretchFactor_),
	ratio(ratio_)
{
}


void MeshGenerator::generateWeights(int n, std::vector<double> & w) const {
	if (n < 1) {
		w.clear(); // no element, no weight
		return;
	}
	w.resize(static_cast<std::size_t>(n));
	double sPrevious = 0;
	for (int i = 1; i < n; ++i) {
		double s = static_cast<double>(i) / n;
		switch (type) {
			case 0 :
				break;
			case 1 :
				// narrow elements towards x0
				s = 1 + std::tanh(stretchFactor * (s - 1)) / std::tanh(stretchFactor);
				break;
			case 2 : {
				// narrow elements towards both ends; ratio 1 gives a symmetric mesh
				const double u = (std::tanh(stretchFactor * (s - 0.5)) / std::tanh(0.5 * stretchFactor) + 1) * 0.5;
				const double r2 = ratio * ratio;
				// Ratio 2 moves the middle node u = 0.5 to 0.5/(-3*0.5 + 4) = 0.2, while 0 and 1
				// stay fixed.
				s = u / ((1 - r2) * u + r2);
			} break;
			default :
				throw std::runtime_error("Invalid mesh type");
		}
		w[static_cast<std::size_t>(i - 1)] = s - sPrevious;
		sPrevious = s;
	}
	// The last element takes the remainder, which closes the sum at 1.
	w[static_cast<std::size_t>(n - 1)] = 1 - sPrevious;
}


void MeshGenerator::generate(int n, double x0, double x1, std::vector<double> & dx, std::vector<double> & x) const {
	generateWeights(n, dx);
	x.resize(static_cast<std::size_t>(n));
	const double L = x1 - x0;
	const double absL = std::fabs(L);
	double p = x0;
	for (std::size_t i = 0; i < dx.size(); ++i) {
		x[i] = p + L * dx[i] / 2;
		p = p + L * dx[i];
		dx[i] = dx[i] * absL;
	}
	// From 1 to 0 with two equal elements, the centres arise as 0.75, 0.25 and are turned round.
	if (L < 0) {
		std::reverse(dx.begin(), dx.end());
		std::reverse(x.begin(), x.end());
	}
}

} // namespace BV
