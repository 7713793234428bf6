#include "game/ui/animation_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/rules/level_end.h"
#include "game/shared/remote_settings.h"
#include "game/ui/menu_complete.h"
#include "game/ui/menu_manager.h"

namespace wb {

namespace {

constexpr float kGrowFrom = 0.7f;
constexpr float kGrowSeconds = 0.25f;

void click() {
    MenuManager::playSound(clips::click);
}

// The dedicated hook decides when it is set; otherwise having a playSound hook counts as having a
// player.
bool soundPlayerExists() {
    auto& h = MenuManager::Hooks;
    return h.soundPlayerExists ? h.soundPlayerExists() : static_cast<bool>(h.playSound);
}

SettingsStore* store() {
    return Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr;
}

void setMixerSound(bool on) {
    if (MenuManager::Hooks.setMixerParameter)
        MenuManager::Hooks.setMixerParameter("soundVolume", on ? 1.f : -80.f);
}

bool nameIs(const Object& o, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), o.name()) != names.end();
}

}  // namespace

bool AnimationManager::inGameScene() const {
    return object().engine().activeSceneName() == "game";
}

// Without a message label the text goes to the log, so a refused action still leaves a trace.
void AnimationManager::say(const std::string& text) {
    if (!message) {
        logInfo(str(object().name(), ": ", text));
        return;
    }
    message->setText(text);
    message->object().setActive(true);
}

void AnimationManager::onEnable() {
    if (PlayOnEnable && soundPlayerExists()) MenuManager::playSound(clips::swishOpen);
    // Hides a message left from the previous opening.
    if (message) message->object().setActive(false);
    Object* panel = object().findChild("Panel");
    if (!growIn || !panel) {
        // With no panel to animate, the end step runs at once, so a win menu still starts its
        // display.
        OnFinished();
        return;
    }
    panel->transform().setLocalScale({kGrowFrom, kGrowFrom});
    Ref<AnimationManager> self(this);
    Tweens& tweens = object().engine().tweens();
    // A popup reopened during its animation may still have a tween on the panel; ending it keeps
    // two tweens from setting the same scale.
    tweens.killAll(*panel);
    tweens.scale(*panel, {1.f, 1.f}, kGrowSeconds).setEase(Ease::outBack).onComplete([self] {
        // The popup can be closed or destroyed within the quarter second, and the win display must
        // not start then.
        if (self && self->isActiveAndEnabled()) self->OnFinished();
    });
}

void AnimationManager::OnFinished() {
    if (auto* complete = object().getComponent<MenuComplete>()) complete->OnAnimationFinished();
}

void AnimationManager::PlaySoundButton() {
    click();
}

// The steps run in a fixed order: the offer is declined, the game state changes and the scene load
// is requested before the popup is hidden.
void AnimationManager::CloseMenu() {
    click();
    Object& popup = object();
    if (popup.name() == "PreFailedBanner") declineOffer();
    if (popup.name() == "Tutorial" && GameEvent::currentStatus() == GameState::Tutorial)
        GameEvent::changeStatus(GameState::Playing);
    if (nameIs(popup, {"MenuComplete", "MenuWin", "MenuFailed", "MenuGameOver"})) GoToMap();
    // A popup closed over the pause menu (the settings) leaves the game paused under it.
    MenuManager* menus = MenuManager::Instance.get();
    // The pause menu counts as staying open only when it is visible and is not the popup being
    // closed. Closing the settings over it keeps Pause, while closing the pause menu itself lets
    // the game go on to WaitAfterClose.
    const bool pauseStaysOpen = menus && menus->MenuPause && menus->MenuPause.get() != &popup &&
                                menus->MenuPause->activeInHierarchy();
    if (inGameScene() && GameEvent::currentStatus() == GameState::Pause && !pauseStaysOpen)
        GameEvent::changeStatus(GameState::WaitAfterClose);
    MenuManager::playSound(clips::swishClose);
    popup.setActive(false);
}

void AnimationManager::Next() {
    click();
    CloseMenu();
}

