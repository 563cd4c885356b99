#ifndef BV_BramveldeModelInterfaceH
#define BV_BramveldeModelInterfaceH

#include <string>
#include <vector>

#include <TRELVO_IntegratorImplicitEuler.h>
#include <TRELVO_IntegratorSundialsCVODE.h>
#include <TRELVO_ModelInterface.h>
#include <TRELVO_OutputScheduler.h>

#include "BV_BramveldeModel.h"
#include "BV_OutputManager.h"

namespace TRELVO {
	class LESInterface;
	class PrecondInterface;
	class JacobianInterface;
}

namespace BV {

class Database;

/*! The room model as a model of the solver framework: answers the model contract, owns both
	integrators, creates the linear solver, preconditioner and sparse Jacobian by keyword on the
	first request, composes the node pattern of the Jacobian, drives the per-step work of the room
	model (gain adaptation, the assessment's air-change clock, flux integration) and its hourly
	outputs.

	Keywords: m_lesSolverName "Dense", "BTridiag", "Band", "GMRES", "BiCGStab" (letter case
	ignored; anything else selects the sparse direct solver KLU); m_integratorName "ImplicitEuler"
	(exact) selects the implicit Euler integrator, anything else CVODE; m_preconditionerName empty
	or "ILU" (case ignored), or "band" with an optional half-bandwidth "band(5)". The keywords must
	be set before the first call of lesInterface(), preconditionerInterface() or
	jacobianInterface().
*/
class BramveldeModelInterface : public TRELVO::ModelInterface, public TRELVO::OutputScheduler, public BramveldeModel {
public:
	BramveldeModelInterface();
	~BramveldeModelInterface() override;

	/*! Initialises the room model, the output buffers and the integrator settings. */
	void init(const Database & database);

	// *** TRELVO::ModelInterface ***

	unsigned int n() const override { return m_n; }
	double * y0() override { return m_y.data(); }
	double t0() const override { return 0; }
	double dt0() const override { return 1; }
	double tEnd() const override;

	/*! Stores the time, sets the hour of the year and updates the climate. A time that is not a
		finite number aborts with an error message; a negative time is folded into the year like
		any other time.
	*/
	CalculationResult setTime(double t) override;
	/*! Takes the states and computes room and construction states, loads and derivatives. A
		state that is not a finite number gives CalculationRecoverableError without evaluating. */
	CalculationResult setY(const double * y) override;
	CalculationResult ydot(double * ydot) override;

	/*! Evaluates the model at t and y and appends the outputs. An evaluation that fails (a time
		or a state that is not a finite number) raises OLM::Exception and appends nothing. */
	void writeOutputs(double t, const double * y) override;
	/*! Evaluates the model at t and y, integrates the fluxes and adapts the controller gains. An
		evaluation that fails raises OLM::Exception before any of that work. */
	void stepCompleted(double t, const double * y) override;

	TRELVO::LESInterface * lesInterface() override;
	TRELVO::IntegratorInterface * integratorInterface() override;
	TRELVO::PrecondInterface * preconditionerInterface() override;
	TRELVO::JacobianInterface * jacobianInterface() override;

	// *** TRELVO::OutputScheduler ***

	/*! The next multiple of the output step strictly after t (within 1e-10 s below counts as
		reached). */
	double nextOutputTime(double t) override;

	/*! Fills m_jacobianRowStarts and m_jacobianColumns with the node pattern expanded to
		m_nEq x m_nEq blocks. */
	void composeJacobianPattern();
	/*! Adds one entry to the pattern, keeping the columns of each row sorted and unique. */
	void addJacobianPatternEntry(unsigned int row, unsigned int column);

	/*! Linear-equation-system solver, created by lesInterface(). */
	TRELVO::LESInterface *				m_lesSolver;
	/*! Finite-difference sparse Jacobian (iterative and sparse direct solvers). */
	TRELVO::JacobianInterface *			m_jacobian;
	/*! Preconditioner (iterative solvers only). */
	TRELVO::PrecondInterface *			m_preconditioner;
	/*! Linear-solver keyword. */
	std::string							m_lesSolverName;
	/*! Integrator keyword. */
	std::string							m_integratorName;
	/*! Preconditioner keyword. */
	std::string							m_preconditionerName;
	/*! Hourly output buffers. */
	OutputManager						m_outputManager;
	TRELVO::IntegratorSundialsCVODE		m_integratorCVODE;
	TRELVO::IntegratorImplicitEuler		m_integratorImplicitEuler;
	/*! CSR row starts of the Jacobian pattern (n + 1 entries). */
	std::vector<unsigned int>			m_jacobianRowStarts;
	/*! CSR column indices, sorted within each row. */
	std::vector<unsigned int>			m_jacobianColumns;

private:
	/*! Adds the m_nEq x m_nEq block of node rows i and node columns j. */
	void addJacobianPatternBlock(unsigned int i, unsigned int j);
	/*! The assessment's air-change update when it is due (first update, or 300 s past the last). */
	void updateAssessmentAirChange(double t);
	/*! setTime(t) and setY(y); raises OLM::Exception at location when either fails, so that the
		work after an accepted step never runs with the loads of an earlier evaluation. */
	void evaluateOrThrow(double t, const double * y, const char * location);
};

} // namespace BV

#endif // BV_BramveldeModelInterfaceH
