#ifndef InstanceDataH
#define InstanceDataH

#include <map>

#include "BV_BramveldeModelFMU.h"
#include "InstanceDataModelT.h"

/*! The instance class of the shipped FMU: the room model's adapter embedded by value, with the
	generic work of an initialised instance (InstanceDataModel). At the end of a run the model's
	hourly results are written into the instance's results folder.
*/
class InstanceData : public InstanceDataModelT<BV::BramveldeModelFMU> {
public:
	/*! Writes the hourly results into "results" below the results root (see writeResultsFiles). */
	void writeResults() override;

	/*! The solver state, and with the block (in this process only, not in its bytes) where the
		flux integration stands, so that a rollback continues the integrals exactly. */
	void storeFMUState(void* block) override;
	/*! The solver state; then the hourly results go back to the restored time. */
	void restoreFMUState(void* block) override;
	void forgetFMUState(void* block) override;

private:
	/*! The flux integration at the time each live FMU-state block was stored. */
	std::map<const void*, BV::OutputManager::IntegrationMark>	m_integrationMarks;
};

#endif // InstanceDataH
