#pragma once
// The power-up lamps (left of the launcher) and the boost buttons (right of the launcher) of the game
// screen, both below the aiming band so that pressing them never shoots.
namespace wb {

class Engine;
class Object;

void buildPowerPanel(Engine& e, Object& canvasScore);

}  // namespace wb
