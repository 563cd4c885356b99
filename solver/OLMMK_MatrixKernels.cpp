#include "OLMMK_MatrixKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OLMMK {

void multiply_csr(unsigned int n, const double * data, const unsigned int * ia, const unsigned int * ja,
				  const double * b, double * res)
{
	for (unsigned int i = 0; i < n; ++i) {
		double sum = 0.0;
		for (unsigned int k = ia[i], end = ia[i+1]; k < end; ++k)
			sum += data[k]*b[ja[k]];
		res[i] = sum;
	}
}


// Subtracts l(r,i)*u from the stored value (r,j) of row r; l(r,i) is the value at column i of
// row r, met before column j because columns ascend. A position (r,j) outside the pattern is
// dropped (no fill-in).
static inline void iluEliminate(const unsigned int * ia, const unsigned int * ja, double * data,
								unsigned int r, unsigned int i, unsigned int j, double u)
{
	double l = 0.0;
	for (unsigned int m = ia[r], end = ia[r+1]; m < end; ++m) {
		unsigned int c = ja[m];
		if (c == i)
			l = data[m];
		else if (c == j) {
			data[m] -= l*u;
			return;
		}
		else if (c > j)
			return;
	}
}


// ILU(0) in place: for row i, the rows r > i with a stored value in column i are the entries
// rowIdx[rowStart[i]] .. rowIdx[rowStart[i+1]-1] (the columns of row i for a symmetric pattern,
// the transposed index otherwise).
static void iluFactor(unsigned int n, const unsigned int * ia, const unsigned int * ja,
					  const unsigned int * rowStart, const unsigned int * rowIdx, double * data)
{
	if (n <= 1)
		return;
	double p = 0.0;
	for (unsigned int i = 0; i + 1 < n; ++i) {
		for (unsigned int k = ia[i], rowEnd = ia[i+1]; k < rowEnd; ++k) {
			const unsigned int j = ja[k];
			if (j < i)
				continue;
			if (j == i) {
				p = 1.0/data[k];
				continue;
			}
			data[k] *= p;
			const double u = data[k];
			for (unsigned int kk = rowStart[i], end = rowStart[i+1]; kk < end; ++kk) {
				const unsigned int r = rowIdx[kk];
				if (r <= i)
					continue;
				iluEliminate(ia, ja, data, r, i, j, u);
			}
		}
	}
}


void ilu_factor_csr(unsigned int n, const unsigned int * ia, const unsigned int * ja, double * data) {
	// by symmetry the rows with a value in column i are the columns stored in row i
	iluFactor(n, ia, ja, ia, ja, data);
}


void ilu_factor_csr_transposed(int n, const unsigned int * ia, const unsigned int * ja,
							   const unsigned int * iaT, const unsigned int * jaT, double * data)
{
	if (n <= 1)
		return;
	iluFactor(static_cast<unsigned int>(n), ia, ja, iaT, jaT, data);
}


namespace {

/*! One operation of the factorisation while it is recorded. */
struct RecordedOp {
	unsigned int	kind;	// 0 pivot, 1 scaling, 2 elimination
	unsigned int	a, b, c;
	unsigned int	step;
};

/*! Places operations into steps by the values they read and write. */
class StepPlanner {
public:
	explicit StepPlanner(std::size_t values) : m_written(values, 0), m_read(values, 0) {}
	/*! The first step (counted from 1) after the writers of the values read or written and after
		the readers of the value written; records the accesses.
	*/
	unsigned int place(const unsigned int * reads, unsigned int readCount, unsigned int write) {
		unsigned int step = std::max(m_written[write], m_read[write]) + 1;
		for (unsigned int r = 0; r < readCount; ++r)
			step = std::max(step, m_written[reads[r]] + 1);
		for (unsigned int r = 0; r < readCount; ++r)
			m_read[reads[r]] = std::max(m_read[reads[r]], step);
		m_written[write] = step;
		return step;
	}
private:
	std::vector<unsigned int>	m_written;
	std::vector<unsigned int>	m_read;
};

} // namespace


