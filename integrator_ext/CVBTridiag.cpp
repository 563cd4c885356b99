/*
 * Lets CVODE solve its Newton systems with block-tridiagonal matrices by filling the operation
 * tables of a custom SUNMatrix and a custom SUNLinearSolver. CVBTridiag builds and attaches both,
 * after which CVODE calls back through those tables: cvDlsBTridiagDQJac fills the matrix,
 * matScaleAddI turns it into the system matrix, lsSetup factors it in place and lsSolve applies
 * the factors. The factors stay in the matrix while the solver holds just the flag that they are
 * usable, so a set-up must succeed before a solve.
 */
#include "CVBTridiag.h"

#include <cmath>
#include <cstdlib>

#include "CVLsMemory.h"
#include "CVTimer.h"
#include "sundials_btridiag.h"

namespace {

const char * const MODULE = "CVBTRIDIAG";

/* Content of the block-tridiagonal SUNMatrix. */
struct BTridiagMatrixContent {
	int			nb;
	int			bs;
	SUNDlsMat	blocks;
	void		*cvode_mem;
};

/* Content of the block-tridiagonal solver: whether the matrix holds valid factors. */
struct BTridiagSolverContent {
	bool		factored;
	// A SUNLS code, or the positive result of BTridiagBTTRF after a singular block.
	sunindextype lastFlag;
};

BTridiagMatrixContent * matContent(SUNMatrix A);

SUNMatrix_ID matGetID(SUNMatrix) {
	return SUNMATRIX_CUSTOM;
}

// The clone has the same shape and CVODE back-pointer, but its values are not copied. CVODE keeps
// its saved Jacobian in such a clone and fills it through matCopy.
SUNMatrix matClone(SUNMatrix A) {
	BTridiagMatrixContent * c = matContent(A);
	if (c == nullptr)
		return nullptr;
	return SUNMatrix_BTridiag(c->nb, c->bs, c->cvode_mem, A->sunctx);
}

void matDestroy(SUNMatrix A) {
	if (A == nullptr)
		return;
	BTridiagMatrixContent * c = static_cast<BTridiagMatrixContent *>(A->content);
	if (c != nullptr) {
		// blocks is null when SUNMatrix_BTridiag could not allocate it and calls this routine to
		// clean up.
		if (c->blocks != nullptr)
			SUNDlsMat_DestroyMat(c->blocks);
		free(c);
		A->content = nullptr;
	}
	SUNMatFreeEmpty(A);
}

int matZero(SUNMatrix A) {
	BTridiagMatrixContent * c = matContent(A);
	if (c == nullptr)
		return SUNMAT_ILL_INPUT;
	BTridiagSetToZero(c->blocks);
	return SUNMAT_SUCCESS;
}

int matCopy(SUNMatrix A, SUNMatrix B) {
	BTridiagMatrixContent * a = matContent(A);
	BTridiagMatrixContent * b = matContent(B);
	if (a == nullptr || b == nullptr || a->nb != b->nb || a->bs != b->bs)
		return SUNMAT_ILL_INPUT;
	BTridiagCopy(a->blocks, b->blocks);
	return SUNMAT_SUCCESS;
}

int matScaleAddI(realtype c, SUNMatrix A) {
	BTridiagMatrixContent * a = matContent(A);
	if (a == nullptr)
		return SUNMAT_ILL_INPUT;
	BTridiagScale(c, a->blocks);
	BTridiagAddIdentity(a->blocks);
	return SUNMAT_SUCCESS;
}

int matSpace(SUNMatrix A, long int * lenrw, long int * leniw) {
	BTridiagMatrixContent * a = matContent(A);
	if (a == nullptr)
		return SUNMAT_ILL_INPUT;
	*lenrw = static_cast<long int>(a->blocks->ldata);
	*leniw = 4 + 3*static_cast<long int>(a->nb);
	return SUNMAT_SUCCESS;
}

BTridiagMatrixContent * matContent(SUNMatrix A) {
	// SUNMATRIX_CUSTOM is shared by user-defined matrices of any kind, so the address of matGetID
	// serves as the type tag that justifies the cast below.
	if (A == nullptr || A->ops == nullptr || A->ops->getid != matGetID || A->content == nullptr)
		return nullptr;
	return static_cast<BTridiagMatrixContent *>(A->content);
}


// The direct type tells CVODE that the solver works on a matrix and needs no tolerance, which is
// why lsSolve ignores its last argument.
SUNLinearSolver_Type lsGetType(SUNLinearSolver) {
	return SUNLINEARSOLVER_DIRECT;
}

SUNLinearSolver_ID lsGetID(SUNLinearSolver) {
	return SUNLINEARSOLVER_CUSTOM;
}

int lsInitialize(SUNLinearSolver S) {
	BTridiagSolverContent * c = static_cast<BTridiagSolverContent *>(S->content);
	c->factored = false;
	c->lastFlag = SUNLS_SUCCESS;
	return SUNLS_SUCCESS;
}

int lsSetup(SUNLinearSolver S, SUNMatrix A) {
	BTridiagSolverContent * c = static_cast<BTridiagSolverContent *>(S->content);
	BTridiagMatrixContent * a = matContent(A);
	// Cleared before anything can fail, so that after a rejected or singular matrix lsSolve
	// refuses to run instead of using incomplete factors.
	c->factored = false;
	if (a == nullptr) {
		c->lastFlag = SUNLS_ILL_INPUT;
		return SUNLS_ILL_INPUT;
	}
	// not timed: the factorisation belongs to the set-up's time
	const int res = BTridiagBTTRF(a->blocks, nullptr);
	if (res < 0) {
		// too few blocks: the matrix was not factored and must not be solved with
		c->lastFlag = SUNLS_ILL_INPUT;
		return SUNLS_ILL_INPUT;
	}
	c->lastFlag = res;
	if (res > 0)
		return res;		// singular diagonal block of that block row: recoverable
	c->factored = true;
	return SUNLS_SUCCESS;
}

int lsSolve(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, realtype) {
	BTridiagSolverContent * c = static_cast<BTridiagSolverContent *>(S->content);
	BTridiagMatrixContent * a = matContent(A);
	if (a == nullptr || !c->factored) {
		c->lastFlag = SUNLS_PACKAGE_FAIL_UNREC;
		return SUNLS_PACKAGE_FAIL_UNREC;
	}
	// The block solver overwrites its right-hand side with the solution, so it is given a copy of
	// b in x.
	N_VScale(1.0, b, x);
	BTridiagBTTRS(a->blocks, nullptr, N_VGetArrayPointer(x));
	c->lastFlag = SUNLS_SUCCESS;
	return SUNLS_SUCCESS;
}

sunindextype lsLastFlag(SUNLinearSolver S) {
	return static_cast<BTridiagSolverContent *>(S->content)->lastFlag;
}

int lsSpace(SUNLinearSolver, long int * lenrwLS, long int * leniwLS) {
	// the factors live in the matrix; the solver keeps its two flags only
	*lenrwLS = 0;
	*leniwLS = 2;
	return SUNLS_SUCCESS;
}

// Frees the solver alone; the matrix with the factors has its own owner and is destroyed
// separately.
int lsFree(SUNLinearSolver S) {
	if (S == nullptr)
		return SUNLS_SUCCESS;
	free(S->content);
	S->content = nullptr;
	SUNLinSolFreeEmpty(S);
	return SUNLS_SUCCESS;
}

} // namespace


