#pragma once
// The interface of the scene "game": the popups under "Canvas", the score strip under "CanvasScore", and
// the hooks that connect them to the sound player, the score rules and the game states.
namespace wb {

class Engine;
class Object;

void buildLevelInterface(Engine& e, Object& canvas, Object& canvasScore);

}  // namespace wb
