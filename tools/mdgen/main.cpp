// bvmdgen: writes the packaged model description. The Model Exchange interface needs its
// continuous states declared, and their number follows from the packaged project: the project
// is initialised as a Model Exchange instance would initialise it, and the description template
// gets the ModelExchange element, one Real state variable and one derivative per state and the
// matching model structure.
//
//   bvmdgen <template modelDescription.xml> <resources folder> <output modelDescription.xml>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>
#include <OLM_Path.h>

#include "BV_BramveldeModelFMU.h"
#include "InstanceDataCommon.h"

namespace {

bool readText(const std::string& path, std::string& text) {
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream s;
	s << in.rdbuf();
	text = s.str();
	return true;
}

/*! Inserts `what` in front of the first occurrence of `anchor`; false when the anchor is missing. */
bool insertBefore(std::string& text, const std::string& anchor, const std::string& what) {
	const std::size_t pos = text.find(anchor);
	if (pos == std::string::npos)
		return false;
	text.insert(pos, what);
	return true;
}

/*! The description with the Model Exchange interface and n continuous states. */
bool extendDescription(std::string& xml, unsigned int n, std::string& error) {
	// the template has exactly one Co-Simulation element, whose identifier serves both interfaces
	const std::string modelExchange =
		"  <ModelExchange\n"
		"    modelIdentifier=\"BramveldeFMI2\"\n"
		"    completedIntegratorStepNotNeeded=\"false\"\n"
		"    canGetAndSetFMUstate=\"false\"\n"
		"    canSerializeFMUstate=\"false\"/>\n";
	if (!insertBefore(xml, "  <CoSimulation", modelExchange)) {
		error = "the template has no CoSimulation element";
		return false;
	}

	// variable index 1 is the results root; the states follow from index 2, then the derivatives
	std::ostringstream vars;
	for (unsigned int i = 0; i < n; ++i) {
		vars << "    <!-- index " << (2 + i) << " -->\n"
			 << "    <ScalarVariable name=\"x[" << (i + 1) << "]\" valueReference=\"" << (VR_CONTINUOUS_STATE_FIRST + i)
			 << "\" description=\"Continuous state " << (i + 1) << " (conserved quantity of a mesh element or of the room air)\""
			 << " causality=\"local\" variability=\"continuous\" initial=\"calculated\">\n"
			 << "      <Real/>\n"
			 << "    </ScalarVariable>\n";
	}
	for (unsigned int i = 0; i < n; ++i) {
		vars << "    <!-- index " << (2 + n + i) << " -->\n"
			 << "    <ScalarVariable name=\"der(x[" << (i + 1) << "])\" valueReference=\"" << (VR_DERIVATIVE_FIRST + i)
			 << "\" causality=\"local\" variability=\"continuous\" initial=\"calculated\">\n"
			 << "      <Real derivative=\"" << (2 + i) << "\"/>\n"
			 << "    </ScalarVariable>\n";
	}
	if (!insertBefore(xml, "  </ModelVariables>", vars.str())) {
		error = "the template has no ModelVariables element";
		return false;
	}

	// every derivative depends on all states (no dependency list); states and derivatives are
	// initial unknowns, computed from the project
	std::ostringstream structure;
	structure << "  <ModelStructure>\n    <Derivatives>\n";
	for (unsigned int i = 0; i < n; ++i)
		structure << "      <Unknown index=\"" << (2 + n + i) << "\"/>\n";
	structure << "    </Derivatives>\n    <InitialUnknowns>\n";
	for (unsigned int i = 0; i < 2 * n; ++i)
		structure << "      <Unknown index=\"" << (2 + i) << "\"/>\n";
	structure << "    </InitialUnknowns>\n  </ModelStructure>";
	const std::string emptyStructure = "  <ModelStructure/>";
	const std::size_t pos = xml.find(emptyStructure);
	if (pos == std::string::npos) {
		error = "the template has no empty ModelStructure element";
		return false;
	}
	xml.replace(pos, emptyStructure.size(), structure.str());
	return true;
}

} // namespace


int main(int argc, char* argv[]) {
	if (argc != 4) {
		std::cerr << "usage: bvmdgen <template modelDescription.xml> <resources folder> <output modelDescription.xml>\n";
		return 2;
	}
	std::string xml;
	if (!readText(argv[1], xml)) {
		std::cerr << "bvmdgen: cannot read '" << argv[1] << "'\n";
		return 1;
	}

	// the model's progress goes nowhere; warnings and errors stay on the console
	OLM::MessageHandler quiet;
	quiet.setConsoleLevel(0);
	OLM::MessageRouter::instance().installHandler(&quiet);
	unsigned int n = 0;
	try {
		const OLM::Path resources(argv[2]);
		BV::BramveldeModelFMU model;
		model.init(resources / "bramvelde_project.rmxml", resources);
		n = model.n();
	}
	catch (OLM::Exception& ex) {
		OLM::MessageRouter::instance().restoreDefaultHandler();
		std::cerr << "bvmdgen: the packaged project cannot be initialised:\n";
		for (const OLM::Exception::MsgRecord& r : ex.messageStack())
			std::cerr << "  " << r.location << " " << r.what << "\n";
		return 1;
	}
	OLM::MessageRouter::instance().restoreDefaultHandler();

	// the value references of states and derivatives are two ranges that must not overlap
	if (n > VR_DERIVATIVE_FIRST - VR_CONTINUOUS_STATE_FIRST) {
		std::cerr << "bvmdgen: the packaged project has " << n << " states, more than the Model Exchange value references hold\n";
		return 1;
	}
	std::string error;
	if (n == 0 || !extendDescription(xml, n, error)) {
		std::cerr << "bvmdgen: " << (n == 0 ? std::string("the packaged project has no states") : error) << "\n";
		return 1;
	}
	const std::string out = argv[3];
	const std::string tmp = out + ".tmp";
	{
		std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
		o << xml;
		if (!o.flush()) {
			std::cerr << "bvmdgen: cannot write '" << tmp << "'\n";
			return 1;
		}
	}
	if (std::rename(tmp.c_str(), out.c_str()) != 0) {
		std::cerr << "bvmdgen: cannot rename '" << tmp << "' to '" << out << "'\n";
		return 1;
	}
	std::cout << "Model description with " << n << " continuous states written to '" << out << "'.\n";
	return 0;
}
