// Sparse CSR matrix, its ILU(0), the dense LU kernel and the vector operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <set>
#include <vector>

#include <sundials/sundials_dense.h>

#include "OLM_Exception.h"
#include "OLMMK_MatrixKernels.h"
#include "OLMMK_SparseMatrixCSR.h"
#include "OLMMK_VectorOperations.h"

#include "support_RecordDamage.h"
#include "support_SparsePattern.h"

namespace {

Pattern randomPattern(unsigned int n, double density, bool symmetric, std::mt19937 & rng) {
	std::uniform_real_distribution<double> u(0, 1);
	PosSet pos;
	for (unsigned int i = 0; i < n; ++i) {
		pos.insert({i, i});
		for (unsigned int j = 0; j < n; ++j) {
			if (i != j && u(rng) < density) {
				pos.insert({i, j});
				if (symmetric)
					pos.insert({j, i});
			}
		}
	}
	return makePattern(n, pos);
}

Pattern tridiagonal(unsigned int n) {
	PosSet pos;
	for (unsigned int i = 0; i < n; ++i) {
		pos.insert({i, i});
		if (i > 0) pos.insert({i, i-1});
		if (i + 1 < n) pos.insert({i, i+1});
	}
	return makePattern(n, pos);
}

// fills a diagonally dominant matrix on the pattern
void fillDominant(OLMMK::SparseMatrixCSR & A, std::mt19937 & rng) {
	std::uniform_real_distribution<double> u(-1, 1);
	for (unsigned int i = 0; i < A.n(); ++i) {
		double rowSum = 0;
		for (unsigned int k = A.ia()[i]; k < A.ia()[i+1]; ++k)
			if (A.ja()[k] != i) {
				A.data()[k] = u(rng);
				rowSum += std::fabs(A.data()[k]);
			}
		A(i, i) = rowSum + 1 + std::fabs(u(rng));
	}
}

// dense reference solve with the SUNDIALS dense LU
std::vector<double> denseSolve(const OLMMK::SparseMatrixCSR & A, std::vector<double> b) {
	sunindextype n = A.n();
	realtype ** a = SUNDlsMat_newDenseMat(n, n);
	for (sunindextype j = 0; j < n; ++j)
		for (sunindextype i = 0; i < n; ++i)
			a[j][i] = A.value(static_cast<unsigned int>(i), static_cast<unsigned int>(j));
	std::vector<sunindextype> piv(n);
	EXPECT_EQ(SUNDlsMat_denseGETRF(a, n, n, piv.data()), 0);
	SUNDlsMat_denseGETRS(a, n, piv.data(), b.data());
	SUNDlsMat_destroyMat(a);
	return b;
}

// (L*U)(i,j) of the Crout factors: L lower with diagonal, U strict upper with unit diagonal
double luProduct(const OLMMK::SparseMatrixCSR & F, unsigned int i, unsigned int j) {
	double sum = 0;
	for (unsigned int k = 0; k <= std::min(i, j); ++k) {
		double l = F.value(i, k);
		double u = (k == j) ? 1.0 : F.value(k, j);
		sum += l*u;
	}
	return sum;
}

} // namespace


TEST(SparseMatrixCSR, ElementAccessInsideAndOutsidePattern) {
	Pattern p = tridiagonal(4);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data());
	A(2, 3) = 7.5;
	EXPECT_EQ(A.value(2, 3), 7.5);
	EXPECT_EQ(A.dataIndex(2, 3), 7u);
	EXPECT_EQ(A.value(0, 3), 0.0);
	EXPECT_EQ(A.dataIndex(0, 3), A.nnz());
	EXPECT_EQ(A.dataIndex(9, 0), A.nnz());
	try {
		A(0, 3) = 1;
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Index out of range. No element at (0,3) in sparsity pattern.");
	}
	A.addIdentity();
	EXPECT_EQ(A.value(1, 1), 1.0);
	EXPECT_EQ(A.value(1, 2), 0.0);
}


