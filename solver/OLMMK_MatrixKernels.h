#ifndef OLMMK_MatrixKernelsH
#define OLMMK_MatrixKernelsH

#include <vector>

namespace OLMMK {

/*! Numeric kernels on caller-owned arrays: no state, and no allocation except in the set-up steps
	ilu_record_factorization and ilu_substitution_orders.

	Compressed-row matrices are given by n, the stored values data, the row starts ia (n+1 entries)
	and the columns ja. The ILU(0) kernels require ascending columns in every row and every diagonal
	position stored; ilu_factor_csr additionally a structurally symmetric pattern.
*/

/*! res = A*b; each row sum is accumulated from 0 in storage order. */
void multiply_csr(unsigned int n, const double * data, const unsigned int * ia, const unsigned int * ja,
				  const double * b, double * res);

/*! ILU(0) in place (Crout split: L with the pivots on its diagonal, U with unit diagonal); the rows
	below a pivot are found through the symmetric pattern. A zero pivot is not detected.
*/
void ilu_factor_csr(unsigned int n, const unsigned int * ia, const unsigned int * ja, double * data);

/*! ILU(0) in place like ilu_factor_csr; the rows below a pivot are found through the transposed
	index (iaT: n+1 column starts, jaT: the row numbers column by column), any pattern serves.
*/
void ilu_factor_csr_transposed(int n, const unsigned int * ia, const unsigned int * ja,
							   const unsigned int * iaT, const unsigned int * jaT, double * data);

/*! Records the ILU(0) factorisation of ilu_factor_csr (rowStart = ia, rowIdx = ja) or of
	ilu_factor_csr_transposed (rowStart = iaT, rowIdx = jaT) once for a pattern, for
	ilu_factor_csr_recorded. Its operations are of three kinds: a row's reciprocal pivot, the
	scaling of a position right of the diagonal by it, and an elimination
	data[t] -= data[l]*data[k]. Each operation is placed in the first step after every operation
	whose result it reads or overwrites, or whose operand it overwrites, so that the operations of
	one step do not depend on each other: the rows of independent chains of the pattern (one per
	construction of a room model) then overlap instead of following one after the other.
	Step s holds, as offsets into ops, the pivots [stepStarts[3s], stepStarts[3s+1]) (one entry:
	the row), the scalings up to stepStarts[3s+2] (two entries: the position, the row) and the
	eliminations up to stepStarts[3s+3] (three entries: t, l, k); stepStarts has 3 steps + 1
	entries. diagPos: the diagonal positions (csr_diagonal_positions). Returns false, with nothing
	recorded, when an elimination meets no stored multiplier (a pattern that is not symmetric
	without transposed index), which ilu_factor_csr computes as a subtraction of 0*u.
*/
bool ilu_record_factorization(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							  const unsigned int * rowStart, const unsigned int * rowIdx, const unsigned int * diagPos,
							  std::vector<unsigned int> & stepStarts, std::vector<unsigned int> & ops);

/*! ILU(0) in place by the operations recorded by ilu_record_factorization (steps: the number of
	steps): the same operations on the same values as the factorisation they were recorded from,
	so the same factors bit for bit, without searching the rows for the positions. Also writes the
	reciprocal pivots of all n rows into invPivots, the values of ilu_reciprocal_pivots.
*/
void ilu_factor_csr_recorded(unsigned int n, const unsigned int * diagPos, unsigned int steps,
							 const unsigned int * stepStarts, const unsigned int * ops, double * data,
							 double * invPivots);

/*! Forward and backward substitution with the ILU(0) factors, b overwritten by the solution. */
void ilu_backsolve_csr(unsigned int n, const unsigned int * ia, const unsigned int * ja,
					   const double * data, double * b);

/*! Position of the diagonal value of each row in the value array (diagPos: n entries); every
	diagonal position must be stored.
*/
void csr_diagonal_positions(unsigned int n, const unsigned int * ia, const unsigned int * ja, unsigned int * diagPos);

/*! Reciprocals of the pivots of ILU(0) factors (the diagonal values at diagPos) into invPivots. */
void ilu_reciprocal_pivots(unsigned int n, const unsigned int * diagPos, const double * data, double * invPivots);

/*! x = (LU)^-1 b by the substitutions of ilu_backsolve_csr, with the diagonal positions and the
	reciprocal pivots given: each row multiplies by its reciprocal pivot instead of dividing, and the
	loops run over the parts of a row left and right of the diagonal without testing columns. b may
	be x itself. The results may differ from ilu_backsolve_csr in the last digits.
*/
void ilu_backsolve_csr_reciprocal(unsigned int n, const unsigned int * ia, const unsigned int * ja,
								  const unsigned int * diagPos, const double * invPivots, const double * data,
								  const double * b, double * x);

/*! Orders of the rows in which the substitutions of ilu_backsolve_csr_ordered may run (n entries
	each), from the ILU(0) pattern with the diagonal positions given. A row's level in L is 0 when
	it has no value left of the diagonal, else one more than the highest level of those columns;
	forwardOrder lists the rows by ascending level in L, and backwardOrder by ascending level in U
	(the same with the values right of the diagonal), ascending rows within a level. The rows of one
	level do not depend on each other, so that their substitutions can overlap.
*/
void ilu_substitution_orders(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							 const unsigned int * diagPos, unsigned int * forwardOrder, unsigned int * backwardOrder);

/*! x = (LU)^-1 b like ilu_backsolve_csr_reciprocal, the rows taken in the orders of
	ilu_substitution_orders: every row computes the same operations in the same order, so that the
	result is bit for bit the one of ilu_backsolve_csr_reciprocal, while independent rows (the
	chains of separate blocks of the matrix) follow each other and their substitutions overlap
	instead of waiting for the row just before. b may be x itself.
*/
void ilu_backsolve_csr_ordered(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							   const unsigned int * diagPos, const double * invPivots, const double * data,
							   const unsigned int * forwardOrder, const unsigned int * backwardOrder,
							   const double * b, double * x);

/*! LU with partial pivoting in place of a column-major n x n array (element (i,k) at a[k*n+i]).
	Returns 0, or k+1 at the first zero pivot in column k.
*/
int lu_factor_dense(int n, double * a, unsigned int * pivots);

} // namespace OLMMK

#endif // OLMMK_MatrixKernelsH
