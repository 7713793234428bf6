#pragma once
// LIFESAddCounter: the lives refill clock and its countdown label on the map.
//
// While a life is missing the counter gives one life back every refill period (game settings, 960 s with
// the shipped values), on the wall clock (InitScript::now()), whole seconds at a time. When it starts
// counting (on the first frame with a life missing after the counter was enabled or the application
// resumed) it first applies the time spent away since InitScript::DateOfExit: time away gives at most one
// life, unless it covers the refill of every missing life, in which case all lives come back at once.
//
// InitScript::DateOfExit is the moment up to which real time has been counted: the counter moves it to
// "now" whenever it counts time, so turning the counter off and on again never counts the same time twice.
// A DateOfExit in the future (the clock was set back) counts as no time away and restarts counting from the
// new "now"; a damaged one is logged and counts as "now". Neither ever gives lives.
//
// Needs a live InitScript; without one it does nothing.
#include <cstdint>
#include <string>

#include "engine/component.h"

namespace wb {

class LIFESAddCounter : public Component {
  public:
    std::string text;                    // what the label shows (counter_labels.h: refillCountdownText)
    float TotalTimeForRestLife = 900.f;  // seconds per life; taken from the profile at start
    bool startTimer = false;             // the refill clock is running in this object

    // Applies the time since InitScript::DateOfExit. True when the clock should run on (fewer than all
    // missing lives were earned); false when every life was restored (RestLifeTimer := 0).
    bool CheckPassedTime();
    // Counts `tick` seconds off the timer; gives a life when one second or less is left.
    void TimeCount(float tick);
    void ResetTimer();  // RestLifeTimer := TotalTimeForRestLife

    void start() override;
    void onEnable() override;
    void update() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;

  private:
    // Seconds from DateOfExit to now, and DateOfExit moved to now. 0 for a future, damaged or unset date.
    int64_t takeElapsedSeconds();
    void refreshText();
};

}  // namespace wb
