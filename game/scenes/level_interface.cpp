#include "game/scenes/level_interface.h"

#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/field/creator_ball.h"
#include "game/shared/framing.h"
#include "game/progress/lifes_add_counter.h"
#include "game/shared/game_event.h"
#include "game/rules/level_end.h"
#include "game/rules/score.h"
#include "game/rules/targets.h"
#include "game/ui/dev_panel.h"
#include "game/ui/level_hud.h"
#include "game/ui/level_popups.h"
#include "game/ui/menu_manager.h"
#include "game/ui/popup_behaviours.h"
#include "game/ui/shop_popups.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {

// The menus name their clips ("click", "swish:0" for element 0 of the swish list ...).
void playMenuClip(const std::string& clip) {
    if (clip == clips::click) return playSound(&SoundBase::click);
    if (clip == clips::swishOpen) return playSoundElement(&SoundBase::swish, 0);
    if (clip == clips::swishClose) return playSoundElement(&SoundBase::swish, 1);
    if (clip == clips::gameOver) return playSound(&SoundBase::gameOver);
    if (clip == clips::hit) return playSound(&SoundBase::hit);
    if (clip == clips::alert) return playSound(&SoundBase::alert);
}

void wireMenuHooks() {
    MenuHooks& h = MenuManager::Hooks;
    h.playSound = playMenuClip;
    h.soundPlayerExists = [] { return static_cast<bool>(SoundBase::Instance); };
    h.setMixerParameter = [](const std::string& name, float value) {
        if (Engine::hasCurrent()) audio().setMixerParameter(name, value);
    };
    h.hudValues = [](HudValues& v) {
        LevelProgress p = levelProgress();
        v.score = p.score;
        v.stars = p.stars;
        GoalDisplay g = goalDisplay();
        v.freed = g.count;
        v.needed = g.total;
    };
    // Until the level map exists, "Map" leads to the next level not yet won.
    h.loadScene = [](const std::string& scene) {
        Engine& e = Engine::current();
        if (scene == "map" && !e.hasScene(scene)) {
            if (SettingsStore* store = e.settingsStore()) {
                store->setInt("OpenLevel", nextLevelToPlay(e));
                store->save();
            }
            e.loadScene("game");
            return;
        }
        e.loadScene(scene);
    };
    h.levelLoadError = []() -> std::string {
        const creatorBall* c = creatorBall::Instance.get();
        return c ? c->loadError() : std::string();
    };
    GameEvent::Hooks.showTutorial = [] {
        if (auto* m = MenuManager::Instance.get()) m->ShowTutorial();
    };
    GameEvent::Hooks.levelHasTutorial = [](int level) { return Tutorial::opensOnLevel(level); };
}

}  // namespace

void buildLevelInterface(Engine& e, Object& canvas, Object& canvasScore) {
    wireMenuHooks();
    buildLevelPopups(e, canvas);
    LevelHud& hud = buildLevelHud(e, canvasScore, framing::kScoreStripHeight);
    // The point freed creatures fly to: the goal counter's icon, placed in the world where the strip shows it.
    Object& flyTarget = e.createObject(kTargetIconName);
    if (hud.targetIcon) {
        const Rect r = hud.targetIcon->object().getComponent<RectTransform>()->rect();
        const Vec2 ref{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        flyTarget.transform().setPosition(
            {framing::kCameraPosition.x - framing::kViewWidth * 0.5f + ref.x / kReferencePixelsPerWorldUnit,
             framing::kCameraPosition.y - framing::kViewHeight * 0.5f + ref.y / kReferencePixelsPerWorldUnit});
    }
    buildDevPanel(e, false, 0);
    buildLoadingOverlay(e);
    // The lives refill clock runs in a level too: time spent playing counts toward the next life.
    e.createObject("LifeClock").addComponent<LIFESAddCounter>();
}

}  // namespace wb
