#ifndef BenchSilentHandlerH
#define BenchSilentHandlerH

#include <string>

#include <OLM_MessageHandler.h>

namespace Bench {

/*! Keeps every message of the solvers off a benchmark's table while it exists. */
class SilentHandler : public OLM::MessageHandler {
public:
	SilentHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~SilentHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string &, int, const char *, int) override {}
};

} // namespace Bench

#endif // BenchSilentHandlerH
