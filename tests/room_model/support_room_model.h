#ifndef support_room_modelH
#define support_room_modelH

#include <string>
#include <vector>

#include <QString>
#include <QXmlStreamReader>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

/*! One message received by the capturing handler. */
struct CapturedMessage {
	std::string	text;
	int			type;
	std::string	location;
	int			verbosity;
	int			indentation;
};

/*! Message handler that records every message; installs itself while alive. */
class CapturingHandler : public OLM::MessageHandler {
public:
	CapturingHandler();
	~CapturingHandler() override;

	void writeMessage(const std::string & msg, int type, const char * location, int verbosity) override;

	/*! Messages of the given type, in order. */
	std::vector<CapturedMessage> ofType(int type) const;
	/*! Texts of the warnings, in order. */
	std::vector<std::string> warnings() const;
	/*! True when some message of that type has exactly this text. */
	bool has(int type, const std::string & text) const;

	std::vector<CapturedMessage>	m_messages;
	OLM::MessageHandler *			m_previous;
};

/*! Reader on an XML text, advanced to the first start element. */
struct FragmentReader {
	explicit FragmentReader(const QString & xml);
	QXmlStreamReader reader;
};

/*! Texts of an exception's records, oldest first. */
std::vector<std::string> recordTexts(const OLM::Exception & ex);

/*! Writes a text into a file; returns false on failure. */
bool writeTextFile(const QString & path, const QString & text);

#endif // support_room_modelH
