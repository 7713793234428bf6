#pragma once
// The framing of the scene "game": where the camera looks and where the field, its top border and the
// launcher sit, in world units (y up). The field fit of creatorBall uses fixed world heights that only make
// sense with these numbers:
//   -1.3 / -0.3  bubbles below these heights pull the field up
//    0.2         where the fit hangs the lowest bubble
//    0.27        the field container never ends a fit below this height: its resting height
//    5.0         "TopBorder" above this: rows of the field are hidden above the view
//    6.0         a downward fit stops once "TopBorder" is at or below this height
// With the container resting at 0.27 the top border rests at 5.97, just under the 6.0 stop and inside the
// view, and the lowest bubble hangs 4.4 units above the launcher.
#include "engine/math.h"

namespace wb::framing {

// Camera: orthographic, 9:16, wide enough for the 11-column field (7.7 units) between the walls.
inline constexpr float kViewWidth = 8.1f;
inline constexpr float kViewHeight = 14.4f;
inline constexpr Vec2 kCameraPosition{0.165f, -0.3f};  // view x -3.885 .. 4.215, y -7.5 .. 6.9
// The level's score strip covers this much of the view's top edge (world units at this camera; the strip
// is interface, so it keeps its share of the view when the camera's size changes): y 6.32 .. 6.9.
inline constexpr float kScoreStripHeight = 0.58f;

// Grid geometry: column step, row step and the shift of odd rows.
inline constexpr float kColumnStep = 0.67f;
inline constexpr float kRowStep = 0.58f;
inline constexpr float kOddRowShift = 0.33f;
inline constexpr float kBubbleDiameter = 0.67f;

// The level builder "Creator": its world position is the local position of cell (0, 0) in the field
// container. x = -3.35 puts column 5 of an even row on the container's x; y = 5.7 puts grid row 10 (where
// a Round level's centre piece sits, six rows below its layout row 4) 0.1 under the container's origin, so
// the round field turns about its centre piece.
inline constexpr Vec2 kBuilderPosition{-3.35f, 5.7f};
// The field container "-Meshes" at the start of a level (the fit's resting height).
inline constexpr Vec2 kFieldPosition{0.f, 0.27f};
// "TopBorder", a child of the container: level with row 0's centres, so row 0 bubbles count as hanging
// from it (within 0.5) and row 1 bubbles do not. Its picture is drawn above that line.
inline constexpr Vec2 kTopBorderLocal{0.165f, 5.7f};
inline constexpr Vec2 kTopBorderSize{7.9f, 0.55f};
inline constexpr Vec2 kTopBorderArtOffset{0.f, 0.55f};

// Side walls, just outside the outermost bubbles (x -3.685 and 4.015).
inline constexpr float kWallWidth = 0.2f;
inline constexpr Vec2 kWallLeftPosition{-3.785f, -0.3f};
inline constexpr Vec2 kWallRightPosition{4.115f, -0.3f};
inline constexpr Vec2 kWallSize{0.2f, 14.4f};

// The launcher (the shot bubble's place) and the pots along the bottom edge.
inline constexpr Vec2 kLauncherPosition{0.165f, -4.2f};
inline constexpr Vec2 kLauncherSize{1.7f, 1.36f};
inline constexpr int kPotCount = 4;
inline constexpr float kPotY = -6.75f;
inline constexpr Vec2 kPotSize{2.025f, 1.5f};  // four side by side fill the view's width

}  // namespace wb::framing