void AnimationManager::ShowAds() {
    // The out-of-moves offer must not be closed here, since CloseMenu() would count as declining
    // it.
    if (object().name() == "PreFailedBanner") return;
    CloseMenu();
}

void AnimationManager::Pause() {
    GameEvent::changeStatus(GameState::Pause);
}

void AnimationManager::ShowMenu(Object& menu) {
    menu.setActive(true);
}

void AnimationManager::ShowLoading(Object& loading) {
    loading.setActive(true);
}

void AnimationManager::ShowSettings(Object& menu) {
    click();
    // Toggles by the object's own flag, not by whether its parents are visible.
    menu.setActive(!menu.activeSelf());
}

void AnimationManager::ShowGameOver() {
    MenuManager::playSound(clips::gameOver);
    Object* canvas = object().engine().find("Canvas");
    Object* menu = canvas ? canvas->findChild("MenuGameOver") : nullptr;
    if (!menu) {
        logWarning("ShowGameOver: no \"MenuGameOver\" under \"Canvas\"");
        return;
    }
    menu->setActive(true);
}

void AnimationManager::Play() {
    click();
    Object& popup = object();
    if (popup.name() == "PreFailedBanner") {
        // On success the popup is hidden directly instead of through CloseMenu(), which would
        // decline the offer just paid for.
        if (playOnForGems()) {  // the gems bought the extra moves
            popup.setActive(false);
            return;
        }
        MenuManager* menus = MenuManager::Instance.get();
        if (menus && menus->HasCurrencyShop()) {
            menus->ShowCurrencyShop();
        } else {
            say("Not enough gems");
        }
    } else if (nameIs(popup, {"MenuGameOver", "PlayMain"})) {
        GoToMap();
    } else if (popup.name() == "MenuPlay") {
        // Only checks that a life is there; this branch does not spend one itself.
        if (InitScript::Lifes > 0) {
            if (MenuManager::Instance && MenuManager::Hooks.showLoading) MenuManager::Hooks.showLoading();
            MenuManager::loadScene("game");
        } else {
            BuyLifeShop();
        }
    }
}

void AnimationManager::PlayTutorial() {
    GameEvent::changeStatus(GameState::Playing);
}

void AnimationManager::GoOnFailed() {
    // Moves are added first, and the popup is then hidden without CloseMenu(), which would decline
    // the offer.
    addVideoMoves();
    object().setActive(false);
}

// After the load request only static hooks and the remote settings are used, so the later steps do
// not depend on this popup still existing.
void AnimationManager::Retry() {
    MenuManager::loadScene(object().engine().activeSceneName());
    if (MenuManager::Hooks.reportRetry) MenuManager::Hooks.reportRetry();
    if (RemoteSettings::Instance().GetRetryInterstitialEnabled() && MenuManager::Hooks.showInterstitial)
        MenuManager::Hooks.showInterstitial();
}

void AnimationManager::RestartLevel() {
    if (InitScript::Lifes > 0) {
        Retry();
        return;
    }
    click();
    // No life is left at this point, so this holds for any cap above 0. Without a lives popup in
    // the scene, control falls through to the message.
    if (InitScript::Lifes < InitScript::CapOfLife) {
        MenuManager* menus = MenuManager::Instance.get();
        if (menus && menus->MenuLifeShop) {
            menus->ShowLifeShop();
            return;
        }
    }
    say("No lives left");
}

void AnimationManager::NextLevel() {
    if (SettingsStore* s = store()) {
        // Stored and saved before the scene change, so the value is already there when the map
        // loads.
        s->setInt(keys::NextLevelClicked, 1);
        s->save();
    }
    GoToMap();
}

void AnimationManager::GoToMap() {
    click();
    if (MenuManager::Hooks.showLoading) MenuManager::Hooks.showLoading();
    MenuManager::loadScene("map");
}

void AnimationManager::LoseLifeAndGoMap() {
    // Spent before the map is requested, so the map starts with the reduced count.
    if (InitScript::Instance) InitScript::Instance->SpendLife(1);
    GoToMap();
}

