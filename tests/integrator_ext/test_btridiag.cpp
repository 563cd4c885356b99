// Block-tridiagonal matrix with the two extra corner blocks: factorisation, solve, failure codes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sundials_btridiag.h"

namespace {

struct BTMat {
	SUNDlsMat A;
	int nb, bs;
	BTMat(int nb_, int bs_) : A(NewBTridiagMat(nb_, bs_)), nb(nb_), bs(bs_) { BTridiagSetToZero(A); }
	~BTMat() { SUNDlsMat_DestroyMat(A); }
	BTMat(const BTMat &) = delete;
	BTMat & operator=(const BTMat &) = delete;
	// pointer to the block of block row r and block column c, or null when not stored
	double * block(int r, int c) {
		if (r == 0 && c == 2) return A->cols[0];
		if (r == nb - 1 && c == nb - 3) return A->cols[3*nb - 1];
		if (c == r - 1 && r >= 1) return A->cols[r];
		if (c == r) return A->cols[nb + r];
		if (c == r + 1 && r <= nb - 2) return A->cols[2*nb + r];
		return nullptr;
	}
	double & el(int I, int J) { return block(I/bs, J/bs)[I%bs + (J%bs)*bs]; }
	// y = A*x with the blocks as stored (before factorisation)
	std::vector<double> multiply(const std::vector<double> & x) {
		int N = nb*bs;
		std::vector<double> y(N, 0.0);
		for (int I = 0; I < N; ++I)
			for (int J = 0; J < N; ++J) {
				double * b = block(I/bs, J/bs);
				if (b) y[I] += b[I%bs + (J%bs)*bs]*x[J];
			}
		return y;
	}
	// fills every stored block; diagonally dominant, or with small diagonal entries to make
	// pivoting necessary
	void fillRandom(std::mt19937 & rng, bool smallDiagonal) {
		std::uniform_real_distribution<double> u(-1, 1);
		int N = nb*bs;
		for (int I = 0; I < N; ++I)
			for (int J = 0; J < N; ++J)
				if (block(I/bs, J/bs)) el(I, J) = u(rng);
		for (int I = 0; I < N; ++I)
			el(I, I) = smallDiagonal ? 1e-3*el(I, I) : el(I, I) + 4.0*bs;
	}
};

} // namespace


TEST(BTridiag, FactorAndSolveReproduceKnownSolution) {
	std::mt19937 rng(41);
	for (int bs : {1, 2, 3, 4, 5, 7}) {
		for (int nb : {4, 5, 9}) {
			for (bool pivot : {false, true}) {
				BTMat M(nb, bs);
				M.fillRandom(rng, pivot && bs > 1);
				std::vector<double> x(nb*bs);
				for (int i = 0; i < nb*bs; ++i) x[i] = std::sin(0.7*i) + 2;
				std::vector<double> b = M.multiply(x);
				std::vector<int> piv(nb*bs, -1);
				ASSERT_EQ(BTridiagBTTRF(M.A, pivot ? piv.data() : nullptr), 0) << "bs=" << bs << " nb=" << nb;
				BTridiagBTTRS(M.A, pivot ? piv.data() : nullptr, b.data());
				for (int i = 0; i < nb*bs; ++i)
					EXPECT_NEAR(b[i], x[i], 1e-9) << "bs=" << bs << " nb=" << nb << " pivot=" << pivot << " i=" << i;
			}
		}
	}
}


TEST(BTridiag, FailureCodes) {
	EXPECT_EQ(NewBTridiagMat(0, 2), nullptr);
	EXPECT_EQ(NewBTridiagMat(4, 0), nullptr);

	std::mt19937 rng(3);
	{	// fewer than 4 block rows: nothing changes
		BTMat M(3, 2);
		M.fillRandom(rng, false);
		std::vector<double> before(M.A->data, M.A->data + M.A->ldata);
		EXPECT_EQ(BTridiagBTTRF(M.A, nullptr), -1);
		EXPECT_EQ(std::vector<double>(M.A->data, M.A->data + M.A->ldata), before);
	}
	{	// zero D_0
		BTMat M(4, 2);
		M.fillRandom(rng, false);
		for (int k = 0; k < 4; ++k) M.block(0, 0)[k] = 0;
		std::vector<int> piv(8);
		EXPECT_EQ(BTridiagBTTRF(M.A, piv.data()), 1);
	}
	{	// D_2 regular but singular after its update D_2 - L_2*U_1 (block row 3): with L_1 = 0 and
		// D_1 = I the block U_1 stays as it is, and L_2 = I, D_2 = U_1 cancel exactly
		for (bool pivot : {false, true}) {
			BTMat M(5, 2);
			M.fillRandom(rng, false);
			double * D1 = M.block(1, 1);
			D1[0] = 1; D1[1] = 0; D1[2] = 0; D1[3] = 1;
			for (int k = 0; k < 4; ++k) M.block(1, 0)[k] = 0;
			double * L2 = M.block(2, 1);
			L2[0] = 1; L2[1] = 0; L2[2] = 0; L2[3] = 1;
			for (int k = 0; k < 4; ++k) M.block(2, 2)[k] = M.block(1, 2)[k];
			std::vector<int> piv(10);
			EXPECT_EQ(BTridiagBTTRF(M.A, pivot ? piv.data() : nullptr), 3);
		}
	}
	{	// block size 1: d_1 becomes exactly 0 after its update
		BTMat M(4, 1);
		M.fillRandom(rng, false);
		M.el(0, 0) = 2; M.el(0, 1) = 3; // u_0 = 1.5 after the division
		M.el(1, 0) = 2; M.el(1, 1) = 3; // d_1 - l_1*u_0 = 0
		EXPECT_EQ(BTridiagBTTRF(M.A, nullptr), 2);
	}
	{	// a regular block with a zero leading element: singular without pivoting, fine with it
		for (bool pivot : {false, true}) {
			BTMat M(4, 2);
			M.fillRandom(rng, false);
			double * D0 = M.block(0, 0);
			D0[0] = 0; D0[1] = 3; D0[2] = 3; D0[3] = 1;
			std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
			std::vector<double> b = M.multiply(x);
			std::vector<int> piv(8);
			int res = BTridiagBTTRF(M.A, pivot ? piv.data() : nullptr);
			if (!pivot) {
				EXPECT_EQ(res, 1);
				continue;
			}
			ASSERT_EQ(res, 0);
			EXPECT_EQ(piv[0], 1);
			BTridiagBTTRS(M.A, piv.data(), b.data());
			for (int i = 0; i < 8; ++i) EXPECT_NEAR(b[i], x[i], 1e-12);
		}
	}
}


