/* Block-tridiagonal matrix and dense block kernels (see sundials_btridiag.h). */

#include "sundials_btridiag.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* ---------------------------------------------------------------------------------------------
   Generic block kernels. The sized kernels call these with a constant size, which the compiler
   writes out; the arithmetic and its order are the same for every size.
   --------------------------------------------------------------------------------------------- */

static inline int luFactor(int n, double *a) {
  /* Eliminates column by column without row exchanges: the multipliers replace the entries below
     the diagonal, and the unit diagonal of L is implied. A zero pivot stops the work with the
     block already partly overwritten. */
  int i, j, k;
  for (k = 0; k < n - 1; ++k) {
    double akk = a[k + k*n];
    if (akk == 0.0) return -2;
    for (i = k + 1; i < n; ++i) {
      /* For a = {4, 2, 2, 3}, that is rows (4, 2) and (2, 3), the multiplier is 2/4 = 0.5 and a[3]
         becomes 3 - 0.5*2 = 2, leaving {4, 0.5, 2, 2}. */
      double aik = a[i + k*n] / akk;
      a[i + k*n] = aik;
      for (j = k + 1; j < n; ++j)
        a[i + j*n] -= aik * a[k + j*n];
    }
  }
  /* The loop stops before the last column, so its pivot is tested here because luSolveVec divides
     by it. For n = 1 this is the only test. */
  if (a[(n - 1) + (n - 1)*n] == 0.0) return -2;
  return 0;
}

/* The forward pass needs no division because L has a unit diagonal; the backward pass divides by
   the pivots. With factors {4, 0.5, 2, 2} and b = (8, 8), the first pass gives (8, 4), the second
   b[1] = 4/2 = 2 and b[0] = (8 - 2*2)/4 = 1. */
static inline void luSolveVec(int n, const double *a, double *b) {
  int i, j;
  for (i = 1; i < n; ++i) {
    double s = b[i];
    for (j = 0; j < i; ++j)
      s -= a[i + j*n] * b[j];
    b[i] = s;
  }
  for (i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (j = i + 1; j < n; ++j)
      s -= a[i + j*n] * b[j];
    b[i] = s / a[i + i*n];
  }
}

/* The loop order j, k, i walks z and a down their contiguous columns. z must not overlap a or b,
   which are still being read while z changes. */
static inline void mulSub(int n, double *z, const double *a, const double *b) {
  int i, j, k;
  for (j = 0; j < n; ++j)
    for (k = 0; k < n; ++k) {
      double bkj = b[k + j*n];
      for (i = 0; i < n; ++i)
        z[i + j*n] -= a[i + k*n] * bkj;
    }
}

static inline void matVecSub(int n, double *y, const double *a, const double *x) {
  int i, j;
  for (j = 0; j < n; ++j) {
    double xj = x[j];
    for (i = 0; i < n; ++i)
      y[i] -= a[i + j*n] * xj;
  }
}

int blockLUFactor2(double *a) { return luFactor(2, a); }
int blockLUFactor3(double *a) { return luFactor(3, a); }
int blockLUFactor4(double *a) { return luFactor(4, a); }
int blockLUFactorN(int n, double *a) { return luFactor(n, a); }

/* p[k] receives the row exchanged with row k, counted from 0 within this block, so it lies between
   k and n-1. */
int blockLUPivotFactorN(int n, double *a, int *p) {
  int i, j, k, l;
  for (k = 0; k < n; ++k) {
    double *colk = a + k*n;
    double maxVal = fabs(colk[k]);
    double mult;
    l = k;
    /* The strict comparison keeps the upper row on a tie, so equal magnitudes cause no exchange. */
    for (i = k + 1; i < n; ++i)
      if (fabs(colk[i]) > maxVal) {
        l = i;
        maxVal = fabs(colk[i]);
      }
    p[k] = l;
    if (colk[l] == 0.0) return k + 1;
    if (l != k) {
      /* Whole rows are exchanged, including the multipliers already stored left of column k. This
         lets blockLUPivotSolveVecN apply all exchanges to b before it starts substituting. */
      for (j = 0; j < n; ++j) {
        double tmp = a[l + j*n];
        a[l + j*n] = a[k + j*n];
        a[k + j*n] = tmp;
      }
    }
    mult = 1.0 / colk[k];
    for (i = k + 1; i < n; ++i)
      colk[i] *= mult;
    for (j = k + 1; j < n; ++j) {
      double *colj = a + j*n;
      double akj = colj[k];
      if (akj != 0.0)
        for (i = k + 1; i < n; ++i)
          colj[i] -= akj * colk[i];
    }
  }
  return 0;
}

