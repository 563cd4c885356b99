/*
 * Test helpers that record messages, position an XML reader, list exception texts and write files.
 * A capturing handler replaces the router's current handler for its own lifetime, and its queries
 * scan the recorded messages in order of arrival.
 */
#include "support_room_model.h"

#include <QFile>

CapturingHandler::CapturingHandler() {
	// Must be read before installHandler() replaces it; as the destructor puts it back, nested
	// handlers have to be destroyed in reverse order of creation.
	m_previous = OLM::MessageRouter::instance().m_currentHandler;
	m_consoleLevel = 0;
	m_logLevel = 0;
	OLM::MessageRouter::instance().installHandler(this);
}


CapturingHandler::~CapturingHandler() {
	OLM::MessageRouter::instance().installHandler(m_previous);
}


void CapturingHandler::writeMessage(const std::string & msg, int type, const char * location, int verbosity) {
	// A std::string must not be built from a null pointer, so a null location becomes an empty
	// text.
	m_messages.push_back(CapturedMessage{msg, type, location ? location : "", verbosity, m_indentation});
}


std::vector<CapturedMessage> CapturingHandler::ofType(int type) const {
	std::vector<CapturedMessage> res;
	for (const CapturedMessage & m : m_messages)
		if (m.type == type)
			res.push_back(m);
	return res;
}


std::vector<std::string> CapturingHandler::warnings() const {
	std::vector<std::string> res;
	for (const CapturedMessage & m : m_messages)
		if (m.type == OLM::MT_Warning)
			res.push_back(m.text);
	return res;
}


bool CapturingHandler::has(int type, const std::string & text) const {
	for (const CapturedMessage & m : m_messages)
		if (m.type == type && m.text == text)
			return true;
	return false;
}


FragmentReader::FragmentReader(const QString & xml) :
	reader(xml)
{
	// atEnd() is also true after a parse error, so malformed or empty XML ends the loop without a
	// start element.
	while (!reader.atEnd() && !reader.isStartElement())
		reader.readNext();
}


std::vector<std::string> recordTexts(const OLM::Exception & ex) {
	std::vector<std::string> res;
	for (const OLM::Exception::MsgRecord & r : ex.messageStack())
		res.push_back(r.what);
	return res;
}


bool writeTextFile(const QString & path, const QString & text) {
	QFile f(path);
	if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
		return false;
	const QByteArray data = text.toUtf8();
	// Counts UTF-8 bytes, not characters; a short write or -1 gives false.
	return f.write(data) == data.size();
}
