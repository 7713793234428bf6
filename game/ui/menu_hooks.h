#pragma once
// MenuHooks: what the level's menus need from parts of the game that live elsewhere (the sound player, the
// game controller, the loading overlay, analytics, ads). Each slot is a std::function; an empty slot does the
// default written beside it, so the menus work on their own and tests fill in only what they watch.
//
// HudValues: the numbers the level's score strip and the win menu show, refreshed every frame.
//
// Main thread only.
#include <functional>
#include <string>

#include "game/level/game_settings.h"

namespace wb {

// Sound clip names handed to MenuHooks::playSound: the clip fields of the shared sound player, a list
// element written as "name:index".
namespace clips {
inline constexpr const char* click = "click";
inline constexpr const char* swishOpen = "swish:0";   // a popup opens
inline constexpr const char* swishClose = "swish:1";  // a popup closes
inline constexpr const char* gameOver = "gameOver";
inline constexpr const char* hit = "hit";      // each star of the win menu
inline constexpr const char* alert = "alert";  // the moves label turns red
}  // namespace clips

// What the score strip shows. `fromLevel()` fills what the level description and the settings store
// know; the game controller fills the rest (score, stars, whether the level is being played) through
// MenuHooks::hudValues.
struct HudValues {
    float movesLeft = 0.f;  // LevelData::LimitAmount
    int score = 0;          // the level score
    int stars = 0;          // stars reached so far, 0 to 3
    int level = 1;          // the level being played
    bool rescueGoal = false;  // the goal is freeing creatures: the target counter is shown
    int freed = 0;            // goal counter: done
    int needed = 0;           // goal counter: needed
    int star1 = 0, star2 = 0, star3 = 0;  // score thresholds of the level
    bool playing = false;     // the state is Playing (the moves warning only shows then)

    // Moves, goal and thresholds from LevelData, the level from the stored "OpenLevel" (0 read as 1),
    // `playing` from the game state. Score and stars stay 0.
    static HudValues fromLevel();
};

struct MenuHooks {
    // Plays a one-shot clip of the shared sound player (names in `clips`). Empty: silent.
    std::function<void(const std::string& clip)> playSound;
    // Whether the shared sound player exists: the opening swish of a popup is only played then. Empty:
    // it exists exactly when playSound is set.
    std::function<bool()> soundPlayerExists;
    // Sets a parameter of the audio mixer ("soundVolume": 1 for sound on, -80 for off). Empty: nothing.
    std::function<void(const std::string& name, float value)> setMixerParameter;

    // Fills the values of the score strip and the win menu (called after HudValues::fromLevel()).
    // Empty: score and stars stay 0.
    std::function<void(HudValues&)> hudValues;

    // Why the level could not be built ("Levels/7 line 3: ..."), or "" when it was. A level that could not
    // be built shows the message in "MenuLevelError", whose button leads back to the map. Empty: never.
    std::function<std::string()> levelLoadError;

    // Shows the loading overlay before a scene change. Empty: no overlay (the scene still loads).
    std::function<void()> showLoading;
    // Loads a scene by name at the end of the frame. Empty: Engine::current().loadScene.
    std::function<void(const std::string& scene)> loadScene;
    // Quits the application (Quit outside a level). Empty: Engine::current().quit().
    std::function<void()> quitApplication;

    // The game settings (FailedCost, ExtraFailedMoves). Empty: InitScript::services.gameSettings, else
    // the built-in defaults.
    std::function<const GameSettings&()> gameSettings;

    // ---- signing in (filled by the online layer; empty: the buttons do nothing)
    // The menu's Facebook button: opens the Facebook login (the sign-in popup on the desktop).
    std::function<void()> facebookLogin;
    // The menu's logout button: logs out of Facebook and the backend and reloads the map.
    std::function<void()> facebookLogout;
    // The win menu's share button: shares the level's score to the Facebook feed. Empty (offline): the
    // button is hidden.
    std::function<void()> shareScore;

    // ---- analytics and ads (empty: nothing reported or shown)
    std::function<void()> reportPreFailedBanner;      // the extra-moves offer was shown
    std::function<void()> reportRetry;                // the player retried the level
    std::function<void(int gems)> setGemsUserProperty;  // on entering the level: the stored gems
    std::function<void()> showInterstitial;           // after a retry, when the remote switch is on
    // Starts a rewarded video for extra moves. When it was watched to the end, call
    // MenuManager::OnMovesVideoWatched(). Empty: the video button of the offer is greyed out.
    std::function<void()> watchVideoForMoves;
};

}  // namespace wb
