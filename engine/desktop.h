#pragma once
// What the desktop offers outside the game's window: its browser or mail program for an address, and the
// clipboard. Both answer false (and log why) when the desktop cannot do it, e.g. in a headless run.
#include <string>

namespace wb {

// Opens an https: or mailto: address with the desktop's program for it; other schemes are refused.
bool openExternalUrl(const std::string& url);
// Puts text on the desktop's clipboard.
bool copyToClipboard(const std::string& text);

}  // namespace wb
