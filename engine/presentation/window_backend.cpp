// The window backend: an SDL window with a renderer (accelerated where there is a GPU driver, SDL's
// software renderer where the only GL would be a software one, or the one asked for), high-DPI aware,
// resizable, full screen on F11, and the event pump that feeds engine Input (the mouse and touch through
// PointerEvents).
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/presentation/graphics_backend.h"
#include "engine/presentation/pointer_events.h"
#include "engine/presentation/x11_scroll.h"
#include "engine/presentation/x11_window_manager.h"

namespace wb {

namespace {

bool mapKey(SDL_Keycode k, Key& out) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: out = Key::escape; return true;
        case SDLK_F11: out = Key::f11; return true;
        case SDLK_SPACE: out = Key::space; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out = Key::enter; return true;
        case SDLK_LEFT: out = Key::left; return true;
        case SDLK_RIGHT: out = Key::right; return true;
        case SDLK_UP: out = Key::up; return true;
        case SDLK_DOWN: out = Key::down; return true;
        case SDLK_TAB: out = Key::tab; return true;
        case SDLK_BACKSPACE: out = Key::backspace; return true;
        default: return false;
    }
}

bool mapButton(Uint8 b, Key& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: out = Key::padA; return true;
        case SDL_CONTROLLER_BUTTON_B: out = Key::padB; return true;
        case SDL_CONTROLLER_BUTTON_X: out = Key::padX; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = Key::padY; return true;
        case SDL_CONTROLLER_BUTTON_START: out = Key::padStart; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = Key::padBack; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = Key::padLeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = Key::padRightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = Key::padUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = Key::padDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = Key::padLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = Key::padRight; return true;
        default: return false;
    }
}

// Whether the machine has no GPU device at all (no DRM node): any GL there is drawn on the CPU.
bool noGpuDevice() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return false;
    }
    return true;
}

// Whether the environment asks Mesa for a software GL.
bool softwareGlAsked() {
    const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (always && *always && std::string_view(always) != "0" && std::string_view(always) != "false")
        return true;
    const char* gallium = std::getenv("GALLIUM_DRIVER");
    return gallium && (std::string_view(gallium) == "llvmpipe" || std::string_view(gallium) == "softpipe" ||
                       std::string_view(gallium) == "swr");
}

// The name of the current GL context's renderer ("" without one).
std::string glRendererName() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString || !SDL_GL_GetCurrentContext()) return {};
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

bool softwareGl() {
    const std::string name = glRendererName();
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (name.find(soft) != std::string::npos) return true;
    }
    return false;
}

// OpenGL ES 2 first (one shader path, cheap draws; much faster than the legacy OpenGL renderer on software
// GL), then whatever SDL prefers. A driver chosen with SDL_RENDER_DRIVER wins.
SDL_Renderer* acceleratedRenderer(SDL_Window* w, Uint32 vsync) {
    SDL_Renderer* r = nullptr;
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!chosen || !*chosen) {
        for (int i = 0; i < SDL_GetNumRenderDrivers() && !r; ++i) {
            SDL_RendererInfo info{};
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string_view(info.name) == "opengles2") {
                r = SDL_CreateRenderer(w, i, SDL_RENDERER_ACCELERATED | vsync);
            }
        }
    }
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | vsync);
    return r;
}