void blockLUSolveVec3(const double *a, double *b) { luSolveVec(3, a, b); }
void blockLUSolveVec4(const double *a, double *b) { luSolveVec(4, a, b); }
void blockLUSolveVecN(int n, const double *a, double *b) { luSolveVec(n, a, b); }

void blockLUPivotSolveVecN(int n, const double *a, const int *p, double *b) {
  int i, k;
  /* The exchanges must be replayed in ascending order, as the factorisation made them, because a
     later one can move a row that an earlier one has already moved. */
  for (k = 0; k < n; ++k) {
    int pk = p[k];
    if (pk != k) {
      double tmp = b[k];
      b[k] = b[pk];
      b[pk] = tmp;
    }
  }
  for (k = 0; k < n - 1; ++k) {
    const double *colk = a + k*n;
    double bk = b[k];
    for (i = k + 1; i < n; ++i)
      b[i] -= colk[i] * bk;
  }
  for (k = n - 1; k > 0; --k) {
    const double *colk = a + k*n;
    double bk;
    b[k] /= colk[k];
    bk = b[k];
    for (i = 0; i < k; ++i)
      b[i] -= colk[i] * bk;
  }
  /* Row 0 has no rows above it to update, so the loop ends at k = 1 and only this division
     remains. */
  b[0] /= a[0];
}

/* The columns of b are independent right-hand sides stored one after another, so column j starts
   at b + n*j. */
void blockLUSolveMat2(const double *a, double *b) { int j; for (j = 0; j < 2; ++j) luSolveVec(2, a, b + 2*j); }
void blockLUSolveMat3(const double *a, double *b) { int j; for (j = 0; j < 3; ++j) luSolveVec(3, a, b + 3*j); }
void blockLUSolveMat4(const double *a, double *b) { int j; for (j = 0; j < 4; ++j) luSolveVec(4, a, b + 4*j); }
void blockLUSolveMatN(int n, const double *a, double *b) { int j; for (j = 0; j < n; ++j) luSolveVec(n, a, b + n*j); }

void blockLUPivotSolveMatN(int n, const double *a, const int *p, double *b) {
  int j;
  for (j = 0; j < n; ++j)
    blockLUPivotSolveVecN(n, a, p, b + n*j);
}

void blockMulSub2(double *z, const double *a, const double *b) { mulSub(2, z, a, b); }
void blockMulSub3(double *z, const double *a, const double *b) { mulSub(3, z, a, b); }
void blockMulSub4(double *z, const double *a, const double *b) { mulSub(4, z, a, b); }
void blockMulSubN(int n, double *z, const double *a, const double *b) { mulSub(n, z, a, b); }

void blockMatVecSub3(double *y, const double *a, const double *x) { matVecSub(3, y, a, x); }
void blockMatVecSub4(double *y, const double *a, const double *x) { matVecSub(4, y, a, x); }
void blockMatVecSubN(int n, double *y, const double *a, const double *x) { matVecSub(n, y, a, x); }

/* ---------------------------------------------------------------------------------------------
   Dispatch by block size and pivot choice: without pivoting the sized kernels for 2, 3 and 4,
   with pivoting the n-kernels for the diagonal blocks; the updates always use the sized kernels.
   --------------------------------------------------------------------------------------------- */

/* 0 on success, non-zero when singular */
static int factorBlock(int bs, double *a, int *p) {
  /* p doubles as the switch between the two factorisations. The later solves must get the same
     choice, since the unpivoted solve would ignore the row exchanges contained in pivoted factors. */
  if (p != NULL) return blockLUPivotFactorN(bs, a, p);
  switch (bs) {
    case 2: return blockLUFactor2(a);
    case 3: return blockLUFactor3(a);
    case 4: return blockLUFactor4(a);
    default: return blockLUFactorN(bs, a);
  }
}

