#ifndef support_SparsePatternH
#define support_SparsePatternH

// Compressed-row patterns with their transposed index, built from a set of positions.

#include <set>
#include <utility>
#include <vector>

/*! Stored positions (row, column). */
typedef std::set<std::pair<unsigned int, unsigned int> > PosSet;

/*! Row starts, columns and the transposed index (column starts, rows) of a pattern. */
struct Pattern {
	unsigned int n = 0;
	std::vector<unsigned int> ia, ja, iaT, jaT;
	unsigned int nnz() const { return static_cast<unsigned int>(ja.size()); }
};

/*! The pattern of the positions of an n x n matrix (the set orders them row by row). */
inline Pattern makePattern(unsigned int n, const PosSet & pos) {
	Pattern p;
	p.n = n;
	p.ia.assign(n + 1, 0);
	p.iaT.assign(n + 1, 0);
	for (auto & e : pos) {
		++p.ia[e.first + 1];
		++p.iaT[e.second + 1];
		p.ja.push_back(e.second);
	}
	for (unsigned int i = 0; i < n; ++i) {
		p.ia[i+1] += p.ia[i];
		p.iaT[i+1] += p.iaT[i];
	}
	p.jaT.resize(pos.size());
	std::vector<unsigned int> fill(p.iaT.begin(), p.iaT.end() - 1);
	for (auto & e : pos)
		p.jaT[fill[e.second]++] = e.first;
	return p;
}

#endif // support_SparsePatternH
