#pragma once
// The languages the game ships, the player's choice among them (stored under "Language"; empty or missing:
// follow the desktop) and where their catalogues are found.
#include <string>
#include <string_view>
#include <vector>

namespace wb {

class SettingsStore;

struct GameLanguage {
    const char* code;  // catalogue name, po/<code>.po
    const char* name;  // in its own language, as the settings popup lists it
};

// English first, then the translations.
const std::vector<GameLanguage>& gameLanguages();
// The catalogue names of the translations (without English).
std::vector<std::string> translatedLanguages();

// The stored key of the player's choice.
inline constexpr std::string_view kLanguageKey = "Language";

// The folder of the catalogues: share/locale beside an installed game's executable when it holds them, else
// the build's own.
std::string localeFolder();

// Sets the language from the stored choice, else from the desktop's locale (desktopLocaleVariable), and
// returns it.
std::string applyLanguage(const SettingsStore* store);
// Stores `code` ("" follows the desktop again) and sets the language it leads to.
std::string chooseGameLanguage(SettingsStore* store, const std::string& code);

}  // namespace wb
