#pragma once
// The level's view above a strip along the bottom of the screen. A strip drawn over the level (the house
// ads' banner) would hide the launcher and the pots, so while one shows the level's camera is widened: the
// view keeps its top edge and its old bottom edge lands on the strip's top. The framing decides where a
// pointer position aims, so a level's run carries the strip it was played above (in reference pixels of the
// screen's 1920), and a replay frames its camera the same way before the first frame.
#include "engine/math.h"

namespace wb {

class Camera;

namespace framing {

// The house ads' banner.
inline constexpr int kBannerStrip = 110;
// The tallest strip a run may carry: a quarter of the screen.
inline constexpr int kMaxBottomStrip = 480;

struct View {
    float size = 0.f;  // the camera's orthographic size (half the view's height)
    float y = 0.f;     // the camera's height
    bool operator==(const View&) const = default;
};

// The view that keeps the top edge of `without` and leaves the bottom `strip` reference pixels of the
// screen to the strip (`without` itself when there is no strip).
View aboveStrip(View without, int strip);
// The scene "game"'s own view (framing.h) above `strip`.
View levelView(int strip);

// Frames `camera` as the level's view above `strip`.
void frameLevelAbove(Camera& camera, int strip);
// The strip the level's camera is framed above: 0 or kBannerStrip when it shows one of those views, -1
// for any other framing.
int levelStripOf(const Camera& camera);

}  // namespace framing
}  // namespace wb
