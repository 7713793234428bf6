#pragma once
// The popups of the map, built under its "Canvas" and registered with its MenuManager:
//   "MenuPlay"             the chosen level: its number, goal, best stars and score, and the play button
//   "MenuCongratulations"  every level on the map is finished (the router's CongratulationsMenu)
//   "MenuQuit"             the question before leaving the game (Escape with no popup open)
// and the strip along the top of the map ("TopStrip"): lives with the countdown to the next one (or
// "Full") and the button for the lives popup, gems with the button for the gems popup, and settings.
#include <array>

#include "engine/component.h"
#include "engine/routine.h"
#include "engine/engine.h"
#include "engine/ref.h"
#include "game/level/level_data.h"
#include "game/ui/menu_manager.h"

namespace wb {

// The strip's height in reference pixels.
inline constexpr float kMapStripHeight = 170.f;

// On the pre-level menu: when it opens the three stars hide and, 0.5 s later, as many of them show as the
// stored best stars of the stored "OpenLevel". Closing it sets the state Map.
class MenuPlay : public Component {
  public:
    MenuPlay() = default;
    MenuPlay(const MenuPlay& o) : Component(o), stars(o.stars) {}
    std::array<Ref<Object>, 3> stars;

    // The goal of the level chosen last (set when the level is chosen, shown by the menu).
    static inline TargetType chosenGoal = TargetType::Top;

    void onEnable() override;
    void onDisable() override;

  private:
    Routine showStars();
};

// The goal of a level type in a few words ("Free the creatures").
const char* goalTypeText(TargetType goal);

void buildMapPopups(MenuManager& menus, Object& canvas);
// The top strip under `canvas`.
Object& buildMapStrip(Object& canvas);

}  // namespace wb
