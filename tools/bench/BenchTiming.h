#ifndef BenchTimingH
#define BenchTimingH

#include <algorithm>
#include <chrono>

namespace Bench {

/*! Time of one call of op in seconds: the repetition count doubles until a batch lasts
	minSeconds/7 (so that clock resolution does not matter), then the best of seven such batches
	is taken, which keeps out the slow periods of a machine shared with other work. One call
	before the batches warms caches and touches the pages.
*/
template <typename Op>
double bestBatchTime(Op op, double minSeconds) {
	typedef std::chrono::steady_clock Clock;
	auto since = [](Clock::time_point start) {
		return std::chrono::duration<double>(Clock::now() - start).count();
	};
	op();
	const double batchSeconds = minSeconds/7;
	unsigned long reps = 1;
	double best = 0;
	for (;;) {
		Clock::time_point start = Clock::now();
		for (unsigned long r = 0; r < reps; ++r)
			op();
		const double t = since(start);
		best = t/static_cast<double>(reps);
		if (t >= batchSeconds || reps >= (1ul << 30))
			break;
		reps *= 2;
	}
	for (int batch = 1; batch < 7; ++batch) {
		Clock::time_point start = Clock::now();
		for (unsigned long r = 0; r < reps; ++r)
			op();
		best = std::min(best, since(start)/static_cast<double>(reps));
	}
	return best;
}

} // namespace Bench

#endif // BenchTimingH