class WindowBackend : public detail::GraphicsBackend {
public:
    WindowBackend(SDL_Window* w, SDL_Renderer* r, bool fullscreen, int width, int height)
        : window_(w), renderer_(r), fullscreen_(fullscreen), windowedW_(width), windowedH_(height) {
        // The software renderer draws into the window's own pixels, which the X server can also scroll.
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
            scroll_ = std::make_unique<detail::X11Scroll>(window_);
            if (!scroll_->available()) scroll_.reset();
        }
    }
    ~WindowBackend() override {
        scroll_.reset();  // before the window whose connection it uses
        for (SDL_GameController* c : pads_) SDL_GameControllerClose(c);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        if (padsOn_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    void enablePads() { padsOn_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }
    bool headless() const override { return false; }
    SDL_Renderer* renderer() override { return renderer_; }
    uint32_t pixelFormat() const override { return SDL_GetWindowPixelFormat(window_); }
    Vec2 drawableSize() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    float pixelScale() const override {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        Vec2 d = drawableSize();
        return ww > 0 ? d.x / static_cast<float>(ww) : 1.f;
    }
    void present() override {
        SDL_RenderPresent(renderer_);
        if (scroll_ && scroll_->takeLostPixels()) scrollLost_ = true;
    }
    void presentAreas(const std::vector<Rect>& areas) override {
        SDL_RendererInfo info{};
        if (areas.empty() || SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) {
            present();
            return;
        }
        // The software renderer draws into the window's own pixels: only the changed parts go to the
        // display (the whole window is some 8 MB at 1080 x 1920).
        std::vector<SDL_Rect> rects;
        for (const Rect& a : areas) {
            const int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
            rects.push_back({x0, y0, static_cast<int>(std::ceil(a.x + a.w)) - x0, static_cast<int>(std::ceil(a.y + a.h)) - y0});
        }
        SDL_RenderFlush(renderer_);
        if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0) present();
        if (scroll_ && scroll_->takeLostPixels()) scrollLost_ = true;
    }

    bool movePixels(const SDL_Rect& area, int dx, int dy) override {
        // Only the software renderer draws into the window's own pixels.
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return false;
        SDL_RenderFlush(renderer_);
        return detail::moveSurfacePixels(SDL_GetWindowSurface(window_), area, dx, dy);
    }

    bool moveShownPixels(const SDL_Rect& area, int dx, int dy) override {
        if (!scroll_) return false;
        const Vec2 size = drawableSize();
        return scroll_->copy(area, dx, dy, static_cast<int>(size.x), static_cast<int>(size.y));
    }

    Vec2 windowSize() const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        return {static_cast<float>(ww), static_cast<float>(wh)};
    }

    bool pumpEvents(Engine& engine, Input& input) override {
        // A scroll on the screen that found part of the window out of sight: drawn whole again.
        bool redraw = scrollLost_;
        scrollLost_ = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (pointer_.handle(e, input, drawableSize(), windowSize())) continue;
            switch (e.type) {
                case SDL_QUIT: engine.quit(); break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) noteWindowedSize();
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                        redraw = true;
                    }
                    // Losing the focus or being minimised pauses the game (the profile notes the time);
                    // coming back resumes it.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                        pointer_.reset(input);  // the fingers' lifts may never come
                        if (!paused_) engine.pause(true);
                        paused_ = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                               e.window.event == SDL_WINDOWEVENT_RESTORED) {
                        if (paused_) engine.pause(false);
                        paused_ = false;
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    Key k;
                    if (!mapKey(e.key.keysym.sym, k)) break;
                    if (e.type == SDL_KEYDOWN) {
                        // A held key repeats only for Backspace, which then erases on.
                        if (e.key.repeat && k != Key::backspace) break;
                        if (k == Key::f11) {
                            toggleFullscreen();
                            redraw = true;
                        }
                        input.queue({InputEvent::Type::keyDown, {}, k});
                    } else {
                        input.queue({InputEvent::Type::keyUp, {}, k});
                    }
                    break;
                }
                case SDL_TEXTINPUT: {
                    InputEvent t{InputEvent::Type::text};
                    t.text = e.text.text;
                    input.queue(t);
                    break;
                }
                case SDL_CONTROLLERDEVICEADDED:
                    if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                        pads_.push_back(c);
                        logInfo(str("gamepad \"", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?",
                                    "\" connected"));
                    }
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
                        SDL_Joystick* j = SDL_GameControllerGetJoystick(*it);
                        if (j && SDL_JoystickInstanceID(j) == e.cdevice.which) {
                            SDL_GameControllerClose(*it);
                            pads_.erase(it);
                            break;
                        }
                    }
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP: {
                    Key k;
                    if (!mapButton(e.cbutton.button, k)) break;
                    input.queue({e.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Type::keyDown : InputEvent::Type::keyUp,
                                 {}, k});
                    break;
                }
                case SDL_CONTROLLERAXISMOTION:
                    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                        InputEvent a{InputEvent::Type::axisMotion};
                        a.axis = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? Axis::leftX : Axis::leftY;
                        a.value = std::max(-1.f, static_cast<float>(e.caxis.value) / 32767.f);
                        input.queue(a);
                    }
                    break;
                default: break;
            }
        }
        return redraw;
    }

    void waitForEvents(double seconds) override {
        int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
        SDL_WaitEventTimeout(nullptr, ms);
    }

    void toggleFullscreen() override {
        if (!fullscreen_) noteWindowedSize();
        fullscreen_ = !fullscreen_;
        if (fullscreen_ && detail::x11WithoutWindowManager(window_)) {
            // Without a window manager SDL's desktop full screen leaves the window as it was while reporting
            // the display's size: the window is made to cover the display here, without its border.
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
                SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
                SDL_SetWindowBordered(window_, SDL_FALSE);
                SDL_SetWindowPosition(window_, bounds.x, bounds.y);
                SDL_SetWindowSize(window_, bounds.w, bounds.h);
                byHand_ = true;
                return;
            }
        }
        if (!fullscreen_ && byHand_) {
            byHand_ = false;
            SDL_SetWindowSize(window_, windowedW_, windowedH_);
            SDL_SetWindowPosition(window_, windowedX_, windowedY_);
            SDL_SetWindowBordered(window_, SDL_TRUE);
            return;
        }
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    bool fullscreen() const override { return fullscreen_; }
    int display() const override { return std::max(0, SDL_GetWindowDisplayIndex(window_)); }
    bool windowedSize(int& width, int& height) const override {
        width = windowedW_;
        height = windowedH_;
        return true;
    }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::unique_ptr<detail::X11Scroll> scroll_;  // the X server scrolls the window's pixels
    bool scrollLost_ = false;                      // and could not copy all of them: to be drawn whole
    // The size outside full screen; while full screen the window is the display's size.
    void noteWindowedSize() {
        if (fullscreen_ || byHand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w > 0 && h > 0) windowedW_ = w, windowedH_ = h;
    }

    bool fullscreen_ = false;
    bool byHand_ = false;  // full screen made by covering the display (no window manager)
    int windowedX_ = 0, windowedY_ = 0;
    bool paused_ = false;
    int windowedW_ = 0, windowedH_ = 0;
    detail::PointerEvents pointer_;
    bool padsOn_ = false;
    std::vector<SDL_GameController*> pads_;
};

