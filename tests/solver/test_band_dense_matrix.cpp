// Band and dense matrices: factorisation and solves against the SUNDIALS routines, zero pivots,
// element access and the band record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <sundials/sundials_band.h>
#include <sundials/sundials_dense.h>

#include "OLM_Exception.h"
#include "OLMMK_BandMatrix.h"
#include "OLMMK_FullMatrix.h"

namespace {

// random band matrix, diagonally dominant unless pivotHeavy (then a tiny diagonal forces swaps)
void fillBand(OLMMK::BandMatrix & A, realtype ** ref, bool pivotHeavy, std::mt19937 & rng) {
	std::uniform_real_distribution<double> u(-1, 1);
	const unsigned int n = A.n();
	for (unsigned int j = 0; j < n; ++j) {
		unsigned int i0 = j > A.mu() ? j - A.mu() : 0;
		unsigned int i1 = std::min(n - 1, j + A.ml());
		for (unsigned int i = i0; i <= i1; ++i) {
			double v = u(rng);
			if (i == j) v = pivotHeavy ? 1e-8*v : v + (v < 0 ? -3.0 : 3.0)*(A.mu() + A.ml() + 1);
			A(i, j) = v;
			ref[j][i - j + A.smu()] = v;
		}
	}
}

} // namespace


TEST(BandMatrix, LUAndBacksolveBitIdenticalToSundials) {
	struct Case { unsigned int n, mu, ml; bool pivotHeavy; };
	const Case cases[] = {
		{1, 0, 0, false}, {6, 0, 0, false}, {10, 1, 1, false}, {10, 1, 1, true},
		{25, 2, 5, false}, {25, 2, 5, true}, {40, 6, 3, true}, {5, 4, 4, true},
		{4, 6, 6, true}, // bandwidths beyond the matrix: the stored upper bandwidth is n-1 < mu
	};
	std::mt19937 rng(23);
	for (const Case & c : cases) {
		const unsigned int smu = std::min(c.mu + c.ml, c.n - 1);
		OLMMK::BandMatrix A(c.n, c.mu, c.ml, smu);
		realtype ** ref = SUNDlsMat_newBandMat(c.n, smu, c.ml);
		std::fill(ref[0], ref[0] + c.n*(smu + c.ml + 1), 0.0);
		fillBand(A, ref, c.pivotHeavy, rng);
		// rows above the filled band hold garbage: lu() must clear them itself
		for (unsigned int j = 0; j < c.n; ++j)
			for (unsigned int r = 0; r + c.mu < smu; ++r)
				A.column(j)[r] = 99.0;
		std::vector<sunindextype> refPiv(c.n);
		ASSERT_EQ(A.lu(), 0u);
		ASSERT_EQ(SUNDlsMat_bandGBTRF(ref, c.n, c.mu, c.ml, smu, refPiv.data()), 0);
		EXPECT_EQ(std::memcmp(A.data(), ref[0], A.dataSize()*sizeof(double)), 0) << "n=" << c.n;
		for (unsigned int k = 0; k < c.n; ++k)
			EXPECT_EQ(A.pivots()[k], static_cast<unsigned int>(refPiv[k]));
		std::vector<double> b(c.n), bref(c.n);
		for (unsigned int i = 0; i < c.n; ++i) b[i] = bref[i] = std::cos(1.0 + i);
		A.backsolve(b.data());
		SUNDlsMat_bandGBTRS(ref, c.n, smu, c.ml, refPiv.data(), bref.data());
		EXPECT_EQ(std::memcmp(b.data(), bref.data(), c.n*sizeof(double)), 0) << "n=" << c.n;
		SUNDlsMat_destroyMat(ref);
	}
}


TEST(BandMatrix, ZeroPivotsAndErrors) {
	// n = 1
	OLMMK::BandMatrix one(1, 0, 0, 0);
	EXPECT_EQ(one.lu(), 1u);
	one(0, 0) = 4;
	EXPECT_EQ(one.lu(), 0u);
	double b = 2;
	one.backsolve(&b);
	EXPECT_EQ(b, 0.5);

	// a zero column in the middle gives its 1-based number, a zero final diagonal gives n
	OLMMK::BandMatrix A(4, 1, 1, 2);
	for (unsigned int i = 0; i < 4; ++i) A(i, i) = 2;
	A(2, 2) = 0; A(3, 2) = 0; A(1, 2) = 0;
	EXPECT_EQ(A.lu(), 3u);
	OLMMK::BandMatrix B(3, 0, 0, 0);
	B(0, 0) = 1; B(1, 1) = 1;
	EXPECT_EQ(B.lu(), 3u);

	OLMMK::BandMatrix empty;
	try { empty.lu(); FAIL(); }
	catch (OLM::Exception & ex) { EXPECT_STREQ(ex.what(), "Matrix is empty."); }
	EXPECT_THROW(A(0, 3), OLM::Exception); // outside the stored band
	EXPECT_EQ(A.value(0, 3), 0.0);
	EXPECT_EQ(A.value(0, 2), A(0, 2)); // inside the stored fill-in rows
}


