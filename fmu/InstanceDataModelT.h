#ifndef InstanceDataModelTH
#define InstanceDataModelTH

#include <string>

#include "InstanceDataModel.h"

/*! The instance class for a model adapter embedded by value. The adapter is at the same time the
	solver-facing model (TRELVO::ModelInterface and TRELVO::OutputScheduler) and the FMI-facing one
	(TRELVO::FMUModelInterface), and provides:
	- `std::string m_lesSolverName`: the linear-solver keyword,
	- `init(const OLM::Path& projectFile, const OLM::Path& resourceDir)`,
	- `applyInputs()`,
	- `setTimeAndStates(double t, const double* y, bool inputsChanged)`.
*/
template <class ModelAdapter>
class InstanceDataModelT : public InstanceDataModel {
public:
	InstanceDataModelT() {
		m_modelAdapter = &m_model;
		m_solverModel = &m_model;
		m_outputScheduler = &m_model;
	}

	~InstanceDataModelT() override {
		// the embedded model goes first, the base after it
		m_modelAdapter = nullptr;
		m_solverModel = nullptr;
		m_outputScheduler = nullptr;
	}

	/*! The embedded model adapter. */
	ModelAdapter	m_model;

protected:
	void setLinearSolverName(const std::string& name) override { m_model.m_lesSolverName = name; }
	void initModel(const OLM::Path& projectFile, const OLM::Path& resourceDir) override { m_model.init(projectFile, resourceDir); }
	void applyInputs() override { m_model.applyInputs(); }
	void setTimeAndStates(double t, const double* y, bool inputsChanged) override { m_model.setTimeAndStates(t, y, inputsChanged); }
};

#endif // InstanceDataModelTH