TEST(SparseMatrixCSR, InvalidPatternsAreRefused) {
	struct Case { const char * name; unsigned int n; std::vector<unsigned int> ia, ja; };
	const Case cases[] = {
		{"columns not ascending",	2, {0, 2, 4}, {1, 0, 0, 1}},
		{"duplicate column",		2, {0, 2, 3}, {0, 0, 1}},
		{"missing diagonal",		2, {0, 2, 3}, {0, 1, 0}},
		{"unsymmetric",				2, {0, 2, 3}, {0, 1, 1}},
		{"column out of range",		2, {0, 1, 2}, {0, 5}},
		{"row starts not ending at nnz", 2, {0, 1, 3}, {0, 1}},
		{"decreasing row starts",	3, {0, 2, 1, 3}, {0, 1, 2}},
	};
	for (const Case & c : cases) {
		OLMMK::SparseMatrixCSR A;
		EXPECT_THROW(A.resize(c.n, static_cast<unsigned int>(c.ja.size()), c.ia.data(), c.ja.data()), OLM::Exception) << c.name;
		EXPECT_EQ(A.n(), 0u) << c.name;
	}
	// an unsymmetric pattern is accepted with its transposed index, but not with a wrong one
	std::set<std::pair<unsigned int, unsigned int> > pos = {{0,0},{0,1},{1,1}};
	Pattern p = makePattern(2, pos);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
	EXPECT_TRUE(A.hasTransposeIndex());
	std::vector<unsigned int> badJaT = {1, 0, 1}; // column 0 holds row 0, not row 1
	EXPECT_THROW(A.resize(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), badJaT.data()), OLM::Exception);
	unsigned int zero = 0;
	try {
		A.resize(0, 1, &zero, &zero);
		FAIL() << "no exception";
	}
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Invalid input in n or nnz.");
	}
}


TEST(SparseMatrixCSR, MultiplyMatchesDenseProduct) {
	std::mt19937 rng(3);
	Pattern p = randomPattern(30, 0.1, true, rng);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data());
	fillDominant(A, rng);
	std::vector<double> x(p.n), res(p.n);
	for (unsigned int i = 0; i < p.n; ++i) x[i] = std::sin(i + 1.0);
	A.multiply(x.data(), res.data());
	for (unsigned int i = 0; i < p.n; ++i) {
		double ref = 0;
		for (unsigned int j = 0; j < p.n; ++j) ref += A.value(i, j)*x[j];
		EXPECT_NEAR(res[i], ref, 1e-13);
	}
}


TEST(SparseMatrixCSR, ILU0ReproducesMatrixOnItsPattern) {
	std::mt19937 rng(11);
	for (int trial = 0; trial < 12; ++trial) {
		const bool symmetric = (trial % 2 == 0);
		Pattern p = randomPattern(8 + 3*trial, 0.15, symmetric, rng);
		OLMMK::SparseMatrixCSR A;
		if (symmetric)
			A.resize(p.n, p.nnz(), p.ia.data(), p.ja.data());
		else
			A.resize(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
		fillDominant(A, rng);
		std::vector<double> original(A.data(), A.data() + A.nnz());
		A.factorILU0();
		for (unsigned int i = 0; i < p.n; ++i)
			for (unsigned int k = p.ia[i]; k < p.ia[i+1]; ++k)
				EXPECT_NEAR(luProduct(A, i, p.ja[k]), original[k], 1e-12)
					<< "trial " << trial << " at (" << i << "," << p.ja[k] << ")";
	}
}


TEST(SparseMatrixCSR, ILU0OfTridiagonalIsExact) {
	std::mt19937 rng(5);
	for (unsigned int n : {1u, 2u, 7u, 40u}) {
		Pattern p = tridiagonal(n);
		OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data());
		fillDominant(A, rng);
		std::vector<double> b(n);
		for (unsigned int i = 0; i < n; ++i) b[i] = 1.0 + i%3;
		std::vector<double> ref = denseSolve(A, b);
		if (n == 1) {
			double a = A.data()[0];
			A.factorILU0();
			EXPECT_EQ(A.data()[0], a);
		}
		else
			A.factorILU0();
		A.solveWithILU0(b.data());
		for (unsigned int i = 0; i < n; ++i)
			EXPECT_NEAR(b[i], ref[i], 1e-13*std::fabs(ref[i]) + 1e-15) << "n=" << n << " i=" << i;
	}
}


