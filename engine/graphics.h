#pragma once
// Graphics: the drawing module of the engine. It draws the scene's sprites, particles and interface once per
// frame (stage 5), pumps the window's events into engine Input (stage 3) and redraws only when something
// on screen changed.
//
// Framing: the game is always drawn into a 9:16 portrait viewport, the largest that fits the window, centred;
// the rest of the window (bars left/right or top/bottom) is filled with the letterbox colour. Screen pixels
// are drawable pixels of the whole window (high-DPI aware), origin at the top left; the camera and the
// interface map into the viewport, and pointer positions arrive in the same pixels.
//
// Two backends share this interface: a real SDL window (the accelerated renderer where there is a GPU
// driver, SDL's software renderer where the only GL would draw on the CPU, vertical sync) and a headless
// one (no window; it draws with SDL's software renderer into an offscreen surface only when a capture is
// asked for). Only the parts of the screen that changed are drawn again. Game code never sees SDL.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/math.h"
#include "engine/result.h"

namespace wb {

namespace detail {
class GraphicsBackend;
class SceneRenderer;
}  // namespace detail

struct GraphicsOptions {
    int width = 540;  // window size in window points (windowed) or surface pixels (headless)
    int height = 960;
    std::string title = "Wumbleton";
    bool vsync = true;
    bool fullscreen = false;
    // Windowed: the display to open on (0 is the first); one that is not there (unplugged since) or -1 opens on
    // the first.
    int display = -1;
    // Windowed: automatic takes SDL's software renderer where the only GL is a software one (it draws the
    // changed parts of the screen with less CPU and loads no GL driver), else the accelerated one.
    enum class Renderer { automatic, accelerated, software };
    Renderer renderer = Renderer::automatic;
    bool drawHeadlessFrames = false;  // headless: draw every changed frame offscreen too (tests, recordings)
};

// Pixels read back from a drawn frame.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // row-major, top row first, 4 bytes per pixel (r, g, b, a)
    bool empty() const { return width == 0 || height == 0; }
    Color pixel(int x, int y) const;  // (0, 0, 0, 0) outside the image
};

class Graphics : public EngineModule {
public:
    static constexpr float kAspect = 9.f / 16.f;  // width / height of the game's viewport

    // Use makeWindowGraphics / makeHeadlessGraphics; public for Engine::addModule.
    explicit Graphics(std::unique_ptr<detail::GraphicsBackend> backend, bool drawHeadlessFrames = false);
    ~Graphics() override;

    bool headless() const;
    // The size of the drawing surface in pixels (the window's drawable size).
    Vec2 screenSize() const;
    // The 9:16 viewport the game is drawn into, in screen pixels (x, y = top-left corner).
    Rect viewport() const;
    // Drawable pixels per window point (1 on ordinary screens, 2 on many high-DPI ones).
    float pixelScale() const;

    Color letterboxColor = Color::rgb(12, 14, 28);
    Color clearColor = Color::rgb(28, 36, 72);  // used when there is no camera

    // ---- the frame (EngineModule)
    // Window events -> input; close -> engine quit; F11 -> full screen.
    void sampleInput(Input& input) override;
    // The interface's keyboard focus (UiFocus) reads the applied keys.
    void inputApplied(Input& input) override;
    void draw() override;  // redraws when the scene changed since the last drawn frame

    // Draws the current scene now and returns its pixels, exactly what the window shows.
    Image capture();
    // capture() written as PNG; an error (with the reason) if it cannot be written.
    Result<void> saveScreenshot(const std::filesystem::path& file);

    // ---- redraw control (the windowed main loop uses these to idle on a still screen)
    // Whether the last draw() actually redrew.
    bool drewLastFrame() const { return drewLastFrame_; }
    // Something is moving or will move on its own: a redraw happened, tweens or particles are running.
    bool animating() const;
    // Windowed: sleeps until an input event arrives or `seconds` pass. Headless: returns at once.
    void waitForEvents(double seconds);
    void toggleFullscreen();
    bool fullscreen() const;
    // The window's size in window points as it is when not in full screen (kept while full screen), whether
    // it is full screen, and the display it is on (the one holding its centre); nothing when headless.
    struct WindowState {
        int width = 0, height = 0;
        bool fullscreen = false;
        int display = 0;
        bool operator==(const WindowState&) const = default;
    };
    std::optional<WindowState> windowState() const;

