#ifndef TRELVO_PrecondILUH
#define TRELVO_PrecondILUH

#include <memory>
#include <vector>

#include "TRELVO_PrecondInterface.h"

namespace OLMMK {
	class SparseMatrix;
	class SparseMatrixCSR;
}

namespace TRELVO {

class JacobianSparse;

/*! Incomplete LU factorisation without fill-in (ILU(0)) of M = I - gamma*J on the pattern of the
	sparse Jacobian. The side from which it is applied is decided by the Krylov solver from
	precondType(); solve() always applies the factors of the last setupODE().

	FMU-state section: the nnz factor values as raw doubles. The reciprocal pivots that the solve
	multiplies with are derived from them (at set-up, and after a restore at the next solve) and not
	stored.
*/
class PrecondILU : public PrecondInterface {
public:
	explicit PrecondILU(PreconditionerType precondType);
	~PrecondILU() override;

	PreconditionerType precondType() const override { return m_precondType; }

	/*! Takes the sparse Jacobian and creates the factor matrix with its pattern. Throws
		OLM::Exception when jacobian is not a JacobianSparse.
	*/
	void init(ModelInterface * model, IntegratorInterface * integrator, JacobianInterface * jacobian) override;

	/*! Fills the factor matrix with I - gamma*J from the Jacobian's last values and factorises it.
		Returns 0, or 1 (recoverable) when the factors are not finite (a zero pivot, or non-finite
		Jacobian values), so that the integrator retries instead of iterating with them.
	*/
	int setupODE(double t, const double * y, const double * ydot, const double * residuals,
				 bool jacOk, bool * jacUpdated, double gamma) override;

	/*! z = (LU)^-1 r. Returns 0. */
	int solve(double t, const double * y, const double * ydot, const double * residuals,
			  const double * r, double * z, double gamma, double delta, int lr) override;

	unsigned int nRHSEvals() const override { return 0; }

	/*! 8 x nnz (0 before init()). */
	std::size_t serializationSize() const override;
	void serialize(void *& dataPtr) override;
	void deserialize(void *& dataPtr) override;

	/*! The factor matrix (null before init()). */
	const OLMMK::SparseMatrix * factorMatrix() const { return m_factorMatrix.get(); }

private:
	/*! The Jacobian given to init(), not owned. */
	JacobianSparse							*m_jacobian;
	/*! Computes the reciprocal pivots of the current factors. */
	void updateReciprocalPivots();

	/*! Matrix with the Jacobian's pattern; after setupODE() the ILU(0) factors of M. */
	std::unique_ptr<OLMMK::SparseMatrix>	m_factorMatrix;
	/*! The factor matrix in its compressed-row form (null when it has another form, which is then
		solved through its own solveWithILU0()).
	*/
	const OLMMK::SparseMatrixCSR			*m_factorCSR;
	/*! Position of each row's diagonal value in the factor matrix (compressed-row form only). */
	std::vector<unsigned int>				m_diagonalPositions;
	/*! The factorisation recorded for the pattern (ilu_record_factorization; compressed-row form
		only, and empty when the pattern cannot be recorded, which then factorises through the
		matrix's own factorILU0()).
	*/
	std::vector<unsigned int>				m_factorStepStarts;
	std::vector<unsigned int>				m_factorOps;
	/*! Rows in the order of the forward substitution (compressed-row form only). */
	std::vector<unsigned int>				m_forwardOrder;
	/*! Rows in the order of the backward substitution (compressed-row form only). */
	std::vector<unsigned int>				m_backwardOrder;
	/*! 1/pivot of each row of the current factors (compressed-row form only). */
	std::vector<double>						m_reciprocalPivots;
	/*! False when the factors changed (restore) since m_reciprocalPivots was computed. */
	bool									m_reciprocalPivotsCurrent;
};

} // namespace TRELVO

#endif // TRELVO_PrecondILUH
