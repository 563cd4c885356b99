#ifndef SUNDIALS_BTRIDIAG_H
#define SUNDIALS_BTRIDIAG_H

/* Block-tridiagonal matrix and dense block kernels.

   The matrix has nb block rows of bs x bs blocks; block row 0 also couples to block column 2 and
   the last block row to block column nb-3. It lives in the library's direct-matrix record with
   the kind SUNDIALS_BTRIDIAG: M = bs, N = nb, data = 3*nb*bs*bs contiguous values, ldata = their
   number, cols = 3*nb block pointers (pointer k is data + k*bs*bs):
     0                 extra block (0,2)
     k = 1 .. nb-1     sub-diagonal block (k,k-1)
     nb + k            diagonal block (k,k)
     2*nb + k          super-diagonal block (k,k+1), k = 0 .. nb-2
     3*nb - 1          extra block (nb-1,nb-3)
   Every block is column-major: element (i,j) at offset i + j*bs. A vector is nb segments of bs.
   Pivot arrays (pivoted factorisation only) hold nb*bs ints, bs per diagonal block.
   The library's SUNDlsMat_DestroyMat releases the matrix. */

#include <sundials/sundials_direct.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SUNDIALS_BTRIDIAG 3

/* matrix level */

/* New matrix with uninitialised values; NULL when nb <= 0, bs < 1 or an allocation fails. */
SUNDlsMat NewBTridiagMat(int nb, int bs);
/* Adds 1 to the diagonal of every diagonal block (dense and band matrices: the library's
   SUNDlsMat_AddIdentity). */
void BTridiagAddIdentity(SUNDlsMat A);
/* Sets all values to 0 (dense and band matrices: the library's SUNDlsMat_SetToZero). */
void BTridiagSetToZero(SUNDlsMat A);
/* Factorises in place; p NULL: without pivoting. 0 success, k >= 1: diagonal block of block row
   k (counted from 1) singular, -1: fewer than 4 block rows (nothing changed). */
int BTridiagBTTRF(SUNDlsMat A, int *p);
/* Solves with the factors of BTridiagBTTRF (same pivot choice), b overwritten by the solution. */
void BTridiagBTTRS(SUNDlsMat A, int *p, double *b);
/* Copies all values of A into B (same nb and bs). */
void BTridiagCopy(SUNDlsMat A, SUNDlsMat B);
/* Multiplies all values of A by c. */
void BTridiagScale(double c, SUNDlsMat A);

/* kernel level (blocks = the 3*nb block pointers) */

int btridiagBTTRF(double **blocks, int nb, int bs, int *p);
void btridiagBTTRS(double **blocks, int nb, int bs, int *p, double *b);
void btridiagCopy(double **a, double **b, int nb, int bs);
void btridiagScale(double c, double **a, int nb, int bs);
/* block size 1: l, d, u are the three groups as arrays of nb values */
int btridiagFactorScalar(double *l, double *d, double *u, int nb);
void btridiagSolveScalar(const double *l, const double *d, const double *u, int nb, double *b);

/* dense block kernels, column-major n x n blocks */

/* LU without pivoting (Doolittle) in place; 0, or -2 at an exactly zero pivot. */
int blockLUFactor2(double *a);
int blockLUFactor3(double *a);
int blockLUFactor4(double *a);
int blockLUFactorN(int n, double *a);
/* LU with partial pivoting in place; 0, or k+1 when column k has no nonzero pivot. */
int blockLUPivotFactorN(int n, double *a, int *p);

/* Solves with unpivoted factors for one vector in place. */
void blockLUSolveVec3(const double *a, double *b);
void blockLUSolveVec4(const double *a, double *b);
void blockLUSolveVecN(int n, const double *a, double *b);
/* Solves with pivoted factors for one vector in place. */
void blockLUPivotSolveVecN(int n, const double *a, const int *p, double *b);

/* B := (unpivoted factors of A)^-1 * B, column by column. */
void blockLUSolveMat2(const double *a, double *b);
void blockLUSolveMat3(const double *a, double *b);
void blockLUSolveMat4(const double *a, double *b);
void blockLUSolveMatN(int n, const double *a, double *b);
/* The same with pivoted factors. */
void blockLUPivotSolveMatN(int n, const double *a, const int *p, double *b);

/* Z := Z - A*B. */
void blockMulSub2(double *z, const double *a, const double *b);
void blockMulSub3(double *z, const double *a, const double *b);
void blockMulSub4(double *z, const double *a, const double *b);
void blockMulSubN(int n, double *z, const double *a, const double *b);

/* y := y - A*x. */
void blockMatVecSub3(double *y, const double *a, const double *x);
void blockMatVecSub4(double *y, const double *a, const double *x);
void blockMatVecSubN(int n, double *y, const double *a, const double *x);

#ifdef __cplusplus
}
#endif

#endif /* SUNDIALS_BTRIDIAG_H */
