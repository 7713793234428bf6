#pragma once
// OnlineHooks: what the online layer needs from parts of the game that live above it or are not built yet
// (the level map, the avatar store, analytics). Each slot is a std::function; an empty slot does the
// default written beside it, so signing in and cloud progress work without a map and tests fill in only
// what they watch.
//
// Main thread only.
#include <functional>
#include <string>

namespace wb::online {

struct OnlineHooks {
    // The level map re-reads the stars of its markers from the settings store. Empty: no map, nothing.
    std::function<void()> refreshMap;
    // A random default avatar reference ("gs://...") of the avatar store. Empty: none (a guest keeps no
    // avatar).
    std::function<std::string()> randomDefaultAvatar;
    // Reports a login with the sign-in kind's name to analytics. Empty: nothing reported.
    std::function<void(const std::string& authType)> reportLogin;
    // The number of levels the game has. Empty: the level files of the content folder are counted.
    std::function<int()> levelCount;
};

OnlineHooks& onlineHooks();

}  // namespace wb::online
