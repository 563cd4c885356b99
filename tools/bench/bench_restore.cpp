// Benchmark: cost of restoring an FMU state of the heat chain under CVODE with GMRES, right ILU and
// the coloured sparse Jacobian (the configuration of every running instance), against a memcpy of
// the same bytes. The state is taken after a short integration; each restore reads the sections of
// the integrator, the linear solver, the Jacobian and the preconditioner, as fmi2SetFMUstate does.
//
//   bench_restore [--sizes 10,373,1000,10000] [--seconds 0.3]

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <OLM_Exception.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_PrecondILU.h>

#include "BenchHeatChain.h"
#include "BenchSilentHandler.h"
#include "BenchTiming.h"

namespace {

// Sizes in bytes and times in seconds per call; main() converts the times to microseconds.
struct Row {
	unsigned int n = 0;
	std::size_t bytes = 0;
	double integ = 0, les = 0, jac = 0, precond = 0, restore = 0, copy = 0;
};

// Integrates 50 steps, serializes the four components into one block and times restoring each
// section alone, then all four, then a plain copy. Throws if a step fails, a component has no
// serialized state or the sizes do not add up.
Row measure(unsigned int n, double minSeconds) {
	Row row;
	row.n = n;
	Bench::HeatChain model(n, 1e7);
	TRELVO::LESGMRES gmres;
	gmres.m_maxKrylovDim = 10;
	gmres.m_epsLin = 0.05;
	TRELVO::JacobianSparseCSR jac(n, static_cast<unsigned int>(model.jaPattern().size()),
								  model.iaPattern().data(), model.jaPattern().data());
	TRELVO::PrecondILU ilu(TRELVO::PrecondInterface::Right);
	TRELVO::IntegratorSundialsCVODE integ;
	integ.m_minStep = 1e-6;
	integ.m_maxStep = 3600;
	integ.m_nonlinConvCoef = 0.01;
	integ.m_relTol = 1e-6;
	integ.m_absTol = 1e-6;
	integ.init(&model, model.t0(), model.y0(), &gmres, &ilu, &jac);
	// a state with a history of several orders and a factored preconditioner
	for (int s = 0; s < 50; ++s)
		if (integ.step() != 1)
			throw OLM::Exception("Integration of the heat chain failed.", "[bench_restore]");

	// Queried after the steps, so the sizes belong to the very state that is serialized below.
	const std::size_t sInteg = integ.serializationSize();
	const std::size_t sLes = gmres.serializationSize();
	const std::size_t sJac = jac.serializationSize();
	const std::size_t sPre = ilu.serializationSize();
	if (sInteg == 0 || sLes == 0 || sJac == 0 || sPre == 0)
		throw OLM::Exception("A component does not support serialization.", "[bench_restore]");
	// The 8 bytes in front belong to none of the four sections. They are part of the copied block,
	// but the timed restores start behind them.
	row.bytes = 8 + sInteg + sLes + sJac + sPre;
	std::vector<char> block(row.bytes), copy(row.bytes);
	// One cursor passes through all four calls, each continuing where the previous one stopped.
	// The order of the calls therefore fixes the layout, and the section addresses and the joint
	// restore below must follow it.
	void * cursor = block.data() + 8;
	integ.serialize(cursor);
	gmres.serialize(cursor);
	jac.serialize(cursor);
	ilu.serialize(cursor);
	// Detects a component that writes more or less than its reported size; the section addresses
	// below, which are sums of these sizes, would then be wrong.
	if (static_cast<char *>(cursor) != block.data() + row.bytes)
		throw OLM::Exception("Serialized sections do not fill the block.", "[bench_restore]");

	char * const sections = block.data() + 8;
	// Each call starts with a new cursor, because deserialize moves the one it is given. Without
	// it, the second repetition would read past the section.
	row.integ = Bench::bestBatchTime([&]() { void * c = sections; integ.deserialize(c); }, minSeconds);
	char * const lesSection = sections + sInteg;
	row.les = Bench::bestBatchTime([&]() { void * c = lesSection; gmres.deserialize(c); }, minSeconds);
	char * const jacSection = lesSection + sLes;
	row.jac = Bench::bestBatchTime([&]() { void * c = jacSection; jac.deserialize(c); }, minSeconds);
	char * const preSection = jacSection + sJac;
	row.precond = Bench::bestBatchTime([&]() { void * c = preSection; ilu.deserialize(c); }, minSeconds);
	// Here a single cursor runs through all sections in the order they were written, so each
	// component relies on the one before it having consumed exactly its own part.
	row.restore = Bench::bestBatchTime([&]() {
		void * c = sections;
		integ.deserialize(c);
		gmres.deserialize(c);
		jac.deserialize(c);
		ilu.deserialize(c);
	}, minSeconds);
	// Copies the whole block including the 8 leading bytes, as the lower reference for the ratio.
	row.copy = Bench::bestBatchTime([&]() {
		std::memcpy(copy.data(), block.data(), row.bytes);
		// keeps the copy from being optimised away
		asm volatile("" : : "r"(copy.data()) : "memory");
	}, minSeconds);

	// the restored state continues like the original
	if (integ.step() != 1)
		throw OLM::Exception("Step after the restore failed.", "[bench_restore]");
	return row;
}

// Reads whole numbers from 4 to 10000000. "1e3", "10x" and an empty item as in "10,,20" are
// refused. The target list is cleared first, so after a failure it holds only the items read so
// far. An empty text fails through the final check.
bool parseSizes(const std::string & text, std::vector<unsigned int> & sizes) {
	sizes.clear();
	std::istringstream in(text);
	std::string item;
	while (std::getline(in, item, ',')) {
		std::istringstream v(item);
		v.imbue(std::locale::classic());
		unsigned long n = 0;
		if (!(v >> n) || !v.eof() || n < 4 || n > 10000000)
			return false;
		sizes.push_back(static_cast<unsigned int>(n));
	}
	return !sizes.empty();
}

} // namespace


