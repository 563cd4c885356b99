// Block-tridiagonal linear solver of CVODE: difference-quotient Jacobian, reuse decisions of the
// linear-solver interface, failures of the Jacobian and the attach checks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <cvode_impl.h>
#include <cvode_ls_impl.h>

#include "CVBTridiag.h"
#include "sundials_btridiag.h"

namespace {

/*! y' = A*y with a block-tridiagonal A including both corner blocks; the right-hand side can be
	made to fail. */
struct BlockModel {
	BlockModel(int nb, int bs) : nb(nb), bs(bs), n(nb*bs), A(static_cast<std::size_t>(n)*n, 0.0) {
		unsigned int seed = 777;
		auto next = [&seed]() { seed = seed*1103515245u + 12345u; return ((seed >> 8) % 2001)/1000.0 - 1.0; };
		for (int i = 0; i < n; ++i)
			for (int j = 0; j < n; ++j) {
				const int bi = i/bs, bj = j/bs;
				if (std::abs(bi - bj) <= 1 || (bi == 0 && bj == 2) || (bi == nb - 1 && bj == nb - 3))
					A[static_cast<std::size_t>(i)*n + j] = next() + (i == j ? -4.0 : 0.0);
			}
	}
	int nb, bs, n;
	std::vector<double> A;
	int nCalls = 0;
	int failResult = 0;
};

int blockModelRhs(realtype, N_Vector y, N_Vector ydot, void * user_data) {
	BlockModel * m = static_cast<BlockModel *>(user_data);
	++m->nCalls;
	const double * yd = N_VGetArrayPointer(y);
	double * f = N_VGetArrayPointer(ydot);
	for (int i = 0; i < m->n; ++i) {
		f[i] = 0;
		for (int j = 0; j < m->n; ++j)
			f[i] += m->A[static_cast<std::size_t>(i)*m->n + j]*yd[j];
	}
	return m->failResult;
}

struct ErrorLog {
	std::vector<std::string> modules;
	std::vector<std::string> messages;
};

void recordError(int, const char * module, const char *, char * msg, void * data) {
	ErrorLog * log = static_cast<ErrorLog *>(data);
	log->modules.push_back(module);
	log->messages.push_back(msg);
}

/*! Element (i, j) of a block-tridiagonal matrix, 0 outside its blocks. */
double btElement(SUNDlsMat M, int i, int j) {
	const int nb = static_cast<int>(M->N), bs = static_cast<int>(M->M);
	const int bi = i/bs, bj = j/bs, r = i % bs, c = j % bs;
	const double * block = nullptr;
	if (bj == bi) block = M->cols[nb + bi];
	else if (bj == bi - 1) block = M->cols[bi];
	else if (bj == bi + 1) block = M->cols[2*nb + bi];
	else if (bi == 0 && bj == 2) block = M->cols[0];
	else if (bi == nb - 1 && bj == nb - 3) block = M->cols[3*nb - 1];
	return block != nullptr ? block[r + c*bs] : 0.0;
}

} // namespace


