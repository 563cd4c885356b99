/*
 * Routes messages from anywhere in the process to one current handler, which filters them by type
 * and verbosity and writes them to a log file and the console. Posting goes through a registry
 * created on first use, whose built-in handler serves until another is installed. Installed
 * handlers are not owned; a handler that is destroyed while current hands over to the built-in
 * one. File-level state records whether the registry is alive, so that posting and indenting do
 * nothing once it has been destroyed at process exit.
 */
#include "OLM_MessageHandler.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "OLM_FormatText.h"

namespace OLM {

namespace {

// The registry while it lives; null before its construction and after its destruction, so that
// handlers destroyed at process exit (the default handler included) do not touch a dead registry.
MessageRouter* s_router = nullptr;
// s_router is null both before and after the registry's lifetime, so this flag is needed to tell
// "not yet created" from "already gone".
bool s_routerDestroyed = false;

bool isTerminal(std::FILE* stream) {
	return ::isatty(::fileno(stream)) == 1;
}

// ANSI escape sequence for a 4-bit console colour (bit 0 blue, 1 green, 2 red, 3 bright);
// white (15) restores the terminal's default colour.
std::string ansiColor(int attribute) {
	if (attribute == CC_White || attribute < 0 || attribute > 15)
		return "\033[0m";
	// The two colour numberings have red and blue swapped: bit 4 becomes 1 and bit 1 becomes 4.
	// CC_Yellow (14 = 8+4+2) gives 1+2 = 3 on base 90, hence code 93.
	int ansi = ((attribute & 4) ? 1 : 0) + ((attribute & 2) ? 2 : 0) + ((attribute & 1) ? 4 : 0);
	int base = (attribute & 8) ? 90 : 30;
	return "\033[" + std::to_string(base + ansi) + "m";
}

// Redirected output gets no escape sequences, so files and pipes hold plain text.
void setStreamColor(std::FILE* stream, int attribute) {
	if (!isTerminal(stream))
		return;
	std::string seq = ansiColor(attribute);
	std::fwrite(seq.data(), 1, seq.size(), stream);
}

// Writes the UTF-8 bytes unchanged and flushes.
void writeConsole(std::FILE* stream, const std::string& text) {
	if (!text.empty())
		std::fwrite(text.data(), 1, text.size(), stream);
	std::fflush(stream);
}

void writeColored(std::FILE* stream, int attribute, const std::string& text) {
	setStreamColor(stream, attribute);
	std::fwrite(text.data(), 1, text.size(), stream);
	setStreamColor(stream, CC_White);
	std::fflush(stream);
}

} // namespace


// *** MessageHandler ***

MessageHandler::MessageHandler() :
	m_locationColumnWidth(40),
	m_consoleLevel(4),
	m_logLevel(2),
	m_logFile(nullptr),
	m_timeStampFormat("%Y-%m-%d %H:%M:%S"),
	m_indentation(0)
{
}

MessageHandler::~MessageHandler() {
	closeLog();
	// Without this the registry would keep a pointer to a destroyed handler.
	if (s_router != nullptr && s_router->m_currentHandler == this)
		s_router->restoreDefaultHandler();
}

void MessageHandler::writeMessage(const std::string& msg, int type, const char* location, int verbosity) {
	// Leaves early only when neither target would take the message. Errors pass this test like
	// other types, though the switch below ignores the levels for them; debug output skips it.
	if (type != MT_Debug && verbosity > m_logLevel && verbosity > m_consoleLevel)
		return;
	if (type < MT_Progress || type > MT_Debug)
		return;

	// time stamp
	std::string T;
	if (!m_timeStampFormat.empty()) {
		std::time_t now = std::time(nullptr);
		std::tm tmNow;
		localtime_r(&now, &tmNow);
		std::vector<char> buf(m_timeStampFormat.size() + 500);
		std::size_t len = std::strftime(buf.data(), buf.size(), m_timeStampFormat.c_str(), &tmNow);
		T.assign(buf.data(), len);
		T += '\t';
	}

	// location column
	std::string L;
	if (location != nullptr)
		L = location;
	// Longer locations are not cut; they push the rest of the line to the right.
	if (m_locationColumnWidth > 0 && L.size() < static_cast<std::string::size_type>(m_locationColumnWidth))
		L.append(static_cast<std::string::size_type>(m_locationColumnWidth) - L.size(), ' ');
	L += '\t';

	// type tag
	std::string G;
	switch (type) {
		case MT_Progress	: G = "[Progress]\t"; break;
		case MT_Warning		: G = "[Warning ]\t"; break;
		case MT_Error		: G = "[Error   ]\t"; break;
		case MT_Debug		: G = "[Debug   ]\t"; break;
		default: break;
	}

	// indentation
	std::string I;
	if (m_indentation > 0)
		I.assign(2*static_cast<std::string::size_type>(m_indentation), ' ');

	// body: each inner line gets the full prefix
	const std::string prefix = T + G + L + I;
	std::string B;
	B.reserve(msg.size());
	for (std::string::size_type i = 0; i < msg.size(); ++i) {
		B += msg[i];
		// A line break at the very end gets no prefix, since no text of this message follows it.
		// "a\nb\n" thus yields two prefixed lines.
		if (msg[i] == '\n' && i + 1 < msg.size())
			B += prefix;
	}

	// Verbosity 0 reaches the console but not the log by level, while VL_Always (-1) passes both
	// at the default levels.
	const bool toLogByLevel = (verbosity != 0 && verbosity <= m_logLevel);
	const bool toConsoleByLevel = (verbosity <= m_consoleLevel);

	switch (type) {
		// Progress text is written without an added line break, so an MT_Continued message can
		// carry on the same line; warnings, errors and debug output get their own.
		case MT_Progress :
			if (m_logFile != nullptr && toLogByLevel)
				*m_logFile << prefix << B;
			if (toConsoleByLevel)
				writeConsole(stdout, I + msg);
			break;
		case MT_Continued :
			if (m_logFile != nullptr && toLogByLevel)
				*m_logFile << msg;
			if (toConsoleByLevel)
				writeConsole(stdout, msg);
			break;
		case MT_Warning :
			if (m_logFile != nullptr && toLogByLevel)
				*m_logFile << prefix << B << '\n';
			if (toConsoleByLevel)
				writeColored(stderr, CC_Yellow, I + msg + "\n");
			break;
		case MT_Error :
			if (m_logFile != nullptr)
				*m_logFile << prefix << B << '\n';
			writeColored(stderr, CC_LightRed, I + msg + "\n");
			break;
		case MT_Debug :
			if (m_logFile != nullptr)
				*m_logFile << prefix << B << '\n';
			writeColored(stderr, CC_LightMagenta, I + msg + "\n");
			break;
		default:
			break;
	}
	// Flushing after each message keeps the text from being stuck in the stream buffer if the
	// program ends abruptly.
	if (m_logFile != nullptr)
		m_logFile->flush();
}

bool MessageHandler::openLog(const std::string& path, bool append, std::string& errmsg) {
	// The previous log is closed first, so it stays closed even when the new file cannot be
	// opened.
	closeLog();
	if (path.empty())
		return true;
	std::ios_base::openmode mode = std::ios_base::out | std::ios_base::binary;
	mode |= append ? std::ios_base::app : std::ios_base::trunc;
	// file names are UTF-8 on this platform
	m_logFile = new std::ofstream(path.c_str(), mode);
	if (append)
		*m_logFile << "\n----------- continued -------------\n" << '\n';
	if (!m_logFile->good()) {
		// Deletes the failed stream and resets the pointer to null, which is what writeMessage()
		// tests before logging.
		closeLog();
		errmsg = "Cannot open/create logfile '" + path + "'.";
		return false;
	}
	return true;
}

void MessageHandler::closeLog() {
	if (m_logFile == nullptr)
		return;
	m_logFile->close();
	delete m_logFile;
	m_logFile = nullptr;
}


// *** MessageRouter ***

MessageRouter::MessageRouter() :
	m_currentHandler(&m_defaultHandler)
{
	s_router = this;
}

MessageRouter::~MessageRouter() {
	// members (the default handler) are destroyed after this body: detach first
	s_router = nullptr;
	s_routerDestroyed = true;
}

MessageRouter& MessageRouter::instance() {
	static MessageRouter router;
	return router;
}

// The caller keeps ownership; a null pointer selects the default handler.
void MessageRouter::installHandler(MessageHandler* h) {
	// the current handler is never null
	m_currentHandler = (h != nullptr) ? h : &m_defaultHandler;
}

void MessageRouter::restoreDefaultHandler() {
	m_currentHandler = &m_defaultHandler;
}


// *** Posting ***

void postMessage(const std::string& msg, int type, const char* location, int verbosity) {
	if (s_routerDestroyed)
		return; // process exit: nothing left to write to
	MessageRouter::instance().m_currentHandler->writeMessage(msg, type, location, verbosity);
}

void postMessage(const FormatText& msg, int type, const char* location, int verbosity) {
	postMessage(msg.text(), type, location, verbosity);
}


// *** MessageIndentGuard ***

MessageIndentGuard::MessageIndentGuard() {
	if (s_routerDestroyed)
		return; // process exit: the registry is gone
	// The level belongs to the handler, not to the guard. The handler has to stay the same during
	// the guard's lifetime, or one handler keeps the extra level and another loses one.
	++MessageRouter::instance().m_currentHandler->m_indentation;
}

MessageIndentGuard::~MessageIndentGuard() {
	if (s_routerDestroyed)
		return;
	--MessageRouter::instance().m_currentHandler->m_indentation;
}


// The colour stays in effect until another call changes it, normally one with CC_White.
void setConsoleTextColor(int attribute) {
	setStreamColor(stdout, attribute);
}

} // namespace OLM
