#include "game/shared/languages.h"

#include <filesystem>

#include "engine/language.h"
#include "engine/settings_store.h"

namespace wb {

namespace {
constexpr const char* kDomain = "wumbleton";

std::string languageFor(const std::string& stored) {
    return chooseLanguage(translatedLanguages(), stored, desktopLocaleVariable);
}
}  // namespace

const std::vector<GameLanguage>& gameLanguages() {
    static const std::vector<GameLanguage> all = {
        {"en", "English"},  {"de", "Deutsch"},        {"fr", "Français"}, {"es", "Español"},
        {"pt_BR", "Português (Brasil)"}, {"pl", "Polski"}, {"it", "Italiano"}, {"ja", "日本語"},
    };
    return all;
}

std::vector<std::string> translatedLanguages() {
    std::vector<std::string> codes;
    for (const GameLanguage& l : gameLanguages()) {
        if (std::string_view(l.code) != "en") codes.emplace_back(l.code);
    }
    return codes;
}

std::string localeFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / "locale";
        if (fs::exists(installed / "de" / "LC_MESSAGES" / "wumbleton.mo", ec)) return installed.string();
    }
#ifdef WB_LOCALE_DIR
    return WB_LOCALE_DIR;
#else
    return "locale";
#endif
}

std::string applyLanguage(const SettingsStore* store) {
    const std::string lang = languageFor(store ? store->getString(kLanguageKey) : "");
    setLanguage(kDomain, localeFolder(), lang);
    return lang;
}

std::string chooseGameLanguage(SettingsStore* store, const std::string& code) {
    if (store) {
        store->setString(kLanguageKey, code);
        store->save();
    }
    return applyLanguage(store);
}

}  // namespace wb
