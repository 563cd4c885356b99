/*
 * Tests the decoding and lookup of multi-language strings, and how the language id and the roaming
 * folder follow from the settings store, the locale and HOME. The string tests run in the test
 * process itself. Tests that need another setting, locale or HOME hand a function to inChild(),
 * which forks, runs it in the child and brings its text back through a pipe for the parent to
 * compare.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include "OLM_Exception.h"
#include "OLM_LanguageHandler.h"
#include "OLM_MessageHandler.h"
#include "OLM_MultiLanguageString.h"

namespace {

// Returns an empty string on failure, which callers must check before building paths from it.
// mkdtemp() overwrites the six X in place, so the template has to be a writable string.
std::string makeTempDir(const char* prefix) {
	std::string tmpl = ::testing::TempDir() + prefix + "XXXXXX";
	if (::mkdtemp(&tmpl[0]) == nullptr)
		return std::string();
	return tmpl;
}

// The whole process works with its own home and config folders and the "C" locale, so the
// settings store of the user running the tests is never read or written.
class LanguageEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		m_home = makeTempDir("olm_lang_home_");
		// A fatal failure leaves SetUp() before HOME is changed, and googletest then runs no
		// tests.
		ASSERT_FALSE(m_home.empty());
		::setenv("HOME", m_home.c_str(), 1);
		::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
		::setenv("LC_ALL", "C", 1);
		::setenv("LANG", "C", 1);
		::unsetenv("LC_MESSAGES");
	}
	void TearDown() override {
		// The error_code overload reports a failed removal without throwing out of the teardown.
		std::error_code ec;
		std::filesystem::remove_all(m_home, ec);
	}
	std::string m_home;
};

// Registered during static initialisation, so it is in place before the tests start. googletest
// owns the object; the pointer is kept only to read m_home.
LanguageEnvironment* const g_env =
	static_cast<LanguageEnvironment*>(::testing::AddGlobalTestEnvironment(new LanguageEnvironment));

// Records the messages posted while it is the current handler.
class RecordingHandler : public OLM::MessageHandler {
public:
	RecordingHandler() { OLM::MessageRouter::instance().installHandler(this); }
	~RecordingHandler() override { OLM::MessageRouter::instance().restoreDefaultHandler(); }
	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override {
		m_text += std::to_string(type) + " " + (location ? location : "") + " " + std::to_string(verbosity) + " " + msg;
	}
	std::string m_text;
};

void writeLangSetting(const char* value) {
	// The braces matter: with parentheses this line would declare a function instead of an object.
	QSettings settings{QString(), QString()};
	if (value == nullptr)
		settings.remove("LangID");
	else
		settings.setValue("LangID", QString(value));
	settings.sync();
}

/*! Runs f in a child process with its own home and config folders and the given locale
	variables (null: unset) and returns what f returned. The system locale is read once per
	process by the Qt dependency, so every locale needs a process of its own. */
std::string inChild(const std::map<std::string, const char*>& localeVars, const std::function<std::string()>& f) {
	const std::string home = makeTempDir("olm_lang_child_");
	if (home.empty())
		return "mkdtemp failed";
	int fds[2];
	if (::pipe(fds) != 0)
		return "pipe failed";
	const pid_t pid = ::fork();
	if (pid == 0) {
		::close(fds[0]);
		::setenv("HOME", home.c_str(), 1);
		::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
		// The child inherits the variables set by LanguageEnvironment, among them LC_ALL=C, which
		// would override a LANG given by a case. All four are cleared first, so only localeVars
		// decides.
		for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
			::unsetenv(v);
		for (const auto& v : localeVars) {
			if (v.second == nullptr)
				::unsetenv(v.first.c_str());
			else
				::setenv(v.first.c_str(), v.second, 1);
		}
		std::string result;
		// An exception must not leave the child's branch, or the forked copy would carry on inside
		// the test framework. Its text becomes the result and fails the comparison in the parent.
		try {
			result = f();
		}
		catch (std::exception& ex) {
			result = std::string("exception: ") + ex.what();
		}
		std::size_t done = 0;
		// write() may take only part of the data, so the loop continues from the bytes already
		// accepted.
		while (done < result.size()) {
			const ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
			if (n <= 0)
				break;
			done += static_cast<std::size_t>(n);
		}
		::close(fds[1]);
		::_exit(0);
	}
	::close(fds[1]);
	std::string result;
	char buf[512];
	ssize_t n;
	// read() returns 0 only when no write end is open, which is why the parent closes its own
	// first. Reading comes before waitpid(), since a child with more output than the pipe holds
	// would block and never exit.
	while ((n = ::read(fds[0], buf, sizeof(buf))) > 0)
		result.append(buf, static_cast<std::size_t>(n));
	::close(fds[0]);
	int status = 0;
	::waitpid(pid, &status, 0);
	std::error_code ec;
	std::filesystem::remove_all(home, ec);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return "child failed";
	return result;
}

