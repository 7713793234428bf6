#include "game/shared/languages.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/language.h"
#include "engine/settings_store.h"

namespace wb {

namespace {
constexpr const char* kDomain = "wumbleton";

// The desktop's locale variables as they were before the game set LANGUAGE for its own catalogues.
const std::map<std::string, std::optional<std::string>>& desktopLocale() {
    static const std::map<std::string, std::optional<std::string>> vars = [] {
        std::map<std::string, std::optional<std::string>> m;
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(v);
            m[v] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        return m;
    }();
    return vars;
}

std::string languageFor(const std::string& stored) {
    const auto& vars = desktopLocale();
    return chooseLanguage(translatedLanguages(), stored, [&vars](const char* name) -> const char* {
        auto it = vars.find(name);
        return it != vars.end() && it->second ? it->second->c_str() : nullptr;
    });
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
    (void)desktopLocale();  // read before LANGUAGE is set below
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
