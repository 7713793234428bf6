#pragma once
// A small stand-in scene ("demo") shown until the game's own scenes exist: a patch of bubbles from the SVG
// art (tinted circles where the art is missing), the launcher with its aim dots, a top bar with texts and a
// button that pops bubbles with a burst of particles.
namespace wb {
class Engine;
}

namespace wb::app {

void registerDemoScene(Engine& engine);

}  // namespace wb::app
