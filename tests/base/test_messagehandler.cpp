/*
 * Checks what a message handler writes to its log file and to the console, and how the
 * process-wide router and the indent guard pick the handler they act on. The fixture gives each
 * test its own folder and log path, and tests that need a log open it there through the fixture.
 * They close the log before reading it back, so that buffered text has reached the file. Console
 * output is caught with gtest's stream capture, except in the colour test, which needs a real
 * terminal device. Because the router outlives the tests, the fixture puts its default handler
 * back after each one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace {

// A file that cannot be opened yields an empty string, the same as an empty file. Binary mode
// keeps the line ends as written.
std::string readFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Splits without the line ends. A final newline adds no empty element, so "a\n" gives one line and
// "a\n\n" gives two.
std::vector<std::string> lines(const std::string& text) {
	std::vector<std::string> res;
	std::stringstream s(text);
	std::string l;
	while (std::getline(s, l))
		res.push_back(l);
	return res;
}

// A handler with a log file in a fresh temporary folder; restores the default handler afterwards.
class MessageHandlerTest : public ::testing::Test {
protected:
	void SetUp() override {
		std::string tmpl = ::testing::TempDir() + "olm_msg_XXXXXX";
		// mkdtemp replaces the six X in place, so tmpl holds the real folder name only after this
		// call.
		ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
		m_dir = tmpl;
		m_logPath = m_dir + "/screenlog.txt";
	}
	void TearDown() override {
		OLM::MessageRouter::instance().restoreDefaultHandler();
		// The log goes first, because rmdir removes only an empty folder.
		std::remove(m_logPath.c_str());
		::rmdir(m_dir.c_str());
	}

	// A failing ASSERT leaves only this helper; the calling test runs on.
	void openLog(OLM::MessageHandler& h, bool append = false) {
		std::string err;
		ASSERT_TRUE(h.openLog(m_logPath, append, err)) << err;
	}

	std::string m_dir;
	std::string m_logPath;
};

} // namespace


TEST_F(MessageHandlerTest, logLineFormat) {
	OLM::MessageHandler h;
	h.m_locationColumnWidth = 48;
	openLog(h);
	// Two levels give the four blanks before the text. The location has 20 characters, so padding
	// to 48 adds the 28 blanks in the pattern.
	h.m_indentation = 2;
	h.writeMessage("Warm-up done", OLM::MT_Warning, "[InstanceData::init]", 1);
	h.closeLog();
	std::vector<std::string> l = lines(readFile(m_logPath));
	ASSERT_EQ(l.size(), 1u);
	// time stamp, TAB, 11-character tag, location padded to 48, TAB, indentation, text
	std::regex re("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\t\\[Warning \\]\\t"
				  "\\[InstanceData::init\\] {28}\\t    Warm-up done$");
	EXPECT_TRUE(std::regex_match(l[0], re)) << l[0];
}

TEST_F(MessageHandlerTest, tagsLocationsAndTimeStamp) {
	OLM::MessageHandler h;
	h.m_locationColumnWidth = 10;
	h.m_timeStampFormat.clear();
	openLog(h);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// Progress and continued texts bring their own newline, while error and debug texts get one
	// added. A continued text has neither tag nor location, a null location becomes ten blanks,
	// and the 18-character location is not cut to the column width of 10. Types 5 and -1 leave no
	// trace in the log.
	h.writeMessage("p\n", OLM::MT_Progress, "[A]", 1);
	h.writeMessage("c\n", OLM::MT_Continued, "[A]", 1);
	h.writeMessage("e", OLM::MT_Error, nullptr, 1);
	h.writeMessage("d", OLM::MT_Debug, "[VeryLongLocation]", 99);
	h.writeMessage("dropped", 5, "[A]", 1);
	h.writeMessage("dropped", -1, "[A]", 1);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	h.closeLog();
	EXPECT_EQ(readFile(m_logPath),
			  "[Progress]\t[A]       \tp\n"
			  "c\n"
			  "[Error   ]\t          \te\n"
			  "[Debug   ]\t[VeryLongLocation]\td\n");
}

TEST_F(MessageHandlerTest, multiLineMessages) {
	OLM::MessageHandler h;
	h.m_locationColumnWidth = 4;
	h.m_timeStampFormat.clear();
	h.m_indentation = 1;
	openLog(h);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// In the log every line of the text gets the full prefix, but on the console only the first
	// line is indented.
	h.writeMessage("two\nlines", OLM::MT_Warning, "[W]", 1);
	// The warning's own newline is kept and another is added, which leaves an empty line without a
	// prefix in the log and on the console.
	h.writeMessage("ends\n", OLM::MT_Warning, "[W]", 1);
	h.writeMessage("progress\n", OLM::MT_Progress, "[P]", 1);
	std::string out = testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	h.closeLog();
	EXPECT_EQ(readFile(m_logPath),
			  "[Warning ]\t[W] \t  two\n"
			  "[Warning ]\t[W] \t  lines\n"
			  "[Warning ]\t[W] \t  ends\n"
			  "\n"
			  "[Progress]\t[P] \t  progress\n");
	// console: indentation and text only, UTF-8 unchanged, no colour codes when not a terminal
	EXPECT_EQ(err, "  two\nlines\n  ends\n\n");
	EXPECT_EQ(out, "  progress\n");
}

TEST_F(MessageHandlerTest, levelFilterOfInstanceHandler) {
	// console level 0 and log level 1, as the FMU's handler uses them
	struct Case { int type; int verbosity; bool toLog; bool toConsole; };
	// For progress, verbosity 0 reaches the console only, 1 the log only, 2 neither and -1 both.
	// An error at verbosity 1 reaches both although a warning reaches just the log, and debug
	// messages pass at either verbosity tried.
	const Case cases[] = {
		{OLM::MT_Progress, 0, false, true},
		{OLM::MT_Progress, 1, true, false},
		{OLM::MT_Progress, 2, false, false},
		{OLM::MT_Progress, -1, true, true},
		{OLM::MT_Warning, 0, false, true},
		{OLM::MT_Warning, 1, true, false},
		{OLM::MT_Warning, OLM::VL_Always, true, true},
		{OLM::MT_Error, 1, true, true},
		{OLM::MT_Error, 2, false, false},
		{OLM::MT_Debug, 0, true, true},
		{OLM::MT_Debug, 7, true, true},
		{OLM::MT_Continued, 1, true, false},
		{OLM::MT_Continued, 0, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "type " << c.type << " verbosity " << c.verbosity);
		OLM::MessageHandler h;
		h.setConsoleLevel(0);
		h.setLogLevel(1);
		// Opens without appending, so text logged by the previous case cannot satisfy the search.
		openLog(h);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		h.writeMessage("msg\xC3\xA4", c.type, "[L]", c.verbosity);
		// Both streams are joined because the table asks only whether the text is shown, not on
		// which stream.
		std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
		h.closeLog();
		EXPECT_EQ(readFile(m_logPath).find("msg\xC3\xA4") != std::string::npos, c.toLog);
		EXPECT_EQ(console.find("msg\xC3\xA4") != std::string::npos, c.toConsole);
	}
}

TEST_F(MessageHandlerTest, consoleStreams) {
	// No log is opened here: console output does not depend on one.
	OLM::MessageHandler h;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	h.writeMessage("prog ", OLM::MT_Progress, "[L]", 1);
	h.writeMessage("more", OLM::MT_Continued, "[L]", 1);
	h.writeMessage("warn", OLM::MT_Warning, "[L]", 1);
	h.writeMessage("err", OLM::MT_Error, "[L]", 1);
	h.writeMessage("dbg", OLM::MT_Debug, "[L]", 1);
	std::string out = testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(out, "prog more");
	EXPECT_EQ(err, "warn\nerr\ndbg\n");
}

TEST_F(MessageHandlerTest, openLogAppendAndTruncate) {
	{
		// The inner block closes the stream, so the old content is on disk before the handler
		// opens the file.
		std::ofstream f(m_logPath);
		f << "old content\n";
	}
	OLM::MessageHandler h;
	h.m_timeStampFormat.clear();
	h.m_locationColumnWidth = 0;
	openLog(h, true);
	h.writeMessage("new", OLM::MT_Progress, "[L]", 1);
	h.closeLog();
	EXPECT_EQ(readFile(m_logPath),
			  "old content\n\n----------- continued -------------\n\n[Progress]\t[L]\tnew");

	openLog(h, false);
	h.closeLog();
	EXPECT_EQ(readFile(m_logPath), "");

	// an empty path means: no log file
	std::string err;
	EXPECT_TRUE(h.openLog("", false, err));
	EXPECT_EQ(h.m_logFile, nullptr);

	err.clear();
	const std::string bad = m_dir + "/missing/screenlog.txt";
	EXPECT_FALSE(h.openLog(bad, false, err));
	EXPECT_EQ(err, "Cannot open/create logfile '" + bad + "'.");
	EXPECT_EQ(h.m_logFile, nullptr);
}

TEST_F(MessageHandlerTest, registryAndPosting) {
	OLM::MessageRouter& r = OLM::MessageRouter::instance();
	// The expected values hold only if earlier tests left the default handler current and its
	// settings untouched.
	OLM::MessageHandler* def = r.m_currentHandler;
	EXPECT_EQ(def, &r.m_defaultHandler);
	EXPECT_EQ(def->m_consoleLevel, 4);
	EXPECT_EQ(def->m_logLevel, 2);
	EXPECT_EQ(def->m_locationColumnWidth, 40);
	EXPECT_EQ(def->m_logFile, nullptr);
	{
		// The block ends the handler's life while it is still installed, which is the case checked
		// after it.
		OLM::MessageHandler h;
		h.m_timeStampFormat.clear();
		h.m_locationColumnWidth = 3;
		openLog(h);
		r.installHandler(&h);
		EXPECT_EQ(r.m_currentHandler, &h);
		// The text travels through the router to h; "%1" is replaced by 42.
		OLM::postMessage(OLM::FormatText("value %1").addArg(42), OLM::MT_Warning, "[X]", 1);
		h.closeLog();
		EXPECT_EQ(readFile(m_logPath), "[Warning ]\t[X]\tvalue 42\n");
		testing::internal::CaptureStderr();
		testing::internal::GetCapturedStderr();
	}
	// destroying the current handler leaves the default handler current
	EXPECT_EQ(r.m_currentHandler, def);
}

TEST_F(MessageHandlerTest, indentGuardFollowsCurrentHandler) {
	OLM::MessageRouter& r = OLM::MessageRouter::instance();
	OLM::MessageHandler a;
	OLM::MessageHandler b;
	r.installHandler(&a);
	{
		OLM::MessageIndentGuard g1;
		EXPECT_EQ(a.m_indentation, 1);
		{
			OLM::MessageIndentGuard g2;
			EXPECT_EQ(a.m_indentation, 2);
		}
		EXPECT_EQ(a.m_indentation, 1);
		// The switch happens while g1 is alive. Its destructor lowers the handler that is current
		// then, so b goes from 0 to -1 and a keeps its 1.
		r.installHandler(&b);
	}
	// created under a, destroyed under b
	EXPECT_EQ(a.m_indentation, 1);
	EXPECT_EQ(b.m_indentation, -1);
	r.restoreDefaultHandler();
}

TEST_F(MessageHandlerTest, coloursOnlyOnTerminal) {
	// a pseudo terminal in place of standard error
	int master = ::posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	// The slave side can be opened only after grantpt and unlockpt.
	ASSERT_EQ(::grantpt(master), 0);
	ASSERT_EQ(::unlockpt(master), 0);
	int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
	ASSERT_GE(slave, 0);
	termios tio;
	ASSERT_EQ(::tcgetattr(slave, &tio), 0);
	::cfmakeraw(&tio);
	// Raw mode turns off output processing, which could otherwise turn "\n" into "\r\n" and break
	// the comparison.
	ASSERT_EQ(::tcsetattr(slave, TCSANOW, &tio), 0);
	// Text still buffered belongs to the old standard error and must leave before descriptor 2 is
	// redirected.
	std::fflush(stderr);
	int savedErr = ::dup(2);
	ASSERT_GE(savedErr, 0);
	ASSERT_EQ(::dup2(slave, 2), 2);

	OLM::MessageHandler h;
	h.writeMessage("careful", OLM::MT_Warning, "[L]", 1);
	h.writeMessage("broken", OLM::MT_Error, "[L]", 1);

	// Flushed while descriptor 2 is still the terminal; later, the text would go to the restored
	// stream.
	std::fflush(stderr);
	::dup2(savedErr, 2);
	::close(savedErr);
	::close(slave);
	const std::string expected = "\033[93mcareful\n\033[0m\033[91mbroken\n\033[0m";
	std::string got;
	pollfd pfd{master, POLLIN, 0};
	// One read may return only part of the text, so reading goes on until the expected length is
	// reached. The two-second limit keeps missing output from blocking the test.
	while (got.size() < expected.size() && ::poll(&pfd, 1, 2000) > 0) {
		char buf[256];
		ssize_t n = ::read(master, buf, sizeof(buf));
		// With the slave closed, poll can also report a hang-up; read then gives no data, and
		// leaving here prevents an endless loop.
		if (n <= 0)
			break;
		got.append(buf, static_cast<std::size_t>(n));
	}
	::close(master);
	// yellow warning and light-red error, each followed by the reset to the default colour
	EXPECT_EQ(got, expected);
}
