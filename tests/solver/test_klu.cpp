/*
 * Runs the KLU solver component on a heat chain, whose tridiagonal pattern heatChainJacobian
 * builds. The Jacobian object computes the values by coloured difference quotients, and the
 * solver's callback fillJacobian copies pattern and values into a SUNDIALS matrix. Some tests
 * integrate with CVODE and compare solutions and evaluation counts. Others call the callback
 * directly on a matrix of their own, which needs an init through the integrator first, as that
 * binds model and Jacobian. The remaining test checks which combinations of components are
 * refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sundials/sundials_context.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESKLU.h>

#include "support_CVODETestComponents.h"
#include "support_HeatChainModel.h"

namespace {

/*! Tridiagonal CSR pattern of the heat chain. */
TRELVO::JacobianSparseCSR * heatChainJacobian(unsigned int n) {
	std::vector<unsigned int> ia(1, 0), ja;
	// Row i stores columns i - 1 to i + 1, cut off at both ends. The first row starts at 0 because
	// i - 1 would wrap around. For n = 6 this gives 2 + 4*3 + 2 = 16 entries.
	for (unsigned int i = 0; i < n; ++i) {
		for (unsigned int j = (i > 0 ? i - 1 : 0); j <= std::min(i + 1, n - 1); ++j)
			ja.push_back(j);
		ia.push_back(static_cast<unsigned int>(ja.size()));
	}
	// The caller owns the new object; the tests put it into a unique_ptr.
	return new TRELVO::JacobianSparseCSR(n, static_cast<unsigned int>(ja.size()), ia.data(), ja.data());
}

} // namespace


TEST(LESKLU, CVODEWithKLUMatchesDenseAndExactSolution) {
	WarningCapture capture;
	const unsigned int N = 15;
	// Each integrator gets its own model, because both set the state of the model they evaluate.
	HeatChainModel modelDense(N, 5.0, 0.0), modelKLU(N, 5.0, 0.0);
	TRELVO::LESDense dense;
	TRELVO::LESKLU klu;
	std::unique_ptr<TRELVO::JacobianSparseCSR> jac(heatChainJacobian(N));
	TRELVO::IntegratorSundialsCVODE a, b;
	// Equal tolerances and stop time leave the linear solver and its Jacobian as the difference
	// between the two runs.
	for (TRELVO::IntegratorSundialsCVODE * integ : {&a, &b}) {
		integ->m_relTol = 1e-7;
		integ->m_absTol = 1e-9;
		integ->m_stopTime = 3.0;
	}
	a.init(&modelDense, 0, modelDense.y0(), &dense, nullptr, nullptr);
	// a second initialisation attaches a new sparse matrix, which the callback must find
	b.init(&modelKLU, 0, modelKLU.y0(), &klu, nullptr, jac.get());
	b.init(&modelKLU, 0, modelKLU.y0(), &klu, nullptr, jac.get());
	while (a.t() < 3.0)
		ASSERT_EQ(a.step(), 1);
	while (b.t() < 3.0)
		ASSERT_EQ(b.step(), 1);
	const std::vector<double> exact = modelKLU.exact(3.0);
	for (unsigned int i = 0; i < N; ++i) {
		EXPECT_NEAR(b.y_out(3.0)[i], a.y_out(3.0)[i], 1e-5) << i;
		EXPECT_NEAR(b.y_out(3.0)[i], exact[i], 1e-5) << i;
	}
	// one evaluation per Jacobian callback, kept apart from the colouring Jacobian's own count
	klu.updateStatistics();
	// Guards the two comparisons that follow, which would also hold if no Jacobian had ever been
	// evaluated.
	ASSERT_GT(klu.m_nJacEvals, 0u);
	EXPECT_EQ(klu.m_nRHSEvals, klu.m_nJacEvals);
	// A tridiagonal pattern of three or more columns has three colours, so each set-up costs three
	// model evaluations.
	EXPECT_EQ(jac->nRHSEvals(), 3*klu.m_nJacEvals);
	EXPECT_EQ(klu.serializationSize(), 0u);
	// No preconditioner was passed, so the warning expected in the next test must not appear here.
	EXPECT_TRUE(capture.m_messages.empty());
}


