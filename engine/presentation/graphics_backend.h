#pragma once
// What the Graphics module needs of a backend: an SDL renderer, its size, presenting, and (windowed) events.
#include <cstdint>
#include <vector>

#include "engine/math.h"

struct SDL_Renderer;
struct SDL_Rect;
struct SDL_Surface;

namespace wb {
class Engine;
class Input;
}  // namespace wb

namespace wb::detail {

class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;
    virtual bool headless() const = 0;
    virtual SDL_Renderer* renderer() = 0;
    virtual Vec2 drawableSize() const = 0;
    virtual float pixelScale() const { return 1.f; }
    // The pixel format of the screen's pixels (SDL_PixelFormatEnum): the software renderer draws changed
    // parts in that format, so that blending rounds as on the screen.
    virtual uint32_t pixelFormat() const = 0;
    virtual void present() {}
    // Shows only `areas` (screen pixels) of what was drawn, where the backend can (the window's own
    // pixels of the software renderer); the whole picture elsewhere.
    virtual void presentAreas(const std::vector<Rect>& /*areas*/) { present(); }
    // Moves the drawn pixels of `area` (screen pixels) by `dx`, `dy` whole pixels, what is queued drawn
    // first; false where the backend does not hold the picture's pixels (an accelerated renderer).
    virtual bool movePixels(const SDL_Rect& /*area*/, int /*dx*/, int /*dy*/) { return false; }
    // Moves what the screen shows of `area` (screen pixels) by `dx`, `dy` whole pixels, leaving the drawn
    // pixels in memory as they are (the window system copies the window's own pixels); false where it
    // cannot. The pixels presented next land on the moved picture. A move the window system could not
    // make whole (part of the window out of sight) is reported by pumpEvents as a needed redraw.
    virtual bool moveShownPixels(const SDL_Rect& /*area*/, int /*dx*/, int /*dy*/) { return false; }
    // Moves pending window events into `input`; returns true when the window needs a redraw
    // (resized, exposed, full screen switched).
    virtual bool pumpEvents(Engine& /*engine*/, Input& /*input*/) { return false; }
    virtual void waitForEvents(double /*seconds*/) {}
    virtual void toggleFullscreen() {}
    virtual bool fullscreen() const { return false; }
    // Windowed backends: the size in window points outside full screen.
    virtual bool windowedSize(int& /*width*/, int& /*height*/) const { return false; }
    // Windowed backends: the display the window is on (0 is the first).
    virtual int display() const { return 0; }
};

// Moves the pixels of `area` of `surface` by `dx`, `dy` (what the move uncovers keeps its old pixels);
// false when the area is not inside the surface or the pixels cannot be reached.
bool moveSurfacePixels(SDL_Surface* surface, const SDL_Rect& area, int dx, int dy);

}  // namespace wb::detail
