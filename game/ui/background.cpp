#include "game/ui/background.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "game/shared/visuals.h"
#include "game/progress/profile_keys.h"

namespace wb {

int Background::pictureIndex(int level) const {
    const int i = static_cast<int>(std::floor(static_cast<double>(level) / std::max(1, levelsPerPicture) - 0.01));
    return i >= 0 && i < static_cast<int>(pictures.size()) ? i : -1;
}

void Background::onEnable() {
    show();
}

void Background::start() {
    show();
}

void Background::show() {
    Engine& e = object().engine();
    const SettingsStore* s = e.settingsStore();
    const int level = s ? s->getInt(keys::OpenLevel, 1) : 1;
    const int i = pictureIndex(level);
    if (i < 0) return;
    // Through the drawing seam, which keeps the picture's size and sorting and tells the renderer.
    setSpriteArt(object(), pictures[static_cast<std::size_t>(i)]);
}

}  // namespace wb