void AnimationManager::Quit() {
    if (inGameScene()) {
        if (InitScript::Instance) InitScript::Instance->AddLife(1);
        GoToMap();
        return;
    }
    if (MenuManager::Hooks.quitApplication) {
        MenuManager::Hooks.quitApplication();
    } else {
        object().engine().quit();
    }
}

void AnimationManager::BuyGems() {
    click();
    if (MenuManager* menus = MenuManager::Instance.get()) menus->ShowCurrencyShop();
}

void AnimationManager::BuyLifeShop() {
    click();
    if (InitScript::Lifes < InitScript::CapOfLife) {
        if (MenuManager* menus = MenuManager::Instance.get()) menus->ShowLifeShop();
    }
}

void AnimationManager::BuyLife() {
    InitScript* profile = InitScript::Instance;
    if (!profile) return;
    const int price = MenuManager::gameSettings().CostIfRefill;
    // A true result means the refill was bought. After a refusal this method adds the message only
    // where no gems popup can be shown.
    if (profile->BuyLifeRefill(price)) {
        CloseMenu();
        return;
    }
    MenuManager* menus = MenuManager::Instance.get();
    if (!menus || !menus->HasCurrencyShop()) say("Not enough gems");
}

void AnimationManager::ToggleFullScreen() {
    click();
    // Without a graphics module, as in a headless run, the press only clicks.
    if (Graphics* g = object().engine().module<Graphics>()) g->toggleFullscreen();
}

void AnimationManager::StartAfresh() {
    click();
    if (InitScript* profile = InitScript::Instance) profile->StartAfresh();
    MenuManager::loadScene("map");
}

void AnimationManager::Share() {
    click();
    if (MenuManager::Hooks.shareScore) MenuManager::Hooks.shareScore();
}

void AnimationManager::SoundOff(Object& mark) {
    // The mark shows "off", so a hidden mark means sound is on and this press turns it off. The
    // flag is read before setActive() below changes it: hidden gives volume 0, a stored 0 and a
    // visible mark.
    const bool turnOff = !mark.activeSelf();
    const float volume = turnOff ? 0.f : 1.f;
    if (InitScript::services.setSoundVolume) InitScript::services.setSoundVolume(volume);
    mark.setActive(turnOff);
    if (SettingsStore* s = store()) {
        s->setInt(keys::Sound, static_cast<int>(volume));
        s->save();
        // The mixer is set from the value just stored, the same way AudioSettingsUI does it on
        // opening; without a store it follows the press directly.
        setMixerSound(s->getInt(keys::Sound, 0) != 0);
    } else {
        setMixerSound(!turnOff);
    }
}

void AnimationManager::MusicOff(Object& mark) {
    const bool turnOff = !mark.activeSelf();
    const float volume = turnOff ? 0.f : 1.f;
    if (InitScript::services.setMusicVolume) InitScript::services.setMusicVolume(volume);
    mark.setActive(turnOff);
    if (SettingsStore* s = store()) {
        // Only 0 or 1 is written here, so the exact comparison with 0 in AudioSettingsUI works.
        // Unlike the sound switch, this one leaves the mixer parameter alone.
        s->setFloat(keys::Music, volume);
        s->save();
    }
}

// A key that was never stored reads as 0, so its switch shows as off. Without a child or a store
// nothing changes, the mixer included.
void AudioSettingsUI::onEnable() {
    const auto& children = object().children();
    Object* mark = children.empty() ? nullptr : children.front();
    SettingsStore* s = store();
    if (!mark || !s) return;
    if (object().name() == "MusicOn") {
        mark->setActive(s->getFloat(keys::Music, 0.f) == 0.f);
    } else if (object().name() == "SoundOn") {
        const bool on = s->getInt(keys::Sound, 0) != 0;
        setMixerSound(on);
        mark->setActive(!on);
    }
}

std::function<void()> popupAction(AnimationManager& manager, void (AnimationManager::*action)()) {
    // A plain reference in the lambda would dangle if the button outlived the popup; the Ref is
    // tested at every press.
    Ref<AnimationManager> ref(manager);
    return [ref, action] {
        if (ref) (ref.get()->*action)();
    };
}

}  // namespace wb
