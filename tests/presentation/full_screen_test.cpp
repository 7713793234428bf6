// Full screen in a real window: the window on the X server (as the server, not SDL, sees it) becomes the
// display's size and F11 (toggleFullscreen) again gives back the window's own size, also without a window
// manager (xvfb-run has none), where SDL's desktop full screen leaves the window as it was while the game
// lays out for the display. Skipped without an X display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <optional>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "presentation_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace wb;

namespace {

struct Size {
    int w = 0, h = 0;
};

// The size of this process's top-level window as the X server has it (found by its _NET_WM_PID).
std::optional<Size> serverWindowSize(Display* d) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return std::nullopt;
    std::optional<Size> found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == ::getpid()) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a)) found = Size{a.width, a.height};
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

TEST(FullScreenTest, TheWindowCoversTheDisplayAndComesBack) {
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps blocks of its own after the window closes (see window_batching_test.cpp).
    __lsan::ScopedDisabler driverAllocations;
#endif
    Engine e;
    GraphicsOptions o;
    o.width = 270;
    o.height = 480;
    o.vsync = false;
    auto g = makeWindowGraphics(e, o);
    if (!g.ok()) GTEST_SKIP() << "no display for a window: " << g.error();
    Graphics& gr = **g;
    Display* d = XOpenDisplay(nullptr);
    if (!d) GTEST_SKIP() << "not an X display";
    const Size display{DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            e.frame(wbtest::kFrame);
            XSync(d, False);
            ::usleep(5000);
        }
    };
    settle();
    const std::optional<Size> start = serverWindowSize(d);
    if (!start) {
        XCloseDisplay(d);
        GTEST_SKIP() << "the window is not a top-level window of the server (a window manager reparents it)";
    }
    struct Step {
        bool fullscreen;
        Size size;
    } steps[] = {{true, display}, {false, *start}, {true, display}, {false, *start}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fullscreen ? "full screen" : "windowed");
        gr.toggleFullscreen();
        settle();
        EXPECT_EQ(gr.fullscreen(), s.fullscreen);
        const std::optional<Size> now = serverWindowSize(d);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->w, s.size.w);
        EXPECT_EQ(now->h, s.size.h);
        // The game lays out for the window the server shows.
        EXPECT_FLOAT_EQ(gr.screenSize().x, static_cast<float>(now->w) * gr.pixelScale());
        EXPECT_FLOAT_EQ(gr.screenSize().y, static_cast<float>(now->h) * gr.pixelScale());
    }
    XCloseDisplay(d);
}

}  // namespace
