#include "game/ui/popup_behaviours.h"

#include <array>

#include "engine/engine.h"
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

namespace {

// The levels that each teach one thing, and the page that introduces it.
constexpr std::array<std::pair<int, int>, 14> kTeachingPages{{
    {17, 13},  // random bubbles
    {18, 14},  // crates
    {19, 9},   // stones
    {20, 4},   // fire bubbles
    {21, 8},   // chained bubbles
    {22, 6},   // grow bubbles
    {23, 5},   // water bubbles
    {24, 7},   // triple bubbles
    {25, 10},  // a turning wheel
    {26, 15},  // a tall field
    {27, 16},  // six colours
    {28, 2},   // bouncing off the walls
    {29, 3},   // dropping a cluster
    {30, 17},  // every kind of block
}};

}  // namespace

int Tutorial::pageOfLevel(int level) {
    for (auto [lvl, page] : kTeachingPages) {
        if (level == lvl) return page;
    }
    if (level >= 1 && level <= 8) return level - 1;
    constexpr std::array<std::pair<int, int>, 3> later{{{11, 8}, {15, 9}, {41, 12}}};
    for (auto [lvl, page] : later) {
        if (level == lvl) return page;
    }
    return -1;
}

bool Tutorial::opensOnLevel(int level) {
    if (level == 1) return true;
    for (auto [lvl, page] : kTeachingPages) {
        if (level == lvl) return true;
    }
    return false;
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
    if (label) label->setText(labels[i]);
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
    co_await wb::seconds(seconds);
    finish();
}

void TimedBanner::finish() {
    if (ended_) return;
    ended_ = true;
    if (onEnd) onEnd(object());
}

void LevelErrorWatch::update() {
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
            return needed == 1 ? "Free 1 creature" : str("Free ", needed, " creatures");
        case TargetType::Round:
            return "Free the wheel";
        case TargetType::Top:
        default:
            return "Clear the top row";
    }
}

}  // namespace wb
