/*
 * Turns wall-clock time into lives. Each frame update() takes the whole seconds between
 * InitScript::DateOfExit and now and hands them to TimeCount(), which runs
 * InitScript::RestLifeTimer down and grants a life near its end. While startTimer is false, the
 * first frame with a life missing goes through CheckPassedTime() instead, which can restore every
 * life at once. The timer, the lives and the date are InitScript statics, so they do not belong to
 * this object.
 */
#include "game/progress/lifes_add_counter.h"

#include "engine/log.h"
#include "game/progress/counter_labels.h"
#include "game/progress/exit_time.h"
#include "game/progress/init_script.h"

namespace wb {

void LIFESAddCounter::start() {
    if (InitScript::Instance) {
        TotalTimeForRestLife = InitScript::Instance->refillPeriodSeconds();
    } else {
        logWarning("Lives counter: no profile; the refill clock stays stopped");
    }
}

void LIFESAddCounter::onEnable() {
    startTimer = false;
}

void LIFESAddCounter::onApplicationPause(bool paused) {
    if (paused) {
        InitScript::DateOfExit = formatExitTime(InitScript::now());
    } else {
        startTimer = false;  // the next frame applies the time spent away
    }
}

void LIFESAddCounter::onApplicationQuit() {
    InitScript::DateOfExit = formatExitTime(InitScript::now());
}

// Reading the time also consumes it: with the marker at 100 and now at 103 this returns 3 and
// moves the marker to 103, so a second call in the same second returns 0.
int64_t LIFESAddCounter::takeElapsedSeconds() {
    const int64_t now = InitScript::now();
    const ExitTime exit = parseExitTime(InitScript::DateOfExit);
    int64_t elapsed = 0;
    switch (exit.state) {
        case ExitTime::State::unset:
            break;
        case ExitTime::State::damaged:
            logWarning(str("Lives counter: the time of leaving \"", InitScript::DateOfExit,
                           "\" is not readable; counting from now"));
            break;
        case ExitTime::State::valid:
            // A moment in the future means the clock was set back: no time away, count on from the new now.
            elapsed = exit.seconds < now ? now - exit.seconds : 0;
            break;
    }
    const std::string marker = formatExitTime(now);
    if (InitScript::DateOfExit != marker) InitScript::DateOfExit = marker;
    return elapsed;
}

bool LIFESAddCounter::CheckPassedTime() {
    const int64_t elapsed = takeElapsedSeconds();
    const int missing = InitScript::CapOfLife - InitScript::Lifes;
    // With 960 s per life and 2 lives missing the limit is 1920: 1920 s away still goes through
    // TimeCount() for one life at most, 1921 s restores both.
    if (static_cast<double>(elapsed) <= static_cast<double>(TotalTimeForRestLife) * missing) {
        TimeCount(static_cast<float>(elapsed));
        return true;
    }
    // Away long enough to refill every missing life.
    if (InitScript::Instance) InitScript::Instance->RestoreLifes();
    // Zero makes the next counted tick open a full new period.
    InitScript::RestLifeTimer = 0.f;
    return false;
}

void LIFESAddCounter::ResetTimer() {
    InitScript::RestLifeTimer = TotalTimeForRestLife;
}

void LIFESAddCounter::TimeCount(float tick) {
    if (InitScript::RestLifeTimer <= 0.f) {
        ResetTimer();  // a new period starts; this tick is not counted
        return;
    }
    InitScript::RestLifeTimer -= tick;
    // From 960, one-second ticks grant the life at the 959th, when 1 is left. With all lives held
    // the timer runs on to zero or below, and the following tick resets it.
    if (InitScript::RestLifeTimer <= 1.f && InitScript::Lifes < InitScript::CapOfLife) {
        if (InitScript::Instance) InitScript::Instance->AddLife(1);
        ResetTimer();
    }
}

void LIFESAddCounter::update() {
    if (!InitScript::Instance) return;
    if (!startTimer) {
        if (InitScript::Lifes < InitScript::CapOfLife) {
            if (CheckPassedTime()) startTimer = true;
        } else {
            // The result is dropped but the marker still moves; otherwise a life spent later would
            // be credited with time from before it was missing.
            takeElapsedSeconds();  // with every life held, passing time earns nothing
        }
    } else {
        const int64_t elapsed = takeElapsedSeconds();
        if (elapsed > 0) TimeCount(static_cast<float>(elapsed));
    }
    refreshText();
}

void LIFESAddCounter::refreshText() {
    text = refillCountdownText(InitScript::Lifes, InitScript::CapOfLife, InitScript::RestLifeTimer,
                               InitScript::Instance ? InitScript::Instance->TotalTimeForRestLifeHours : 0.f);
}

}  // namespace wb
