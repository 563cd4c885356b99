#ifndef OLM_MessageHandlerH
#define OLM_MessageHandlerH

#include <iosfwd>
#include <string>

namespace OLM {

class FormatText;

/*! Message types. Other values are accepted and write nothing. */
enum MessageType {
	MT_Progress		= 0,
	MT_Continued	= 1,
	MT_Warning		= 2,
	MT_Error		= 3,
	MT_Debug		= 4
};

/*! Named verbosity levels (smaller is more important; a handler level L admits messages of
	verbosity <= L). VL_Always passes every filter of every handler. */
enum VerbosityLevel {
	VL_Always		= -1,
	VL_Standard		= 1,
	VL_Info			= 2
};

/*! Filters messages by type and verbosity and writes them to a log file (time stamp, type tag,
	location column, indentation, text) and to the console (indentation and text; warnings,
	errors and debug output coloured when the stream is a terminal).
	Progress goes to standard output, warnings, errors and debug output to standard error.
*/
class MessageHandler {
public:
	MessageHandler();
	virtual ~MessageHandler();

	MessageHandler(const MessageHandler&) = delete;
	MessageHandler& operator=(const MessageHandler&) = delete;

	/*! Filters and writes one message; `location` may be null. */
	virtual void writeMessage(const std::string& msg, int type, const char* location, int verbosity);

	/*! Closes any open log file, then opens `path` for writing (appending with a "continued"
		separator, or truncating). An empty path means no log file. On failure returns false
		with a text in errmsg. */
	virtual bool openLog(const std::string& path, bool append, std::string& errmsg);

	/*! Closes and deletes the log file stream, if any. */
	void closeLog();

	void setConsoleLevel(int level) { m_consoleLevel = level; }
	void setLogLevel(int level) { m_logLevel = level; }

	/*! Width of the location column of log lines. */
	int				m_locationColumnWidth;
	/*! Verbosity level of the console. */
	int				m_consoleLevel;
	/*! Verbosity level of the log file. */
	int				m_logLevel;
	/*! The open log file (owned), or null. */
	std::ofstream	*m_logFile;
	/*! strftime format of the time stamp (local time); empty means no time stamp. */
	std::string		m_timeStampFormat;
	/*! Indentation level; each level is two blanks. */
	int				m_indentation;
};


/*! The process-wide registry of the current message handler. */
class MessageRouter {
public:
	/*! The single registry, created on first call (thread-safe). */
	static MessageRouter& instance();

	/*! Makes h the current handler (not owned; h must be non-null and stay alive while current). */
	void installHandler(MessageHandler* h);
	/*! Makes the built-in default handler current. */
	void restoreDefaultHandler();

	/*! Default handler: console level 4, log level 2, no log file. */
	MessageHandler		m_defaultHandler;
	/*! The current handler, never null. */
	MessageHandler		*m_currentHandler;

private:
	MessageRouter();
	~MessageRouter();
	MessageRouter(const MessageRouter&) = delete;
	MessageRouter& operator=(const MessageRouter&) = delete;

	friend class MessageHandler;
};


/*! Writes a message through the current handler. */
void postMessage(const std::string& msg, int type, const char* location, int verbosity);
/*! Writes the finished text of a FormatText through the current handler. */
void postMessage(const FormatText& msg, int type, const char* location, int verbosity);

/*! Scope object: construction increments the indentation of the current handler, destruction
	decrements the indentation of the handler current at that moment. */
class MessageIndentGuard {
public:
	MessageIndentGuard();
	~MessageIndentGuard();
	MessageIndentGuard(const MessageIndentGuard&) = delete;
	MessageIndentGuard& operator=(const MessageIndentGuard&) = delete;
};

/*! Console colour attributes (4-bit console colour numbers). */
enum ConsoleColor {
	CC_LightRed		= 12,
	CC_LightMagenta	= 13,
	CC_Yellow		= 14,
	CC_White		= 15
};

/*! Sets the text colour of standard output when it is a terminal (ANSI escape sequences);
	15 (white) restores the terminal's default colour. */
void setConsoleTextColor(int attribute);

} // namespace OLM

#endif // OLM_MessageHandlerH