bool ilu_record_factorization(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							  const unsigned int * rowStart, const unsigned int * rowIdx, const unsigned int * diagPos,
							  std::vector<unsigned int> & stepStarts, std::vector<unsigned int> & ops)
{
	const unsigned int nnz = ia[n];
	// values: the nnz stored positions, then the n reciprocal pivots
	StepPlanner planner(static_cast<std::size_t>(nnz) + n);
	std::vector<RecordedOp> recorded;
	unsigned int steps = 0;
	// the loops of iluFactor and iluEliminate, recording instead of computing
	for (unsigned int i = 0; i + 1 < n; ++i) {
		const unsigned int pivot = nnz + i;
		{
			const unsigned int reads[] = { diagPos[i] };
			recorded.push_back(RecordedOp{0, i, 0, 0, planner.place(reads, 1, pivot)});
		}
		for (unsigned int k = diagPos[i] + 1, rowEnd = ia[i+1]; k < rowEnd; ++k) {
			const unsigned int j = ja[k];
			{
				const unsigned int reads[] = { k, pivot };
				recorded.push_back(RecordedOp{1, k, i, 0, planner.place(reads, 2, k)});
			}
			for (unsigned int kk = rowStart[i], end = rowStart[i+1]; kk < end; ++kk) {
				const unsigned int r = rowIdx[kk];
				if (r <= i)
					continue;
				bool haveFactor = false;
				unsigned int l = 0;
				for (unsigned int m = ia[r], mEnd = ia[r+1]; m < mEnd; ++m) {
					const unsigned int c = ja[m];
					if (c == i) {
						haveFactor = true;
						l = m;
					}
					else if (c == j) {
						if (!haveFactor)
							return false;
						const unsigned int reads[] = { m, l, k };
						recorded.push_back(RecordedOp{2, m, l, k, planner.place(reads, 3, m)});
						break;
					}
					else if (c > j)
						break;
				}
			}
		}
	}
	for (const RecordedOp & op : recorded)
		steps = std::max(steps, op.step);

	// operations by step and kind, in the order of the factorisation within each
	std::vector<unsigned int> count(3*static_cast<std::size_t>(steps) + 1, 0);
	const unsigned int width[] = { 1, 2, 3 };
	for (const RecordedOp & op : recorded)
		count[3*(op.step - 1) + op.kind + 1] += width[op.kind];
	for (std::size_t s = 1; s < count.size(); ++s)
		count[s] += count[s - 1];
	std::vector<unsigned int> flat(count.back());
	std::vector<unsigned int> fill(count.begin(), count.end() - 1);
	for (const RecordedOp & op : recorded) {
		unsigned int & pos = fill[3*(op.step - 1) + op.kind];
		const unsigned int values[] = { op.a, op.b, op.c };
		for (unsigned int w = 0; w < width[op.kind]; ++w)
			flat[pos++] = values[w];
	}
	stepStarts.swap(count);
	ops.swap(flat);
	return true;
}


void ilu_factor_csr_recorded(unsigned int n, const unsigned int * diagPos, unsigned int steps,
							 const unsigned int * stepStarts, const unsigned int * ops, double * data,
							 double * invPivots)
{
	if (n == 0)
		return;
	for (unsigned int s = 0; s < steps; ++s) {
		const unsigned int * op = ops + stepStarts[3*s];
		for (const unsigned int * end = ops + stepStarts[3*s + 1]; op < end; ++op)
			invPivots[*op] = 1.0/data[diagPos[*op]];
		for (const unsigned int * end = ops + stepStarts[3*s + 2]; op < end; op += 2)
			data[op[0]] *= invPivots[op[1]];
		for (const unsigned int * end = ops + stepStarts[3*s + 3]; op < end; op += 3)
			data[op[0]] -= data[op[1]]*data[op[2]];
	}
	// the last row's pivot is not used by the factorisation
	invPivots[n-1] = 1.0/data[diagPos[n-1]];
}


void ilu_backsolve_csr(unsigned int n, const unsigned int * ia, const unsigned int * ja,
					   const double * data, double * b)
{
	if (n == 0)
		return;
	// forward: L y = b, L with the pivots on its diagonal
	b[0] /= data[0];
	for (unsigned int i = 1; i < n; ++i) {
		unsigned int k = ia[i];
		double bi = b[i];
		for (; ja[k] != i; ++k)
			bi -= data[k]*b[ja[k]];
		b[i] = bi/data[k];
	}
	// backward: U x = y, U with unit diagonal
	for (unsigned int i = n - 1; i-- > 0; ) {
		double bi = b[i];
		for (unsigned int k = ia[i], end = ia[i+1]; k < end; ++k)
			if (ja[k] > i)
				bi -= data[k]*b[ja[k]];
		b[i] = bi;
	}
}


void csr_diagonal_positions(unsigned int n, const unsigned int * ia, const unsigned int * ja, unsigned int * diagPos) {
	for (unsigned int i = 0; i < n; ++i) {
		unsigned int k = ia[i];
		while (ja[k] != i)
			++k;
		diagPos[i] = k;
	}
}


void ilu_reciprocal_pivots(unsigned int n, const unsigned int * diagPos, const double * data, double * invPivots) {
	// gather first, so that the divisions run as one loop the compiler can vectorise
	for (unsigned int i = 0; i < n; ++i)
		invPivots[i] = data[diagPos[i]];
	for (unsigned int i = 0; i < n; ++i)
		invPivots[i] = 1.0/invPivots[i];
}


