#pragma once
// MenuComplete: the star and score display of the win menu. When the menu opens its three stars are
// hidden; when the opening animation has ended (AnimationManager::OnFinished) the stars reached appear one
// after the other, 0.5 s apart, each with the hit clip, while the score counts up from 0 in steps of 500
// per frame and ends exactly on the score (1234 shows 0, 500, 1000, 1234).
#include <array>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace wb {

class MenuComplete : public Component {
  public:
    MenuComplete() = default;
    MenuComplete(const MenuComplete& o)
        : Component(o), stars(o.stars), score(o.score), best(o.best), share(o.share) {}

    std::array<Ref<Object>, 3> stars;  // the gold stars, shown one by one
    Ref<UiText> score;                 // the counting score
    Ref<UiText> best;                  // "Best 1234"; may be empty
    Ref<Object> share;                 // the share button, shown only where sharing works; may be empty

    void onEnable() override;
    // Shows the result of the level just won: the values of the score strip (MenuHooks::hudValues) and
    // the stored best score of the level.
    void OnAnimationFinished();
    // Animates `starCount` stars (clamped to 0..3) in and counts `levelScore` up; `bestScore` is shown as
    // the best. Starting again restarts both.
    void showResult(int starCount, int levelScore, int bestScore);
    // The number the score text shows now.
    int shownScore() const { return shown_; }

  private:
    Routine showStars(int count);
    Routine countUp(int target);
    void setShown(int value);
    RoutineId starsRoutine_ = 0, countRoutine_ = 0;
    int shown_ = 0;
};

}  // namespace wb
