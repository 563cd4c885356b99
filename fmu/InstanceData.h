#ifndef InstanceDataH
#define InstanceDataH

#include <TRELVO_FMUModelInterface.h>

#include "InstanceDataCommon.h"

/*! The instance class of the shipped FMU. It embeds the model adapter by value; until the room
	model's adapter is part of the component it holds the adapter defaults (values are neither
	stored nor supplied), and initialisation fails with a clear error instead of pretending to simulate.
	The work of an initialised instance (InstanceDataModel) is generic over the embedded adapter:
	with the room model's adapter this class becomes an InstanceDataModelT of it.
*/
class InstanceData : public InstanceDataCommon {
public:
	InstanceData();
	~InstanceData() override;

	/*! Fails: the room model is not available in this build. */
	void init() override;

private:
	TRELVO::FMUModelInterface	m_model;
};

#endif // InstanceDataH
