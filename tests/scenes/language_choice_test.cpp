// The language chosen in the map's settings: the list opens from the settings, a choice is stored and the
// map comes back in it, the next start keeps it, and "as the desktop" follows the desktop's locale again.
#include <gtest/gtest.h>

#include "engine/language.h"
#include "game/shared/languages.h"
#include "scenes_support.h"

using namespace wb;

namespace {

class LanguageChoiceTest : public wbtest::GameFlowTest {
  protected:
    void TearDown() override {
        GameFlowTest::TearDown();
        setLanguage("wumbleton", localeFolder(), "en");
    }
    std::string textOf(const std::string& path) {
        Object* o = at(path);
        UiText* t = o ? o->getComponent<UiText>() : nullptr;
        return t ? t->text() : "<none>";
    }
    // The caption a button shows: its active text child (a live caption replaces the first one).
    std::string captionOf(const std::string& path) {
        Object* o = at(path);
        if (!o) return "<none>";
        for (Object* c : o->children()) {
            UiText* t = c->getComponent<UiText>();
            if (t && c->activeSelf()) return t->text();
        }
        return "<none>";
    }
    void openLanguageList() {
        tap("Canvas/TopStrip/Settings");
        ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuSettings"); }, 1.0));
        runSeconds(0.5);
        tap("Canvas/MenuSettings/Panel/Language");
        ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuLanguage"); }, 1.0));
        runSeconds(0.5);
    }
};

TEST_F(LanguageChoiceTest, AChoiceInTheSettingsIsStoredAndTheMapComesBackInIt) {
    setLanguage("wumbleton", localeFolder(), "en");
    store->setInt(keys::Lauched, 1);
    store->save();
    engine->loadSceneNow("map");
    runSeconds(1.0);
    ASSERT_EQ(textOf("Canvas/MenuSettings/Panel/Title"), "Settings");
    openLanguageList();
    EXPECT_EQ(textOf("Canvas/MenuLanguage/Panel/Language_ja/Text"), "日本語");
    EXPECT_EQ(textOf("Canvas/MenuLanguage/Panel/Language_de/Text"), "Deutsch");
    tap("Canvas/MenuLanguage/Panel/Language_de");
    runSeconds(1.0);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(store->getString(kLanguageKey), "de");
    EXPECT_EQ(currentLanguage(), "de");
    EXPECT_EQ(textOf("Canvas/MenuSettings/Panel/Title"), "Einstellungen") << "the map was built again in German";
    EXPECT_FALSE(open("Canvas/MenuLanguage"));
    // The settings' button names the choice in its own words.
    tap("Canvas/TopStrip/Settings");
    runSeconds(0.6);
    EXPECT_EQ(captionOf("Canvas/MenuSettings/Panel/Language"), "Sprache: Deutsch");

    // The next start, from what the file holds: the stored choice wins over the desktop.
    setLanguage("wumbleton", localeFolder(), "en");
    std::unique_ptr<SettingsStore> again = SettingsStore::open(folder);
    EXPECT_EQ(applyLanguage(again.get()), "de");

    EXPECT_STREQ(tr("Settings"), "Einstellungen");
}

TEST_F(LanguageChoiceTest, AsTheDesktopClearsTheChoice) {
    store->setInt(keys::Lauched, 1);
    store->setString(kLanguageKey, "ja");
    store->save();
    applyLanguage(store.get());
    engine->loadSceneNow("map");
    runSeconds(1.0);
    EXPECT_EQ(textOf("Canvas/MenuSettings/Panel/Title"), "設定");
    openLanguageList();
    tap("Canvas/MenuLanguage/Panel/Desktop");
    runSeconds(1.0);
    EXPECT_EQ(store->getString(kLanguageKey), "");
    EXPECT_EQ(currentLanguage(), chooseLanguage(translatedLanguages(), "", desktopLocaleVariable));
}

}  // namespace