TEST(SparseMatrixCSR, ReciprocalPivotSolveEqualsDividingSolve) {
	// the multiplying substitutions against the dividing ones, on symmetric and unsymmetric random
	// patterns; the solution may be written over the right-hand side
	std::mt19937 rng(23);
	for (int trial = 0; trial < 8; ++trial) {
		// symmetric patterns without, unsymmetric ones with the transposed index
		Pattern p = randomPattern(5 + 7*trial, 0.2, trial % 2 == 0, rng);
		const bool withIndex = trial % 2 != 0;
		OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data(),
								 withIndex ? p.iaT.data() : nullptr, withIndex ? p.jaT.data() : nullptr);
		fillDominant(A, rng);
		A.factorILU0();
		std::vector<unsigned int> diag(p.n);
		OLMMK::csr_diagonal_positions(p.n, A.ia(), A.ja(), diag.data());
		for (unsigned int i = 0; i < p.n; ++i)
			ASSERT_EQ(diag[i], A.dataIndex(i, i));
		std::vector<double> inv(p.n);
		OLMMK::ilu_reciprocal_pivots(p.n, diag.data(), A.data(), inv.data());
		std::vector<double> b(p.n), ref(p.n), x(p.n);
		for (unsigned int i = 0; i < p.n; ++i) b[i] = std::sin(1.0 + i);
		ref = b;
		A.solveWithILU0(ref.data());
		OLMMK::ilu_backsolve_csr_reciprocal(p.n, A.ia(), A.ja(), diag.data(), inv.data(), A.data(), b.data(), x.data());
		std::vector<double> inPlace(b);
		OLMMK::ilu_backsolve_csr_reciprocal(p.n, A.ia(), A.ja(), diag.data(), inv.data(), A.data(),
											inPlace.data(), inPlace.data());
		for (unsigned int i = 0; i < p.n; ++i) {
			EXPECT_NEAR(x[i], ref[i], 1e-14*(1 + std::fabs(ref[i]))) << "trial " << trial << " i=" << i;
			EXPECT_EQ(inPlace[i], x[i]);
		}
	}
}


namespace {

// independent tridiagonal chains of the given lengths coupled to a last row and column at both
// ends of each chain (a room node with its constructions)
Pattern chainsWithCouplingNode(const std::vector<unsigned int> & chains) {
	PosSet pos;
	unsigned int n = 0;
	for (unsigned int len : chains) {
		for (unsigned int j = n; j < n + len; ++j) {
			pos.insert({j, j});
			if (j > n) { pos.insert({j, j-1}); pos.insert({j-1, j}); }
		}
		n += len;
	}
	unsigned int f = 0;
	for (unsigned int len : chains) {
		pos.insert({f + len - 1, n}); pos.insert({n, f + len - 1});
		pos.insert({f, n}); pos.insert({n, f});
		f += len;
	}
	pos.insert({n, n});
	return makePattern(n + 1, pos);
}

} // namespace


