#include <cstdlib>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <OLM_LanguageHandler.h>

#include <BV_ShadingType.h>

namespace {

/*! Points the user's settings at a fresh folder before anything in this program reads them. */
struct SettingsFolder {
	SettingsFolder() {
		setenv("HOME", dir.path().toUtf8().constData(), 1);
		setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1);
	}
	QTemporaryDir dir;
};

SettingsFolder & settingsFolder() {
	static SettingsFolder folder;
	return folder;
}

const bool SETTINGS_READY = (settingsFolder(), true);

void setLanguage(const QString & id) {
	// the language setting lives in the settings store without organisation and application name
	QSettings settings{QString(), QString()};
	settings.setValue("LangID", id);
	settings.sync();
}

} // namespace


TEST(DatabaseItemName, nameInCurrentLanguage) {
	ASSERT_TRUE(SETTINGS_READY);
	setLanguage("fr");
	ASSERT_EQ("fr", OLM::LanguageHandler::langId().toStdString());

	struct Case { const char * text; const char * name; };
	const Case cases[] = {
		{ "en:Brick|de:Ziegel",		"Brick" },		// English as fall-back
		{ "de:Ziegel",				"Ziegel" },		// the only one
		{ "it:Mattone|de:Ziegel",	"Ziegel" },		// smallest language id
		{ "fr:Brique|en:Brick",		"Brique" },
	};
	for (const Case & c : cases) {
		BV::ShadingType s;
		s.setName(c.text);
		EXPECT_EQ(c.name, s.name().toStdString()) << c.text;
	}
	setLanguage("de");
	BV::ShadingType s;
	s.setName("en:Brick|de:Ziegel");
	EXPECT_EQ("Ziegel", s.name().toStdString());
	setLanguage("");
}
