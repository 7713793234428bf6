#pragma once
// Banners whose animation ends in a state change. The scene plays their animation and calls Stop() when it
// ends; how they look and move is up to the scene.
#include "engine/component.h"

namespace wb {

// The "PreTutorial" banner under "Canvas", shown before play (GameEvent::ShowPreTutorial). When it becomes
// active it plays the first swish clip; Stop() plays the second, sets Tutorial (the tutorial on level 1
// and the teaching levels, Playing on any other level) and hides the banner.
class PreTutorial : public Component {
  public:
    void onEnable() override;
    void Stop();
};

// The banner played after a won level; Stop() opens the win menu (WinMenu).
class PreWinBanner : public Component {
  public:
    void Stop();
};

}  // namespace wb