extern "C" {

SUNMatrix SUNMatrix_BTridiag(int nb, int bs, void * cvode_mem, SUNContext ctx) {
	if (nb < 1 || bs < 1)
		return nullptr;
	SUNMatrix A = SUNMatNewEmpty(ctx);
	if (A == nullptr)
		return nullptr;
	A->ops->getid = matGetID;
	A->ops->clone = matClone;
	A->ops->destroy = matDestroy;
	A->ops->zero = matZero;
	A->ops->copy = matCopy;
	A->ops->scaleaddi = matScaleAddI;
	A->ops->space = matSpace;
	BTridiagMatrixContent * c = static_cast<BTridiagMatrixContent *>(malloc(sizeof(BTridiagMatrixContent)));
	if (c == nullptr) {
		SUNMatFreeEmpty(A);
		return nullptr;
	}
	c->nb = nb;
	c->bs = bs;
	c->cvode_mem = cvode_mem;
	c->blocks = NewBTridiagMat(nb, bs);
	// Attached before blocks is tested, so that matDestroy can find and free c when that
	// allocation failed.
	A->content = c;
	if (c->blocks == nullptr) {
		matDestroy(A);
		return nullptr;
	}
	return A;
}


SUNDlsMat SUNMatrix_BTridiag_Blocks(SUNMatrix A) {
	BTridiagMatrixContent * c = matContent(A);
	return c != nullptr ? c->blocks : nullptr;
}


void * SUNMatrix_BTridiag_CVodeMem(SUNMatrix A) {
	BTridiagMatrixContent * c = matContent(A);
	return c != nullptr ? c->cvode_mem : nullptr;
}


SUNLinearSolver SUNLinSol_BTridiag(N_Vector y, SUNMatrix A, SUNContext ctx) {
	BTridiagMatrixContent * a = matContent(A);
	// The pointer tests must come before N_VGetLength, which calls through y->ops. The product is
	// formed in sunindextype, not int.
	if (a == nullptr || a->nb < 4 || y == nullptr || y->ops == nullptr
		|| y->ops->nvgetarraypointer == nullptr || y->ops->nvgetlength == nullptr
		|| N_VGetLength(y) != static_cast<sunindextype>(a->nb)*a->bs)
	{
		return nullptr;
	}
	SUNLinearSolver S = SUNLinSolNewEmpty(ctx);
	if (S == nullptr)
		return nullptr;
	S->ops->gettype = lsGetType;
	S->ops->getid = lsGetID;
	S->ops->initialize = lsInitialize;
	S->ops->setup = lsSetup;
	S->ops->solve = lsSolve;
	S->ops->lastflag = lsLastFlag;
	S->ops->space = lsSpace;
	S->ops->free = lsFree;
	BTridiagSolverContent * c = static_cast<BTridiagSolverContent *>(malloc(sizeof(BTridiagSolverContent)));
	if (c == nullptr) {
		SUNLinSolFreeEmpty(S);
		return nullptr;
	}
	c->factored = false;
	c->lastFlag = SUNLS_SUCCESS;
	S->content = c;
	return S;
}


int CVBTridiag(void * cvode_mem, int nb, int bs, SUNLinearSolver * LS, SUNMatrix * A) {
	const char * const FNAME = "CVBTridiag";
	if (cvode_mem == nullptr) {
		cvProcessError(nullptr, CVBTRIDIAG_MEM_NULL, MODULE, FNAME, "Integrator memory is NULL.");
		return CVBTRIDIAG_MEM_NULL;
	}
	CVodeMem cv_mem = static_cast<CVodeMem>(cvode_mem);
	if (!cv_mem->cv_MallocDone || cv_mem->cv_tempv == nullptr) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME, "The integrator memory has not been initialized.");
		return CVBTRIDIAG_ILL_INPUT;
	}
	if (cv_mem->cv_tempv->ops->nvgetarraypointer == nullptr || cv_mem->cv_tempv->ops->nvgetlength == nullptr) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME, "A required vector operation is not implemented.");
		return CVBTRIDIAG_ILL_INPUT;
	}
	if (LS == nullptr || A == nullptr) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME, "Missing address for the solver or the matrix.");
		return CVBTRIDIAG_ILL_INPUT;
	}
	if (bs <= 0) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME, "Illegal block size (must be at least 1).");
		return CVBTRIDIAG_ILL_INPUT;
	}
	if (nb < 4) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME, "Illegal number of blocks (at least 4 blocks are needed).");
		return CVBTRIDIAG_ILL_INPUT;
	}
	// Compared in long long because the int product could overflow: nb = bs = 50000 gives
	// 2500000000, above the 32-bit limit of 2147483647.
	if (static_cast<long long>(nb)*bs != static_cast<long long>(N_VGetLength(cv_mem->cv_tempv))) {
		cvProcessError(cv_mem, CVBTRIDIAG_ILL_INPUT, MODULE, FNAME,
					   "The number of blocks times the block size differs from the number of unknowns.");
		return CVBTRIDIAG_ILL_INPUT;
	}

	SUNMatrix mat = SUNMatrix_BTridiag(nb, bs, cvode_mem, cv_mem->cv_sunctx);
	SUNLinearSolver sol = mat != nullptr ? SUNLinSol_BTridiag(cv_mem->cv_tempv, mat, cv_mem->cv_sunctx) : nullptr;
	// A null sol covers both failures: the matrix was never made, or it exists and must be
	// destroyed here because no one else holds it yet.
	if (sol == nullptr) {
		if (mat != nullptr)
			SUNMatDestroy(mat);
		cvProcessError(cv_mem, CVBTRIDIAG_MEM_FAIL, MODULE, FNAME, "A memory request failed.");
		return CVBTRIDIAG_MEM_FAIL;
	}
	// The solver is attached first because CVodeSetJacFn stores the function in the record that
	// CVodeSetLinearSolver creates. CVODE's built-in difference quotient handles dense and band
	// matrices only, so this matrix type needs its own function.
	int res = CVodeSetLinearSolver(cvode_mem, sol, mat);
	if (res == CVLS_SUCCESS)
		res = CVodeSetJacFn(cvode_mem, cvDlsBTridiagDQJac);
	if (res != CVLS_SUCCESS) {
		SUNLinSolFree(sol);
		SUNMatDestroy(mat);
		// Other CVLS codes pass through unchanged, so callers can receive values outside the
		// CVBTRIDIAG set.
		return res == CVLS_MEM_FAIL ? CVBTRIDIAG_MEM_FAIL : res;
	}
	*LS = sol;
	*A = mat;
	return CVBTRIDIAG_SUCCESS;
}