TEST(LESKLU, CallbackCopiesPatternAndValuesOfJacobian) {
	WarningCapture capture;
	const unsigned int N = 6;
	HeatChainModel model(N, 2.0, 0.3);
	TRELVO::LESKLU klu;
	std::unique_ptr<TRELVO::JacobianSparseCSR> jac(heatChainJacobian(N));
	// Passed only to cause the warning: a direct solver has no use for a preconditioner, and init
	// continues without it.
	HeatChainJacobiPrecond precond(2.0);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.init(&model, 0, model.y0(), &klu, &precond, jac.get());
	ASSERT_EQ(capture.m_messages.size(), 1u);
	EXPECT_EQ(capture.m_messages[0], "LESKLU linear solver is chosen: Preconditioner will be ignored.");

	SUNContext ctx = nullptr;
	ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0);
	// Refers to the matrix inside the Jacobian, so after the callback it shows the newly computed
	// values that the copy is compared with.
	const OLMMK::SparseMatrixCSR & ref = dynamic_cast<const OLMMK::SparseMatrixCSR &>(*jac->sparseMatrix());
	SUNMatrix A = SUNSparseMatrix(N, N, ref.nnz(), CSR_MAT, ctx);
	SUNMatZero(A);
	// The zeros in fy are not f(y). The callback has to replace them, or the quotients would be
	// formed with a wrong base value.
	std::vector<double> y(N), fy(N, 0.0);
	for (unsigned int i = 0; i < N; ++i)
		y[i] = 0.1*i*i;
	const unsigned int before = klu.m_nRHSEvals;
	EXPECT_EQ(klu.fillJacobian(0, y.data(), fy.data(), A), 0);
	// Only the fresh evaluation for fy is counted here; the evaluations for the colours are
	// counted by the Jacobian.
	EXPECT_EQ(klu.m_nRHSEvals, before + 1);
	for (unsigned int i = 0; i <= N; ++i)
		EXPECT_EQ(SM_INDEXPTRS_S(A)[i], static_cast<sunindextype>(ref.ia()[i]));
	for (unsigned int k = 0; k < ref.nnz(); ++k) {
		EXPECT_EQ(SM_INDEXVALS_S(A)[k], static_cast<sunindextype>(ref.ja()[k]));
		EXPECT_EQ(SM_DATA_S(A)[k], ref.data()[k]);
	}
	// the values against the exact heat-chain Jacobian: -2a on the diagonal, a beside it
	for (unsigned int r = 0; r < N; ++r)
		for (unsigned int k = ref.ia()[r]; k < ref.ia()[r + 1]; ++k)
			EXPECT_NEAR(SM_DATA_S(A)[k], ref.ja()[k] == r ? -4.0 : 2.0, 1e-5) << r << "," << ref.ja()[k];
	// fy was overwritten by a fresh evaluation at y
	std::vector<double> f(N);
	// The model still holds the last perturbed point of the difference quotients, so y has to be
	// set again before the reference evaluation.
	model.setY(y.data());
	model.ydot(f.data());
	EXPECT_EQ(fy, f);
	// The matrix was created with this context, so it is destroyed first.
	SUNMatDestroy(A);
	SUNContext_Free(&ctx);
}


TEST(LESKLU, CallbackReportsModelFailures) {
	WarningCapture capture;
	/*! Heat chain whose right-hand side returns a chosen result. */
	struct FailingChain : public HeatChainModel {
		FailingChain() : HeatChainModel(6, 1.0) {}
		CalculationResult ydot(double * ydot) override {
			// The derivatives are computed correctly in any case. Only the returned code changes,
			// so a failure must be recognised by the code and not by the numbers.
			HeatChainModel::ydot(ydot);
			return static_cast<CalculationResult>(m_result);
		}
		int m_result = 0;
	} model;
	TRELVO::LESKLU klu;
	std::unique_ptr<TRELVO::JacobianSparseCSR> jac(heatChainJacobian(6));
	TRELVO::IntegratorSundialsCVODE integ;
	// m_result is still 0 here, so the initialisation runs with a working model.
	integ.init(&model, 0, model.y0(), &klu, nullptr, jac.get());
	SUNContext ctx = nullptr;
	ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0);
	// 16 is the number of stored positions of the chain with six unknowns: 2 + 4*3 + 2.
	SUNMatrix A = SUNSparseMatrix(6, 6, 16, CSR_MAT, ctx);
	std::vector<double> y(6, 0.5), fy(6);
	// a Jacobian built from a failed evaluation is not passed on as a success
	const int results[][2] = {{0, 0}, {1, 1}, {2, -1}, {-1, -1}};
	// Pairs of model result and expected return value. In the convention of CVODE a positive value
	// is a recoverable failure and a negative one is final, so 1 is passed on while 2 and -1 both
	// become -1.
	for (const auto & r : results) {
		model.m_result = r[0];
		EXPECT_EQ(klu.fillJacobian(0, y.data(), fy.data(), A), r[1]) << "model result " << r[0];
	}
	SUNMatDestroy(A);
	SUNContext_Free(&ctx);
}


