#include "engine/graphics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/presentation/graphics_backend.h"
#include "engine/presentation/registry.h"
#include "engine/presentation/scene_renderer.h"
#include "engine/sprite.h"
#include "engine/ui.h"

namespace wb {

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
    // Rows are packed at four bytes a pixel: in an image 10 wide, pixel (3, 2) starts at byte (2 *
    // 10 + 3) * 4 = 92.
    const uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return Color::rgb(p[0], p[1], p[2], p[3]);
}

Graphics::Graphics(std::unique_ptr<detail::GraphicsBackend> backend, bool drawHeadlessFrames)
    : backend_(std::move(backend)),
      renderer_(std::make_unique<detail::SceneRenderer>(backend_->renderer(), backend_->pixelFormat())),
      drawHeadlessFrames_(drawHeadlessFrames) {
    renderer_->setPixelMover(
        [b = backend_.get()](const SDL_Rect& area, int dx, int dy) { return b->movePixels(area, dx, dy); });
    renderer_->setShownPixelMover([b = backend_.get()](const SDL_Rect& area, int dx, int dy) {
        return b->moveShownPixels(area, dx, dy);
    });
}

Graphics::~Graphics() {
    renderer_.reset();  // textures before the renderer that owns them
    backend_.reset();
}

bool Graphics::headless() const {
    return backend_->headless();
}
Vec2 Graphics::screenSize() const {
    return backend_->drawableSize();
}
float Graphics::pixelScale() const {
    return backend_->pixelScale();
}

Rect Graphics::viewport() const {
    Vec2 s = screenSize();
    if (s.x <= 0.f || s.y <= 0.f) return {0.f, 0.f, 0.f, 0.f};
    // The largest 9:16 rectangle that fits, centred: bars at the sides of wide windows, above and below
    // narrow ones. Whole pixels keep the picture sharp.
    float w = s.x, h = s.y;
    // At 1000 x 800 the ratio 1.25 exceeds 0.5625, so the width becomes 450 with bars of 275 at
    // the sides; at 450 x 1000 the height becomes 800 with bars of 100 above and below.
    if (w / h > kAspect) {
        w = std::floor(h * kAspect);
    } else {
        h = std::floor(w / kAspect);
    }
    return {std::floor((s.x - w) * 0.5f), std::floor((s.y - h) * 0.5f), w, h};
}

void Graphics::sampleInput(Input& input) {
    if (backend_->pumpEvents(Engine::current(), input)) forceRedraw_ = lostPicture_ = true;
}

void Graphics::inputApplied(Input& input) {
    UiFocus::update(input);
}

// Gathers changes without returning early: the seen versions, the camera state and the viewport
// must be brought up to date in the same call, or the next frame would report the same change
// again.
bool Graphics::sceneChanged() {
    detail::PresentationRegistry& reg = detail::registry();
    bool changed = forceRedraw_ || reg.changeCounter != lastChangeCounter_;
    forceRedraw_ = false;
    lastChangeCounter_ = reg.changeCounter;
    for (auto& t : reg.sprites) {
        uint64_t v = t.item->transform().version();
        if (v != t.seenVersion) {
            t.seenVersion = v;
            changed = true;
        }
    }
    for (auto& t : reg.graphics) {
        uint64_t v = t.item->transform().version();
        if (v != t.seenVersion) {
            t.seenVersion = v;
            changed = true;
        }
    }
    for (auto& t : reg.particles) {
        // Live particles move without a transform version changing, so having some counts as a
        // change.
        if (!t.item->particles().empty()) changed = true;
    }
    Camera* cam = Camera::main();
    // Without a main camera the state is a null pointer, zeros and a default colour, so gaining or
    // losing a camera also compares as different.
    CameraState now{cam, cam ? cam->transform().version() : 0, cam ? cam->orthographicSize : 0.f,
                    cam ? cam->backgroundColor : Color{}};
    if (!(now == camera_)) {
        camera_ = now;
        changed = true;
    }
    Rect vp = viewport();
    if (vp.x != lastViewport_.x || vp.y != lastViewport_.y || vp.w != lastViewport_.w ||
        vp.h != lastViewport_.h) {
        lastViewport_ = vp;
        changed = true;
    }
    return changed;
}

bool Graphics::render(bool inMemory) {
    const bool everything = lostPicture_ || detail::registry().redrawAll;
    lostPicture_ = false;
    detail::registry().redrawAll = false;
    return renderer_->render(viewport(), screenSize(), letterboxColor, clearColor, everything, inMemory);
}

