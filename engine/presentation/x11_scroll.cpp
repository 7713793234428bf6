#include "engine/presentation/x11_scroll.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>

namespace wb::detail {

X11Scroll::X11Scroll(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    if (!d || !info.info.x11.window) return;
    XGCValues values{};
    // A copy whose source is partly out of sight says so (GraphicsExpose); one that is whole says NoExpose.
    values.graphics_exposures = True;
    values.subwindow_mode = ClipByChildren;
    GC gc = XCreateGC(d, info.info.x11.window, GCGraphicsExposures | GCSubwindowMode, &values);
    if (!gc) return;
    display_ = d;
    window_ = info.info.x11.window;
    gc_ = gc;
}

X11Scroll::~X11Scroll() {
    if (gc_) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
}

bool X11Scroll::copy(const SDL_Rect& area, int dx, int dy, int windowWidth, int windowHeight) {
    if (!gc_ || area.w <= 0 || area.h <= 0) return false;
    if (area.x < 0 || area.y < 0 || area.x + area.w > windowWidth || area.y + area.h > windowHeight) return false;
    if (std::abs(dx) >= area.w || std::abs(dy) >= area.h) return false;
    // The rows and columns that stay inside the area once moved.
    const int w = area.w - std::abs(dx), h = area.h - std::abs(dy);
    const int fromX = area.x + (dx < 0 ? -dx : 0), toX = area.x + (dx > 0 ? dx : 0);
    const int fromY = area.y + (dy < 0 ? -dy : 0), toY = area.y + (dy > 0 ? dy : 0);
    // Queued on SDL's connection: it reaches the server before the pixels SDL puts next (and SDL waits
    // for the server after putting them), so what is put lands on the moved picture.
    XCopyArea(static_cast<Display*>(display_), window_, window_, static_cast<GC>(gc_), fromX, fromY,
              static_cast<unsigned>(w), static_cast<unsigned>(h), toX, toY);
    ++answersDue_;
    return true;
}

namespace {

// A copy's answer for `window`: a GraphicsExpose for each part it could not copy (the last of them with
// count 0), else one NoExpose.
Bool copyAnswer(Display*, XEvent* e, XPointer window) {
    const auto w = static_cast<Drawable>(reinterpret_cast<uintptr_t>(window));
    if (e->type == GraphicsExpose) return e->xgraphicsexpose.drawable == w ? True : False;
    if (e->type == NoExpose) return e->xnoexpose.drawable == w ? True : False;
    return False;
}

}  // namespace

bool X11Scroll::takeLostPixels() {
    if (!gc_ || answersDue_ == 0) return false;
    auto* d = static_cast<Display*>(display_);
    bool lost = false;
    XEvent e;
    // The answers are in the queue already: SDL waited for the server after putting the pixels.
    while (answersDue_ > 0 &&
           XCheckIfEvent(d, &e, copyAnswer, reinterpret_cast<XPointer>(static_cast<uintptr_t>(window_)))) {
        if (e.type == NoExpose) {
            --answersDue_;
        } else {
            lost = true;
            if (e.xgraphicsexpose.count == 0) --answersDue_;
        }
    }
    // An answer still out would reach SDL, which drops it: what it could have said is assumed.
    if (answersDue_ > 0) lost = true;
    answersDue_ = 0;
    return lost;
}

}  // namespace wb::detail
