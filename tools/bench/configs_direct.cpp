// Direct configurations of the heat-chain benchmark under CVODE: dense, band, block-tridiagonal
// (scalar blocks and blocks of two) and the sparse KLU solver with the coloured sparse Jacobian.

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESKLU.h>

#include "BenchHeatChain.h"
#include "BenchRegistry.h"

namespace {

// the dense matrix costs n^2 memory and n evaluations per Jacobian
Bench::Registrar dense("Dense", [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESDense);
	return c;
}, 1000);

Bench::Registrar band("Band(1,1)", [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBand(1, 1));
	return c;
});

Bench::Registrar btridiagScalar("BTridiag(n,1)", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBTridiag(m.n(), 1));
	return c;
});

// blocks of two need an even number of unknowns; an odd one is refused by the solver's init
Bench::Registrar btridiagPairs("BTridiag(n/2,2)", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBTridiag(m.n()/2, 2));
	return c;
});

Bench::Registrar klu("KLU+JacCSR", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESKLU);
	c.jacobian.reset(new TRELVO::JacobianSparseCSR(m.n(), static_cast<unsigned int>(m.jaPattern().size()),
												   m.iaPattern().data(), m.jaPattern().data()));
	return c;
});

} // namespace
