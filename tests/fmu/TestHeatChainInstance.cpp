// The instance class of the heat-chain test FMU: the FMI layer's generic instance with the test
// model adapter embedded.

#include "InstanceDataModelT.h"
#include "TestHeatChainAdapter.h"

InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	return new InstanceDataModelT<TestHeatChainAdapter>;
}
