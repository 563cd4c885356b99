#ifndef OLM_LanguageHandlerH
#define OLM_LanguageHandlerH

#include <QString>

namespace OLM {

/*! The language the user works in: the persisted setting "LangID", else the language of the
	system locale, else "en". Process-wide (see instance()); the id is evaluated afresh on every
	call, so a changed setting takes effect at the next call.
*/
class LanguageHandler {
public:
	/*! The process-wide handler. */
	static LanguageHandler& instance();

	/*! The two-letter language id. The POSIX locales "C" and "POSIX" name no language and give
		"en", as does an empty locale name. */
	static QString langId();

private:
	LanguageHandler() = default;
	LanguageHandler(const LanguageHandler&) = delete;
	LanguageHandler& operator=(const LanguageHandler&) = delete;
};

/*! The per-user roaming application-data folder: the home folder followed by "/AppData/Roaming/"
	and the library's folder name (empty), as an absolute file path with native separators.
	The caller appends its own folder name. */
QString roamingAppDataPath();

} // namespace OLM

#endif // OLM_LanguageHandlerH