class CVBTridiagModule : public ::testing::Test {
protected:
	void create(int nb, int bs) {
		m_model.reset(new BlockModel(nb, bs));
		ASSERT_EQ(SUNContext_Create(nullptr, &m_ctx), 0);
		m_y = N_VNew_Serial(m_model->n, m_ctx);
		for (int i = 0; i < m_model->n; ++i)
			NV_Ith_S(m_y, i) = 1.0 + 0.25*i;
		m_mem = CVodeCreate(CV_BDF, m_ctx);
		ASSERT_EQ(CVodeInit(m_mem, blockModelRhs, 0.0, m_y), CV_SUCCESS);
		CVodeSStolerances(m_mem, 1e-6, 1e-8);
		CVodeSetUserData(m_mem, m_model.get());
		CVodeSetErrHandlerFn(m_mem, recordError, &m_errors);
		m_fy = N_VClone(m_y);
		m_tmp[0] = N_VClone(m_y);
		m_tmp[1] = N_VClone(m_y);
		m_tmp[2] = N_VClone(m_y);
	}
	void TearDown() override {
		if (m_mem != nullptr)
			CVodeFree(&m_mem);
		if (m_LS != nullptr)
			SUNLinSolFree(m_LS);
		if (m_A != nullptr)
			SUNMatDestroy(m_A);
		for (N_Vector v : {m_y, m_fy, m_tmp[0], m_tmp[1], m_tmp[2]})
			if (v != nullptr)
				N_VDestroy(v);
		if (m_ctx != nullptr)
			SUNContext_Free(&m_ctx);
	}
	/*! Attaches the module and prepares the memory for direct calls of the linear-solver interface. */
	void attach() {
		ASSERT_EQ(CVBTridiag(m_mem, m_model->nb, m_model->bs, &m_LS, &m_A), 0);
		CVodeMem cv = cvMem();
		ASSERT_EQ(cv->cv_linit(cv), 0);
		N_VConst(1.0, cv->cv_ewt);
		cv->cv_h = 1e-3;
		cv->cv_gamma = cv->cv_gammap = 1e-3;
		cv->cv_tn = 0;
		cv->cv_nst = 0;
		blockModelRhs(0, m_y, m_fy, m_model.get());
		m_model->nCalls = 0;
	}
	int setup(int convfail, booleantype * jcur = nullptr) {
		CVodeMem cv = cvMem();
		booleantype j = SUNFALSE;
		int res = cv->cv_lsetup(cv, convfail, m_y, m_fy, &j, m_tmp[0], m_tmp[1], m_tmp[2]);
		if (jcur != nullptr)
			*jcur = j;
		return res;
	}
	CVodeMem cvMem() { return static_cast<CVodeMem>(m_mem); }
	CVLsMem lsMem() { return static_cast<CVLsMem>(cvMem()->cv_lmem); }

	std::unique_ptr<BlockModel>	m_model;
	SUNContext		m_ctx = nullptr;
	void			*m_mem = nullptr;
	N_Vector		m_y = nullptr;
	N_Vector		m_fy = nullptr;
	N_Vector		m_tmp[3] = {nullptr, nullptr, nullptr};
	SUNLinearSolver	m_LS = nullptr;
	SUNMatrix		m_A = nullptr;
	ErrorLog		m_errors;
};


TEST_F(CVBTridiagModule, DifferenceQuotientsReproduceBlockJacobianWithCornerBlocks) {
	create(6, 2);
	attach();
	booleantype jcur = SUNFALSE;
	ASSERT_EQ(setup(CV_NO_FAILURES, &jcur), 0);
	EXPECT_TRUE(jcur);
	// 3*blockSize evaluations, counted by CVODE's interface
	EXPECT_EQ(m_model->nCalls, 6);
	long int nje = 0, nfeDQ = 0;
	CVodeGetNumJacEvals(m_mem, &nje);
	CVodeGetNumLinRhsEvals(m_mem, &nfeDQ);
	EXPECT_EQ(nje, 1);
	EXPECT_EQ(nfeDQ, 6);
	// the saved Jacobian equals A everywhere: all blocks including (0,2) and (5,3), zeros elsewhere
	SUNDlsMat J = SUNMatrix_BTridiag_Blocks(lsMem()->savedJ);
	ASSERT_NE(J, nullptr);
	const int n = m_model->n;
	for (int i = 0; i < n; ++i)
		for (int j = 0; j < n; ++j)
			EXPECT_NEAR(btElement(J, i, j), m_model->A[static_cast<std::size_t>(i)*n + j], 1e-6) << i << "," << j;
	EXPECT_NE(m_model->A[0*n + 2*2], 0.0);
	EXPECT_TRUE(m_errors.messages.empty());
}


TEST_F(CVBTridiagModule, EvaluationCountDoesNotGrowWithBlockCount) {
	create(20, 3);
	attach();
	ASSERT_EQ(setup(CV_NO_FAILURES), 0);
	EXPECT_EQ(m_model->nCalls, 9);
}