TEST(LESKLU, RefusalTexts) {
	WarningCapture capture;
	HeatChainModel model(6, 1.0);
	std::unique_ptr<TRELVO::JacobianSparseCSR> sparse(heatChainJacobian(6));
	HeatChainJacobian otherJacobian(6, 1.0);
	TRELVO::IntegratorSundialsCVODE cvode;
	TRELVO::IntegratorImplicitEuler euler;
	// Each entry has one unsuitable argument and the others valid, so the text shows which check
	// refused it. Neither integrator is initialised, as the checks look only at what is passed.
	struct { TRELVO::ModelInterface * model; TRELVO::IntegratorInterface * integ; TRELVO::JacobianInterface * jac; const char * text; } cases[] = {
		{&model, &cvode, nullptr, "Error initializing LESKLU linear solver: missing Jacobian."},
		{&model, &cvode, &otherJacobian, "Error initializing LESKLU linear solver: only JacobianSparseCSR  is allowed."},
		{&model, &euler, sparse.get(), "Error initializing KLU linear solver: solver is only defined for CVODE integrator"},
		{nullptr, &cvode, sparse.get(), "Missing model."},
	};
	for (auto & c : cases) {
		// A new solver for each case, so nothing bound by an earlier attempt can influence the
		// next.
		TRELVO::LESKLU klu;
		try {
			klu.init(c.model, c.integ, nullptr, c.jac);
			ADD_FAILURE() << "no exception for " << c.text;
		}
		catch (OLM::Exception & ex) {
			EXPECT_EQ(std::string(ex.what()), c.text);
		}
	}
	// the whole CVODE initialisation refuses a Jacobian whose size differs from the model's
	std::unique_ptr<TRELVO::JacobianSparseCSR> small(heatChainJacobian(4));
	// Here the chain has six unknowns and the Jacobian four; the exception has to come out through
	// the integrator's init.
	TRELVO::LESKLU klu;
	TRELVO::IntegratorSundialsCVODE cvode2;
	EXPECT_THROW(cvode2.init(&model, 0, model.y0(), &klu, nullptr, small.get()), OLM::Exception);
}


TEST(LESKLU, JacobianSetUpUsesTheRightHandSideCVODEPasses) {
	// the model is evaluated only by CVODE's right-hand side and the colouring Jacobian's difference
	// quotients (3 colours on the chain); the set-up takes f(t, y) from CVODE instead of a fresh one
	WarningCapture capture;
	const unsigned int N = 15;
	HeatChainModel model(N, 5.0, 0.0);
	TRELVO::LESKLU klu;
	std::unique_ptr<TRELVO::JacobianSparseCSR> jac(heatChainJacobian(N));
	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_relTol = 1e-7;
	integ.m_absTol = 1e-9;
	integ.m_stopTime = 3.0;
	integ.init(&model, 0, model.y0(), &klu, nullptr, jac.get());
	while (integ.t() < 3.0)
		ASSERT_EQ(integ.step(), 1);
	// CVODE's own counters serve as the independent reference for the counts of the model and the
	// Jacobian.
	long int nfe = 0, nje = 0;
	ASSERT_EQ(CVodeGetNumRhsEvals(integ.cvodeMem(), &nfe), CV_SUCCESS);
	ASSERT_EQ(CVodeGetNumJacEvals(integ.cvodeMem(), &nje), CVLS_SUCCESS);
	// With several set-ups an extra evaluation in each of them would clearly show in the sum
	// below.
	ASSERT_GT(nje, 1);
	EXPECT_EQ(jac->nRHSEvals(), 3u*nje);
	// Each model evaluation begins with one setY. A set-up that evaluated f(t, y) anew would raise
	// the left side by nje.
	EXPECT_EQ(model.m_nSetY, static_cast<unsigned int>(nfe) + jac->nRHSEvals());
	const std::vector<double> exact = model.exact(3.0);
	for (unsigned int i = 0; i < N; ++i)
		EXPECT_NEAR(integ.y_out(3.0)[i], exact[i], 1e-5) << i;
}
