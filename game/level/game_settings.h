#pragma once
// GameSettings: the tunable numbers of the game (lives, gems, the extra-moves offer, score labels) and the
// advertising and sharing identifiers. The defaults below are the values the game uses when its settings
// file sets nothing; content/settings.json holds the shipped values.
#include <string>
#include <vector>

#include "engine/result.h"

namespace wb {

struct GameSettings {
    int CapOfLife = 5;                       // most lives a player can hold
    float TotalTimeForRestLifeHours = 0.0f;  // hours part of the time to refill one life
    float TotalTimeForRestLifeMin = 15.0f;   // minutes part of that time
    float TotalTimeForRestLifeSec = 60.0f;   // seconds part of that time
    int CostIfRefill = 12;                   // gems to refill the lives
    int FirstGems = 20;                      // gems a new player starts with
    int FailedCost = 0;                      // gems for extra moves after running out of moves
    int ExtraFailedMoves = 5;                // moves that offer adds
    bool showPopupScores = false;            // popped bubbles show floating score labels
    std::string admobUIDAndroid;
    std::string admobUIDIOS;
    std::string googleAdsInterstitialIDAndroid;
    std::string googleAdsBannerIDAndroid;
    std::string androidSharingPath;
    std::string iosSharingPath;
};

// Reads settings from JSON text: an object whose keys are the field names above; keys left out keep their
// defaults. Unknown keys, wrong types and negative counts or prices are errors. `source` names the text.
Result<GameSettings> parseGameSettings(const std::string& jsonText, const std::string& source);
// Reads a settings file; a missing file gives the defaults.
Result<GameSettings> loadGameSettingsFile(const std::string& path);

// What the game plays with, read leniently: every key that is wrong (a wrong type, a value out of range)
// keeps its built-in value, a key not known is ignored, and text that is not JSON (garbage, a file cut
// short) keeps the keys read before the line where it breaks. Each problem is one message naming the
// key or the line.
struct GameSettingsRead {
    GameSettings settings;
    std::vector<std::string> problems;
};
GameSettingsRead readGameSettings(const std::string& jsonText, const std::string& source);
// The same for a file; a missing file gives the defaults without a problem, an unreadable one says so.
GameSettingsRead readGameSettingsFile(const std::string& path);

}  // namespace wb