TEST(SparseMatrixCSR, LevelOrderedSolveIsBitIdenticalToRowOrderSolve) {
	// chains coupled to one node, and random patterns; the level-ordered substitutions give the
	// same bits
	std::mt19937 rng(41);
	std::vector<Pattern> patterns;
	patterns.push_back(chainsWithCouplingNode({9, 1, 5, 12}));
	for (int trial = 0; trial < 6; ++trial)
		patterns.push_back(randomPattern(3 + 9*trial, 0.15, trial % 2 == 0, rng));
	for (const Pattern & p : patterns) {
		OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
		fillDominant(A, rng);
		A.factorILU0();
		std::vector<unsigned int> diag(p.n), fwd(p.n), bwd(p.n);
		OLMMK::csr_diagonal_positions(p.n, A.ia(), A.ja(), diag.data());
		OLMMK::ilu_substitution_orders(p.n, A.ia(), A.ja(), diag.data(), fwd.data(), bwd.data());
		// each order is a permutation in which every row comes after the rows it reads
		for (const std::vector<unsigned int> * order : { &fwd, &bwd }) {
			const bool forward = order == &fwd;
			std::vector<unsigned int> position(p.n, p.n);
			for (unsigned int q = 0; q < p.n; ++q) {
				ASSERT_LT((*order)[q], p.n);
				ASSERT_EQ(position[(*order)[q]], p.n) << "row listed twice";
				position[(*order)[q]] = q;
			}
			for (unsigned int i = 0; i < p.n; ++i)
				for (unsigned int k = forward ? A.ia()[i] : diag[i] + 1, end = forward ? diag[i] : A.ia()[i+1]; k < end; ++k)
					EXPECT_LT(position[A.ja()[k]], position[i]) << (forward ? "forward" : "backward") << " row " << i;
		}
		std::vector<double> inv(p.n), b(p.n), ref(p.n), x(p.n);
		OLMMK::ilu_reciprocal_pivots(p.n, diag.data(), A.data(), inv.data());
		for (unsigned int i = 0; i < p.n; ++i) b[i] = std::cos(0.3 + 1.7*i);
		OLMMK::ilu_backsolve_csr_reciprocal(p.n, A.ia(), A.ja(), diag.data(), inv.data(), A.data(), b.data(), ref.data());
		OLMMK::ilu_backsolve_csr_ordered(p.n, A.ia(), A.ja(), diag.data(), inv.data(), A.data(),
										 fwd.data(), bwd.data(), b.data(), x.data());
		std::vector<double> inPlace(b);
		OLMMK::ilu_backsolve_csr_ordered(p.n, A.ia(), A.ja(), diag.data(), inv.data(), A.data(),
										 fwd.data(), bwd.data(), inPlace.data(), inPlace.data());
		EXPECT_EQ(0, std::memcmp(x.data(), ref.data(), p.n*sizeof(double))) << "n=" << p.n;
		EXPECT_EQ(0, std::memcmp(inPlace.data(), ref.data(), p.n*sizeof(double))) << "n=" << p.n;
	}
	// the chains interleave: the first rows of all four chains lead the forward order
	const Pattern & chain = patterns[0];
	OLMMK::SparseMatrixCSR A(chain.n, chain.nnz(), chain.ia.data(), chain.ja.data());
	std::vector<unsigned int> diag(chain.n), fwd(chain.n), bwd(chain.n);
	OLMMK::csr_diagonal_positions(chain.n, A.ia(), A.ja(), diag.data());
	OLMMK::ilu_substitution_orders(chain.n, A.ia(), A.ja(), diag.data(), fwd.data(), bwd.data());
	EXPECT_EQ(std::vector<unsigned int>({0, 9, 10, 15}), std::vector<unsigned int>(fwd.begin(), fwd.begin() + 4));
	EXPECT_EQ(27u, fwd.back()); // the coupling row reads every chain
	EXPECT_EQ(27u, bwd.front()); // and is the first of the backward substitution
}