void ilu_backsolve_csr_reciprocal(unsigned int n, const unsigned int * ia, const unsigned int * ja,
								  const unsigned int * diagPos, const double * invPivots, const double * data,
								  const double * b, double * x)
{
	if (n == 0)
		return;
	// forward: L y = b; the divisions by the pivots are multiplications, off the chain of rows;
	// b[i] is read before x[i] is written, so b may be x
	for (unsigned int i = 0; i < n; ++i) {
		double xi = b[i];
		for (unsigned int k = ia[i], end = diagPos[i]; k < end; ++k)
			xi -= data[k]*x[ja[k]];
		x[i] = xi*invPivots[i];
	}
	// backward: U x = y, U with unit diagonal, over the positions right of the diagonal
	for (unsigned int i = n - 1; i-- > 0; ) {
		double xi = x[i];
		for (unsigned int k = diagPos[i] + 1, end = ia[i+1]; k < end; ++k)
			xi -= data[k]*x[ja[k]];
		x[i] = xi;
	}
}


// Stable counting sort of the rows 0..n-1 by level into order.
static void sortRowsByLevel(unsigned int n, const std::vector<unsigned int> & level, unsigned int maxLevel,
							unsigned int * order)
{
	std::vector<unsigned int> start(static_cast<std::size_t>(maxLevel) + 2, 0);
	for (unsigned int i = 0; i < n; ++i)
		++start[level[i] + 1];
	for (std::size_t l = 1; l < start.size(); ++l)
		start[l] += start[l - 1];
	for (unsigned int i = 0; i < n; ++i)
		order[start[level[i]]++] = i;
}


void ilu_substitution_orders(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							 const unsigned int * diagPos, unsigned int * forwardOrder, unsigned int * backwardOrder)
{
	if (n == 0)
		return;
	std::vector<unsigned int> level(n, 0);
	// forward: a row depends on the rows of its columns left of the diagonal, all computed before it
	unsigned int maxLevel = 0;
	for (unsigned int i = 0; i < n; ++i) {
		unsigned int l = 0;
		for (unsigned int k = ia[i]; k < diagPos[i]; ++k)
			l = std::max(l, level[ja[k]] + 1);
		level[i] = l;
		maxLevel = std::max(maxLevel, l);
	}
	sortRowsByLevel(n, level, maxLevel, forwardOrder);
	// backward: on the rows of its columns right of the diagonal, all computed after it
	maxLevel = 0;
	for (unsigned int i = n; i-- > 0; ) {
		unsigned int l = 0;
		for (unsigned int k = diagPos[i] + 1; k < ia[i+1]; ++k)
			l = std::max(l, level[ja[k]] + 1);
		level[i] = l;
		maxLevel = std::max(maxLevel, l);
	}
	sortRowsByLevel(n, level, maxLevel, backwardOrder);
}


void ilu_backsolve_csr_ordered(unsigned int n, const unsigned int * ia, const unsigned int * ja,
							   const unsigned int * diagPos, const double * invPivots, const double * data,
							   const unsigned int * forwardOrder, const unsigned int * backwardOrder,
							   const double * b, double * x)
{
	// the rows of ilu_backsolve_csr_reciprocal, each computed after all rows it reads; b[i] is read
	// before x[i] is written and no other row reads b[i], so b may be x
	for (unsigned int p = 0; p < n; ++p) {
		const unsigned int i = forwardOrder[p];
		double xi = b[i];
		for (unsigned int k = ia[i], end = diagPos[i]; k < end; ++k)
			xi -= data[k]*x[ja[k]];
		x[i] = xi*invPivots[i];
	}
	for (unsigned int p = 0; p < n; ++p) {
		const unsigned int i = backwardOrder[p];
		double xi = x[i];
		for (unsigned int k = diagPos[i] + 1, end = ia[i+1]; k < end; ++k)
			xi -= data[k]*x[ja[k]];
		x[i] = xi;
	}
}


int lu_factor_dense(int n, double * a, unsigned int * pivots) {
	if (n <= 0)
		return 0;
	for (int k = 0; k < n; ++k) {
		double * colk = a + static_cast<std::size_t>(k)*n;
		// pivot: largest magnitude at or below the diagonal, the first one on ties
		int l = k;
		double maxVal = std::fabs(colk[k]);
		for (int i = k + 1; i < n; ++i) {
			if (std::fabs(colk[i]) > maxVal) {
				l = i;
				maxVal = std::fabs(colk[i]);
			}
		}
		pivots[k] = static_cast<unsigned int>(l);
		if (colk[l] == 0.0)
			return k + 1;
		if (l != k) {
			for (int j = 0; j < n; ++j) {
				double * colj = a + static_cast<std::size_t>(j)*n;
				double tmp = colj[l];
				colj[l] = colj[k];
				colj[k] = tmp;
			}
		}
		const double mult = 1.0/colk[k];
		for (int i = k + 1; i < n; ++i)
			colk[i] *= mult;
		for (int j = k + 1; j < n; ++j) {
			double * colj = a + static_cast<std::size_t>(j)*n;
			const double akj = colj[k];
			if (akj != 0.0) {
				for (int i = k + 1; i < n; ++i)
					colj[i] -= akj*colk[i];
			}
		}
	}
	return 0;
}

} // namespace OLMMK
