// The window backend: an SDL window with a renderer (accelerated when available, software otherwise),
// high-DPI aware, resizable, full screen on F11, and the event pump that feeds engine Input.
#include <SDL.h>

#include <cmath>
#include <string_view>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/presentation/graphics_backend.h"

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
        default: return false;
    }
}

class WindowBackend : public detail::GraphicsBackend {
public:
    WindowBackend(SDL_Window* w, SDL_Renderer* r) : window_(w), renderer_(r) {}
    ~WindowBackend() override {
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    bool headless() const override { return false; }
    SDL_Renderer* renderer() override { return renderer_; }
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
    void present() override { SDL_RenderPresent(renderer_); }

    // Window points -> drawable pixels, so that pointer positions match what is drawn.
    Vec2 toPixels(float x, float y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        Vec2 d = drawableSize();
        return {x * d.x / std::max(ww, 1), y * d.y / std::max(wh, 1)};
    }

    bool pumpEvents(Engine& engine, Input& input) override {
        bool redraw = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: engine.quit(); break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                        redraw = true;
                    }
                    // Losing the focus or being minimised pauses the game (the profile notes the time);
                    // coming back resumes it.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                        if (!paused_) engine.pause(true);
                        paused_ = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                               e.window.event == SDL_WINDOWEVENT_RESTORED) {
                        if (paused_) engine.pause(false);
                        paused_ = false;
                    }
                    break;
                case SDL_MOUSEWHEEL: {
                    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
                    input.queue({InputEvent::Type::wheel,
                                 {static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip}});
                    break;
                }
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as finger events
                    input.queue({InputEvent::Type::pointerMove, toPixels(static_cast<float>(e.motion.x),
                                                                         static_cast<float>(e.motion.y))});
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    input.queue({e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::pointerDown : InputEvent::Type::pointerUp,
                                 toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    // Only the first finger down is the pointer, until it lifts.
                    if (e.type == SDL_FINGERDOWN && !fingerDown_) {
                        fingerDown_ = true;
                        finger_ = e.tfinger.fingerId;
                    } else if (!fingerDown_ || e.tfinger.fingerId != finger_) {
                        break;
                    }
                    Vec2 d = drawableSize();
                    Vec2 p{e.tfinger.x * d.x, e.tfinger.y * d.y};
                    auto type = e.type == SDL_FINGERDOWN   ? InputEvent::Type::pointerDown
                                : e.type == SDL_FINGERUP   ? InputEvent::Type::pointerUp
                                                           : InputEvent::Type::pointerMove;
                    if (e.type == SDL_FINGERUP) fingerDown_ = false;
                    input.queue({type, p});
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    Key k;
                    if (!mapKey(e.key.keysym.sym, k)) break;
                    if (e.type == SDL_KEYDOWN) {
                        if (e.key.repeat) break;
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
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    bool fullscreen() const override { return fullscreen_; }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    bool fullscreen_ = false;
    bool paused_ = false;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace

Result<Graphics*> makeWindowGraphics(Engine& engine, const GraphicsOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error{str("no window can be opened (", SDL_GetError(), "); try --headless")};
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A 2D renderer never tests depth: without a depth buffer the window's GL surface is a full-screen
    // buffer smaller (about 8 MB at 1080 x 1920 with a software GL).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (!w) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error{str("no window can be opened (", why, ")")};
    }
    SDL_SetWindowMinimumSize(w, 180, 320);
    Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    SDL_Renderer* r = nullptr;
    if (!options.forceSoftware) {
        // OpenGL ES 2 first (one shader path, cheap draws; much faster than the legacy OpenGL renderer on
        // software GL), then whatever SDL prefers. A driver chosen with SDL_RENDER_DRIVER wins.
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
    }
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE | vsync);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error{str("no renderer for the window (", why, ")")};
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    logInfo(str("drawing with SDL renderer \"", info.name, "\"",
                (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " with vertical sync" : ""));
    auto backend = std::make_unique<WindowBackend>(w, r);
    auto* backendPtr = backend.get();
    Graphics& g = engine.addModule<Graphics>(std::move(backend));
    backendPtr->present();
    return &g;
}

}  // namespace wb