int Graphics::batchesLastFrame() const {
    return renderer_->stats().batches;
}

std::size_t Graphics::picturesMade() const {
    return renderer_->picturesMade();
}

std::vector<std::string> Graphics::textsNotFitting() const {
    return renderer_->textsNotFitting();
}

void Graphics::draw() {
    drewLastFrame_ = false;
    if (backend_->headless() && !drawHeadlessFrames_) return;  // headless frames draw only when captured
    // Once a scroll on the screen has stopped for a while, the picture in memory is made whole again
    // (drawn whole once), so that it can be moved, shown or read back as it is.
    const bool repair = renderer_->behind() && ++framesSinceShownMove_ > kRepairAfterFrames;
    if (!sceneChanged() && !repair) return;
    if (!render(repair)) {
        ++framesUnchanged_;  // marked as changed, yet the same picture
        return;
    }
    if (renderer_->stats().movedShown) framesSinceShownMove_ = 0;
    renderer_->show();
    backend_->presentAreas(renderer_->shownAreas());
    drewLastFrame_ = true;
    ++framesDrawn_;
}

bool Graphics::animating() const {
    if (drewLastFrame_ || forceRedraw_ || renderer_->behind()) return true;  // behind: its repair is due
    if (Engine::hasCurrent() && Engine::current().tweens().count() > 0) return true;
    for (const auto& t : detail::registry().particles) {
        if (!t.item->hasStopped()) return true;
    }
    return false;
}

Image Graphics::capture() {
    sceneChanged();  // what is captured counts as seen
    render(true);
    renderer_->show();
    Image img;
    Vec2 s = screenSize();
    img.width = static_cast<int>(s.x);
    img.height = static_cast<int>(s.y);
    img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    if (SDL_RenderReadPixels(backend_->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(),
                             img.width * 4) != 0) {
        logError(str("the drawn frame could not be read back: ", SDL_GetError()));
        return {};
    }
    if (!backend_->headless()) {
        backend_->present();
        ++framesDrawn_;
    }
    return img;
}

Result<void> Graphics::saveScreenshot(const std::filesystem::path& file) {
    Image img = capture();
    if (img.empty()) return Error{"nothing was drawn"};
    // The surface borrows the pixels of img instead of copying them, so img has to outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.rgba.data(), img.width, img.height, 32,
                                                        img.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return Error{str("no surface for the screenshot: ", SDL_GetError())};
    int rc = IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    if (rc != 0)
        return Error{str("the screenshot could not be written to ", file.string(), ": ", IMG_GetError())};
    return Ok{};
}

void Graphics::waitForEvents(double seconds) {
    backend_->waitForEvents(seconds);
}

void Graphics::toggleFullscreen() {
    backend_->toggleFullscreen();
    forceRedraw_ = lostPicture_ = true;
}

void Graphics::setPartialRedraw(bool on) {
    renderer_->setPartialRedraw(on);
}

bool Graphics::partialRedraw() const {
    return renderer_->partialRedraw();
}

void Graphics::setScrollMoves(bool on) {
    renderer_->setMoves(on);
}

void Graphics::setScrollOnScreen(bool on) {
    renderer_->setShownMoves(on);
}

bool Graphics::movedOnScreenLastFrame() const {
    return drewLastFrame_ && renderer_->stats().movedShown;
}

bool Graphics::pictureBehindScreen() const {
    return renderer_->behind();
}

void Graphics::setTurnedCopies(bool on) {
    renderer_->setTurnedCopies(on);
}

bool Graphics::movedLastFrame() const {
    // The renderer's figures stay from its last rendering, so they count only if the last draw()
    // really drew.
    return drewLastFrame_ && renderer_->stats().moved;
}

int Graphics::areasLastFrame() const {
    return renderer_->stats().areas;
}

double Graphics::areaPixelsLastFrame() const {
    return renderer_->stats().areaPixels;
}

bool Graphics::fullscreen() const {
    return backend_->fullscreen();
}

std::optional<Graphics::WindowState> Graphics::windowState() const {
    WindowState w;
    if (!backend_->windowedSize(w.width, w.height)) return std::nullopt;
    w.fullscreen = backend_->fullscreen();
    w.display = backend_->display();
    return w;
}

}  // namespace wb