TEST(SparseMatrixCSR, RecordedFactorizationIsBitIdenticalToFactorILU0) {
	// chains coupled to one node with and without transposed index, random symmetric patterns
	// without and unsymmetric ones with it; a zero pivot as well, whose non-finite values must
	// come out the same
	std::mt19937 rng(57);
	struct Case { Pattern p; bool withIndex; bool zeroPivot; };
	std::vector<Case> cases;
	cases.push_back({chainsWithCouplingNode({9, 1, 5, 12}), false, false});
	cases.push_back({chainsWithCouplingNode({2, 7, 3}), true, false});
	cases.push_back({chainsWithCouplingNode({6, 4}), false, true});
	cases.push_back({tridiagonal(1), false, false});
	for (int trial = 0; trial < 6; ++trial)
		cases.push_back({randomPattern(4 + 8*trial, 0.2, trial % 2 == 0, rng), trial % 2 != 0, false});
	for (const Case & c : cases) {
		const Pattern & p = c.p;
		OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data(),
								 c.withIndex ? p.iaT.data() : nullptr, c.withIndex ? p.jaT.data() : nullptr);
		fillDominant(A, rng);
		if (c.zeroPivot)
			A(0, 0) = 0;
		std::vector<double> recorded(A.data(), A.data() + p.nnz());
		A.factorILU0();
		std::vector<unsigned int> diag(p.n), stepStarts, ops;
		OLMMK::csr_diagonal_positions(p.n, A.ia(), A.ja(), diag.data());
		ASSERT_TRUE(OLMMK::ilu_record_factorization(p.n, A.ia(), A.ja(), c.withIndex ? A.iaT() : A.ia(),
													c.withIndex ? A.jaT() : A.ja(), diag.data(), stepStarts, ops));
		ASSERT_EQ(stepStarts.size() % 3, 1u);
		const unsigned int steps = static_cast<unsigned int>(stepStarts.size() / 3);
		std::vector<double> inv(p.n), invRef(p.n);
		OLMMK::ilu_factor_csr_recorded(p.n, diag.data(), steps, stepStarts.data(), ops.data(), recorded.data(), inv.data());
		OLMMK::ilu_reciprocal_pivots(p.n, diag.data(), A.data(), invRef.data());
		EXPECT_EQ(0, std::memcmp(recorded.data(), A.data(), p.nnz()*sizeof(double))) << "n=" << p.n;
		EXPECT_EQ(0, std::memcmp(inv.data(), invRef.data(), p.n*sizeof(double))) << "n=" << p.n;
		if (c.zeroPivot) {
			EXPECT_FALSE(std::isfinite(A.value(0, 1)));
		}
	}
	// the chains overlap: far fewer steps than the rows' pivots, divisions and eliminations in sequence
	const Pattern chains = chainsWithCouplingNode({12, 12, 12, 12});
	std::vector<unsigned int> diag(chains.n), stepStarts, ops;
	OLMMK::csr_diagonal_positions(chains.n, chains.ia.data(), chains.ja.data(), diag.data());
	ASSERT_TRUE(OLMMK::ilu_record_factorization(chains.n, chains.ia.data(), chains.ja.data(), chains.ia.data(),
												chains.ja.data(), diag.data(), stepStarts, ops));
	EXPECT_LT(stepStarts.size() / 3, chains.n);

	// an elimination without a stored multiplier (unsymmetric pattern taken as symmetric) cannot
	// be recorded
	const Pattern upper = makePattern(2, PosSet{{0, 0}, {0, 1}, {1, 1}});
	std::vector<unsigned int> upperDiag = {0, 2};
	stepStarts.assign(1, 7);
	EXPECT_FALSE(OLMMK::ilu_record_factorization(2, upper.ia.data(), upper.ja.data(), upper.ia.data(), upper.ja.data(),
												 upperDiag.data(), stepStarts, ops));
	EXPECT_EQ(stepStarts, std::vector<unsigned int>{7}) << "nothing recorded";
}


TEST(SparseMatrixCSR, ZeroPivotGivesNonFiniteFactorsWithoutError) {
	Pattern p = tridiagonal(3);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data());
	A(0,1) = 1; A(1,0) = 1; A(1,1) = 2; A(1,2) = 1; A(2,1) = 1; A(2,2) = 2; // A(0,0) stays 0
	EXPECT_NO_THROW(A.factorILU0());
	EXPECT_FALSE(std::isfinite(A.value(0, 1)));
}