static void solveMatBlock(int bs, const double *a, const int *p, double *b) {
  if (p != NULL) { blockLUPivotSolveMatN(bs, a, p, b); return; }
  switch (bs) {
    case 2: blockLUSolveMat2(a, b); break;
    case 3: blockLUSolveMat3(a, b); break;
    case 4: blockLUSolveMat4(a, b); break;
    default: blockLUSolveMatN(bs, a, b); break;
  }
}

static void solveVecBlock(int bs, const double *a, const int *p, double *b) {
  if (p != NULL) { blockLUPivotSolveVecN(bs, a, p, b); return; }
  switch (bs) {
    case 2: {
      /* unit lower, then upper triangular solve of the 2x2 factors */
      double b1 = b[1] - a[1] * b[0];
      /* b[1] must be final before b[0] uses it, while b1 was formed from the old b[0]. */
      b[1] = b1 / a[3];
      b[0] = (b[0] - a[2] * b[1]) / a[0];
      break;
    }
    case 3: blockLUSolveVec3(a, b); break;
    case 4: blockLUSolveVec4(a, b); break;
    default: blockLUSolveVecN(bs, a, b); break;
  }
}

static void mulSubBlock(int bs, double *z, const double *a, const double *b) {
  switch (bs) {
    case 2: blockMulSub2(z, a, b); break;
    case 3: blockMulSub3(z, a, b); break;
    case 4: blockMulSub4(z, a, b); break;
    default: blockMulSubN(bs, z, a, b); break;
  }
}

static void matVecSubBlock(int bs, double *y, const double *a, const double *x) {
  switch (bs) {
    case 2:
      y[0] -= a[0] * x[0];
      y[1] -= a[1] * x[0];
      y[0] -= a[2] * x[1];
      y[1] -= a[3] * x[1];
      break;
    case 3: blockMatVecSub3(y, a, x); break;
    case 4: blockMatVecSub4(y, a, x); break;
    default: blockMatVecSubN(bs, y, a, x); break;
  }
}

/* ---------------------------------------------------------------------------------------------
   Block size 1
   --------------------------------------------------------------------------------------------- */

int btridiagFactorScalar(double *l, double *d, double *u, int nb) {
  int k;
  /* With 3 rows the last row would be eliminated through row 0, whose extra entry in column 2
     would then reach the last diagonal entry. The formulas below have no term for that. */
  if (nb < 4) return -1;
  if (d[0] == 0.0) return 1;
  /* Row 0 is divided by its pivot, extra entry included. The upper factor thus gets a unit
     diagonal, and back substitution needs no division. */
  u[0] /= d[0];
  l[0] /= d[0];
  d[1] -= l[1] * u[0];
  if (d[1] == 0.0) return 2;
  /* The extra entry of row 0 lies in column 2, so removing l[1] also changes entry (1,2). Later
     rows have no such term, which is why row 1 stands outside the loop. */
  u[1] = (u[1] - l[1] * l[0]) / d[1];
  for (k = 2; k <= nb - 2; ++k) {
    d[k] -= l[k] * u[k - 1];
    if (d[k] == 0.0) return k + 1;
    u[k] /= d[k];
  }
  /* Removing the extra entry of the last row changes its sub-diagonal entry, which the next line
     needs in updated form. With l = (2,1,1,9), d = (2,3,6,5), u = (4,5,4,2), u[1] has become 4, so
     l[3] = 9 - 2*4 = 1 and d[3] = 5 - 1*2 = 3. */
  l[nb - 1] -= u[nb - 1] * u[nb - 3];
  d[nb - 1] -= l[nb - 1] * u[nb - 2];
  if (d[nb - 1] == 0.0) return nb;
  return 0;
}

void btridiagSolveScalar(const double *l, const double *d, const double *u, int nb, double *b) {
  int k;
  b[0] /= d[0];
  for (k = 1; k <= nb - 2; ++k)
    b[k] = (b[k] - l[k] * b[k - 1]) / d[k];
  /* The last row takes both of its left neighbours in their forward-substituted form. For the
     factors of the example above and b = (8,9,11,16), the first three values are 4, 5, 3 and this
     gives (16 - 1*3 - 2*5)/3 = 1. */
  b[nb - 1] = (b[nb - 1] - l[nb - 1] * b[nb - 2] - u[nb - 1] * b[nb - 3]) / d[nb - 1];
  for (k = nb - 2; k >= 1; --k)
    b[k] -= u[k] * b[k + 1];
  /* b[1] and b[2] are final by now, as row 0 couples to both. In the example, 4 - 2*1 - 1*1 = 1. */
  b[0] = b[0] - u[0] * b[1] - l[0] * b[2];
}

