/*
 * Writes the model's collected results below the results root and supplies the library's instance
 * factory.
 */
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


InstanceDataCommon* createInstanceData(bool modelExchange) {
	(void)modelExchange;
	// Both FMI kinds get the same class; the caller owns the object.
	return new InstanceData;
}