TEST(SparseMatrixCSR, SerializationRoundTripAndSizes) {
	std::mt19937 rng(7);
	for (bool withTranspose : {false, true}) {
		Pattern p = randomPattern(12, 0.2, !withTranspose, rng);
		OLMMK::SparseMatrixCSR A;
		if (withTranspose)
			A.resize(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
		else
			A.resize(p.n, p.nnz(), p.ia.data(), p.ja.data());
		fillDominant(A, rng);
		const std::size_t expected = 17 + 12*std::size_t(p.nnz()) + 4*std::size_t(p.n + 1)
									 + (withTranspose ? 4*std::size_t(p.n + 1 + p.nnz()) : 0);
		ASSERT_EQ(A.serializationSize(), expected);
		std::vector<char> buf(expected + 8, 0);
		void * ptr = buf.data();
		A.serialize(ptr);
		EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(expected));
		EXPECT_EQ(buf[0], 5);

		// deserialize into a matrix of the same sizes
		OLMMK::SparseMatrixCSR B;
		if (withTranspose)
			B.resize(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
		else
			B.resize(p.n, p.nnz(), p.ia.data(), p.ja.data());
		ptr = buf.data();
		B.deserialize(ptr);
		EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(expected));
		EXPECT_EQ(std::memcmp(A.data(), B.data(), 8*A.nnz()), 0);
		EXPECT_TRUE(std::equal(p.ja.begin(), p.ja.end(), B.ja()));

		// recreate into an empty matrix takes sizes, pattern and transposed index
		OLMMK::SparseMatrixCSR C;
		ptr = buf.data();
		C.recreate(ptr);
		EXPECT_EQ(static_cast<char*>(ptr) - buf.data(), static_cast<std::ptrdiff_t>(expected));
		EXPECT_EQ(C.n(), p.n);
		EXPECT_EQ(C.hasTransposeIndex(), withTranspose);
		EXPECT_EQ(std::memcmp(A.data(), C.data(), 8*A.nnz()), 0);
		EXPECT_EQ(C.serializationSize(), expected);
	}
}


// appends the raw little-endian bytes of values to a byte vector
template <typename T>
void appendBytes(std::vector<char> & out, std::initializer_list<T> values) {
	for (T v : values) {
		const char * c = reinterpret_cast<const char*>(&v);
		out.insert(out.end(), c, c + sizeof(T));
	}
}

TEST(SparseMatrixCSR, RecordLayoutFieldByField) {
	// a 2 x 2 matrix with an unsymmetric pattern {(0,0), (0,1), (1,1)} and its transposed index
	const unsigned int ia[] = {0, 2, 3}, ja[] = {0, 1, 1}, iaT[] = {0, 1, 3}, jaT[] = {0, 0, 1};
	OLMMK::SparseMatrixCSR A(2, 3, ia, ja, iaT, jaT);
	A(0, 0) = 1.5;
	A(0, 1) = -2.25;
	A(1, 1) = 3.0;
	std::vector<char> expected;
	appendBytes<unsigned char>(expected, {5});
	appendBytes<std::uint32_t>(expected, {2, 3, 3, 3});
	appendBytes<double>(expected, {1.5, -2.25, 3.0});
	appendBytes<std::uint32_t>(expected, {0, 2, 3, 0, 1, 1, 0, 1, 3, 0, 0, 1});
	ASSERT_EQ(A.serializationSize(), expected.size());
	std::vector<char> buf(expected.size());
	void * ptr = buf.data();
	A.serialize(ptr);
	EXPECT_EQ(buf, expected);
}


TEST(SparseMatrixCSR, DeserializeRefusesForeignRecords) {
	Pattern p = tridiagonal(5);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data());
	for (unsigned int k = 0; k < A.nnz(); ++k) A.data()[k] = k + 1.0;
	std::vector<char> buf(A.serializationSize());
	void * ptr = buf.data();
	A.serialize(ptr);

	Pattern q = tridiagonal(6);
	OLMMK::SparseMatrixCSR other(q.n, q.nnz(), q.ia.data(), q.ja.data());
	ptr = buf.data();
	try { other.deserialize(ptr); FAIL(); }
	catch (OLM::Exception & ex) {
		EXPECT_STREQ(ex.what(), "Invalid matrix dimensions in binary data storage (target matrix not properly resized?).");
	}
	std::vector<char> band = buf;
	band[0] = 2;
	OLMMK::SparseMatrixCSR B(p.n, p.nnz(), p.ia.data(), p.ja.data());
	ptr = band.data();
	try { B.deserialize(ptr); FAIL(); }
	catch (OLM::Exception & ex) { EXPECT_STREQ(ex.what(), "Invalid matrix type in binary data storage."); }
	ptr = band.data();
	EXPECT_THROW(B.recreate(ptr), OLM::Exception);

	// a corrupted column index is refused and the target keeps its values
	std::vector<char> corrupt = buf;
	const std::size_t jaOffset = 17 + 8*A.nnz() + 4*(p.n + 1);
	unsigned int bad = 99;
	std::memcpy(corrupt.data() + jaOffset + 4, &bad, 4);
	B(0, 0) = 42;
	ptr = corrupt.data();
	EXPECT_THROW(B.deserialize(ptr), OLM::Exception);
	EXPECT_EQ(B.value(0, 0), 42.0);
	EXPECT_EQ(B.ja()[1], 1u);
}