// The GL drivers are unloaded when the window closes, and what they never freed then has no name in a leak
// report, so no suppression can tell it from the game's own leaks. Drivers loaded by now stay loaded until
// the process ends.
void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find("/dri/") != std::string_view::npos || path.find("libgallium") != std::string_view::npos) {
                // Taken again without loading, and marked never to be unloaded.
                if (void* h = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
            }
            return 0;
        },
        nullptr);
}

// A window system is what --headless replaces: SDL's own drivers without one (an offscreen or dummy
// surface) would run the game where nobody can see it.
std::optional<std::string> missingWindowSystem() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && name == asked) return std::nullopt;  // chosen on purpose
    if (name != "offscreen" && name != "dummy" && !name.empty()) return std::nullopt;
    const char* display = SDL_getenv("DISPLAY");
    if (!display || !*display) return std::string("no window system was found (DISPLAY is not set)");
    return str("no window system was found (the display \"", display, "\" cannot be opened)");
}

}  // namespace

Result<Graphics*> makeWindowGraphics(Engine& engine, const GraphicsOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error{str("no window can be opened (", SDL_GetError(), "); try --headless")};
    }
    if (std::optional<std::string> missing = missingWindowSystem()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error{str(*missing, "; run with --headless to play without a window")};
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A 2D renderer never tests depth: without a depth buffer the window's GL surface is a full-screen
    // buffer smaller (about 8 MB at 1080 x 1920 with a software GL).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int width = options.width, height = options.height;
    // The display asked for (the one the window was last on) while it is there; else the first.
    const int display = options.display >= 0 && options.display < SDL_GetNumVideoDisplays() ? options.display : 0;
    // A size larger than the screen (a remembered window from a larger display) shrinks to fit, same shape.
    if (SDL_Rect usable{}; SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const double fit = std::min({1.0, static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height});
        width = std::max(1, static_cast<int>(width * fit));
        height = std::max(1, static_cast<int>(height * fit));
    }
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                     SDL_WINDOWPOS_CENTERED_DISPLAY(display), width, height, flags);
    if (!w) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error{str("no window can be opened (", why, ")")};
    }
    SDL_SetWindowMinimumSize(w, 180, 320);
    const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    using Choice = GraphicsOptions::Renderer;
    bool software = options.renderer == Choice::software ||
                    (options.renderer == Choice::automatic && (noGpuDevice() || softwareGlAsked()));
    SDL_Renderer* r = software ? nullptr : acceleratedRenderer(w, vsync);
    if (r && options.renderer == Choice::automatic && softwareGl()) {
        // A GPU device, yet the GL driver draws on the CPU (a virtual machine's display, a remote one).
        logInfo(str("the GL driver is a software one (", glRendererName(),
                    "): drawing with SDL's software renderer"));
        SDL_DestroyRenderer(r);
        r = nullptr;
        software = true;
    }
    if (!r) {
        // The window's own pixels, not a GL texture standing in for them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE | vsync);
        if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r && software && options.renderer == Choice::automatic) r = acceleratedRenderer(w, vsync);
    if (!r) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error{str("no renderer for the window (", why, ")")};
    }
    keepGlDriversLoaded();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    logInfo(str("drawing with SDL renderer \"", info.name, "\"",
                (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " with vertical sync" : ""));
    // Full screen is asked once the window is open, the same way F11 asks it (with or without a window
    // manager).
    auto backend = std::make_unique<WindowBackend>(w, r, false, width, height);
    auto* backendPtr = backend.get();
    if (const float scale = backendPtr->pixelScale(); std::fabs(scale - 1.f) > 0.01f) {
        logInfo(str("a high-density display: the window draws ", scale, " pixels to a point"));
    }
    if (options.fullscreen) backendPtr->toggleFullscreen();
    backendPtr->enablePads();  // connected gamepads arrive as device-added events
    Graphics& g = engine.addModule<Graphics>(std::move(backend));
    backendPtr->present();
    return &g;
}

}  // namespace wb
