#ifndef OLM_MultiLanguageStringH
#define OLM_MultiLanguageStringH

#include <map>
#include <set>
#include <string>
#include <vector>

namespace OLM {

/*! A text in several languages, encoded as "id:text|id:text" with two-letter language ids.
	Decoded into a map from the lower-case language id to its text; the key "all" always holds
	the whole encoded text and serves as fall-back. A text without any valid entry lives only
	under "all".
*/
class MultiLanguageString {
public:
	/*! Trims a token of " \t\r" (used on the entries while decoding). */
	struct trimToken {
		std::string operator()(const std::string& token) const;
	};

	/*! Only "all" with the empty text. */
	MultiLanguageString();
	/*! Decodes the text (see assignEncoded()). */
	explicit MultiLanguageString(const std::string& encoded);

	/*! Decodes the text; "all" then holds the whole encoded text. Never fails: a malformed text
		is kept whole under "all". */
	void assignEncoded(const std::string& encoded);

	/*! Fills the map from the encoded text (without the "all" entry). */
	static void decode(const std::string& encoded, std::map<std::string, std::string>& strings);

	/*! The text for the language id (case-insensitive); without an entry the text under "all"
		when fallbackToAll is set, else the empty text. Throws OLM::Exception for the id "all". */
	std::string string(const std::string& languageId, bool fallbackToAll = true) const;

	/*! The language ids other than "all", in ascending order. */
	std::vector<std::string> languageIds() const;

	/*! Inserts every language id other than "all". */
	void collectLanguageIds(std::set<std::string>& ids) const;

private:
	/*! Language id to text; "all" holds the whole encoded text. */
	std::map<std::string, std::string>	m_strings;
};

} // namespace OLM

#endif // OLM_MultiLanguageStringH
