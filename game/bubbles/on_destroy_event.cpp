#include "game/bubbles/on_destroy_event.h"

#include "engine/engine.h"
#include "game/bubbles/object_pool.h"
#include "game/bubbles/shot_record.h"

namespace wb {

void OnDestroyEvent::onDisable() {
    // While a scene is taken down its controller is already gone: nothing may be left for the next one.
    if (isQuitting || !ShotRecord::Instance()) return;
    Engine& e = object().engine();
    const Vec2 at = transform().position();
    const float rotation = transform().rotation();
    for (const std::string& path : instantiatePrefabs) {
        Object* templ = e.resources().loadTemplate(path);
        if (!templ) continue;
        Object& copy = e.instantiate(*templ, at, rotation);
        copy.setName(templ->name());
        copy.addComponent<WaitForDestroyComponent>();
    }
}

}  // namespace wb
