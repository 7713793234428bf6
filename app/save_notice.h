#pragma once
// The notice at the top of the window while the player's progress is not being saved (the disk refused a
// save, or the store can only be read): the reason stays on screen until a save works again.
#include <string>

#include "engine/component.h"

namespace wb {
class Engine;
class UiText;
}

namespace wb::app {

class SaveNotice : public Component {
  public:
    // Adds the notice (kept across scenes, hidden while saving works) to the engine's scene.
    static SaveNotice& install(Engine& engine);

    void update() override;

    // The text shown now; empty while saving works.
    const std::string& text() const { return shown_; }

  private:
    Object* panel_ = nullptr;
    UiText* label_ = nullptr;
    std::string shown_;
};

}  // namespace wb::app
