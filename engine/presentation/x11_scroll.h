#pragma once
// Scrolling a window's pixels inside the X server: a part of what the window shows is copied within the
// window (XCopyArea), so that a scrolled frame sends the server only what the scroll uncovered instead of
// the whole moved part. The copy goes over SDL's own connection to the display, so it is ordered with the
// pixels SDL puts afterwards. Kept apart from the window backend: Xlib's macros (None, Success, Status,
// Bool) would otherwise reach every header after it.
#include <cstdint>

struct SDL_Window;
struct SDL_Rect;

namespace wb::detail {

class X11Scroll {
public:
    // Does nothing (available() false) when the window is not an X11 window.
    explicit X11Scroll(SDL_Window* window);
    ~X11Scroll();
    X11Scroll(const X11Scroll&) = delete;
    X11Scroll& operator=(const X11Scroll&) = delete;

    bool available() const { return gc_ != nullptr; }
    // Copies the pixels the window shows in `area` (window pixels) by `dx`, `dy`; what the copy uncovers
    // keeps what it showed. False when it cannot be made (no X11 window, the area not inside the window).
    // Where part of the area is out of sight the server cannot copy it: takeLostPixels() then tells.
    bool copy(const SDL_Rect& area, int dx, int dy, int windowWidth, int windowHeight);
    // After the pixels following copies were put (SDL waits for the server then, so its answers to the
    // copies have come): takes those answers out of the connection's queue, before SDL reads it, and
    // says whether any copy found part of its source out of sight (covered, off the screen), so that
    // what the window shows must be drawn again.
    bool takeLostPixels();

private:
    void* display_ = nullptr;  // Display*, SDL's own connection
    unsigned long window_ = 0;  // Window
    void* gc_ = nullptr;        // GC, made for the window with graphics exposures on
    int answersDue_ = 0;        // copies whose answer (NoExpose, or GraphicsExpose events) is not taken yet
};

}  // namespace wb::detail
