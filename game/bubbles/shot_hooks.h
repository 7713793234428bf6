#pragma once
// ShotHooks: where a shot's rules hand over to parts of the game that are not built yet. Each slot is a
// replaceable function; an empty slot gives the behaviour noted beside it, so a level plays without
// creatures, stars or a level end. The part that fills a slot sets it when it
// is wired up, and clears it with reset() in its tests.
//
//   slot                    caller                                       the later part should
//   flyToTarget             destroy/fall of a RescuePets target bubble   free its creature; true = handled
//   topTargetRemoved        destroy/fall of a Top level's top-row bubble count it toward the goal
//   levelEndRule            the controller, every frame                  win and out-of-moves rule
//   updateProgress          the controller, every frame                  progress bar and stars
//   showPerfect             the end of a big shot                        the cheer ("perfect")
//   comboChanged            mainscript::ComboCount(value)                the combo sounds
//   aimBoost, extraSwitch   the aim line and the launcher                the two launcher boosts are on
#include <functional>

namespace wb {

class Ball;
class Object;

struct ShotHooks {
    static inline std::function<bool(Ball&)> flyToTarget;        // false: an ordinary bubble
    static inline std::function<void(Ball&)> topTargetRemoved;   // nothing
    static inline std::function<void()> levelEndRule;            // nothing: a level never ends by itself
    static inline std::function<void()> updateProgress;          // nothing
    static inline std::function<void()> showPerfect;             // the controller's `perfect` object, if any
    static inline std::function<void(int value)> comboChanged;   // silent
    static inline std::function<bool()> aimBoost;                // false
    static inline std::function<bool()> extraSwitch;             // false

    static bool isAimBoost() { return aimBoost && aimBoost(); }
    static bool isExtraSwitch() { return extraSwitch && extraSwitch(); }

    static void reset() {
        flyToTarget = {};
        topTargetRemoved = {};
        levelEndRule = {};
        updateProgress = {};
        showPerfect = {};
        comboChanged = {};
        aimBoost = {};
        extraSwitch = {};
    }
};

}  // namespace wb
