#include "engine/camera.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/presentation/registry.h"
#include "engine/ui.h"

namespace wb {

Rect currentViewport() {
    if (Engine::hasCurrent()) {
        if (auto* g = Engine::current().module<Graphics>()) return g->viewport();
        return Engine::current().headlessViewport();
    }
    return {0.f, 0.f, kReferenceResolution.x, kReferenceResolution.y};
}

// The active camera of the current engine with the lowest serial wins, whatever its place in the
// registry; null without an engine or such a camera.
Camera* Camera::main() {
    if (!Engine::hasCurrent()) return nullptr;
    Engine* e = &Engine::current();
    Camera* best = nullptr;
    for (Camera* c : detail::registry().cameras) {
        if (&c->object().engine() != e || !c->isActiveAndEnabled()) continue;
        if (!best || c->object().serial() < best->object().serial()) best = c;
    }
    return best;
}

Rect Camera::viewport() const { return currentViewport(); }

float Camera::pixelsPerUnit() const {
    Rect v = viewport();
    // At orthographicSize 5, a viewport 1080 pixels high gives 108 pixels per unit. The lower
    // limit keeps a size of zero from dividing by zero.
    return v.h / (2.f * std::max(orthographicSize, 1e-4f));
}

Vec2 Camera::viewSize() const {
    Rect v = viewport();
    float h = 2.f * orthographicSize;
    return {v.h > 0.f ? h * v.w / v.h : h * Graphics::kAspect, h};
}

Rect Camera::worldBounds() const {
    Vec2 s = viewSize(), c = transform().position();
    return {c.x - s.x * 0.5f, c.y - s.y * 0.5f, s.x, s.y};
}

Vec2 Camera::worldToScreen(Vec2 world) const { return worldToScreen(world, viewport()); }
Vec2 Camera::screenToWorld(Vec2 screen) const { return screenToWorld(screen, viewport()); }

Vec2 Camera::worldToScreen(Vec2 world, const Rect& v) const {
    float ppu = v.h / (2.f * std::max(orthographicSize, 1e-4f));
    Vec2 d = world - transform().position();
    // World y grows upwards and screen y downwards, hence the minus; screenToWorld() inverts both
    // steps.
    return {v.x + v.w * 0.5f + d.x * ppu, v.y + v.h * 0.5f - d.y * ppu};
}

Vec2 Camera::screenToWorld(Vec2 screen, const Rect& v) const {
    float ppu = v.h / (2.f * std::max(orthographicSize, 1e-4f));
    Vec2 c = transform().position();
    return {c.x + (screen.x - (v.x + v.w * 0.5f)) / ppu, c.y - (screen.y - (v.y + v.h * 0.5f)) / ppu};
}

void Camera::onEnable() {
    auto& list = detail::registry().cameras;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    detail::markChanged();
}

void Camera::onDisable() {
    // The registry holds plain pointers, so a camera has to leave it before it is destroyed.
    std::erase(detail::registry().cameras, this);
    detail::markChanged();
}

}  // namespace wb
