// The shipped catalogues as the game uses them: each language's plural forms over a table of counts, a
// text of each catalogue, English where a text or a whole catalogue is missing, and the stored choice
// against the desktop's locale. Needs the .mo files the build makes under <build>/locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/language.h"
#include "engine/settings_store.h"
#include "game/shared/languages.h"

using namespace wb;

namespace {

class Translations : public ::testing::Test {
  protected:
    void TearDown() override { setLanguage("wumbleton", localeFolder(), "en"); }
    static void use(const std::string& lang) { setLanguage("wumbleton", localeFolder(), lang); }
};

TEST_F(Translations, EveryShippedLanguageHasItsCatalogueBuilt) {
    for (const std::string& lang : translatedLanguages()) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(localeFolder()) / lang / "LC_MESSAGES" / "wumbleton.mo"))
            << lang;
    }
}

// "+{} move" takes every plural form a language has: one in Japanese, two in most, three in Polish; French
// and Brazilian Portuguese say 0 in the singular, German, Spanish and Italian in the plural.
TEST_F(Translations, PluralFormsFollowEachLanguagesRuleOverATableOfCounts) {
    const std::vector<long long> counts = {0, 1, 2, 3, 4, 5, 11, 12, 14, 21, 22, 25, 101, 102, 112, 1000};
    struct Forms {
        std::string one, other, many;  // many: Polish's third form
    };
    const std::map<std::string, Forms> forms = {
        {"en", {"+{} move", "+{} moves", ""}},   {"de", {"+{} Zug", "+{} Züge", ""}},
        {"fr", {"+{} coup", "+{} coups", ""}},   {"es", {"+{} movimiento", "+{} movimientos", ""}},
        {"pt_BR", {"+{} jogada", "+{} jogadas", ""}}, {"it", {"+{} mossa", "+{} mosse", ""}},
        {"pl", {"+{} ruch", "+{} ruchy", "+{} ruchów"}}, {"ja", {"+{}手", "+{}手", ""}},
    };
    for (const auto& [lang, f] : forms) {
        use(lang);
        for (long long n : counts) {
            SCOPED_TRACE(lang + " " + std::to_string(n));
            std::string want;
            if (lang == "pl") {
                const long long d = n % 10, h = n % 100;
                want = n == 1 ? f.one : (d >= 2 && d <= 4 && (h < 10 || h >= 20)) ? f.other : f.many;
            } else if (lang == "fr" || lang == "pt_BR") {
                want = n > 1 ? f.other : f.one;
            } else {
                want = n == 1 ? f.one : f.other;
            }
            EXPECT_EQ(trn("+{} move", "+{} moves", n), wb::fill(want, n));
        }
    }
}

TEST_F(Translations, EachCatalogueTranslatesAndFillsItsPlaces) {
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"de", {"Einstellungen", "Nächstes Leben in 04:59"}},
        {"fr", {"Réglages", "Prochaine vie dans 04:59"}},
        {"es", {"Ajustes", "Próxima vida en 04:59"}},
        {"pt_BR", {"Configurações", "Próxima vida em 04:59"}},
        {"pl", {"Ustawienia", "Następne życie za 04:59"}},
        {"it", {"Impostazioni", "Prossima vita tra 04:59"}},
        {"ja", {"設定", "次のライフまで 04:59"}},
    };
    for (const auto& [lang, texts] : expected) {
        SCOPED_TRACE(lang);
        use(lang);
        EXPECT_EQ(currentLanguage(), lang);
        EXPECT_STREQ(tr("Settings"), texts.first.c_str());
        EXPECT_EQ(tr("Next life in {}", "04:59"), texts.second);
        EXPECT_STREQ(tr("A text no catalogue has"), "A text no catalogue has") << "a missing text stays English";
        EXPECT_STREQ(tr(""), "");
    }
}

TEST_F(Translations, EnglishAndLanguagesWithoutACatalogueShowTheTextsAsWritten) {
    use("de");
    ASSERT_STREQ(tr("Settings"), "Einstellungen");
    for (const char* lang : {"en", "sv", ""}) {
        SCOPED_TRACE(lang);
        use(lang);
        EXPECT_STREQ(tr("Settings"), "Settings");
        EXPECT_EQ(trn("{} life", "{} lives", 2), "2 lives");
    }
}

TEST_F(Translations, TheStoredChoiceIsKeptAndEmptyFollowsTheDesktopAgain) {
    auto store = SettingsStore::inMemory();
    EXPECT_EQ(chooseGameLanguage(store.get(), "pl"), "pl");
    EXPECT_EQ(store->getString(kLanguageKey), "pl");
    EXPECT_STREQ(tr("Settings"), "Ustawienia");
    EXPECT_EQ(applyLanguage(store.get()), "pl") << "read back from the store at the next start";
    // Following the desktop again: what the test's own environment says, from the same rule.
    const std::string desktop = chooseGameLanguage(store.get(), "");
    EXPECT_EQ(store->getString(kLanguageKey), "");
    EXPECT_EQ(desktop, chooseLanguage(translatedLanguages(), "", desktopLocaleVariable));
}

TEST_F(Translations, TheListShowsEachLanguageInItsOwnWordsEnglishFirst) {
    const auto& all = gameLanguages();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_STREQ(all[0].code, "en");
    std::map<std::string, std::string> names;
    for (const GameLanguage& l : all) names[l.code] = l.name;
    EXPECT_EQ(names["de"], "Deutsch");
    EXPECT_EQ(names["ja"], "日本語");
    EXPECT_EQ(names["pt_BR"], "Português (Brasil)");
}

}  // namespace
