// Implicit Euler configurations of the heat-chain benchmark: the direct solvers that build their
// Newton matrix by grouped difference quotients (dense, band, block-tridiagonal with scalar blocks
// and blocks of two) and the own GMRES with the ILU preconditioner and the coloured sparse Jacobian.

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESBand.h>
#include <TRELVO_LESBTridiag.h>
#include <TRELVO_LESDense.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_PrecondILU.h>

#include "BenchHeatChain.h"
#include "BenchRegistry.h"

namespace {

const Bench::Integrator IE = Bench::Integrator::ImplicitEuler;

// the dense matrix costs n^2 memory, n evaluations per Jacobian and n^3 per factorisation
Bench::Registrar dense("Dense", IE, [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESDense);
	return c;
}, 1000);

Bench::Registrar band("Band(1,1)", IE, [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBand(1, 1));
	return c;
});

Bench::Registrar btridiagScalar("BTridiag(n,1)", IE, [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBTridiag(m.n(), 1));
	return c;
});

// blocks of two need an even number of unknowns; an odd one is refused by the solver's init
Bench::Registrar btridiagPairs("BTridiag(n/2,2)", IE, [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(new TRELVO::LESBTridiag(m.n()/2, 2));
	return c;
});

// Krylov dimension 10 and 0.05 as the own GMRES's linear convergence coefficient, the values the
// CVODE configurations set
Bench::Registrar gmresIlu("GMRES+ILU+JacCSR", IE, [](Bench::HeatChain & m) {
	Bench::Components c;
	TRELVO::LESGMRES * gmres = new TRELVO::LESGMRES;
	gmres->m_maxKrylovDim = 10;
	gmres->m_epsLin = 0.05;
	c.les.reset(gmres);
	c.jacobian.reset(new TRELVO::JacobianSparseCSR(m.n(), static_cast<unsigned int>(m.jaPattern().size()),
												   m.iaPattern().data(), m.jaPattern().data()));
	c.precond.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::Right));
	return c;
});

} // namespace