std::string langIdOnly() {
	return OLM::LanguageHandler::langId().toStdString();
}

} // namespace


TEST(MultiLanguageString, decoding) {
	struct Case { const char* encoded; std::map<std::string, std::string> entries; };
	const Case cases[] = {
		{"en:Hello|de:Hallo", {{"de", "Hallo"}, {"en", "Hello"}}},
		{"Hello", {}},
		{"", {}},
		{"en:Hello|x", {}},				// a piece shorter than 3 characters: malformed
		{"eng:Hello", {}},				// id not 2 characters long: malformed
		{"all:x", {}},
		{"de:Hallo|eng:Hello", {}},		// malformed late: nothing of the earlier pieces stays
		{"en:Hello|foo", {{"en", "Hello"}}},
		{"en:|de:Hallo", {{"de", "Hallo"}}},
		{"en:a:b", {{"en", "a:b"}}},
		{"en:Hi|en:Ho", {{"en", "Ho"}}},
		{" en: Hello ", {{"en", "Hello"}}},
		{"EN:Hello|\tDe :x", {}},			// "De " is three characters after the piece is trimmed
		{"EN:Hello|\tDe: x\r", {{"de", "x"}, {"en", "Hello"}}},
		{"||en:Hello||", {{"en", "Hello"}}},
		{"Gen\xC3\xA8ve|fr:Gen\xC3\xA8ve", {{"fr", "Gen\xC3\xA8ve"}}}
	};
	// A malformed piece such as "eng:Hello" empties the whole result, while "foo", three
	// characters without a colon, is merely passed over and leaves the "en" entry. A piece with no
	// text after the colon gives no entry, and for a repeated id the last text wins.
	for (const Case& c : cases) {
		const OLM::MultiLanguageString s(c.encoded);
		std::map<std::string, std::string> decoded;
		OLM::MultiLanguageString::decode(c.encoded, decoded);
		EXPECT_EQ(decoded, c.entries) << c.encoded;
		std::vector<std::string> ids;
		// Map keys come in ascending order, so languageIds() is expected to be sorted too,
		// whatever the order in the text.
		for (const auto& e : c.entries)
			ids.push_back(e.first);
		EXPECT_EQ(s.languageIds(), ids) << c.encoded;
		// the whole text is the fall-back of every language without an entry
		EXPECT_EQ(s.string("zz"), c.encoded);
		EXPECT_EQ(s.string("zz", false), "");
		for (const auto& e : c.entries)
			EXPECT_EQ(s.string(e.first, false), e.second) << c.encoded;
	}
}