    uint64_t framesDrawn() const { return framesDrawn_; }
    // Frames marked as changed whose picture came out the same as the last one (not drawn).
    uint64_t framesUnchanged() const { return framesUnchanged_; }
    // Only the parts of the screen that changed are drawn again (on by default); off, every changed
    // frame is drawn whole. The pixels are the same.
    void setPartialRedraw(bool on);
    bool partialRedraw() const;
    // A scrolled part of the screen (a scroll view's content moved by whole pixels) is moved as it is drawn
    // and only what it uncovers drawn (on by default, where the picture's pixels can be moved: SDL's
    // software renderer); the pixels are the same.
    void setScrollMoves(bool on);
    // Where the window system can copy what the window shows (SDL's software renderer on X11), a scrolled
    // part is moved there rather than in the picture in memory, and only what the move uncovers and what
    // did not move with it are sent to it (on by default); the picture in memory is then drawn whole once
    // the scrolling has stopped for kRepairAfterFrames frames (or before it is read back, or when a frame
    // cannot be moved so). Off, scrolled parts are moved in memory. The pixels shown are the same.
    void setScrollOnScreen(bool on);
    static constexpr uint64_t kRepairAfterFrames = 15;
    // Whether the last drawn frame moved a scrolled part on the screen, and whether the picture in memory
    // is behind what the screen shows (not yet drawn whole since).
    bool movedOnScreenLastFrame() const;
    bool pictureBehindScreen() const;
    // Turned art is drawn from a copy turned once at its angle (on by default, on SDL's software renderer,
    // which otherwise turns it again for every copy drawn); off, as the renderer turns it. Within a few
    // levels of the same pixels (engine/presentation/turned_copies.h).
    void setTurnedCopies(bool on);
    // Whether the last drawn frame moved a scrolled part.
    bool movedLastFrame() const;
    // The parts of the screen the last drawn frame drew (1 for a whole frame), and their pixels.
    int areasLastFrame() const;
    double areaPixelsLastFrame() const;
    // Geometry batches the last drawn frame went out in (each one a texture switch); 0 on renderers that
    // draw every element on its own.
    int batchesLastFrame() const;
    // Pictures made so far: art rasterised at one more size, or a text rendered (again).
    std::size_t picturesMade() const;
    // The texts the last drawn frame drew that do not fit their rectangle even drawn smaller (a text too
    // long for its button or panel); with partial redraw off, every text on the screen is drawn each frame.
    std::vector<std::string> textsNotFitting() const;

private:
    // `inMemory`: the picture in memory is made up to date (SceneRenderer::render).
    bool render(bool inMemory = false);
    bool sceneChanged();

    struct CameraState {
        const void* camera = nullptr;
        uint64_t version = 0;
        float size = 0.f;
        Color background{};
        bool operator==(const CameraState&) const = default;
    };

    std::unique_ptr<detail::GraphicsBackend> backend_;
    std::unique_ptr<detail::SceneRenderer> renderer_;
    uint64_t lastChangeCounter_ = ~0ull;
    CameraState camera_{};
    Rect lastViewport_{};
    bool forceRedraw_ = true;
    bool lostPicture_ = false;  // the window's pixels were lost or resized: draw them all
    bool drawHeadlessFrames_ = false;
    uint64_t framesUnchanged_ = 0;
    bool drewLastFrame_ = false;
    uint64_t framesDrawn_ = 0;
    uint64_t framesSinceShownMove_ = 0;
};

// A real window; an error when SDL cannot open one (no display). Adds the module to `engine`.
Result<Graphics*> makeWindowGraphics(Engine& engine, const GraphicsOptions& options = {});
// No window: offscreen drawing for captures only. Adds the module to `engine`.
Result<Graphics*> makeHeadlessGraphics(Engine& engine, const GraphicsOptions& options = {});

// Marks the picture as out of date: the next frame is drawn whole. Game code needs it only for changes the
// engine cannot see (setters of sprites, texts, widgets and particles mark their own changes).
void requestRedraw();

// ---- sorting layers of sprites and particles, drawn in this order (the interface is drawn above them all)
// Defaults: "Background", "Default", "Field", "Balls", "Effects", "Foreground". Unknown names draw as
// "Default".
void setSortingLayers(std::vector<std::string> names);
int sortingLayerIndex(std::string_view name);

// ---- art: SVG files "<name>.svg" looked up in the content folder's art/ and then in the added folders
void addArtDirectory(const std::filesystem::path& dir);
void clearArtDirectories();  // back to the content folder only
bool hasArt(std::string_view name);
// The sprite's colour at `uv` (0..1 each; u to the right, v up from the bottom), sampled bilinearly from a
// rasterised copy. A missing or broken sprite answers white (logged once).
Color sampleSprite(std::string_view name, Vec2 uv);

}  // namespace wb
