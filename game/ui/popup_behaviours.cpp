#include "game/ui/popup_behaviours.h"

#include <array>

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "game/level/level_data.h"
#include "game/shared/game_event.h"
#include "game/ui/menu_manager.h"

namespace wb {

void MenuPause::onDisable() {
    // Leaving the scene destroys the menu; only a real close resumes play.
    if (object().isDestroyed()) return;
    GameEvent::changeStatus(GameState::WaitAfterClose);
}

void Tutorial::useCards(Tutorial& t, const std::vector<LevelCard>& cards) {
    t.labels.clear();
    t.pictures.clear();
    pageLevels.clear();
    for (const LevelCard& c : cards) {
        t.labels.push_back(c.text);
        t.pictures.push_back(c.picture);
        pageLevels.push_back(c.level);
    }
}

int Tutorial::pageOfLevel(int level) {
    for (std::size_t i = 0; i < pageLevels.size(); ++i) {
        if (pageLevels[i] == level) return static_cast<int>(i);
    }
    return -1;
}

bool Tutorial::opensOnLevel(int level) {
    return pageOfLevel(level) >= 0;
}

void Tutorial::onEnable() {
    hide_ = false;
    const int page = pageOfLevel(HudValues::fromLevel().level);
    if (page < 0 || page >= static_cast<int>(labels.size())) {
        GameEvent::changeStatus(GameState::Playing);
        hide_ = true;
        return;
    }
    const auto i = static_cast<std::size_t>(page);
    if (label) label->setText(tr(labels[i]));
    if (picture) {
        const bool hasPicture = i < pictures.size() && !pictures[i].empty();
        picture->object().setActive(hasPicture);
        if (hasPicture) picture->setSprite(pictures[i]);
    }
}

void Tutorial::update() {
    if (hide_) {
        hide_ = false;
        object().setActive(false);
    }
}

void TimedBanner::onEnable() {
    ended_ = false;
    if (onOpen) onOpen(object());
    if (Object* panel = object().findChild("Panel")) {
        panel->transform().setLocalScale({0.5f, 0.5f});
        object().engine().tweens().scale(*panel, {1.f, 1.f}, 0.3f).setEase(Ease::outBack);
    }
    startRoutine(run());
}

Routine TimedBanner::run() {
    // The wb:: prefix is needed because the member named seconds hides the function.
    co_await wb::seconds(seconds);
    finish();
}

void TimedBanner::finish() {
    // Both the timer and an early skip end here. The flag is set before onEnd, so a nested call
    // does nothing.
    if (ended_) return;
    ended_ = true;
    if (onEnd) onEnd(object());
}

void LevelErrorWatch::update() {
    // Checks every frame until the hook is filled, then asks it once, whether or not there is an
    // error.
    if (done_ || !MenuManager::Hooks.levelLoadError) return;
    done_ = true;
    const std::string error = MenuManager::Hooks.levelLoadError();
    if (error.empty() || !popup) return;
    if (text) text->setText(error);
    popup->setActive(true);
}

std::string goalText() {
    const int needed = LevelData::GetTotalTargetCount();
    switch (LevelData::GetTarget()) {
        case TargetType::RescuePets:
            return trn("Free {} creature", "Free {} creatures", needed);
        case TargetType::Round:
            return tr("Free the wheel");
        case TargetType::Top:
        default:
            return tr("Clear the top row");

    }
}

}  // namespace wb