/* ---------------------------------------------------------------------------------------------
   Block-tridiagonal factorisation and solve
   --------------------------------------------------------------------------------------------- */

int btridiagBTTRF(double **blocks, int nb, int bs, int *p) {
  double **L = blocks;          /* L[0] = extra block (0,2), L[k] = (k,k-1) */
  double **D = blocks + nb;     /* D[k] = (k,k) */
  double **U = blocks + 2 * nb; /* U[k] = (k,k+1), U[nb-1] = extra block (nb-1,nb-3) */
  double *E;
  int k;
  if (nb < 4) return -1;
  /* For scalar blocks each group is one contiguous array of nb values, so its first pointer is
     enough. p is neither read nor written on this path. */
  if (bs == 1) return btridiagFactorScalar(L[0], D[0], U[0], nb);
  E = U[nb - 1];
/* Pivot segment of block row k. A NULL p stays NULL, so the block helpers select the unpivoted
   kernels. */
#define PIV(k) (p != NULL ? p + (k) * bs : NULL)
  if (factorBlock(bs, D[0], PIV(0)) != 0) return 1;
  /* U[0] and L[0] are replaced by the inverse of D[0] times themselves, the block form of dividing
     row 0 by its pivot. */
  solveMatBlock(bs, D[0], PIV(0), U[0]);
  solveMatBlock(bs, D[0], PIV(0), L[0]);

  mulSubBlock(bs, D[1], L[1], U[0]);
  if (factorBlock(bs, D[1], PIV(1)) != 0) return 2;
  /* This fill from the extra block of row 0 has to enter U[1] before the solve with D[1] scales
     it. */
  mulSubBlock(bs, U[1], L[1], L[0]);
  solveMatBlock(bs, D[1], PIV(1), U[1]);

  /* The sub-diagonal blocks L[k] of these rows keep their original values; the forward pass of
     btridiagBTTRS multiplies by them as they are. */
  for (k = 2; k <= nb - 2; ++k) {
    mulSubBlock(bs, D[k], L[k], U[k - 1]);
    if (factorBlock(bs, D[k], PIV(k)) != 0) return k + 1;
    solveMatBlock(bs, D[k], PIV(k), U[k]);
  }

  /* L[nb-1] must absorb the fill from E before it updates the last diagonal block. E itself stays
     unchanged for the solve. */
  mulSubBlock(bs, L[nb - 1], E, U[nb - 3]);
  mulSubBlock(bs, D[nb - 1], L[nb - 1], U[nb - 2]);
  if (factorBlock(bs, D[nb - 1], PIV(nb - 1)) != 0) return nb;
#undef PIV
  return 0;
}

void btridiagBTTRS(double **blocks, int nb, int bs, int *p, double *b) {
  double **L = blocks;
  double **D = blocks + nb;
  double **U = blocks + 2 * nb;
  int k;
  /* b is left untouched here, and no error is reported; the caller learns of too few block rows
     from the factorisation result. */
  if (nb < 4) return;
  if (bs == 1) { btridiagSolveScalar(L[0], D[0], U[0], nb, b); return; }
#define PIV(k) (p != NULL ? p + (k) * bs : NULL)
#define SEG(k) (b + (k) * bs)
  solveVecBlock(bs, D[0], PIV(0), SEG(0));
  for (k = 1; k <= nb - 2; ++k) {
    matVecSubBlock(bs, SEG(k), L[k], SEG(k - 1));
    solveVecBlock(bs, D[k], PIV(k), SEG(k));
  }
  matVecSubBlock(bs, SEG(nb - 1), L[nb - 1], SEG(nb - 2));
  /* Segment nb-3 must still hold its forward value, so this coupling is removed before back
     substitution starts. */
  matVecSubBlock(bs, SEG(nb - 1), U[nb - 1], SEG(nb - 3));
  solveVecBlock(bs, D[nb - 1], PIV(nb - 1), SEG(nb - 1));
  /* The stored U blocks already contain the inverse of their diagonal block, so back substitution
     consists of subtractions alone. */
  for (k = nb - 2; k >= 1; --k)
    matVecSubBlock(bs, SEG(k), U[k], SEG(k + 1));
  matVecSubBlock(bs, SEG(0), U[0], SEG(1));
  matVecSubBlock(bs, SEG(0), L[0], SEG(2));
#undef SEG
#undef PIV
}

