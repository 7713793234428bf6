#pragma once
// The window's X display has no window manager (plain X, Xvfb): a desktop full screen asked of SDL then
// never resizes the window, so the backend makes the window cover the display itself. False on other
// video drivers and when it cannot be told.
struct SDL_Window;

namespace wb::detail {

bool x11WithoutWindowManager(SDL_Window* window);

}  // namespace wb::detail
