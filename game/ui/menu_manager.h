#pragma once
// MenuManager: the menu router of a scene. It opens the popups that belong to a game state when the state
// changes, and resets the per-level count of extra-moves offers when a level scene loads.
//
//   new state      what opens
//   PlayMenu       MenuPlay; OnMenuLeadboard
//   GameOver       one life spent (InitScript::SpendLife(1)); MenuFailed, or MenuGameOver when that was
//                  the last life; OnMenuLeadboard
//   PreFailed      stored "OutOfMovesShownCount" n >= the remote number_of_times_out_of_moves_per_level:
//                  the state becomes GameOver and the count is stored as 0; otherwise PreFailedBanner
//                  opens, the offer is reported to analytics and n + 1 is stored
//   Pause          MenuPause
//   WinMenu        MenuWin; OnMenuLeadboard
//   PrePlayBanner  PrePlayBanner
//   any other      nothing (the out-of-moves and level-cleared banners are shown by the lose and win
//                  sequences, the tutorial through ShowTutorial)
//
// One per scene; the static Instance is the one created last. The popups are plain objects of the scene
// switched active; a field left empty is a popup the scene does not have, and showing it does nothing.
// Main thread only.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "game/shared/game_state.h"
#include "game/ui/menu_hooks.h"

namespace wb {

class MenuManager : public Component {
  public:
    static Ref<MenuManager> Instance;
    // Raised when the pre-level, fail or win menu opens (the leaderboard strip listens).
    static Event<> OnMenuLeadboard;
    // The calls the menus make into other parts; filled by the wiring code (menu_hooks.h).
    static MenuHooks Hooks;

    MenuManager() = default;
    // Templates copy the popup fields; subscriptions start fresh.
    MenuManager(const MenuManager& other);

    // ---- popups of the scene (empty where the scene has none)
    Ref<Object> raycaster;
    Ref<Object> MenuPlay;
    Ref<Object> MenuPause;
    Ref<Object> MenuWin;
    Ref<Object> MenuFailed;
    Ref<Object> PrePlayBanner;
    Ref<Object> PreFailedBanner;
    Ref<Object> PreWinBanner;
    Ref<Object> MenuCurrencyShop;
    Ref<Object> RewardPopup;
    Ref<Object> MenuLifeShop;
    Ref<Object> MenuBoostShop;
    Ref<Object> MenuSettings;
    Ref<Object> MenuPurchased;
    Ref<Object> MenuTutorial;
    Ref<Object> CongratulationsMenu;
    // The scene's other popups (questions before quitting or starting afresh, the settings' helpers).
    std::vector<Ref<Object>> otherPopups;

    // One of this scene's popups is open (the map does not scroll under it).
    bool anyPopupOpen() const;

    void ShowCurrencyShop();
    void ShowLifeShop();
    void ShowTutorial();
    // True when the gems popup exists in this scene (the extra-moves offer says so otherwise).
    bool HasCurrencyShop() const { return static_cast<bool>(MenuCurrencyShop); }

    // Listener of GameEvent::OnStatus while this router is enabled: the table above.
    void OnStatusChanged(GameState status);
    // Listener of every scene load from creation on: entering "game" stores "OutOfMovesShownCount" = 0
    // and hands the stored gems to analytics.
    void OnSceneLoaded(const std::string& scene);

    // A rewarded video for extra moves was watched to the end: the offer's GoOnFailed (extra moves, play
    // resumes). Does nothing when the offer is not open.
    static void OnMovesVideoWatched();

    // Helpers shared with the popups' button handler.
    static void playSound(const char* clip);
    static const GameSettings& gameSettings();
    static void loadScene(const std::string& scene);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    static void show(const Ref<Object>& popup, const char* name);
    Subscription status_;
    Subscription sceneLoaded_;
};

}  // namespace wb
