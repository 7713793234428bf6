#include "game/shooting/lamp_lightning.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/ui.h"
#include "game/shared/visuals.h"

namespace wb {

namespace {
constexpr const char* kArt[2] = {"lamp_lightning", "lamp_lightning_2"};
constexpr float kFadeSeconds = 0.5f;
}  // namespace

Vec2 LightContainerLamp::origin() const {
    const Object* from = lamp.get();
    if (!from) return transform().position();
    // An interface lamp is placed in screen coordinates, so its rectangle's centre is converted;
    // another object's position is used as it is.
    if (const RectTransform* rt = from->getComponent<RectTransform>()) {
        const Rect r = rt->screenRect();
        return screenToWorld({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
    }
    return from->transform().position();
}

void LightContainerLamp::aim() {
    if (!catapult) catapult = object().engine().find("boxCatapult");
    const Object* slot = catapult.get();
    if (!slot) return;
    const Vec2 from = origin();
    const Vec2 to = slot->transform().position();
    const Vec2 d = to - from;
    const float length = d.length();
    transform().setPosition(from);
    // With zero length there is no direction, so the previous rotation stays.
    if (length > 0.f) transform().setRotation(std::atan2(d.y, d.x) * kRadToDeg);
    if (Object* b = bolt.get()) {
        // For a length of 4 the bolt is centred at local x 2 and scaled by 4, so a centred picture
        // one unit wide covers 0 to 4.
        b->transform().setLocalPosition({length * 0.5f, 0.f});
        b->transform().setLocalScale({length, 1.f});
    }
    if (ParticleSystem* sparks = ps.get()) sparks->transform().setLocalPosition({length, 0.f});
}

void LightContainerLamp::onEnable() {
    elapsed_ = 0.f;
    start();
    // The sparks burst where the bolt strikes, so they start once the bolt is in place.
    if (ParticleSystem* sparks = ps.get()) sparks->play();
}

void LightContainerLamp::start() {
    if (!ps) ps = object().getComponentInChildren<ParticleSystem>(true);
    if (!catapult) catapult = object().engine().find("boxCatapult");
    if (!bolt) bolt = object().findChild("Bolt");
    aim();
}

void LightContainerLamp::update() {
    aim();
    elapsed_ += object().engine().time().deltaTime;
    if (Object* b = bolt.get()) {
        // At 0.13 s, 0.13 / 0.06 truncates to 2, which gives picture 0.
        const int frame = static_cast<int>(elapsed_ / kFlickerSeconds) % 2;
        if (spriteArt(*b) != kArt[frame]) setSpriteArt(*b, kArt[frame]);
        Color c = Color::white();
        c.a = std::max(0.f, 1.f - elapsed_ / kFadeSeconds);
        setSpriteColor(*b, c);
    }
    const ParticleSystem* sparks = ps.get();
    // Sparks that end early do not cut the half-second fade short.
    if (!sparks || (sparks->hasStopped() && elapsed_ >= kFadeSeconds)) object().setActive(false);
}

}  // namespace wb
