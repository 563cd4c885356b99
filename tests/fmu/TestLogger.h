#ifndef TestLoggerH
#define TestLoggerH

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_MessageHandler.h>

#include "fmi2Interface.h"

/*! One call of the host logger as a test master sees it. */
struct LoggedMessage {
	std::string	instanceName;
	fmi2Status	status;
	std::string	category;
	/*! The message argument as passed (a printf format). */
	std::string	raw;
	/*! What a printf-style logger displays: "%%" becomes '%'; any other conversion would read
		arguments that are not there and is shown as "<BAD%>". */
	std::string	shown;
};

/*! Collects logger calls; its address is the component environment. */
class TestLogger {
public:
	static void logger(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
					   fmi2String category, fmi2String message, ...)
	{
		TestLogger* self = static_cast<TestLogger*>(env);
		LoggedMessage m;
		m.instanceName = instanceName != nullptr ? instanceName : "<null>";
		m.status = status;
		m.category = category != nullptr ? category : "<null>";
		m.raw = message != nullptr ? message : "<null>";
		for (std::size_t i = 0; i < m.raw.size(); ++i) {
			if (m.raw[i] != '%')
				m.shown += m.raw[i];
			else if (i + 1 < m.raw.size() && m.raw[i + 1] == '%') {
				m.shown += '%';
				++i;
			}
			else
				m.shown += "<BAD%>";
		}
		self->m_messages.push_back(m);
	}

	fmi2CallbackFunctions callbacks() {
		return fmi2CallbackFunctions{&TestLogger::logger, nullptr, nullptr, nullptr, this};
	}

	/*! The displayed texts in call order. */
	std::vector<std::string> shown() const {
		std::vector<std::string> res;
		for (const LoggedMessage& m : m_messages)
			res.push_back(m.shown);
		return res;
	}

	std::vector<LoggedMessage> m_messages;
};

/*! A message handler that keeps what it gets instead of writing it. */
class CapturingHandler : public OLM::MessageHandler {
public:
	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override {
		(void)verbosity;
		m_messages.push_back({msg, type, location != nullptr ? location : ""});
	}
	struct Msg {
		std::string text;
		int type;
		std::string location;
	};
	std::vector<Msg> m_messages;
};

/*! A fresh temporary folder, removed with its content at the end of the test. */
class TempDir {
public:
	TempDir() {
		char templ[] = "/tmp/bv_fmu_test_XXXXXX";
		const char* p = mkdtemp(templ);
		if (p == nullptr)
			throw std::runtime_error("mkdtemp failed");
		m_path = p;
	}
	~TempDir() {
		std::error_code ec;
		std::filesystem::remove_all(m_path, ec);
	}
	const std::string& path() const { return m_path; }
private:
	std::string m_path;
};

#endif // TestLoggerH
