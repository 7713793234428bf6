#include "app/window_memory.h"

#include "engine/log.h"
#include "game/progress/profile_keys.h"

namespace wb::app {

namespace {

bool remembers(const Options& options) { return !options.headless && !options.sizeGiven; }

bool sane(int w, int h) {
    return w >= kMinWindowWidth && h >= kMinWindowHeight && w <= kMaxWindowSide && h <= kMaxWindowSide;
}

}  // namespace

GraphicsOptions windowOptions(const Options& options, const SettingsStore& store) {
    GraphicsOptions go;
    go.width = options.width;
    go.height = options.height;
    if (!remembers(options)) return go;
    if (store.hasKey(keys::WindowWidth) || store.hasKey(keys::WindowHeight)) {
        const int w = store.getInt(keys::WindowWidth, 0), h = store.getInt(keys::WindowHeight, 0);
        if (sane(w, h)) {
            go.width = w;
            go.height = h;
        } else {
            logWarning(str("the remembered window size ", w, "x", h, " is not usable; opening at ", go.width, "x",
                           go.height));
        }
    }
    go.fullscreen = store.getInt(keys::FullScreen, 0) != 0;
    // Whether that display is there is for the window to find out.
    if (const int display = store.getInt(keys::WindowDisplay, -1); display >= 0 && display <= kMaxDisplay) {
        go.display = display;
    }
    return go;
}

bool rememberWindow(SettingsStore& store, const Options& options, const Graphics::WindowState& state) {
    if (!remembers(options)) return false;
    const bool sizeOk = sane(state.width, state.height);
    const bool displayOk = state.display >= 0 && state.display <= kMaxDisplay;
    const bool same = store.getInt(keys::FullScreen, 0) == (state.fullscreen ? 1 : 0) &&
                      (!displayOk || store.getInt(keys::WindowDisplay, 0) == state.display) &&
                      (!sizeOk || (store.getInt(keys::WindowWidth, 0) == state.width &&
                                   store.getInt(keys::WindowHeight, 0) == state.height));
    if (same) return false;
    if (sizeOk) {
        store.setInt(keys::WindowWidth, state.width);
        store.setInt(keys::WindowHeight, state.height);
    }
    store.setInt(keys::FullScreen, state.fullscreen ? 1 : 0);
    if (displayOk) store.setInt(keys::WindowDisplay, state.display);
    store.save();
    return true;
}

}  // namespace wb::app