TEST_F(CVBTridiagModule, SolveGivesInverseOfIterationMatrixAndScalesForChangedGamma) {
	create(5, 2);
	attach();
	ASSERT_EQ(setup(CV_NO_FAILURES), 0);
	const int n = m_model->n;
	const double gamma = cvMem()->cv_gamma;
	for (double gamrat : {1.0, 3.0}) {
		N_Vector b = N_VClone(m_y);
		for (int i = 0; i < n; ++i)
			NV_Ith_S(b, i) = std::sin(1.0 + i);
		cvMem()->cv_gamrat = gamrat;
		ASSERT_EQ(cvMem()->cv_lsolve(cvMem(), b, cvMem()->cv_ewt, m_y, m_fy), 0);
		// (I - gamma*A) x = b, x = b' * (1 + gamrat)/2
		for (int i = 0; i < n; ++i) {
			double Mx = 0;
			for (int j = 0; j < n; ++j) {
				const double x = NV_Ith_S(b, j)*(1 + gamrat)/2;
				Mx += ((i == j ? 1.0 : 0.0) - gamma*m_model->A[static_cast<std::size_t>(i)*n + j])*x;
			}
			EXPECT_NEAR(Mx, std::sin(1.0 + i), 1e-8) << "gamrat " << gamrat << " row " << i;
		}
		N_VDestroy(b);
	}
}


struct ReuseCase {
	const char *	name;
	int				convfail;
	double			gammaRatio;		// gamma / gammap
	long int		stepsAfter;		// nst - nstlj
	bool			newJacobian;
};

