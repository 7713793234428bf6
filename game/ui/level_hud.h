#pragma once
// The level's score strip along the top edge of the screen, under the scene object "CanvasScore": the level
// number ("Level"), the moves left ("Moves"), the score ("Score") over the star progress bar
// ("ProgressBar" with its markers "Star1", "Star2", "Star3"), the freed and needed creatures ("Target",
// shown on rescue levels only) and the pause button ("Pause").
//
// LevelHud reads HudValues every frame (HudValues::fromLevel(), then MenuHooks::hudValues) and shows
// them. At 5 moves or fewer while the level is played the moves turn red with an outline, pulse and sound
// the alert once per pulse; the colour stays red for the rest of the level.
//
// The strip is a band across the whole width at the top of the screen, kHudBandHeightWorld world units high
// by default (0.58: from the top of the view at y 6.9 down to 6.32, just above the top row of bubbles,
// whose tops reach 6.305 when the field rests). Only the pause button takes taps.
#include <array>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/ref.h"
#include "engine/ui.h"
#include "game/ui/menu_hooks.h"

namespace wb {

// Reference pixels per world unit of the level's camera (1920 px over its 14.4 units of height).
inline constexpr float kReferencePixelsPerWorldUnit = 1920.f / 14.4f;
inline constexpr float kHudBandHeightWorld = 0.58f;

class LevelHud : public Component {
  public:
    LevelHud() = default;
    LevelHud(const LevelHud& o)
        : Component(o),
          level(o.level),
          moves(o.moves),
          score(o.score),
          target(o.target),
          targetGroup(o.targetGroup),
          targetIcon(o.targetIcon),
          bar(o.bar),
          barFill(o.barFill),
          markers(o.markers) {}

    Ref<UiText> level, moves, score, target;
    Ref<Object> targetGroup;  // icon and count of the goal (creatures, top-row targets, the wheel)
    Ref<UiImage> targetIcon;  // the goal's picture; freed creatures fly to it
    Ref<RectTransform> bar;
    Ref<UiImage> barFill;
    std::array<Ref<UiImage>, 3> markers;  // star_empty until the threshold is reached, then star_full

    // The values shown by the last frame.
    const HudValues& values() const { return values_; }
    bool movesWarning() const { return warned_; }
    // Reads the values and updates every label (also called each frame).
    void refresh();

    void update() override;

  private:
    void placeMarkers();
    HudValues values_;
    int placedFor1_ = -1, placedFor2_ = -1, placedFor3_ = -1;
    bool warned_ = false;
    double pulseEnds_ = -1.0;
};

// Builds the strip under `canvasScore` (adding its Canvas) with a band `bandHeightWorld` world units high.
LevelHud& buildLevelHud(Engine& engine, Object& canvasScore, float bandHeightWorld = kHudBandHeightWorld);

}  // namespace wb
