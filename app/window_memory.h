#pragma once
// The window remembered across runs: its size (window points, outside full screen), whether it was full
// screen and the display it was on, kept in the player's settings store ("WindowWidth", "WindowHeight",
// "FullScreen", "WindowDisplay") and used at the next start unless --size names a size (a run with --size
// leaves the remembered window alone). A display that is not there any more opens the window on the first.
// Headless runs neither use nor change it.
#include <optional>

#include "app/options.h"
#include "engine/graphics.h"
#include "engine/settings_store.h"

namespace wb::app {

// The smallest and largest remembered size taken at start; anything else in the store is ignored.
inline constexpr int kMinWindowWidth = 180, kMinWindowHeight = 320, kMaxWindowSide = 8192;
inline constexpr int kMaxDisplay = 63;  // a stored display index beyond this is ignored

// The window options for this run: the command line's, with the remembered window where it applies.
GraphicsOptions windowOptions(const Options& options, const SettingsStore& store);

// Writes the window's state when it differs from what is stored (and saves); returns whether it wrote.
bool rememberWindow(SettingsStore& store, const Options& options, const Graphics::WindowState& state);

}  // namespace wb::app