TEST(BTridiag, BlockKernels) {
	// pivoting with equal magnitudes picks the upper row
	double a[4] = {-2, 2, 1, 5};
	int p[2];
	EXPECT_EQ(blockLUPivotFactorN(2, a, p), 0);
	EXPECT_EQ(p[0], 0);
	double z[4] = {0, 0, 1, 1};
	EXPECT_EQ(blockLUPivotFactorN(2, z, p), 1);
	double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
	EXPECT_EQ(blockLUFactor3(s), -2);
	double nanBlock[4] = {NAN, 1, 1, 1};
	EXPECT_EQ(blockLUFactor2(nanBlock), 0); // NaN is not a zero pivot

	// sized and generic kernels agree with a plain reference
	std::mt19937 rng(9);
	std::uniform_real_distribution<double> u(-1, 1);
	for (int n : {2, 3, 4, 6}) {
		std::vector<double> A(n*n), B(n*n), Z(n*n), x(n), y(n);
		for (auto & v : A) v = u(rng);
		for (auto & v : B) v = u(rng);
		for (auto & v : Z) v = u(rng);
		for (auto & v : x) v = u(rng);
		for (auto & v : y) v = u(rng);
		std::vector<double> Zref = Z, yref = y;
		for (int j = 0; j < n; ++j)
			for (int k = 0; k < n; ++k)
				for (int i = 0; i < n; ++i) Zref[i + j*n] -= A[i + k*n]*B[k + j*n];
		for (int j = 0; j < n; ++j)
			for (int i = 0; i < n; ++i) yref[i] -= A[i + j*n]*x[j];
		switch (n) {
			case 2: blockMulSub2(Z.data(), A.data(), B.data()); blockMatVecSubN(n, y.data(), A.data(), x.data()); break;
			case 3: blockMulSub3(Z.data(), A.data(), B.data()); blockMatVecSub3(y.data(), A.data(), x.data()); break;
			case 4: blockMulSub4(Z.data(), A.data(), B.data()); blockMatVecSub4(y.data(), A.data(), x.data()); break;
			default: blockMulSubN(n, Z.data(), A.data(), B.data()); blockMatVecSubN(n, y.data(), A.data(), x.data()); break;
		}
		for (int i = 0; i < n*n; ++i) EXPECT_NEAR(Z[i], Zref[i], 1e-14);
		for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], yref[i], 1e-14);
	}
}


TEST(BTridiag, MatrixOperations) {
	BTMat M(4, 2);
	for (sunindextype k = 0; k < M.A->ldata; ++k) M.A->data[k] = 1.0;
	BTridiagAddIdentity(M.A);
	EXPECT_EQ(M.A->ldata, 3*4*4);
	for (int I = 0; I < 8; ++I)
		for (int J = 0; J < 8; ++J)
			if (M.block(I/2, J/2)) {
				EXPECT_EQ(M.el(I, J), I == J ? 2.0 : 1.0) << I << "," << J;
			}
	BTridiagScale(0.5, M.A);
	EXPECT_EQ(M.el(0, 0), 1.0);
	EXPECT_EQ(M.el(0, 5), 0.5); // extra block (0,2)
	BTMat C(4, 2);
	BTridiagCopy(M.A, C.A);
	EXPECT_EQ(C.el(7, 2), 0.5); // extra block (3,1)
	BTridiagSetToZero(C.A);
	EXPECT_EQ(C.el(7, 2), 0.0);
}