TEST(SparseMatrixCSR, OwnPatternIsReadWithoutCheckOtherPatternsAreChecked) {
	// unsymmetric pattern with a transposed index: a record of the matrix's own pattern restores
	// the values; a record that differs in the transposed index only, even in its last entry, is
	// read through the pattern check (taken when valid, refused when not)
	const unsigned int ia[] = {0, 2, 4, 5}, ja[] = {0, 1, 0, 1, 2}, iaT[] = {0, 2, 4, 5}, jaT[] = {0, 1, 0, 1, 2};
	OLMMK::SparseMatrixCSR A(3, 5, ia, ja, iaT, jaT);
	for (unsigned int k = 0; k < 5; ++k) A.data()[k] = k + 0.5;
	std::vector<char> own(A.serializationSize());
	void * ptr = own.data();
	A.serialize(ptr);
	for (unsigned int k = 0; k < 5; ++k) A.data()[k] = -1;
	ptr = own.data();
	A.deserialize(ptr);
	EXPECT_EQ(static_cast<char*>(ptr) - own.data(), static_cast<std::ptrdiff_t>(own.size()));
	for (unsigned int k = 0; k < 5; ++k) EXPECT_EQ(A.data()[k], k + 0.5);

	const std::size_t jaTOffset = own.size() - 4*5;
	// rows of column 0 listed in the other order: a valid transposed index that differs
	std::vector<char> swapped = own;
	const unsigned int rows10[] = {1, 0};
	std::memcpy(swapped.data() + jaTOffset, rows10, 8);
	ptr = swapped.data();
	A.deserialize(ptr);
	EXPECT_EQ(A.jaT()[0], 1u);
	EXPECT_EQ(A.jaT()[1], 0u);
	// the last row number out of range: refused, the matrix keeps what it had
	std::vector<char> bad = own;
	const unsigned int row9 = 9;
	std::memcpy(bad.data() + own.size() - 4, &row9, 4);
	A.data()[4] = 7;
	ptr = bad.data();
	EXPECT_THROW(A.deserialize(ptr), OLM::Exception);
	EXPECT_EQ(A.data()[4], 7.0);
	EXPECT_EQ(A.jaT()[4], 2u);
}


TEST(SparseMatrixCSR, DamagedRecordsAreRefusedOrReadConsistently) {
	// every cut and a fixed-seed set of byte changes of a record with a transposed index: a refused
	// record leaves the matrix as it was, an accepted one holds a pattern that the element access,
	// the product and both ILU(0) steps can work on
	std::mt19937 rng(7);
	Pattern p = randomPattern(7, 0.3, false, rng);
	OLMMK::SparseMatrixCSR A(p.n, p.nnz(), p.ia.data(), p.ja.data(), p.iaT.data(), p.jaT.data());
	fillDominant(A, rng);
	auto state = [&]() {
		std::vector<char> b(A.serializationSize());
		void * q = b.data();
		A.serialize(q);
		return b;
	};
	const std::vector<char> valid = state();
	std::vector<double> x(p.n, 1.0), r(p.n);
	unsigned int refused = feedDamagedSections(valid,
		[&](void *& ptr) { A.deserialize(ptr); },
		[&]() { std::vector<char> b(valid); void * q = b.data(); A.deserialize(q); },
		state,
		[&]() {
			A.multiply(x.data(), r.data());
			for (unsigned int i = 0; i < p.n; ++i)
				EXPECT_NE(A.dataIndex(i, i), A.dataSize());
			A.factorILU0();
			A.solveWithILU0(r.data());
		});
	EXPECT_GT(refused, 0u);
}


