#include "InstanceData.h"

#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

#include "ResultsFiles.h"

void InstanceData::writeResults() {
	const OLM::Path resultsDir = OLM::Path(m_resultsRootPath) / "results";
	writeResultsFiles(m_model.m_outputManager, resultsDir);
	OLM::postMessage(std::string("Results written to '") + resultsDir.utf8() + "'.\n", OLM::MT_Progress,
					 "[InstanceData::writeResults]", OLM::VL_Standard);
}


void InstanceData::storeFMUState(void* block) {
	InstanceDataModelT<BV::BramveldeModelFMU>::storeFMUState(block);
	m_integrationMarks[block] = m_model.m_outputManager.integrationMark();
}


void InstanceData::restoreFMUState(void* block) {
	InstanceDataModelT<BV::BramveldeModelFMU>::restoreFMUState(block);
	const auto mark = m_integrationMarks.find(block);
	m_model.rollBackOutputs(coSimulationTime(), mark != m_integrationMarks.end() ? &mark->second : nullptr);
}


void InstanceData::forgetFMUState(void* block) {
	m_integrationMarks.erase(block);
}


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	// Both FMI kinds get the same class; the caller owns the object.
	return new InstanceData;
}