class CVBTridiagReuse : public CVBTridiagModule, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(CVBTridiagReuse, DecidesLikeTheRule) {
	const ReuseCase & c = GetParam();
	create(4, 2);
	attach();
	ASSERT_EQ(setup(CV_NO_FAILURES), 0);
	m_model->nCalls = 0;
	cvMem()->cv_nst = c.stepsAfter;
	cvMem()->cv_gamma = cvMem()->cv_gammap*c.gammaRatio;
	booleantype jcur = SUNFALSE;
	ASSERT_EQ(setup(c.convfail, &jcur), 0);
	long int nje = 0;
	CVodeGetNumJacEvals(m_mem, &nje);
	EXPECT_EQ(nje, c.newJacobian ? 2 : 1);
	EXPECT_EQ(jcur != SUNFALSE, c.newJacobian);
	EXPECT_EQ(m_model->nCalls, c.newJacobian ? 6 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CVBTridiagReuse, ::testing::Values(
	ReuseCase{"NoFailure", CV_NO_FAILURES, 1.5, 10, false},
	ReuseCase{"BadJSmallGammaChange", CV_FAIL_BAD_J, 1.19, 10, true},
	ReuseCase{"BadJLargeGammaChange", CV_FAIL_BAD_J, 1.21, 10, false},
	ReuseCase{"BadJGammaDown", CV_FAIL_BAD_J, 0.85, 10, true},
	ReuseCase{"OtherFailure", CV_FAIL_OTHER, 2.0, 10, true},
	ReuseCase{"FiftiethStep", CV_NO_FAILURES, 1.0, 50, false},
	ReuseCase{"FiftyFirstStep", CV_NO_FAILURES, 1.0, 51, true}),
	[](const ::testing::TestParamInfo<ReuseCase> & info) { return std::string(info.param.name); });


TEST_F(CVBTridiagModule, JacobianFailuresOfRightHandSide) {
	create(4, 2);
	attach();
	// recoverable: setup 1, last flag CVLS_JACFUNC_RECVR, no report
	m_model->failResult = 1;
	EXPECT_EQ(setup(CV_NO_FAILURES), 1);
	long int flag = 0;
	CVodeGetLastLinFlag(m_mem, &flag);
	EXPECT_EQ(flag, CVLS_JACFUNC_RECVR);
	EXPECT_TRUE(m_errors.messages.empty());
	// unrecoverable: setup -1 with the interface's report
	m_model->failResult = -1;
	EXPECT_EQ(setup(CV_NO_FAILURES), -1);
	CVodeGetLastLinFlag(m_mem, &flag);
	EXPECT_EQ(flag, CVLS_JACFUNC_UNRECVR);
	ASSERT_EQ(m_errors.messages.size(), 1u);
	EXPECT_EQ(m_errors.messages[0], "The Jacobian routine failed in an unrecoverable manner.");
}


TEST_F(CVBTridiagModule, SingularDiagonalBlockIsRecoverable) {
	create(4, 2);
	attach();
	// zero matrix with a singular diagonal block in block row 2 (counted from 1)
	SUNDlsMat M = SUNMatrix_BTridiag_Blocks(m_A);
	BTridiagSetToZero(M);
	BTridiagAddIdentity(M);
	M->cols[4 + 1][0] = 0;
	EXPECT_EQ(SUNLinSolSetup(m_LS, m_A), 2);
	// a solve after the failed factorisation is refused instead of using the partial factors
	N_Vector b = N_VClone(m_y);
	EXPECT_LT(SUNLinSolSolve(m_LS, m_A, b, m_y, 0), 0);
	N_VDestroy(b);

	// a matrix of three blocks cannot be factored: the set-up fails unrecoverably and no solve runs
	SUNMatrix A3 = SUNMatrix_BTridiag(3, 2, m_mem, m_ctx);
	ASSERT_NE(A3, nullptr);
	SUNMatZero(A3);
	SUNMatScaleAddI(0.0, A3);
	EXPECT_LT(SUNLinSolSetup(m_LS, A3), 0);
	N_Vector b3 = N_VNew_Serial(6, m_ctx), x3 = N_VNew_Serial(6, m_ctx);
	N_VConst(1.0, b3);
	EXPECT_LT(SUNLinSolSolve(m_LS, A3, x3, b3, 0), 0);
	N_VDestroy(b3);
	N_VDestroy(x3);
	SUNMatDestroy(A3);
}


struct AttachCase {
	const char *	name;
	int				nb;
	int				bs;
	int				result;
};

class CVBTridiagAttach : public CVBTridiagModule, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(CVBTridiagAttach, RefusesBeforeTouchingAttachedSolver) {
	create(6, 2);
	// a dense solver is attached first and must survive a refused attach
	SUNMatrix D = SUNDenseMatrix(12, 12, m_ctx);
	SUNLinearSolver DLS = SUNLinSol_Dense(m_y, D, m_ctx);
	ASSERT_EQ(CVodeSetLinearSolver(m_mem, DLS, D), CVLS_SUCCESS);
	void * lmem = cvMem()->cv_lmem;
	SUNLinearSolver LS = nullptr;
	SUNMatrix A = nullptr;
	EXPECT_EQ(CVBTridiag(m_mem, GetParam().nb, GetParam().bs, &LS, &A), GetParam().result);
	EXPECT_EQ(LS, nullptr);
	EXPECT_EQ(A, nullptr);
	EXPECT_EQ(cvMem()->cv_lmem, lmem);
	EXPECT_EQ(static_cast<CVLsMem>(lmem)->LS, DLS);
	ASSERT_EQ(m_errors.modules.size(), 1u);
	EXPECT_EQ(m_errors.modules[0], "CVBTRIDIAG");
	// the dense solver still integrates
	realtype t = 0;
	EXPECT_GE(CVode(m_mem, 0.1, m_y, &t, CV_NORMAL), 0);
	CVodeFree(&m_mem);
	SUNLinSolFree(DLS);
	SUNMatDestroy(D);
}

INSTANTIATE_TEST_SUITE_P(Cases, CVBTridiagAttach, ::testing::Values(
	AttachCase{"BlockSizeZero", 12, 0, -3},
	AttachCase{"NoBlocks", 0, 12, -3},
	AttachCase{"ThreeBlocks", 3, 4, -3},
	AttachCase{"WrongUnknownCount", 5, 2, -3},
	AttachCase{"NegativeBlocks", -6, -2, -3}),
	[](const ::testing::TestParamInfo<AttachCase> & info) { return std::string(info.param.name); });


TEST(CVBTridiagAttachMemory, MissingMemoryIsReported) {
	SUNLinearSolver LS = nullptr;
	SUNMatrix A = nullptr;
	EXPECT_EQ(CVBTridiag(nullptr, 4, 2, &LS, &A), -1);
	EXPECT_EQ(LS, nullptr);
}


TEST_F(CVBTridiagModule, IntegratesLinearSystemLikeDenseSolver) {
	create(6, 2);
	ASSERT_EQ(CVBTridiag(m_mem, 6, 2, &m_LS, &m_A), 0);
	realtype t = 0;
	ASSERT_EQ(CVode(m_mem, 1.0, m_y, &t, CV_NORMAL), CV_SUCCESS);

	// the same problem with CVODE's dense solver
	BlockModel model2 = *m_model;
	N_Vector y2 = N_VNew_Serial(12, m_ctx);
	for (int i = 0; i < 12; ++i)
		NV_Ith_S(y2, i) = 1.0 + 0.25*i;
	void * mem2 = CVodeCreate(CV_BDF, m_ctx);
	ASSERT_EQ(CVodeInit(mem2, blockModelRhs, 0.0, y2), CV_SUCCESS);
	CVodeSStolerances(mem2, 1e-6, 1e-8);
	CVodeSetUserData(mem2, &model2);
	SUNMatrix D = SUNDenseMatrix(12, 12, m_ctx);
	SUNLinearSolver DLS = SUNLinSol_Dense(y2, D, m_ctx);
	ASSERT_EQ(CVodeSetLinearSolver(mem2, DLS, D), CVLS_SUCCESS);
	realtype t2 = 0;
	ASSERT_EQ(CVode(mem2, 1.0, y2, &t2, CV_NORMAL), CV_SUCCESS);
	for (int i = 0; i < 12; ++i)
		EXPECT_NEAR(NV_Ith_S(m_y, i), NV_Ith_S(y2, i), 1e-5) << i;
	long int nje = 0, nfeDQ = 0;
	CVodeGetNumJacEvals(m_mem, &nje);
	CVodeGetNumLinRhsEvals(m_mem, &nfeDQ);
	EXPECT_EQ(nfeDQ, 6*nje);
	CVodeFree(&mem2);
	SUNLinSolFree(DLS);
	SUNMatDestroy(D);
	N_VDestroy(y2);
}


TEST_F(CVBTridiagModule, SolverConstructorChecksMatrixAndVector) {
	create(4, 2);
	SUNMatrix A = SUNMatrix_BTridiag(4, 2, m_mem, m_ctx);
	SUNMatrix A3 = SUNMatrix_BTridiag(3, 2, m_mem, m_ctx);
	SUNMatrix D = SUNDenseMatrix(8, 8, m_ctx);
	N_Vector y6 = N_VNew_Serial(6, m_ctx);
	ASSERT_NE(A, nullptr);
	ASSERT_NE(A3, nullptr);
	struct { const char * what; N_Vector y; SUNMatrix A; } refused[] = {
		{"no matrix", m_y, nullptr},
		{"dense matrix", m_y, D},
		{"three blocks", y6, A3},
		{"no vector", nullptr, A},
		{"vector length differs", y6, A},
	};
	for (const auto & c : refused)
		EXPECT_EQ(SUNLinSol_BTridiag(c.y, c.A, m_ctx), nullptr) << c.what;

	SUNLinearSolver S = SUNLinSol_BTridiag(m_y, A, m_ctx);
	ASSERT_NE(S, nullptr);
	EXPECT_EQ(SUNLinSolGetType(S), SUNLINEARSOLVER_DIRECT);
	long int lenrw = -1, leniw = -1;
	EXPECT_EQ(SUNLinSolSpace(S, &lenrw, &leniw), SUNLS_SUCCESS);
	EXPECT_EQ(lenrw, 0);
	EXPECT_EQ(leniw, 2);
	EXPECT_EQ(SUNLinSolInitialize(S), SUNLS_SUCCESS);
	EXPECT_EQ(SUNLinSolLastFlag(S), SUNLS_SUCCESS);
	// the identity factors and solves to b itself
	SUNMatZero(A);
	SUNMatScaleAddI(0.0, A);
	EXPECT_EQ(SUNLinSolSetup(S, A), SUNLS_SUCCESS);
	N_Vector x = N_VClone(m_y);
	EXPECT_EQ(SUNLinSolSolve(S, A, x, m_y, 0), SUNLS_SUCCESS);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(NV_Ith_S(x, i), NV_Ith_S(m_y, i));
	N_VDestroy(x);
	SUNLinSolFree(S);
	N_VDestroy(y6);
	SUNMatDestroy(D);
	SUNMatDestroy(A3);
	SUNMatDestroy(A);
}