// Perturbs one component in every third block at once and splits the change in f among those
// columns. Block column k reaches block rows k-1 to k+1, so columns three apart do not overlap:
// with nb = 7, group 0 perturbs blocks 0, 3 and 6, which reach rows 0-1, 2-4 and 5-6. The corners
// fit too, since no other column of its group reaches row 0 beside column 2, or row nb-1 beside
// column nb-3.
int cvDlsBTridiagDQJac(realtype /*t*/, N_Vector y, N_Vector fy, SUNMatrix J, void * /*user_data*/,
					   N_Vector tmp1, N_Vector tmp2, N_Vector /*tmp3*/)
{
	BTridiagMatrixContent * c = matContent(J);
	if (c == nullptr || c->cvode_mem == nullptr)
		return -1;
	CVodeMem cv_mem = static_cast<CVodeMem>(c->cvode_mem);
	CVLsMem cvls_mem = CVLsMemOf(cv_mem);
	if (cvls_mem == nullptr)
		return -1;

	// Started after the checks above, so an early -1 leaves no stopwatch running.
	CVTimerStart(3);
	const int nb = c->nb;
	const int bs = c->bs;
	const sunindextype N = static_cast<sunindextype>(nb)*bs;
	double ** blocks = c->blocks->cols;

	N_Vector ftemp = tmp1;
	N_Vector ytemp = tmp2;
	// Perturbations go into this copy; y itself stays as the reference for increments and for
	// restoring.
	N_VScale(1.0, y, ytemp);
	const double * ydata = N_VGetArrayPointer(y);
	const double * fydata = N_VGetArrayPointer(fy);
	const double * ewt = N_VGetArrayPointer(cv_mem->cv_ewt);
	const double * fdata = N_VGetArrayPointer(ftemp);
	double * ytdata = N_VGetArrayPointer(ytemp);

	const double srur = std::sqrt(cv_mem->cv_uround);
	const double fnorm = N_VWrmsNorm(fy, cv_mem->cv_ewt);
	const double minInc = fnorm != 0
			? 1000*std::fabs(cv_mem->cv_h)*cv_mem->cv_uround*static_cast<double>(N)*fnorm
			: 1.0;
	// Reads the unperturbed ydata, so the call that perturbs and the later one that divides give
	// the same value. The second term takes over where y is near zero: with y = 0, fnorm = 0 and
	// ewt = 1e6 the increment is 1e-6.
	auto increment = [&](sunindextype idx) {
		return std::fmax(srur*std::fabs(ydata[idx]), minInc/ewt[idx]);
	};
	// column col of block from block row 'row': (ftemp - fy)*r
	auto setColumn = [&](double * block, int row, int col, double r) {
		// Blocks are stored by columns: with bs = 2, col = 1 fills entries 2 and 3 from unknowns
		// 2*row and 2*row + 1.
		const sunindextype off = static_cast<sunindextype>(row)*bs;
		for (int i = 0; i < bs; ++i)
			block[i + col*bs] = (fdata[off + i] - fydata[off + i])*r;
	};

	for (int g = 0; g < 3; ++g) {
		for (int comp = 0; comp < bs; ++comp) {
			for (int k = g; k < nb; k += 3) {
				const sunindextype idx = static_cast<sunindextype>(k)*bs + comp;
				ytdata[idx] += increment(idx);
			}
			CVTimerStart(5);
			const int res = cv_mem->cv_f(cv_mem->cv_tn, ytemp, ftemp, cv_mem->cv_user_data);
			CVTimerStop(5);
			// Counted before res is tested, so a failed evaluation counts as well.
			cvls_mem->nfeDQ++;
			if (res != 0) {
				CVTimerStop(3);
				return res;
			}
			// Slots are grouped by diagonal and indexed by block row: sub-diagonal from 0,
			// diagonal from nb, super-diagonal from 2*nb. The first sub-diagonal and last
			// super-diagonal slots would be empty and hold the corners. With nb = 5, column k = 2
			// writes slots 11, 0, 7, 3 and 14.
			for (int k = g; k < nb; k += 3) {
				const sunindextype idx = static_cast<sunindextype>(k)*bs + comp;
				// Restored before the next component is perturbed, otherwise increments would pile
				// up and mix columns.
				ytdata[idx] = ydata[idx];
				const double r = 1.0/increment(idx);
				if (k > 0)
					setColumn(blocks[2*nb + k - 1], k - 1, comp, r);		// (k-1, k)
				if (k == 2)
					setColumn(blocks[0], 0, comp, r);						// (0, 2)
				setColumn(blocks[nb + k], k, comp, r);					// (k, k)
				if (k < nb - 1)
					setColumn(blocks[k + 1], k + 1, comp, r);				// (k+1, k)
				if (k == nb - 3)
					setColumn(blocks[3*nb - 1], nb - 1, comp, r);			// (nb-1, nb-3)
			}
		}
	}
	CVTimerStop(3);
	return 0;
}


} // extern "C"
