#include "game/shared/test_play.h"
#include "game/ui/menu_manager.h"

#include "game/rules/level_end.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/level/level_editor_base.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/shared/remote_settings.h"
#include "game/ui/animation_manager.h"

namespace wb {

Ref<MenuManager> MenuManager::Instance;
Event<> MenuManager::OnMenuLeadboard;
MenuHooks MenuManager::Hooks;

namespace {

// Null when no engine is current, so callers check the result before reading or writing.
SettingsStore* store() {
    return Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr;
}

// Opens "MenuGameOver" under "Canvas" through its own manager; false when the scene has none.
bool showGameOver() {
    Object* canvas = Engine::hasCurrent() ? Engine::current().find("Canvas") : nullptr;
    Object* menu = canvas ? canvas->findChild("MenuGameOver") : nullptr;
    AnimationManager* m = menu ? menu->getComponent<AnimationManager>() : nullptr;
    if (!m) return false;
    m->ShowGameOver();
    return true;
}

}  // namespace

HudValues HudValues::fromLevel() {
    HudValues v;
    v.movesLeft = LevelData::LimitAmount();
    v.rescueGoal = LevelData::GetTarget() == TargetType::RescuePets;
    v.freed = LevelData::GetTargetCount();
    v.needed = LevelData::GetTotalTargetCount();
    v.star1 = LevelData::star1;
    v.star2 = LevelData::star2;
    v.star3 = LevelData::star3;
    // Without a store the level keeps its default of 1, and a stored negative number also gives 1.
    if (SettingsStore* s = store()) {
        const int open = s->getInt(keys::OpenLevel, 0);
        v.level = open > 0 ? open : 1;
    }
    v.playing = GameEvent::currentStatus() == GameState::Playing;
    return v;
}

// The two subscriptions are left out because their callbacks capture the this pointer of the
// router that made them; the copy subscribes for itself in awake and onEnable. A new popup field
// has to be added to this list, or copies made from a template will lack it, and to anyPopupOpen
// as well.
MenuManager::MenuManager(const MenuManager& o)
    : Component(o),
      raycaster(o.raycaster),
      MenuPlay(o.MenuPlay),
      MenuPause(o.MenuPause),
      MenuWin(o.MenuWin),
      MenuFailed(o.MenuFailed),
      PrePlayBanner(o.PrePlayBanner),
      PreFailedBanner(o.PreFailedBanner),
      PreWinBanner(o.PreWinBanner),
      MenuCurrencyShop(o.MenuCurrencyShop),
      RewardPopup(o.RewardPopup),
      MenuLifeShop(o.MenuLifeShop),
      MenuBoostShop(o.MenuBoostShop),
      MenuSettings(o.MenuSettings),
      MenuPurchased(o.MenuPurchased),
      MenuTutorial(o.MenuTutorial),
      CongratulationsMenu(o.CongratulationsMenu),
      otherPopups(o.otherPopups) {}

void MenuManager::playSound(const char* clip) {
    if (Hooks.playSound) Hooks.playSound(clip);
}

// The first source that is set wins: the menu hook, then the profile's service, then the level
// editor's current settings. The result is a reference, so the object a hook returns must outlive
// the call.
const GameSettings& MenuManager::gameSettings() {
    if (Hooks.gameSettings) return Hooks.gameSettings();
    if (InitScript::services.gameSettings) return InitScript::services.gameSettings();
    return LevelEditorBase::current();
}

void MenuManager::loadScene(const std::string& name) {
    // Leaving an editor's test play for the map goes back to the editor.
    std::string scene = name;
    if (TestPlay::active && scene == "map") {
        TestPlay::active = false;
        scene = "editor";
    }
    if (Hooks.loadScene) {
        Hooks.loadScene(scene);
    } else if (Engine::hasCurrent()) {
        Engine::current().loadScene(scene);
    }
}

// A missing popup does not stop the caller: the steps after it in OnStatusChanged, such as raising
// OnMenuLeadboard, still run.
void MenuManager::show(const Ref<Object>& popup, const char* name) {
    if (!popup) {
        logDebug(str("MenuManager: this scene has no ", name));
        return;
    }
    popup->setActive(true);
}

// A popup counts as open only when its parents are active too, so one left switched on under a
// hidden canvas does not count.
bool MenuManager::anyPopupOpen() const {
    const auto open = [](const Ref<Object>& p) { return p && p->activeInHierarchy(); };
    for (const Ref<Object>* p : {&MenuPlay, &MenuPause, &MenuWin, &MenuFailed, &PrePlayBanner, &PreFailedBanner,
                                 &PreWinBanner, &MenuCurrencyShop, &RewardPopup, &MenuLifeShop, &MenuBoostShop,
                                 &MenuSettings, &MenuPurchased, &MenuTutorial, &CongratulationsMenu}) {
        if (open(*p)) return true;
    }
    for (const Ref<Object>& p : otherPopups) {
        if (open(p)) return true;
    }
    return false;
}

void MenuManager::ShowCurrencyShop() {
    show(MenuCurrencyShop, "MenuCurrencyShop");
}
void MenuManager::ShowLifeShop() {
    show(MenuLifeShop, "MenuLifeShop");
}
void MenuManager::ShowTutorial() {
    show(MenuTutorial, "MenuTutorial");
}

void MenuManager::OnStatusChanged(GameState status) {
    switch (status) {
        case GameState::PlayMenu:
            show(MenuPlay, "MenuPlay");
            OnMenuLeadboard.raise();
            break;
        case GameState::GameOver:
            enterGameOver();  // the lost level costs a life
            // The last life gone: "Game over" (back to the map) instead of the failed menu's Retry.
            if (InitScript::Instance && InitScript::Lifes <= 0 && showGameOver()) {
                OnMenuLeadboard.raise();
                break;
            }
            show(MenuFailed, "MenuFailed");
            OnMenuLeadboard.raise();
            break;
        case GameState::PreFailed:
            // The offer of extra moves, within the remote quota per level attempt; past it, game over.
            if (decideOutOfMovesOffer(object().engine()) == OfferDecision::ShowOffer) {
                show(PreFailedBanner, "PreFailedBanner");
                if (Hooks.reportPreFailedBanner) Hooks.reportPreFailedBanner();
            }
            break;
        case GameState::Pause:
            show(MenuPause, "MenuPause");
            break;
        case GameState::WinMenu:
            show(MenuWin, "MenuWin");
            OnMenuLeadboard.raise();
            break;
        case GameState::PrePlayBanner:
            show(PrePlayBanner, "PrePlayBanner");
            break;
        default:
            break;
    }
}

// Scenes other than "game" leave the count alone, so it covers one level attempt. The reset is
// saved before the gems are reported, and without a store neither happens.
void MenuManager::OnSceneLoaded(const std::string& scene) {
    if (scene != "game") return;
    SettingsStore* s = store();
    if (!s) return;
    s->setInt(keys::OutOfMovesShownCount, 0);
    s->save();
    if (Hooks.setGemsUserProperty) Hooks.setGemsUserProperty(s->getInt(keys::Gems, 0));
}

// The offer can close while the video is still running, so the router, the banner and its
// visibility are all checked when the video ends. If one of them fails, a warning is logged and no
// moves are granted.
void MenuManager::OnMovesVideoWatched() {
    MenuManager* m = Instance.get();
    if (!m || !m->PreFailedBanner || !m->PreFailedBanner->activeInHierarchy()) {
        logWarning("MenuManager: a video for moves finished but the offer is not open; nothing granted");
        return;
    }
    if (auto* a = m->PreFailedBanner->getComponent<AnimationManager>()) a->GoOnFailed();
}

void MenuManager::awake() {
    Instance = this;
    // Subscribing here instead of in onEnable lets a disabled router still reset the count. The
    // callback holds a plain this pointer, so onDestroy has to release the subscription.
    sceneLoaded_ = object().engine().sceneLoaded.subscribe([this](const std::string& scene) {
        OnSceneLoaded(scene);
    });
}

void MenuManager::onEnable() {
    status_ = GameEvent::OnStatus.subscribe([this](GameState s) { OnStatusChanged(s); });
}

void MenuManager::onDisable() {
    status_.reset();
}

void MenuManager::onDestroy() {
    status_.reset();
    sceneLoaded_.reset();
    // Another router's awake may already have replaced Instance; the comparison keeps this one
    // from clearing the newer handle.
    if (Instance.get() == this) Instance.reset();
}

}  // namespace wb
