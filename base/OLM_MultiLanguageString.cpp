/*
 * Parses a text such as "de:Haus|en:house" into a map from language id to text and answers lookups
 * from it. Both constructors go through assignEncoded(), which lets decode() rebuild the map and
 * then adds the raw text under "all". The lookup and the two id listings just read that map.
 */
#include "OLM_MultiLanguageString.h"

#include <algorithm>
#include <list>

#include "OLM_Exception.h"
#include "OLM_StringUtils.h"

namespace OLM {

namespace {
const char* const ALL_KEY = "all";
}


std::string MultiLanguageString::trimToken::operator()(const std::string& token) const {
	return trimmedCopy(token, " \t\r");
}


MultiLanguageString::MultiLanguageString() {
	assignEncoded(std::string());
}


MultiLanguageString::MultiLanguageString(const std::string& encoded) {
	assignEncoded(encoded);
}


void MultiLanguageString::assignEncoded(const std::string& encoded) {
	decode(encoded, m_strings);
	// Has to follow decode(), which clears the map first. The key cannot clash with a decoded
	// entry, as decode() stores two-character ids only.
	m_strings[ALL_KEY] = encoded;
}


void MultiLanguageString::decode(const std::string& encoded, std::map<std::string, std::string>& strings) {
	strings.clear();
	if (encoded.empty())
		return;
	std::list<std::string> pieces;
	splitText(encoded, pieces, '|', false);
	std::transform(pieces.begin(), pieces.end(), pieces.begin(), trimToken());
	for (const std::string& piece : pieces) {
		if (piece.size() < 3) {
			strings.clear(); // malformed: the whole text lives under "all" only
			return;
		}
		// The first colon separates, so "de:a:b" gives the text "a:b" for "de".
		std::string::size_type pos = piece.find(':');
		if (pos == std::string::npos)
			continue;
		std::string id = lowerCaseCopy(piece.substr(0, pos));
		std::string text = trimToken()(piece.substr(pos + 1));
		// Tested before the id length: "eng:" is skipped, while "eng:x" discards all entries.
		if (text.empty())
			continue;
		if (id.size() != 2) {
			strings.clear();
			return;
		}
		// A repeated id overwrites the earlier text.
		strings[id] = text;
	}
}


std::string MultiLanguageString::string(const std::string& languageId, bool fallbackToAll) const {
	const std::string id = lowerCaseCopy(languageId);
	// Compared after lower-casing, so "ALL" throws as well.
	if (id == ALL_KEY)
		throw OLM::Exception("Cannot use 'all' as language ID for MultiLanguageString.", "[MultiLanguageString::string]");
	std::map<std::string, std::string>::const_iterator it = m_strings.find(id);
	if (it != m_strings.end())
		return it->second;
	if (fallbackToAll) {
		it = m_strings.find(ALL_KEY);
		if (it != m_strings.end())
			return it->second;
	}
	return std::string();
}


std::vector<std::string> MultiLanguageString::languageIds() const {
	std::vector<std::string> ids;
	for (const auto& entry : m_strings)
		if (entry.first != ALL_KEY)
			ids.push_back(entry.first);
	return ids;
}


void MultiLanguageString::collectLanguageIds(std::set<std::string>& ids) const {
	for (const auto& entry : m_strings)
		if (entry.first != ALL_KEY)
			ids.insert(entry.first);
}

} // namespace OLM
