#pragma once
// The popups both scenes share, built under the scene's "Canvas" and registered with its MenuManager:
//   "MenuLifeShop"      lives and the countdown to the next one; refill every life for gems ("PriceRefill")
//   "MenuCurrencyShop"  the gem balance and the place of the video offer for gems (a later part fills it)
//   "MenuSettings"      sound and music switches, full screen, and (on the map) starting afresh after the
//                       question "MenuStartAfresh" and the Facebook login ("Facebook", MenuHooks::facebookLogin)
// and the loading overlay "CanvasLoading" with its first child "Loading", shown before a scene change.
//
// LiveLabel is the small label that shows a value read every frame (lives, gems, the countdown); its text is
// only set again when the value changes, so a still screen stays still.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "game/ui/animation_manager.h"
#include "game/ui/menu_manager.h"

namespace wb {

class LiveLabel : public Component {
  public:
    LiveLabel() = default;
    LiveLabel(const LiveLabel& o) : Component(o), source(o.source) {}
    std::function<std::string()> source;
    void update() override;
};

// The lives countdown the interface shows ("   Full" or "mm:ss"), from the scene's refill clock.
std::string livesCountdownText();

// A sound or music switch named `name` ("SoundOn", "MusicOn"): the "on" icon with its "off" indicator as
// first child; pressing it calls `toggle` of `manager` with the indicator.
void audioSwitch(Object& panel, const char* name, const char* onArt, const char* offArt, Vec2 position,
                 AnimationManager& manager, void (AnimationManager::*toggle)(Object&));

// Builds the shared popups; `onMap` adds starting afresh to the settings.
void buildSharedPopups(MenuManager& menus, Object& canvas, bool onMap);
// The loading overlay (its own canvas above every other) and the menus' showLoading hook.
Object& buildLoadingOverlay(Engine& engine);

}  // namespace wb
