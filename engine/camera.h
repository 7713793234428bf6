#pragma once
// Camera: an orthographic view of the world, centred on its object's position (rotation is ignored).
//
// `orthographicSize` is half the view's height in world units; the width follows from the viewport's 9:16
// aspect. The main camera is the first enabled camera on an active object, in creation order. The camera's
// conversions work without a window: they use the Graphics module's viewport when there is one, otherwise
// the interface's reference resolution (1080 x 1920 pixels).
#include "engine/component.h"
#include "engine/math.h"

namespace wb {

class Camera : public Component {
public:
    float orthographicSize = 5.f;
    Color backgroundColor = Color::rgb(28, 36, 72);

    // The main camera of the current engine, or nullptr.
    static Camera* main();

    // The viewport the camera draws into, in screen pixels (top-left origin).
    Rect viewport() const;
    float pixelsPerUnit() const;   // screen pixels per world unit
    Vec2 viewSize() const;         // world units (width, height)
    Rect worldBounds() const;      // the world rectangle the camera sees (lower-left corner and size)

    Vec2 worldToScreen(Vec2 world) const;
    Vec2 screenToWorld(Vec2 screen) const;
    // The same with an explicit viewport (tests, offscreen drawing).
    Vec2 worldToScreen(Vec2 world, const Rect& viewport) const;
    Vec2 screenToWorld(Vec2 screen, const Rect& viewport) const;

    void onEnable() override;
    void onDisable() override;
};

// The viewport of the current engine's Graphics module, or without one the engine's headless viewport (the
// 1080 x 1920 reference screen unless a replay set another); (0, 0, 1080, 1920) outside an engine.
Rect currentViewport();

}  // namespace wb