/* One copy covers all three groups because cols[0] is the start of the contiguous data. The block
   pointers of b remain its own. */
void btridiagCopy(double **a, double **b, int nb, int bs) {
  memcpy(b[0], a[0], sizeof(double) * 3 * (size_t)nb * (size_t)bs * (size_t)bs);
}

void btridiagScale(double c, double **a, int nb, int bs) {
  size_t i, count = 3 * (size_t)nb * (size_t)bs * (size_t)bs;
  double *data = a[0];
  for (i = 0; i < count; ++i)
    data[i] *= c;
}

/* ---------------------------------------------------------------------------------------------
   Matrix level
   --------------------------------------------------------------------------------------------- */

SUNDlsMat NewBTridiagMat(int nb, int bs) {
  SUNDlsMat A;
  size_t blockSize, k;
  /* Sizes of 1 to 3 block rows are accepted here, although btridiagBTTRF refuses to factorise
     them. */
  if (nb <= 0 || bs < 1) return NULL;
  /* The sizes are widened before multiplying, so the products are not computed in int. */
  blockSize = (size_t)bs * (size_t)bs;
  A = (SUNDlsMat)malloc(sizeof *A);
  if (A == NULL) return NULL;
  A->data = (double *)malloc(3 * (size_t)nb * blockSize * sizeof(double));
  if (A->data == NULL) { free(A); return NULL; }
  A->cols = (double **)malloc(3 * (size_t)nb * sizeof(double *));
  if (A->cols == NULL) { free(A->data); free(A); return NULL; }
  for (k = 0; k < 3 * (size_t)nb; ++k)
    A->cols[k] = A->data + k * blockSize;
  A->type = SUNDIALS_BTRIDIAG;
  A->M = bs;
  A->N = nb;
  A->ldim = 0;
  A->mu = 0;
  A->ml = 0;
  A->s_mu = 0;
  /* The count of values, not bytes; BTridiagSetToZero multiplies it by the element size. */
  A->ldata = (sunindextype)(3 * (size_t)nb * blockSize);
  return A;
}

void BTridiagAddIdentity(SUNDlsMat A) {
  int nb, bs, k, i;
  if (A->type != SUNDIALS_BTRIDIAG) { SUNDlsMat_AddIdentity(A); return; }
  nb = (int)A->N;
  bs = (int)A->M;
  for (k = 0; k < nb; ++k) {
    /* Diagonal blocks form the second group of nb pointers; within a block, diagonal entries are
       bs + 1 values apart. */
    double *d = A->cols[nb + k];
    for (i = 0; i < bs; ++i)
      d[i + i * bs] += 1.0;
  }
}

void BTridiagSetToZero(SUNDlsMat A) {
  if (A->type != SUNDIALS_BTRIDIAG) { SUNDlsMat_SetToZero(A); return; }
  memset(A->data, 0, sizeof(double) * (size_t)A->ldata);
}

/* Nothing here tests the matrix type, so A must be block-tridiagonal: its cols are taken as block
   pointers, not as columns. */
int BTridiagBTTRF(SUNDlsMat A, int *p) {
  return btridiagBTTRF(A->cols, (int)A->N, (int)A->M, p);
}

void BTridiagBTTRS(SUNDlsMat A, int *p, double *b) {
  btridiagBTTRS(A->cols, (int)A->N, (int)A->M, p, b);
}

void BTridiagCopy(SUNDlsMat A, SUNDlsMat B) {
  btridiagCopy(A->cols, B->cols, (int)A->N, (int)A->M);
}

void BTridiagScale(double c, SUNDlsMat A) {
  btridiagScale(c, A->cols, (int)A->N, (int)A->M);
}