TEST(BandMatrix, RecordRoundTripAndRefusals) {
	OLMMK::BandMatrix A(10, 1, 1, 2);
	EXPECT_EQ(A.serializationSize(), 377u);
	for (unsigned int i = 0; i < 10; ++i) {
		A(i, i) = 4 + i;
		if (i > 0) A(i, i-1) = -1;
		if (i < 9) A(i, i+1) = -2 + 0.1*i;
	}
	ASSERT_EQ(A.lu(), 0u);
	std::vector<char> buf(A.serializationSize());
	void * ptr = buf.data();
	A.serialize(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), 377);

	OLMMK::BandMatrix B(10, 1, 1, 2);
	ptr = buf.data();
	B.deserialize(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), 377);
	std::vector<double> x(10, 1.0), y(10, 1.0);
	A.backsolve(x.data());
	B.backsolve(y.data());
	EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof(double)*10), 0);

	OLMMK::BandMatrix other(10, 1, 1, 3);
	ptr = buf.data();
	try { other.deserialize(ptr); FAIL(); }
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Invalid matrix dimensions in binary data storage (target matrix not properly resized?).");
	}
	std::vector<char> sparse = buf;
	sparse[0] = 5;
	ptr = sparse.data();
	try { B.deserialize(ptr); FAIL(); }
	catch (OLM::Exception & ex) { EXPECT_STREQ(ex.what(), "Invalid matrix type in binary data storage."); }
	EXPECT_EQ(ptr, static_cast<void*>(sparse.data() + 1));

	// a pivot index outside the matrix is refused and the matrix keeps its factors
	std::vector<char> corrupt = buf;
	unsigned int bad = 1000;
	std::memcpy(corrupt.data() + 17 + 8*40, &bad, 4);
	ptr = corrupt.data();
	EXPECT_THROW(B.deserialize(ptr), OLM::Exception);
	std::vector<double> z(10, 1.0);
	B.backsolve(z.data());
	EXPECT_EQ(std::memcmp(x.data(), z.data(), sizeof(double)*10), 0);
}


TEST(BandMatrix, RecordLayoutFieldByField) {
	// n = 2, mu = ml = 1, smu = 1: two columns of three values (rows j-1, j, j+1) and two pivots
	OLMMK::BandMatrix A(2, 1, 1, 1);
	A(0, 0) = 2;
	A(1, 0) = -1;
	A(0, 1) = 0.5;
	A(1, 1) = 4;
	ASSERT_EQ(A.lu(), 0u);
	std::vector<char> expected;
	auto add = [&](const void * p, std::size_t bytes) {
		expected.insert(expected.end(), static_cast<const char*>(p), static_cast<const char*>(p) + bytes);
	};
	const unsigned char type = 2;
	const std::uint32_t sizes[] = {2, 1, 1, 1};
	add(&type, 1);
	add(sizes, sizeof(sizes));
	// column 0: (-1,0) outside the matrix (0), (0,0), (1,0); column 1: (0,1), (1,1), (2,1) outside;
	// after lu: the pivot stays, the multiplier is stored negated and the last diagonal updated
	const double a[] = {0.0, 2.0, 0.5, 0.5, 4.0 + 0.5*0.5, 0.0};
	const std::uint32_t pivots[] = {0, 1};
	add(a, sizeof(a));
	add(pivots, sizeof(pivots));
	ASSERT_EQ(A.serializationSize(), expected.size());
	std::vector<char> buf(expected.size());
	void * ptr = buf.data();
	A.serialize(ptr);
	EXPECT_EQ(buf, expected);
}


TEST(FullMatrix, LUAndSolveBitIdenticalToSundials) {
	std::mt19937 rng(31);
	std::uniform_real_distribution<double> u(-1, 1);
	for (unsigned int n : {1u, 2u, 5u, 17u}) {
		for (bool pivotHeavy : {false, true}) {
			OLMMK::FullMatrix A(n);
			realtype ** ref = SUNDlsMat_newDenseMat(n, n);
			for (unsigned int j = 0; j < n; ++j)
				for (unsigned int i = 0; i < n; ++i) {
					double v = u(rng);
					if (i == j) v = pivotHeavy ? 1e-7*v : v + n;
					A(i, j) = ref[j][i] = v;
				}
			std::vector<sunindextype> refPiv(n);
			ASSERT_EQ(A.lu(), 0);
			ASSERT_EQ(SUNDlsMat_denseGETRF(ref, n, n, refPiv.data()), 0);
			std::vector<double> b(n), bref(n);
			for (unsigned int i = 0; i < n; ++i) b[i] = bref[i] = 1.0 - 0.3*i;
			A.solveLU(b.data());
			SUNDlsMat_denseGETRS(ref, n, refPiv.data(), bref.data());
			EXPECT_EQ(std::memcmp(b.data(), bref.data(), n*sizeof(double)), 0) << "n=" << n;
			SUNDlsMat_destroyMat(ref);
		}
	}
	OLMMK::FullMatrix S(3);
	S(0, 0) = 1; S(1, 1) = 1; // third column is zero
	EXPECT_EQ(S.lu(), 3);
}
