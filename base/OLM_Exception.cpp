/*
 * Keeps a growing chain of located messages, so a layer that catches an exception can throw a new
 * one that still holds the earlier records. The newest record answers what(), while the whole
 * chain can be sent to the message handler.
 */
#include "OLM_Exception.h"

#include "OLM_FormatText.h"
#include "OLM_MessageHandler.h"

namespace OLM {

Exception::Exception(const std::string& what, const std::string& location) {
	m_msgStack.emplace_back(what, location);
}

Exception::Exception(const FormatText& what, const std::string& location) {
	m_msgStack.emplace_back(what.text(), location);
}

// The record goes onto a copy of the chain; the caught exception stays unchanged.
Exception::Exception(const Exception& previous, const std::string& what, const std::string& location) :
	std::exception(previous),
	m_msgStack(previous.m_msgStack)
{
	m_msgStack.emplace_back(what, location);
}

Exception::Exception(const Exception& previous, const FormatText& what, const std::string& location) :
	std::exception(previous),
	m_msgStack(previous.m_msgStack)
{
	m_msgStack.emplace_back(what.text(), location);
}

Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept {
	if (m_msgStack.empty())
		return "";
	return m_msgStack.back().what.c_str();
}

void Exception::logMessageStack() const {
	for (const MsgRecord& r : m_msgStack)
		postMessage(r.what, MT_Error, r.location.c_str(), 1);
}

} // namespace OLM
