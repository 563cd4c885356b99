#include "InstanceData.h"

#include <OLM_Exception.h>

InstanceData::InstanceData() {
	// the adapter's address is handed to the base once the embedded model is constructed
	m_modelAdapter = &m_model;
}


InstanceData::~InstanceData() {
	m_modelAdapter = nullptr;
}


void InstanceData::init() {
	throw OLM::Exception("The room model is not yet available in this build of the FMU; "
						 "the instance cannot be initialized.", "[InstanceData::init]");
}


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	return new InstanceData;
}
