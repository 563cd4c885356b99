/*
 * Checks that an exception gathers one record per layer as it is caught and thrown again with
 * context. Three nested helpers build such a chain from the inside out, and the first test reads
 * it back directly and through a recording message handler. The second test builds chains by
 * construction alone, without throwing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "OLM_Exception.h"
#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace {

// Records every message it is given instead of writing it.
class RecordingHandler : public OLM::MessageHandler {
public:
	struct Msg { std::string text; int type; std::string location; int verbosity; };
	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override {
		// A std::string cannot be built from a null pointer, so a missing location is recorded as
		// a visible marker.
		m_msgs.push_back(Msg{msg, type, location ? location : "<null>", verbosity});
	}
	std::vector<Msg> m_msgs;
};

void innermost() {
	throw OLM::Exception(OLM::FormatText("Cannot read '%1' at line %2.").addArg("x.csv").addArg(3), "[CSVReader::read]");
}

void middle() {
	try {
		innermost();
	}
	catch (OLM::Exception& ex) {
		throw OLM::Exception(ex, "Error reading table.", "[Schedule::read]");
	}
}

void outer() {
	try {
		middle();
	}
	catch (OLM::Exception& ex) {
		throw OLM::Exception(ex, OLM::FormatText("Error in project '%1'.").addArg("p.xml"), "[Project::read]");
	}
}

} // namespace

TEST(Exception, chainGrowsPerLayer) {
	try {
		outer();
		FAIL() << "no exception";
	}
	catch (std::exception& stdEx) {
		// caught as std::exception, what() is the outermost context
		EXPECT_STREQ(stdEx.what(), "Error in project 'p.xml'.");
		// The catch is by reference, so the object keeps its dynamic type and the cast can reach
		// the message stack.
		OLM::Exception* ex = dynamic_cast<OLM::Exception*>(&stdEx);
		ASSERT_NE(ex, nullptr);
		const std::vector<OLM::Exception::MsgRecord>& s = ex->messageStack();
		ASSERT_EQ(s.size(), 3u);
		EXPECT_EQ(s[0].what, "Cannot read 'x.csv' at line 3.");
		EXPECT_EQ(s[0].location, "[CSVReader::read]");
		EXPECT_EQ(s[1].what, "Error reading table.");
		EXPECT_EQ(s[2].location, "[Project::read]");

		// logMessageStack writes the whole story, innermost first, as errors of verbosity 1
		RecordingHandler h;
		// The router is given the address of a local object. The default handler is restored
		// before the first assertion on the messages, because a failing ASSERT leaves the test at
		// once and would skip the restore.
		OLM::MessageRouter::instance().installHandler(&h);
		ex->logMessageStack();
		OLM::MessageRouter::instance().restoreDefaultHandler();
		ASSERT_EQ(h.m_msgs.size(), 3u);
		for (std::size_t i = 0; i < 3; ++i) {
			EXPECT_EQ(h.m_msgs[i].text, s[i].what);
			EXPECT_EQ(h.m_msgs[i].location, s[i].location);
			EXPECT_EQ(h.m_msgs[i].type, OLM::MT_Error);
			EXPECT_EQ(h.m_msgs[i].verbosity, 1);
		}
	}
}

TEST(Exception, singleRecordAndCopy) {
	OLM::Exception a("first", "[A::f]");
	EXPECT_STREQ(a.what(), "first");
	OLM::Exception b(a, "second", "[B::g]");
	OLM::Exception c(b);
	EXPECT_STREQ(c.what(), "second");
	EXPECT_EQ(c.messageStack().size(), 2u);
	// the source chain is not changed by re-throwing with context
	EXPECT_EQ(a.messageStack().size(), 1u);
	EXPECT_STREQ(a.what(), "first");
}
