#pragma once
// AnimationManager: the button handler of a popup. It sits on the popup's object; its actions are bound to
// the popup's buttons and branch on the popup's object name ("PreFailedBanner", "MenuWin", "MenuFailed",
// "MenuGameOver", "MenuComplete", "MenuPlay", "PlayMain", "Tutorial"). "Click" below means the click clip
// plays first.
//
// Opening: when the popup becomes active it plays the opening swish (PlayOnEnable, when the sound player
// exists) and grows its "Panel" child in; when that animation ends OnFinished() starts the win menu's star
// and score display (MenuComplete) if the popup has one.
//
// Main thread only.
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui.h"

namespace wb {

class AnimationManager : public Component {
public:
    AnimationManager() = default;
    AnimationManager(const AnimationManager& o)
        : Component(o), PlayOnEnable(o.PlayOnEnable), growIn(o.growIn), message(o.message) {}

    bool PlayOnEnable = true;  // the opening swish
    bool growIn = true;        // the "Panel" child grows in when the popup opens
    // Where a refused action explains itself ("Not enough gems", "No lives left"); may be empty.
    Ref<UiText> message;

    void onEnable() override;

    // End of the opening animation: starts the win menu's display when the popup has a MenuComplete.
    void OnFinished();
    void PlaySoundButton();  // click
    // The common close action: click; "PreFailedBanner" -> GameOver (the offer was declined); "Tutorial"
    // while Tutorial -> Playing; "MenuComplete", "MenuWin", "MenuFailed", "MenuGameOver" -> GoToMap(); in
    // the scene "game" while Pause -> WaitAfterClose; then the closing swish and the popup is hidden.
    void CloseMenu();
    void Next();     // click, then CloseMenu()
    void ShowAds();  // nothing on "PreFailedBanner"; elsewhere CloseMenu()
    void Pause();    // game state Pause (the pause menu opens)
    void ShowMenu(Object& menu);
    void ShowLoading(Object& loading);
    void ShowSettings(Object& menu);  // click; toggles the object
    void ShowGameOver();              // gameOver clip; shows "MenuGameOver" under "Canvas"
    // The play button, after a click, by popup name:
    //   "PreFailedBanner"  with at least FailedCost gems: spends them (OUT_OF_MOVES), adds ExtraFailedMoves
    //                      moves, WaitAfterClose, hides the offer. With fewer: click and the gems popup
    //                      (or, in a scene without one, the message "Not enough gems"); the offer stays.
    //   "MenuGameOver", "PlayMain"  GoToMap()
    //   "MenuPlay"         with a life: the loading overlay (when a router exists) and the scene "game";
    //                      without: BuyLifeShop()
    void Play();
    void PlayTutorial();  // game state Playing
    // After a watched video on the offer: the remote reward_moves (1 to 25; any other value gives 5) moves
    // are added, WaitAfterClose, the popup hides.
    void GoOnFailed();
    // Loads the active scene again; reports the retry; an interstitial when the remote switch
    // retry_interstitial_enabled is on.
    void Retry();
    // With a life: Retry(). Without: click, the lives popup when lives are below the cap (or, in a scene
    // without one, the message "No lives left").
    void RestartLevel();
    void NextLevel();         // stores "NextLevelClicked" = 1, then GoToMap()
    void GoToMap();           // click; the loading overlay; the scene "map"
    void LoseLifeAndGoMap();  // one life spent, then GoToMap()
    // In the scene "game": one life back (up to the cap), then GoToMap(). Elsewhere: quits the game.
    void Quit();
    void BuyGems();      // the gems button: click, the gems popup
    void BuyLifeShop();  // click; the lives popup when lives are below the cap
    // The lives popup's refill: with at least CostIfRefill gems, spends them (LIFE_REFILL), restores every
    // life and closes the popup; with fewer, the gems popup opens (or the message "Not enough gems").
    void BuyLife();
    // Full screen on or off (the window's own switch; nothing headless).
    void ToggleFullScreen();
    // Wipes the player's store and opens the map again as on the very first run.
    void StartAfresh();
    // The share button: click, then the score goes to the Facebook feed (MenuHooks::shareScore).
    void Share();
    // The sound switch; `mark` is the button's "off" indicator. Hidden mark: sound off (volume 0, mark
    // shown); shown mark: sound on (volume 1, mark hidden). Stores "Sound" and sets the mixer's
    // "soundVolume" to 1 (on) or -80 (off).
    void SoundOff(Object& mark);
    // The music switch, the same pattern on the music volume; stores "Music" as a float.
    void MusicOff(Object& mark);
    void Info() {}

private:
    void say(const std::string& text);
    bool inGameScene() const;
};

// On a switch object named "SoundOn" or "MusicOn" whose first child is the "off" indicator: when enabled,
// shows the indicator for the stored switch. "SoundOn" also sets the mixer's "soundVolume".
class AudioSettingsUI : public Component {
public:
    void onEnable() override;
};

// A button's action on a popup: `action` of `manager`, and nothing once the manager is gone.
std::function<void()> popupAction(AnimationManager& manager, void (AnimationManager::*action)());

}  // namespace wb
