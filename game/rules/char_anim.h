#pragma once
// CharAnim: the launcher character's reactions to the game state. It keeps the animator's "Idle" flag and
// fires its triggers through two slots that the presentation connects to the character's animation:
//   Playing     "Idle" := true (only when it was false)
//   OutOfMoves  "Idle" := false
//   WinBanner   trigger "Win"
//   Throw()     trigger "Throw" (called by the launcher when a bubble is shot)
#include <functional>
#include <string_view>

#include "engine/component.h"
#include "engine/event.h"
#include "game/shared/game_state.h"

namespace wb {

class CharAnim : public Component {
  public:
    CharAnim() = default;
    // Templates copy the slots; the subscription starts fresh.
    CharAnim(const CharAnim& other)
        : Component(other),
          setIdleFlag(other.setIdleFlag),
          fireTrigger(other.fireTrigger),
          idle_(other.idle_) {}

    // Called whenever the "Idle" flag changes, with its new value.
    std::function<void(bool idle)> setIdleFlag;
    // Called for each fired trigger ("Win", "Throw").
    std::function<void(std::string_view trigger)> fireTrigger;

    bool idle() const { return idle_; }
    void Throw();

    void onEnable() override;
    void onDisable() override;

  private:
    void onStatus(GameState status);
    void setIdle(bool idle);
    void trigger(std::string_view name);

    bool idle_ = false;
    Subscription statusHook_;
};

}  // namespace wb
