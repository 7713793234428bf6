#include "game/shared/view_strip.h"

#include "engine/camera.h"
#include "engine/object.h"
#include "game/shared/framing.h"

namespace wb::framing {

namespace {
constexpr float kScreenHeight = 1920.f;  // the reference screen's height
}

View aboveStrip(View without, int strip) {
    if (strip <= 0) return without;
    const float f = static_cast<float>(strip) / kScreenHeight;
    const float top = without.y + without.size;
    const float size = without.size / (1.f - f);
    return {size, top - size};
}

View levelView(int strip) {
    return aboveStrip({kViewHeight * 0.5f, kCameraPosition.y}, strip);
}

void frameLevelAbove(Camera& camera, int strip) {
    const View v = levelView(strip);
    camera.orthographicSize = v.size;
    Transform& t = camera.transform();
    t.setPosition({t.position().x, v.y});
}

int levelStripOf(const Camera& camera) {
    const View now{camera.orthographicSize, camera.transform().position().y};
    for (int strip : {0, kBannerStrip}) {
        if (now == levelView(strip)) return strip;
    }
    return -1;
}

}  // namespace wb::framing
