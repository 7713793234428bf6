#pragma once
// The shooting part of the scene "game": the controller with the playing-area borders, the launcher
// slots and the "Change" target, the aim line, the wall, top-border and pot colliders, the sound player,
// the object pool with its burst and score-label templates, and the physics layer matrix.
//
// Playing area (world units, for the framing of framing.h; the view spans x -3.885 .. 4.215, y -7.5 .. 6.9):
//   leftBorder   -3.35   a shot's centre reflects here: column 0's centre, one radius inside the left wall
//   rightBorder   3.68   column 10's centre on a shifted row, one radius inside the right wall
//   bottomBorder -6.0    a shot moving down is lost below the launcher, above the pots
//   topBorder     6.9    the top of the view
//   topBorderForTouchInput 6.2   touches above this (the score bar) neither aim nor shoot
//   lowerLineAngle -2.5  touches below this (the launcher area) neither aim nor shoot
//   gameOverBorder -2.5  for the level-end rule: bubbles reaching this low
// Launcher: "boxCatapult" at the launcher (0.165, -4.2), "boxSecond" at (-1.25, -5.0), "boxFirst" at
// (-2.45, -5.35); the swap paths pass (-1.4, -3.7) and (-1.4, -6.0). "Change" at (1.45, -5.0).
#include "engine/engine.h"

namespace wb {

// Objects that must exist before the level builder: the game state, the sound player and the controller
// (its start sets WaitForPopup before the builder's start can report the field ready).
void buildShootingController(Engine& e);
// The rest, after the builder exists.
void buildShootingContent(Engine& e);
// The templates: "Prefabs/AimDot", "Prefabs/Burst", "Prefabs/ScorePopup", "Prefabs/BonusPopup".
void registerShootingTemplates(Engine& e);
// Which layers meet: falling bubbles meet only the pots and the walls, launcher bubbles and shots neither
// each other nor falling bubbles.
void setupShootingLayers(Engine& e);

}  // namespace wb
