#ifndef OLM_ExceptionH
#define OLM_ExceptionH

#include <exception>
#include <string>
#include <vector>

namespace OLM {

class FormatText;

/*! The one exception type of the system's own code.
	It carries a chain of located messages: the innermost failure first, then one record for each
	layer that caught the exception and threw again with its own context.
	The std::exception base's own message stays empty; what() returns the newest record's text.
*/
class Exception : public std::exception {
public:
	/*! One located message of the chain. */
	struct MsgRecord {
		MsgRecord() = default;
		MsgRecord(const std::string& w, const std::string& loc) : what(w), location(loc) {}
		/*! The message text. */
		std::string what;
		/*! Class and operation name in brackets, e.g. "[InstanceData::init]". */
		std::string location;
	};

	/*! Chain of one record. */
	Exception(const std::string& what, const std::string& location);
	/*! Chain of one record holding the finished text of `what`. */
	Exception(const FormatText& what, const std::string& location);
	/*! Copy of the previous chain with one record appended (re-throw with added context). */
	Exception(const Exception& previous, const std::string& what, const std::string& location);
	/*! Copy of the previous chain with one record holding the finished text of `what` appended. */
	Exception(const Exception& previous, const FormatText& what, const std::string& location);

	Exception(const Exception&) = default;
	Exception& operator=(const Exception&) = default;
	~Exception() noexcept override;

	/*! Text of the newest record, or the empty text when the chain is empty. */
	const char* what() const noexcept override;

	/*! Writes every record, oldest first, to the current message handler as an error
		(verbosity 1) with the record's text and location. */
	void logMessageStack() const;

	/*! The chain, oldest record first. */
	const std::vector<MsgRecord>& messageStack() const { return m_msgStack; }

private:
	std::vector<MsgRecord> m_msgStack;
};

} // namespace OLM

#endif // OLM_ExceptionH