int main(int argc, char * argv[]) {
	std::vector<unsigned int> sizes = {10, 373, 1000, 10000};
	double minSeconds = 0.3;
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		if (arg == "--sizes" && i + 1 < argc) {
			if (!parseSizes(argv[++i], sizes)) {
				std::cerr << "Invalid sizes '" << argv[i] << "' (numbers from 4, separated by commas)." << std::endl;
				return 1;
			}
		}
		else if (arg == "--seconds" && i + 1 < argc) {
			std::istringstream v(argv[++i]);
			v.imbue(std::locale::classic());
			// The time applies to each measurement, and there are six per size: with 0.3 s, one
			// size takes roughly 2 s or more.
			if (!(v >> minSeconds) || !v.eof() || !(minSeconds > 0) || minSeconds > 60) {
				std::cerr << "Invalid time '" << argv[i] << "'." << std::endl;
				return 1;
			}
		}
		else {
			std::cerr << "Usage: bench_restore [--sizes 10,373,1000,10000] [--seconds 0.3]" << std::endl;
			return 1;
		}
	}

	// Stays installed until main() ends. Failures still reach the user, since they arrive as
	// exceptions and are printed to the error stream below.
	Bench::SilentHandler quiet;
	std::cout.imbue(std::locale::classic());
	std::cout << "FMU-state restore of the heat chain (CVODE, GMRES, right ILU, coloured sparse Jacobian), best batch means [us]\n";
	std::cout << std::right << std::setw(7) << "n" << std::setw(10) << "bytes"
			  << std::setw(11) << "integ" << std::setw(11) << "les" << std::setw(11) << "jacobian"
			  << std::setw(11) << "precond" << std::setw(11) << "restore" << std::setw(11) << "memcpy"
			  << std::setw(9) << "ratio" << "\n";
	// 92 is the sum of the column widths: 7 + 10 + 6 * 11 + 9.
	std::cout << std::string(92, '-') << "\n";
	try {
		for (unsigned int n : sizes) {
			// An exception for one size ends the loop, so later sizes are not measured; rows
			// already printed remain and the program returns 1.
			Row r = measure(n, minSeconds);
			const double us = 1e6;
			std::cout << std::setw(7) << r.n << std::setw(10) << r.bytes << std::fixed << std::setprecision(3)
					  << std::setw(11) << r.integ*us << std::setw(11) << r.les*us << std::setw(11) << r.jac*us
					  << std::setw(11) << r.precond*us << std::setw(11) << r.restore*us << std::setw(11) << r.copy*us
					  << std::setw(9) << std::setprecision(2) << r.restore/r.copy << std::defaultfloat << "\n";
		}
	}
	catch (OLM::Exception & ex) {
		std::cerr << "Error: " << ex.what() << std::endl;
		return 1;
	}
	std::cout << "\nintegrator, linear solver, Jacobian, preconditioner: each section's restore alone; restore: all\n"
				 "four in a row (fmi2SetFMUstate); memcpy: a copy of the whole block; ratio: restore / memcpy.\n";
	return 0;
}
