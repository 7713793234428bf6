#pragma once
// OnDestroyEvent: for any object of the field. When the object is switched off or removed during play, a
// copy of each template of `instantiatePrefabs` appears where it was; each copy holds the end of the shot
// (a WaitForDestroyComponent) until it removes itself. Nothing is made when the application quits or the
// scene is taken down.
#include <string>
#include <vector>

#include "engine/component.h"

namespace wb {

class OnDestroyEvent : public Component {
public:
    OnDestroyEvent() = default;
    OnDestroyEvent(const OnDestroyEvent&) = default;

    std::vector<std::string> instantiatePrefabs;  // template paths ("Prefabs/...")
    bool isQuitting = false;

    void onApplicationQuit() override { isQuitting = true; }
    void onDisable() override;
};

}  // namespace wb