TEST(DenseLU, PivotingAndZeroPivots) {
	// equal magnitudes in column 0: the first row stays the pivot
	std::vector<double> a = {2, -2, 1, 3}; // column-major: (0,0)=2 (1,0)=-2 (0,1)=1 (1,1)=3
	std::vector<unsigned int> piv(2);
	EXPECT_EQ(OLMMK::lu_factor_dense(2, a.data(), piv.data()), 0);
	EXPECT_EQ(piv[0], 0u);
	// singular: the second column becomes zero at the diagonal
	std::vector<double> s = {1, 2, 2, 4};
	EXPECT_EQ(OLMMK::lu_factor_dense(2, s.data(), piv.data()), 2);
	std::vector<double> z = {0, 0, 1, 1};
	EXPECT_EQ(OLMMK::lu_factor_dense(2, z.data(), piv.data()), 1);
	EXPECT_EQ(OLMMK::lu_factor_dense(0, nullptr, nullptr), 0);
}


TEST(DenseLU, BitIdenticalToSundialsGETRF) {
	std::mt19937 rng(17);
	std::uniform_real_distribution<double> u(-1, 1);
	for (int trial = 0; trial < 6; ++trial) {
		const int n = 3 + 5*trial;
		const bool pivotHeavy = trial % 2 == 1; // tiny diagonal forces a row swap in every column
		std::vector<double> a(n*n);
		realtype ** ref = SUNDlsMat_newDenseMat(n, n);
		for (int j = 0; j < n; ++j)
			for (int i = 0; i < n; ++i) {
				double v = u(rng);
				if (i == j) v = pivotHeavy ? 1e-6*v : v + (v < 0 ? -n : n);
				a[j*n + i] = ref[j][i] = v;
			}
		std::vector<unsigned int> piv(n);
		std::vector<sunindextype> refPiv(n);
		ASSERT_EQ(OLMMK::lu_factor_dense(n, a.data(), piv.data()), 0);
		ASSERT_EQ(SUNDlsMat_denseGETRF(ref, n, n, refPiv.data()), 0);
		for (int j = 0; j < n; ++j) {
			EXPECT_EQ(piv[j], static_cast<unsigned int>(refPiv[j]));
			EXPECT_EQ(std::memcmp(&a[j*n], ref[j], n*sizeof(double)), 0) << "column " << j;
		}
		SUNDlsMat_destroyMat(ref);
	}
}


TEST(VectorOperations, ResultsAndAliasing) {
	for (int n : {0, 1, 7, 8, 9, 23}) {
		std::vector<double> x(n + 1), y(n + 1), z(n + 1);
		for (int i = 0; i <= n; ++i) { x[i] = i + 0.5; y[i] = 2.0*i - 1; z[i] = -3; }
		const double guard = 1234.5;
		x[n] = y[n] = z[n] = guard; // element behind the range must stay untouched

		std::vector<double> r = y;
		OLMMK::vector_add(n, 2.5, x.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], y[i] + 2.5*x[i]);
		r = y;
		OLMMK::vector_add(n, 1.0, x.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], y[i] + x[i]);
		r = z;
		OLMMK::vector_copy(static_cast<unsigned int>(n), x.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], x[i]);
		EXPECT_EQ(r[n], guard);
		r = z;
		OLMMK::vector_linear_sum(n, 2.0, x.data(), -3.0, y.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], 2.0*x[i] - 3.0*y[i]);
		r = x; // z aliases x
		OLMMK::vector_linear_sum(n, 2.0, r.data(), -3.0, y.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], 2.0*x[i] - 3.0*y[i]);
		r = z;
		OLMMK::vector_scale(n, -0.5, x.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], -0.5*x[i]);
		r = x;
		OLMMK::vector_scale_by(n, 4.0, r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], 4.0*x[i]);
		r = y;
		OLMMK::vector_sub(n, x.data(), r.data());
		for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], y[i] - x[i]);
		EXPECT_EQ(r[n], guard);
	}
}
