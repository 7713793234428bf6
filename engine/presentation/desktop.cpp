#include "engine/desktop.h"

#include <SDL.h>

#include "engine/log.h"

namespace wb {

bool openExternalUrl(const std::string& url) {
    // Only addresses for a browser or a mail program: never a file, a program or a custom handler.
    if (!url.starts_with("https://") && !url.starts_with("mailto:")) {
        logWarning("an address of another kind was not opened");
        return false;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (SDL_OpenURL(url.c_str()) != 0) {
        logWarning(str("the desktop cannot open the address: ", SDL_GetError()));
        return false;
    }
    return true;
}

bool copyToClipboard(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        logWarning(str("the clipboard cannot be set: ", SDL_GetError()));
        return false;
    }
    return true;
}

}  // namespace wb
