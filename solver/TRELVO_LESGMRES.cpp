/*
 * Solves M x = b with M = I - gamma*J by GMRES, without forming M. Under CVODE the SUNDIALS module
 * is attached and does the iteration; under implicit Euler the object runs its own. There setup()
 * stores the state, its derivative, gamma and the error weights, and solve() builds a Krylov basis
 * from products by multiplyM(), with arnoldi() adding a basis vector and qrUpdate() reducing the
 * new Hessenberg column at once. solve() depends on the data of the last setup(), so both have to
 * follow init() in that order.
 */
#include "TRELVO_LESGMRES.h"

#include <cmath>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_spgmr.h>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"
#include "OLM_StringUtils.h"

#include "CVStateSerialization.h"

#include "OLMMK_BandMatrix.h"
#include "TRELVO_IntegratorImplicitEuler.h"
#include "TRELVO_IntegratorSundialsCVODE.h"
#include "TRELVO_JacobianInterface.h"
#include "TRELVO_ModelInterface.h"
#include "TRELVO_PrecondInterface.h"


namespace TRELVO {

namespace {

double dot(const std::vector<double> & a, const std::vector<double> & b) {
	double s = 0;
	for (std::size_t i = 0, n = a.size(); i < n; ++i)
		s += a[i]*b[i];
	return s;
}

double norm2(const std::vector<double> & a) {
	return OLM::f_sqrt(dot(a, a));
}

} // namespace


LESGMRES::LESGMRES() :
	m_LS(nullptr, SUNLinSolFree),
	m_ownGMRES(false),
	m_ownIntegrator(nullptr),
	m_gamma(0.1),
	m_tolerance(0.1)
{
}


LESGMRES::~LESGMRES() {
}


void LESGMRES::init(ModelInterface * model, IntegratorInterface * integrator,
					PrecondInterface * precond, JacobianInterface * jacobian)
{
	const char * const FUNC_ID = "[LESGMRES::init]";
	// Dropped before anything can throw; initOwnGMRES() sets the flag again as its last step, so
	// after a failed init() setup() and solve() return without touching half-sized arrays.
	m_ownGMRES = false;
	m_ownIntegrator = nullptr;
	m_LS.reset();
	bindComponents(model, integrator, precond, jacobian, "LESGMRES", FUNC_ID);

	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(integrator);
	if (cvode != nullptr) {
		attachKrylovModule(*cvode, SUNLinSol_SPGMR, "LESGMRES", "CVSpgmr", FUNC_ID, m_LS);
		return;
	}

	IntegratorImplicitEuler * euler = dynamic_cast<IntegratorImplicitEuler*>(integrator);
	if (euler != nullptr) {
		initOwnGMRES(model, euler, euler->m_nonlinConvCoef);
		return;
	}

	throw OLM::Exception(OLM::FormatText("Error initializing Sundials GMRES linear solver: Only 'IntegratorSundialsIDA' "
										 "or 'IntegratorSundialsCVODE' are suitable integrators."), FUNC_ID);
}


void LESGMRES::initOwnGMRES(ModelInterface * model, IntegratorErrorControlled * integrator, double nonlinConvCoef) {
	const char * const FUNC_ID = "[LESGMRES::init]";
	if (model == nullptr || integrator == nullptr)
		throw OLM::Exception("Missing model or integrator.", FUNC_ID);
	const unsigned int n = model->n();
	const unsigned int m = m_maxKrylovDim;
	if (n == 0 || m == 0)
		throw OLM::Exception("Invalid number of unknowns or Krylov dimension.", FUNC_ID);
	m_model = model;
	m_integrator = integrator;
	m_ownIntegrator = integrator;
	// For m iterations the basis needs m + 1 vectors and the Hessenberg matrix m + 1 rows, with a
	// full upper triangle and one subdiagonal. The rotations are kept as pairs, cosine at 2*l and
	// sine at 2*l + 1.
	m_hessenberg.reset(new OLMMK::BandMatrix(m + 1, m, 1, m + 1));
	m_krylovBasis.assign(m + 1, std::vector<double>(n, 0.0));
	m_givens.assign(2*(m + 1), 0.0);
	m_g.assign(m + 1, 0.0);
	for (std::vector<double> * v : {&m_w, &m_y, &m_ydot, &m_x, &m_xcor, &m_weights, &m_yDQ, &m_ydotDQ,
									&m_vtemp, &m_vtemp2, &m_b})
		v->assign(n, 0.0);
	if (m_epsLin == 0)
		m_epsLin = 0.1;
	OLM::postMessage(OLM::FormatText("Setting LinIterConvCoeff to %1.\n").addArg(m_epsLin), OLM::MT_Progress, FUNC_ID, 1);
	// The norms in solve() are plain weighted 2-norms, not divided by n, so a limit meant per
	// component is scaled by the root of n. With n = 100 and both coefficients 0.1 the tolerance
	// is 10*0.01 = 0.1.
	m_tolerance = OLM::f_sqrt(static_cast<double>(n)) * (nonlinConvCoef * m_epsLin);
	m_ownGMRES = true;
}


// Refreshes what multiplyM() and applyPrecond() read during the next solve(); no matrix is built
// or factorised here. The Jacobian and the preconditioner are optional and are updated only when
// present.
int LESGMRES::setup(const double * y, const double * ydot, const double * residuals, double gamma) {
	if (!m_ownGMRES)
		return 0;
	const unsigned int n = static_cast<unsigned int>(m_y.size());
	std::copy(y, y + n, m_y.begin());
	m_gamma = gamma;
	if (m_model->hasErrorWeightsFunction())
		m_model->calculateErrorWeights(m_y.data(), m_weights.data());
	else {
		const IntegratorErrorControlled & integ = *m_ownIntegrator;
		const bool perState = !integ.m_absTolVec.empty();
		for (unsigned int i = 0; i < n; ++i) {
			// States beyond the end of the per-state vector fall back to the scalar tolerance. For
			// y = 9 and both tolerances 0.01 the weight is 1/(0.09 + 0.01) = 10. The absolute part
			// has to be nonzero wherever a state can become 0.
			double a = (perState && i < integ.m_absTolVec.size()) ? integ.m_absTolVec[i] : integ.m_absTol;
			m_weights[i] = 1.0/(std::fabs(y[i])*integ.m_relTol + a);
		}
	}
	std::copy(ydot, ydot + n, m_ydot.begin());
	const double t = m_integrator->t();
	if (m_jacobian != nullptr)
		m_jacobian->setup(t, y, ydot, residuals, gamma);
	if (m_precond != nullptr) {
		bool jacUpdated = false;
		m_precond->setupODE(t, y, ydot, residuals, false, &jacUpdated, gamma);
		++m_nPrecEvals;
	}
	return 0;
}


// Applies the preconditioner with the state and gamma of the last setup(); lr is 1 for the left
// factor and 2 for the right one. The callers here pass separate buffers for in and out.
void LESGMRES::applyPrecond(const double * in, double * out, int lr) {
	m_precond->solve(0, m_y.data(), m_ydot.data(), nullptr, in, out, m_gamma, 0, lr);
	++m_nPrecSolves;
}


// Computes z = v - gamma*J*v, with J*v taken from the Jacobian object or from one directional
// difference quotient. v is read again after z has been written, so the two must not overlap.
void LESGMRES::multiplyM(const double * v, double * z) {
	const std::size_t n = m_y.size();
	++m_nJtimesEvals;
	if (m_jacobian != nullptr) {
		m_jacobian->jacTimesVec(v, z);
		for (std::size_t i = 0; i < n; ++i)
			z[i] = v[i] - m_gamma*z[i];
		return;
	}
	// The increment grows with the size of the state; the absolute part keeps it from being 0, and
	// the division below valid, when the state is all zeros.
	const double sigma = (norm2(m_y)/static_cast<double>(n))*m_relTolDQ + m_absTolDQ;
	for (std::size_t i = 0; i < n; ++i)
		m_yDQ[i] = m_y[i] + sigma*v[i];
	// The model is left at the perturbed state, so a caller that needs it at another state has to
	// set that state again.
	m_model->setY(m_yDQ.data());
	m_model->ydot(m_ydotDQ.data());
	++m_nRHSEvals;
	for (std::size_t i = 0; i < n; ++i)
		z[i] = v[i] - m_gamma*(m_ydotDQ[i] - m_ydot[i])/sigma;
}


// Orthogonalises m_w against the basis vectors 0 to l, stores the coefficients as column l of the
// Hessenberg matrix and leaves the normalised remainder as basis vector l + 1. m_w itself stays
// unchanged.
void LESGMRES::arnoldi(unsigned int l) {
	const double FACTOR = 1000;
	const double THRESHOLD = 1e-23;
	OLMMK::BandMatrix & H = *m_hessenberg;
	std::vector<double> & vNew = m_krylovBasis[l + 1];
	const std::size_t n = vNew.size();
	const double normW = norm2(m_w);
	vNew = m_w;
	// classical Gram-Schmidt: the products are taken with the incoming direction
	for (unsigned int i = 0; i <= l; ++i) {
		const std::vector<double> & vi = m_krylovBasis[i];
		const double h = dot(m_w, vi);
		H(i, l) = h;
		for (std::size_t k = 0; k < n; ++k)
			vNew[k] -= h*vi[k];
	}
	// The test below asks whether normV disappears in rounding beside 1000*normW. For normW = 1, a
	// normV of 1e-14 is lost when added to 1000 and triggers the second pass, while 1e-10 survives
	// and does not.
	double normV = norm2(vNew);
	// one selective re-orthogonalisation when the new vector lost its length against the old ones
	if (std::fabs((FACTOR*normW + normV) - FACTOR*normW) < THRESHOLD) {
		double s = 0;
		for (unsigned int i = 0; i <= l; ++i) {
			const std::vector<double> & vi = m_krylovBasis[i];
			const double p = dot(vNew, vi);
			const double hil = H(i, l);
			// A correction too small to change the stored coefficient in rounding is left out.
			if (std::fabs((FACTOR*hil + p) - FACTOR*hil) < THRESHOLD)
				continue;
			H(i, l) = hil + p;
			for (std::size_t k = 0; k < n; ++k)
				vNew[k] -= p*vi[k];
			s += p*p;
		}
		if (s > THRESHOLD) {
			// The removed parts are orthogonal to each other, so the new length follows from
			// Pythagoras without another norm: 5 squared less 9 leaves 4. Rounding can push the
			// difference below 0, which counts as length 0.
			const double d = normV*normV - s;
			normV = d > 0 ? OLM::f_sqrt(d) : 0.0;
		}
	}
	H(l + 1, l) = normV;
	// a zero norm means the solution lies in the current subspace; the vector is then never used
	if (normV != 0)
		for (std::size_t k = 0; k < n; ++k)
			vNew[k] /= normV;
}


// Brings column l to triangular form: the rotations of the earlier columns are applied in order,
// then a new one is chosen that eliminates H(l+1, l). That entry is not overwritten with 0,
// because the back substitution in solve() does not read it.
void LESGMRES::qrUpdate(unsigned int l) {
	OLMMK::BandMatrix & H = *m_hessenberg;
	for (unsigned int i = 0; i < l; ++i) {
		const double c = m_givens[2*i];
		const double s = m_givens[2*i + 1];
		const double a = H(i, l);
		const double b = H(i + 1, l);
		H(i, l) = c*a - s*b;
		H(i + 1, l) = s*a + c*b;
	}
	const double a = H(l, l);
	const double b = H(l + 1, l);
	double c, s;
	if (b == 0) {
		c = 1;
		s = 0;
	}
	else if (std::fabs(b) >= std::fabs(a)) {
		// Dividing by the larger of the two keeps the quotient within 1, so its square cannot
		// overflow; b = 0 was handled above, so 0/0 cannot occur. For a = 3 and b = 4, q is 0.75,
		// s is -0.8 and c is 0.6, which gives a diagonal of 1.8 + 3.2 = 5 and eliminates b.
		const double q = a/b;
		s = -1.0/OLM::f_sqrt(1.0 + q*q);
		c = -s*q;
	}
	else {
		const double q = b/a;
		c = 1.0/OLM::f_sqrt(1.0 + q*q);
		s = -c*q;
	}
	H(l, l) = c*a - s*b;
	m_givens[2*l] = c;
	m_givens[2*l + 1] = s;
}


// Runs a single GMRES cycle without restart from a zero start vector and overwrites b with the
// result. The iteration works on the system scaled by the weights and preconditioned from the
// left, the right or both sides.
void LESGMRES::solve(double * b) {
	if (!m_ownGMRES)
		return;
	const std::size_t n = m_y.size();
	// Read anew on each call while the arrays were sized in initOwnGMRES(), so raising
	// m_maxKrylovDim requires another init().
	const unsigned int m = m_maxKrylovDim;
	const bool left = m_precond != nullptr &&
			(m_precond->precondType() == PrecondInterface::Left || m_precond->precondType() == PrecondInterface::Both);
	const bool right = m_precond != nullptr &&
			(m_precond->precondType() == PrecondInterface::Right || m_precond->precondType() == PrecondInterface::Both);
	const std::vector<double> & w = m_weights;

	// every basis vector is written before it is read: v0 here, v(l+1) by arnoldi(l)
	std::fill(m_x.begin(), m_x.end(), 0.0);
	std::copy(b, b + n, m_b.begin());
	std::vector<double> & v0 = m_krylovBasis[0];
	v0 = m_b;
	if (left) {
		applyPrecond(v0.data(), m_vtemp.data(), 1);
		v0 = m_vtemp;
	}
	// Scaling by the weights makes the norm count errors in units of the tolerances, which is what
	// m_tolerance is compared with.
	for (std::size_t i = 0; i < n; ++i)
		v0[i] *= w[i];
	const double beta = norm2(v0);
	if (beta < m_tolerance)
		return; // b is already a solution within the tolerance: returned unchanged
	for (std::size_t i = 0; i < n; ++i)
		v0[i] /= beta;
	m_hessenberg->setZero();
	double rho = 1;

	unsigned int k = 0;
	bool converged = false;
	for (unsigned int l = 0; l < m; ++l) {
		const std::vector<double> & vl = m_krylovBasis[l];
		// Basis vectors live in scaled space, so the weights are divided out before the product
		// and multiplied in again after it.
		for (std::size_t i = 0; i < n; ++i)
			m_vtemp[i] = vl[i]/w[i];
		const double * z = m_vtemp.data();
		if (right) {
			applyPrecond(m_vtemp.data(), m_vtemp2.data(), 2);
			z = m_vtemp2.data();
		}
		if (left) {
			multiplyM(z, m_xcor.data());
			applyPrecond(m_xcor.data(), m_w.data(), 1);
		}
		else
			multiplyM(z, m_w.data());
		for (std::size_t i = 0; i < n; ++i)
			m_w[i] *= w[i];
		arnoldi(l);
		qrUpdate(l);
		// The product of the sines is the residual relative to beta, so the residual norm is known
		// without forming the solution: with beta = 10 and sines -0.5 and 0.1 it is 0.5. A zero
		// norm in arnoldi() gives a sine of 0 and ends the loop here, before the unnormalised
		// vector could be read.
		rho *= m_givens[2*l + 1];
		++m_nLinIters;
		k = l + 1;
		if (std::fabs(rho)*beta <= m_tolerance) {
			converged = true;
			break;
		}
		// n basis vectors already span the whole space, so a further direction could add nothing.
		if (l + 1 == n)
			break;
	}

	// least-squares problem: rotate g = (beta, 0, ...) and solve with the triangular factor
	std::fill(m_g.begin(), m_g.end(), 0.0);
	m_g[0] = beta;
	for (unsigned int j = 0; j < k; ++j) {
		const double c = m_givens[2*j];
		const double s = m_givens[2*j + 1];
		const double a = m_g[j];
		const double bb = m_g[j + 1];
		m_g[j] = c*a - s*bb;
		m_g[j + 1] = s*a + c*bb;
	}
	const OLMMK::BandMatrix & H = *m_hessenberg;
	// Back substitution by columns, from k - 1 down to 0: once a coefficient is known, its share
	// is taken out of the rows above. The decrement inside the condition lets the unsigned index
	// stop cleanly at 0.
	for (unsigned int j = k; j-- > 0; ) {
		const double hjj = H.value(j, j);
		if (hjj == 0)
			break;
		m_g[j] /= hjj;
		for (unsigned int i = 0; i < j; ++i)
			m_g[i] -= H.value(i, j)*m_g[j];
	}

	std::fill(m_xcor.begin(), m_xcor.end(), 0.0);
	for (unsigned int j = 0; j < k; ++j) {
		const std::vector<double> & vj = m_krylovBasis[j];
		const double gj = m_g[j];
		for (std::size_t i = 0; i < n; ++i)
			m_xcor[i] += gj*vj[i];
	}
	// The transformations are undone in reverse order: first the weights, then the right
	// preconditioner, just as they were applied ahead of each product.
	for (std::size_t i = 0; i < n; ++i)
		m_xcor[i] /= w[i];
	if (right) {
		applyPrecond(m_xcor.data(), m_vtemp.data(), 2);
		m_xcor = m_vtemp;
	}
	for (std::size_t i = 0; i < n; ++i) {
		m_x[i] += m_xcor[i];
		b[i] = m_x[i];
	}
	// Running out of iterations is not an error: b still receives the approximation reached, and
	// the counter is the only sign of it here.
	if (!converged)
		++m_nLinConvFails;
}


// Gives 0 unless a module is attached to a CVODE integrator with live memory, so the solver used
// for implicit Euler writes no record. serialize() and deserialize() use this result as their
// guard.
std::size_t LESGMRES::serializationSize() const {
	IntegratorSundialsCVODE * cvode = dynamic_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (cvode == nullptr || !m_LS || cvode->cvodeMem() == nullptr)
		return 0;
	int64_t size = CVSpilsSerializationSize(cvode->cvodeMem());
	return size > 0 ? static_cast<std::size_t>(size) : 0;
}


void LESGMRES::serialize(void *& dataPtr) {
	if (serializationSize() == 0)
		return;
	// The unchecked cast is valid because a nonzero size is returned only after the dynamic_cast
	// to the same type succeeded.
	IntegratorSundialsCVODE * cvode = static_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (CVSpilsSerialize(cvode->cvodeMem(), &dataPtr) < 0)
		throw OLM::Exception("Error serializing the Krylov linear solver record.", "[LESGMRES::serialize]");
}


void LESGMRES::deserialize(void *& dataPtr) {
	if (serializationSize() == 0)
		return;
	IntegratorSundialsCVODE * cvode = static_cast<IntegratorSundialsCVODE*>(m_integrator);
	if (CVSpilsDeserialize(cvode->cvodeMem(), &dataPtr) < 0)
		throw OLM::Exception("Invalid Krylov linear solver record in binary data storage.", "[LESGMRES::deserialize]");
}

} // namespace TRELVO
