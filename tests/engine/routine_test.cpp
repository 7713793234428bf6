/*
 * Checks on which frame a suspended routine resumes and what ends it early. Most tests start
 * coroutines on a Host component, step the engine with runFrames and compare recorded frame
 * numbers or tick counts with exact values. The endless ticker serves as a probe: its counter
 * grows by one on each frame in which it is still alive. The scheduler's own count then shows
 * whether finished or orphaned routines were removed, and the last test reads its wake time
 * without running a frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "engine_support.h"

namespace {

using wbtest::kFrame;
using wbtest::runFrames;

// Adds nothing to Component; it is there to own routines, so that a test can disable, deactivate
// or destroy the owner.
struct Host : wb::Component {};

// Each routine records the frame (and the stage) on which it resumes.
struct WaitCase {
    const char* name;
    // The lambdas take everything by parameter: a coroutine keeps its parameters in its frame, but
    // would reach captures through the closure object.
    std::function<wb::Routine(std::vector<uint64_t>&, wb::Engine&)> routine;
    std::vector<uint64_t> frames;  // engine frame counts at which the routine got past each wait
};

// Keeps references to out and e across the wait, so both must outlive the routine.
wb::Routine waitSeconds(std::vector<uint64_t>& out, wb::Engine& e, double s) {
    co_await wb::seconds(s);
    out.push_back(e.time().frameCount);
}

// With a start in frame 1, 0.5 s is 0.5 * 60 = 30 frames, which gives 31, and 0.05 s is 3 frames,
// which gives 4.
TEST(Routines, TheFrameOnWhichEachWaitResumes) {
    // Routines start during frame 1 (from update) and run until their first wait at once.
    // Frames are 1/60 s; physics steps (0.02 s) happen in frames 2, 3, 4, 5, 6, 8, ...
    std::vector<WaitCase> cases = {
        {"next frame",
         [](auto& out, wb::Engine& e) -> wb::Routine {
             co_await wb::nextFrame();
             out.push_back(e.time().frameCount);
             co_await wb::nextFrame();
             out.push_back(e.time().frameCount);
         },
         {2, 3}},
        {"0.0001 s means the next frame", [](auto& out, wb::Engine& e) { return waitSeconds(out, e, 0.0001); }, {2}},
        {"half a second is 30 frames later", [](auto& out, wb::Engine& e) { return waitSeconds(out, e, 0.5); }, {31}},
        {"next physics step",
         [](auto& out, wb::Engine& e) -> wb::Routine {
             co_await wb::nextFixedStep();
             out.push_back(e.time().frameCount);
             co_await wb::nextFixedStep();
             out.push_back(e.time().frameCount);
         },
         {2, 3}},
        {"end of frame is the same frame, then the next",
         [](auto& out, wb::Engine& e) -> wb::Routine {
             co_await wb::endOfFrame();
             out.push_back(e.time().frameCount);
             co_await wb::endOfFrame();
             out.push_back(e.time().frameCount);
         },
         {1, 2}},
        {"condition tested from the next frame on",
         [](auto& out, wb::Engine& e) -> wb::Routine {
             co_await wb::until([&e] { return e.time().frameCount >= 4; });
             out.push_back(e.time().frameCount);
         },
         {4}},
        {"awaiting another routine",
         [](auto& out, wb::Engine& e) -> wb::Routine {
             co_await waitSeconds(out, e, 0.05);
             // The added 100 tells the outer routine's entry from the inner one's: 104 means that
             // the outer resumed in frame 4, the same frame in which the inner ended.
             out.push_back(e.time().frameCount + 100);
         },
         {4, 104}},
    };
    for (auto& c : cases) {
        wb::Engine e;
        auto& host = e.createObject("host").addComponent<Host>();
        std::vector<uint64_t> got;
        struct Starter : wb::Component {
            std::function<void()> go;
            void update() override {
                // The exchange empties go before the call, so later updates find nothing and the
                // routine starts once.
                if (go) std::exchange(go, nullptr)();
            }
        };
        e.createObject("starter").addComponent<Starter>().go = [&] { host.startRoutine(c.routine(got, e)); };
        // The longest wait ends in frame 31, so 40 frames let every case finish.
        runFrames(e, 40);
        EXPECT_EQ(got, c.frames) << c.name;
        EXPECT_EQ(e.scheduler().count(), 0u) << c.name;
    }
}

// Never returns by itself. Started between frames, it ticks for the first time in the very next
// frame, so n frames give n ticks.
wb::Routine ticker(int& ticks) {
    for (;;) {
        co_await wb::nextFrame();
        ++ticks;
    }
}

TEST(Routines, StopWithInactiveObjectButNotWithDisabledComponent) {
    wb::Engine e;
    auto& o = e.createObject("o");
    auto& host = o.addComponent<Host>();
    int ticks = 0;
    host.startRoutine(ticker(ticks));
    runFrames(e, 3);
    EXPECT_EQ(ticks, 3);

    host.setEnabled(false);
    runFrames(e, 3);
    EXPECT_EQ(ticks, 6) << "a disabled component keeps its routines";

    o.setActive(false);
    runFrames(e, 3);
    o.setActive(true);
    runFrames(e, 3);
    EXPECT_EQ(ticks, 6) << "deactivating the object stopped the routine for good";
    // A non-zero id means the start was accepted: after reactivation the object takes new
    // routines, though the old one is gone.
    EXPECT_EQ(host.startRoutine(ticker(ticks)) != 0, true);
}

TEST(Routines, StopOneOrAllAndDestroyTheOwner) {
    wb::Engine e;
    auto& o = e.createObject("o");
    auto& host = o.addComponent<Host>();
    int a = 0, b = 0;
    auto ida = host.startRoutine(ticker(a));
    host.startRoutine(ticker(b));
    runFrames(e, 2);
    host.stopRoutine(ida);
    EXPECT_FALSE(host.isRoutineRunning(ida));
    runFrames(e, 2);
    // Both ticked for two frames; a was stopped there while b went on to 4, so stopping by id
    // leaves the owner's other routines alone.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    host.stopAllRoutines();
    runFrames(e, 2);
    EXPECT_EQ(b, 4);

    host.startRoutine(ticker(b));
    // Destroyed before the new routine has had a frame: b stays at 4 and the scheduler must end up
    // empty.
    e.destroy(o);
    runFrames(e, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(e.scheduler().count(), 0u);
}

TEST(Routines, ARoutineMayStopItselfOrDestroyItsObject) {
    wb::Engine e;
    auto& o = e.createObject("o");
    auto& host = o.addComponent<Host>();
    std::vector<int> seen;
    struct Local {
        static wb::Routine run(Host& h, std::vector<int>& seen, wb::Object& obj) {
            seen.push_back(1);
            co_await wb::nextFrame();
            seen.push_back(2);
            // The next line still uses h, so the test relies on the component living on after
            // destroy() has been called on its object.
            wb::destroy(obj);
            h.stopAllRoutines();  // stopping the running routine takes effect at its next wait
            co_await wb::nextFrame();
            seen.push_back(3);
        }
    };
    host.startRoutine(Local::run(host, seen, o));
    runFrames(e, 4);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Routines, NestedRoutineStopsWithItsParent) {
    wb::Engine e;
    auto& host = e.createObject("o").addComponent<Host>();
    int inner = 0;
    struct Local {
        static wb::Routine outer(int& n) { co_await ticker(n); }
    };
    // The id belongs to the outer routine, yet the one doing the ticking is the inner: inner stays
    // at 3 if the stop reaches down the chain.
    auto id = host.startRoutine(Local::outer(inner));
    runFrames(e, 3);
    host.stopRoutine(id);
    runFrames(e, 3);
    EXPECT_EQ(inner, 3);
}

TEST(Routines, CannotStartOnAnInactiveObject) {
    wb::Engine e;
    auto& o = e.createObject("o");
    auto& host = o.addComponent<Host>();
    o.setActive(false);
    int n = 0;
    wb::LogCapture capture;
    // An id of 0 means not started, which callers can test for; the log says why.
    EXPECT_EQ(host.startRoutine(ticker(n)), 0u);
    EXPECT_TRUE(capture.contains("inactive"));
}

}  // namespace

namespace {

TEST(Routines, TheSchedulerTellsWhenTheNextTimedRoutineIsDue) {
    wb::Engine e;
    auto& host = e.createObject("o").addComponent<Host>();
    EXPECT_EQ(e.scheduler().nextWakeTime(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(e.scheduler().hasPollingWaits());
    std::vector<uint64_t> out;
    host.startRoutine(waitSeconds(out, e, 2.0));
    host.startRoutine(waitSeconds(out, e, 0.5));
    // The earliest of the timed waits counts, not the first one started: 0.5 rather than 2.0.
    EXPECT_NEAR(e.scheduler().nextWakeTime(), 0.5, 1e-9);
    EXPECT_FALSE(e.scheduler().hasPollingWaits());
    int ticks = 0;
    host.startRoutine(ticker(ticks));
    // A wait for the next frame has no due time, so it counts as polling, while the two timed
    // waits above did not.
    EXPECT_TRUE(e.scheduler().hasPollingWaits());
}

}  // namespace
