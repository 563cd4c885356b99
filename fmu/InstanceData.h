#ifndef InstanceDataH
#define InstanceDataH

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
};

#endif // InstanceDataH
