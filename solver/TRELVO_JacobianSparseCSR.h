#ifndef TRELVO_JacobianSparseCSRH
#define TRELVO_JacobianSparseCSRH

#include <vector>

#include "TRELVO_JacobianSparse.h"
#include "OLMMK_SparseMatrixCSR.h"

namespace TRELVO {

class ModelInterface;

/*! Finite-difference Jacobian J = df/dy on a fixed compressed-sparse-row pattern supplied by the
	model. init() colours the columns greedily (columns sharing no row form one group), so that
	setup() needs one right-hand-side evaluation per colour instead of one per column.

	FMU-state section: the matrix's binary record (type byte 5) followed by the evaluation counter
	as u32.
*/
class JacobianSparseCSR : public JacobianSparse, private OLMMK::SparseMatrixCSR {
public:
	/*! Creates the Jacobian with its pattern (see OLMMK::SparseMatrixCSR::resize()). */
	JacobianSparseCSR(unsigned int n, unsigned int nnz, const unsigned int * ia, const unsigned int * ja,
					  const unsigned int * iaT = nullptr, const unsigned int * jaT = nullptr);

	/*! Binds the model and colours the columns. Throws OLM::Exception when the model's number of
		unknowns differs from n; the object is then unchanged. May be called again (recolours, keeps
		the counter).
	*/
	void init(ModelInterface * model) override;

	/*! Recomputes every stored value of J at y by one-sided difference quotients, ydot = f(t,y)
		being given by the caller; the model is evaluated at the time it holds. Returns 0.
	*/
	int setup(double t, const double * y, const double * ydot, const double * residuals, double gamma) override;

	/*! Jv = J*v with the values of the last setup(). Returns 0. */
	int jacTimesVec(const double * v, double * Jv) override;

	/*! Right-hand-side evaluations spent on Jacobians over the object's life. */
	unsigned int nRHSEvals() const override { return m_nRHSEvals; }

	/*! A new matrix with this pattern (and the transposed index when this one has it), values 0;
		owned by the caller.
	*/
	OLMMK::SparseMatrix * createAPtr() const override;

	/*! The Jacobian's own matrix. */
	const OLMMK::SparseMatrix * sparseMatrix() const override { return this; }

	/*! Size of the FMU-state section: the matrix record plus 4. */
	std::size_t serializationSize() const override;
	/*! Writes the FMU-state section. */
	void serialize(void *& dataPtr) override;
	/*! Writes the FMU-state section (matrix view). */
	void serialize(void *& dataPtr) const override;
	/*! Reads the FMU-state section into a Jacobian of the same pattern. */
	void deserialize(void *& dataPtr) override;
	/*! Reads the matrix record, taking its pattern, and the counter. */
	void recreate(void *& dataPtr) override;

	/*! Columns of each colour: group g holds the columns of colour g+1 in ascending order. */
	const std::vector<std::vector<unsigned int> > & colorGroups() const { return m_colorGroups; }

	/*! Relative increment of the difference quotients. */
	double		m_relTolDQ;
	/*! Absolute increment of the difference quotients. */
	double		m_absTolDQ;

private:
	/*! Builds the column view of the pattern (m_colStart, m_colRows, m_colPos). */
	void buildColumnIndex();
	/*! Greedy colouring of the columns in natural order (each column gets the smallest colour not
		used by an earlier column sharing a row with it).
	*/
	void colorColumns();

	/*! The model, not owned; set by init(). */
	ModelInterface							*m_model;
	/*! Columns per colour. */
	std::vector<std::vector<unsigned int> >	m_colorGroups;
	/*! Perturbed state. */
	std::vector<double>						m_yMod;
	/*! Right-hand side at the perturbed state. */
	std::vector<double>						m_ydotMod;
	/*! Increment of each column of the group being evaluated, 0 otherwise. */
	std::vector<double>						m_dy;
	/*! Right-hand-side evaluations spent on generating the Jacobian. */
	unsigned int							m_nRHSEvals;

	/*! Column view of the pattern: the entries of column j are those from m_colStart[j] to
		m_colStart[j+1], each with its row (m_colRows) and its position in the value array
		(m_colPos); rows ascend within a column.
	*/
	std::vector<unsigned int>				m_colStart;
	std::vector<unsigned int>				m_colRows;
	std::vector<unsigned int>				m_colPos;
};

} // namespace TRELVO

#endif // TRELVO_JacobianSparseCSRH
