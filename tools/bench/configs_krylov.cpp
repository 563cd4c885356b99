// Krylov configurations of the heat-chain benchmark: GMRES and BiCGStab under CVODE with the ILU
// and band preconditioners and the coloured sparse Jacobian. The first one is the configuration
// of every running instance (Krylov dimension 10, linear tolerance factor 0.05, right ILU).

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESBiCGStab.h>
#include <TRELVO_LESGMRES.h>
#include <TRELVO_PrecondBand.h>
#include <TRELVO_PrecondILU.h>

#include "BenchHeatChain.h"
#include "BenchRegistry.h"

namespace {

template <typename LES>
LES * krylov() {
	LES * les = new LES;
	les->m_maxKrylovDim = 10;
	les->m_epsLin = 0.05;
	return les;
}

TRELVO::JacobianSparseCSR * sparseJacobian(Bench::HeatChain & m) {
	return new TRELVO::JacobianSparseCSR(m.n(), static_cast<unsigned int>(m.jaPattern().size()),
										 m.iaPattern().data(), m.jaPattern().data());
}

Bench::Registrar gmresIlu("GMRES+ILU+JacCSR (FMU)", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESGMRES>());
	c.jacobian.reset(sparseJacobian(m));
	c.precond.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::Right));
	return c;
});

// without a preconditioner the stiff chain needs tens of thousands of steps at 10,000 unknowns
// (over ten minutes): these two run up to 1,000 unknowns
const unsigned int UNPRECONDITIONED_MAX = 1000;

Bench::Registrar gmresJac("GMRES+JacCSR, no precond", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESGMRES>());
	c.jacobian.reset(sparseJacobian(m));
	return c;
}, UNPRECONDITIONED_MAX);

Bench::Registrar gmresBandOwn("GMRES+Band(own)+JacCSR", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESGMRES>());
	c.jacobian.reset(sparseJacobian(m));
	c.precond.reset(new TRELVO::PrecondBand(1, 1, TRELVO::PrecondInterface::Right));
	return c;
});

Bench::Registrar gmresBandCVODE("GMRES+Band(CVODE)", [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESGMRES>());
	c.precond.reset(new TRELVO::PrecondBand(1, 1, TRELVO::PrecondInterface::Right));
	return c;
});

Bench::Registrar gmresDQ("GMRES, DQ J*v", [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESGMRES>());
	return c;
}, UNPRECONDITIONED_MAX);

Bench::Registrar bicgIlu("BiCGStab+ILU+JacCSR", [](Bench::HeatChain & m) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESBiCGStab>());
	c.jacobian.reset(sparseJacobian(m));
	c.precond.reset(new TRELVO::PrecondILU(TRELVO::PrecondInterface::Right));
	return c;
});

Bench::Registrar bicgBand("BiCGStab+Band(CVODE)", [](Bench::HeatChain &) {
	Bench::Components c;
	c.les.reset(krylov<TRELVO::LESBiCGStab>());
	c.precond.reset(new TRELVO::PrecondBand(1, 1, TRELVO::PrecondInterface::Right));
	return c;
});

} // namespace
