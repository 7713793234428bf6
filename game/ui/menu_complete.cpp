#include "game/ui/menu_complete.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/language.h"
#include "game/progress/init_script.h"
#include "game/ui/menu_manager.h"

namespace wb {

namespace {
constexpr int kCountStep = 500;
constexpr float kStarGap = 0.5f;  // seconds between stars
}  // namespace

void MenuComplete::onEnable() {
    for (auto& s : stars) {
        if (s) s->setActive(false);
    }
    if (share) share->setActive(static_cast<bool>(MenuManager::Hooks.shareScore));
}

void MenuComplete::OnAnimationFinished() {
    HudValues v = HudValues::fromLevel();
    if (MenuManager::Hooks.hudValues) MenuManager::Hooks.hudValues(v);
    int bestScore = v.score;
    // The stored best can be lower than the score just made, so the larger one counts: 1200 points
    // against a stored 900 show "Best 1200".
    if (InitScript::Instance) bestScore = std::max(bestScore, InitScript::Instance->GetBestScore(v.level));
    showResult(v.stars, v.score, bestScore);
}

void MenuComplete::showResult(int starCount, int levelScore, int bestScore) {
    stopRoutine(starsRoutine_);
    stopRoutine(countRoutine_);
    for (auto& s : stars) {
        if (s) s->setActive(false);
    }
    if (best) best->setText(tr("Best {}", std::max(bestScore, 0)));

    starsRoutine_ = startRoutine(showStars(std::clamp(starCount, 0, 3)));
    countRoutine_ = startRoutine(countUp(std::max(levelScore, 0)));
}

void MenuComplete::setShown(int value) {
    shown_ = value;
    if (score) score->setText(std::to_string(value));
}

Routine MenuComplete::showStars(int count) {
    for (int i = 0; i < count; ++i) {
        if (Object* star = stars[static_cast<std::size_t>(i)].get()) {
            star->setActive(true);
            star->transform().setLocalScale({0.3f, 0.3f});
            object().engine().tweens().scale(*star, {1.f, 1.f}, 0.35f).setEase(Ease::outBack);
        }
        co_await seconds(kStarGap);
        // The clip follows the gap, so three stars appear at 0, 0.5 and 1 s and sound at 0.5, 1
        // and 1.5 s.
        MenuManager::playSound(clips::hit);
    }
}

Routine MenuComplete::countUp(int target) {
    int value = 0;
    setShown(0);
    while (true) {
        co_await nextFrame();
        value += kCountStep;
        // The comparison is strict: a target of 1000 shows 500 and 1000, then 1500 exceeds it and
        // the routine ends on 1000.
        if (value > target) {
            setShown(target);
            co_return;
        }
        setShown(value);
    }
}

}  // namespace wb