TEST(MultiLanguageString, lookup) {
	OLM::MultiLanguageString s("en:Hello|de:Hallo");
	EXPECT_EQ(s.string("EN"), "Hello");
	EXPECT_EQ(s.string("de", false), "Hallo");
	EXPECT_EQ(s.string("fr", true), "en:Hello|de:Hallo");
	EXPECT_EQ(s.string("fr", false), "");
	for (const char* all : {"all", "ALL", "All"}) {
		try {
			s.string(all);
			ADD_FAILURE() << all;
		}
		catch (OLM::Exception& ex) {
			EXPECT_EQ(std::string(ex.what()), "Cannot use 'all' as language ID for MultiLanguageString.");
			EXPECT_EQ(ex.messageStack().back().location, "[MultiLanguageString::string]");
		}
	}
	// Starts with an id that the string lacks, to show that collecting adds to the set and does
	// not replace it.
	std::set<std::string> ids = {"it"};
	s.collectLanguageIds(ids);
	EXPECT_EQ(ids, (std::set<std::string>{"de", "en", "it"}));

	// decoding replaces the whole content
	s.assignEncoded("Hello");
	EXPECT_TRUE(s.languageIds().empty());
	EXPECT_EQ(s.string("en"), "Hello");
	EXPECT_EQ(OLM::MultiLanguageString().string("en"), "");
	EXPECT_EQ(OLM::MultiLanguageString::trimToken()(" \t x y\r "), "x y");
}


TEST(LanguageHandler, languageIdFromSettingAndLocale) {
	struct Case { const char* what; std::map<std::string, const char*> vars; const char* setting; const char* id; };
	// A non-empty setting comes before the locale, of which the language part is used:
	// "pt_BR.UTF-8" gives "pt". Empty, C and POSIX locales end at "en".
	const Case cases[] = {
		{"setting wins", {{"LC_ALL", "de_DE.UTF-8"}}, "fr", "fr"},
		{"de_DE locale", {{"LC_ALL", "de_DE.UTF-8"}}, nullptr, "de"},
		{"LANG only", {{"LANG", "pt_BR.UTF-8"}}, nullptr, "pt"},
		{"empty setting", {{"LANG", "nl_NL"}}, "", "nl"},
		{"empty locale", {{"LC_ALL", ""}, {"LANG", ""}, {"LC_MESSAGES", ""}}, nullptr, "en"},
		{"no locale variables", {}, nullptr, "en"},
		{"C", {{"LC_ALL", "C"}}, nullptr, "en"},
		{"C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, nullptr, "en"},
		{"POSIX", {{"LANG", "POSIX"}}, nullptr, "en"}
	};
	for (const Case& c : cases) {
		const char* setting = c.setting;
		EXPECT_EQ(inChild(c.vars, [setting]{
			if (setting != nullptr)
				writeLangSetting(setting);
			return langIdOnly();
		}), c.id) << c.what;
	}
}


TEST(LanguageHandler, messagesAndChangedSetting) {
	const std::string out = inChild({{"LC_ALL", "de_DE.UTF-8"}}, []{
		std::string res;
		{
			RecordingHandler rec;
			// m_text is passed by reference and read only after langIdOnly() has returned, so the
			// messages posted by that call are included.
			res += langIdOnly() + "\n" + rec.m_text;
		}
		{
			// the setting is read afresh on every call, and no message is posted then
			RecordingHandler rec;
			writeLangSetting("it");
			res += "|" + langIdOnly() + rec.m_text;
			writeLangSetting(nullptr);
			// With the setting removed, the id falls back from "it" to the "de" of the locale.
			res += "|" + langIdOnly();
		}
		return res;
	});
	EXPECT_EQ(out, "de\n"
				   "0 [LanguageHandler::langId] 1 System locale: 'de_DE'.\n"
				   "0 [LanguageHandler::langId] 1 Translation required for locale: 'de'.\n"
				   "|it|de");
	EXPECT_EQ(&OLM::LanguageHandler::instance(), &OLM::LanguageHandler::instance());
}


TEST(LanguageHandler, roamingAppDataPath) {
	EXPECT_EQ(OLM::roamingAppDataPath().toStdString(), g_env->m_home + "/AppData/Roaming/");
	// The parent has already asked for the path, and the child inherits its memory. Expecting the
	// new folder shows that HOME is looked up again and no earlier result is reused.
	const std::string out = inChild({}, []{
		::setenv("HOME", "/home/someone", 1);
		return OLM::roamingAppDataPath().toStdString();
	});
	EXPECT_EQ(out, "/home/someone/AppData/Roaming/");
}
