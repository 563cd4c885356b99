#ifndef support_CVODETestComponentsH
#define support_CVODETestComponentsH

#include <string>
#include <vector>

#include <OLM_MessageHandler.h>
#include <TRELVO_JacobianInterface.h>
#include <TRELVO_LESInterface.h>
#include <TRELVO_PrecondInterface.h>

/*! Swallows all messages while installed. */
class SilentHandler : public OLM::MessageHandler {
public:
	SilentHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~SilentHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string &, int, const char *, int) override {}
};

/*! Collects the texts of warnings and errors while installed. */
class WarningCapture : public OLM::MessageHandler {
public:
	WarningCapture() { OLM::MessageRouter::instance().installHandler(this); }
	~WarningCapture() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string & msg, int type, const char *, int) override {
		if (type == OLM::MT_Warning || type == OLM::MT_Error)
			m_messages.push_back(msg);
	}
	std::vector<std::string> m_messages;
};

struct _generic_SUNLinearSolver;
struct _generic_SUNMatrix;

/*! Minimal LES solvers for the CVODE integrator tests: each attaches one SUNDIALS linear-solver
	module to the integrator's CVODE memory (dense or band direct, or SPGMR/SPBCGS without
	restarts). DenseJac is the dense module with an analytic heat-chain Jacobian function, which
	reaches the model through the integrator's private block (CVODE's user data).
*/
class CVODETestLES : public TRELVO::LESInterface {
public:
	enum Kind { Dense, DenseJac, Band, SPGMR, SPBCGS };

	explicit CVODETestLES(Kind kind, unsigned int bandWidth = 1) : m_kind(kind), m_bandWidth(bandWidth) {}
	~CVODETestLES() override;

	void init(TRELVO::ModelInterface * model, TRELVO::IntegratorInterface * integrator,
			  TRELVO::PrecondInterface * precond, TRELVO::JacobianInterface * jacobian) override;
	int setup(const double *, const double *, const double *, double) override { return 0; }
	void solve(double *) override {}
	void updateStatistics() override {}

	Kind						m_kind;
	unsigned int				m_bandWidth;
	_generic_SUNLinearSolver	*m_LS = nullptr;
	_generic_SUNMatrix			*m_A = nullptr;

private:
	void free();
};

/*! Exact Jacobian of the heat chain (tridiagonal, coefficient a). setup() returns m_setupResult. */
class HeatChainJacobian : public TRELVO::JacobianInterface {
public:
	HeatChainJacobian(unsigned int n, double a) : m_n(n), m_a(a) {}
	void init(TRELVO::ModelInterface *) override {}
	int setup(double t, const double * y, const double * ydot, const double * residuals, double gamma) override;
	int jacTimesVec(const double * v, double * Jv) override;
	unsigned int nRHSEvals() const override { return 0; }

	unsigned int	m_n;
	double			m_a;
	int				m_setupResult = 0;
	unsigned int	m_nSetups = 0;
	unsigned int	m_nJacTimesVec = 0;
};

/*! Jacobi (diagonal) preconditioner of M = I - gamma*J for the heat chain, applied from the right. */
class HeatChainJacobiPrecond : public TRELVO::PrecondInterface {
public:
	explicit HeatChainJacobiPrecond(double a) : m_a(a) { m_precondType = Right; }
	PreconditionerType precondType() const override { return m_precondType; }
	void init(TRELVO::ModelInterface * model, TRELVO::IntegratorInterface * integrator, TRELVO::JacobianInterface *) override {
		m_model = model; m_integrator = integrator;
	}
	int setupODE(double t, const double * y, const double * ydot, const double * residuals,
				 bool jacOk, bool * jacUpdated, double gamma) override;
	int solve(double t, const double * y, const double * ydot, const double * residuals,
			  const double * r, double * z, double gamma, double delta, int lr) override;
	unsigned int nRHSEvals() const override { return 0; }

	double			m_a;
	double			m_diag = 1;
	unsigned int	m_nSetups = 0;
	unsigned int	m_nSolves = 0;
};

#endif // support_CVODETestComponentsH
