#pragma once
// Score rules of a level run: the stars the score earns, the score bar's fill and marker places, the combo
// sounds, the "perfect" cheer after a big shot and the best results kept per level.
//
// The score itself lives on the game controller (mainscript::score, raised by every destroyed bubble by
// its kind's points times Ball::scoreCombo, and by the shot bonus of 10 points per bubble for shots that
// remove 10 or more). Stars never go down during a run; the best stars and score of a level only go up.
//
// Main thread only.
#include <array>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/language.h"
#include "engine/routine.h"

namespace wb {

class Engine;

// Stars for `score` given the thresholds, starting from `stars` reached so far (never fewer). Applied in
// the order one, two, three, so a score jumping past all three gives 3 at once.
int starsForScore(int score, int stars, int star1, int star2, int star3);

// The score bar's fill, score / star3, computed as the bar always has in single precision:
// score * 100 / (star1 / (star1 * 100 / star3) * 100) / 100. 0 for thresholds that make it meaningless
// (star1 or star3 of 0 or less); not clamped here.
float progressFraction(int score, int star1, int star3);

// Whole-number percentage of the bar at which a star's marker sits: threshold * 100 / star3, toward zero.
// 0 when star3 is 0 or less.
int markerPercent(int threshold, int star3);
// Horizontal place of a marker on a bar `width` wide (centre origin): width * percent / 100 - width / 2.
float markerX(float width, int percent);

// What the score strip shows, for the level being played.
struct LevelProgress {
    int score = 0;
    int stars = 0;         // reached so far
    float fraction = 0.f;  // score bar fill, 0 to 1 (capped)
    int star1Percent = 0;  // marker places in percent of the bar
    int star2Percent = 0;
    std::array<bool, 3> starShown{};  // the strip's star icons (never hidden again during the level)
};
LevelProgress levelProgress();

// ShotHooks::updateProgress, run by the controller every frame: the stars earned (mainscript::stars), the
// controller's star icons (children of starsObject) shown as reached.
void updateProgress();

// ShotHooks::comboChanged: a combo count of 1 or more plays element min(count - 1, 4) of SoundBase.combo;
// 6 or more also plays element 3.
void playComboSound(int comboCount);

// ShotHooks::showPerfect: shows the controller's cheer object (made under "Canvas" when the scene has
// none), which picks its text and hides itself 3 s later.
void showPerfect();

// The cheer. When it becomes active its text is one of cheerUpText, chosen uniformly.
class Perfect : public Component {
public:
    Perfect() = default;
    Perfect(const Perfect& o) : Component(o), cheerUpText(o.cheerUpText) {}

    std::vector<std::string> cheerUpText{N_("Perfect!"), N_("Great!"), N_("Awesome!"), N_("Amazing!"), N_("Fantastic!")};

    std::string text;  // the text shown now

    // Hides the object 3 s later.
    void PerfectAction();
    void onEnable() override;

private:
    Routine hideLater();
};

// Best results of a level in the player's store; they only improve. Returns true for each value that
// improved. Through the profile (InitScript) when one exists, which also stores "Won" = 1.
struct BestResultUpdate {
    bool stars = false;
    bool score = false;
};
BestResultUpdate storeBestResults(Engine& engine, int level, int stars, int score);
int bestScore(Engine& engine, int level);
int bestStars(Engine& engine, int level);

}  // namespace wb
