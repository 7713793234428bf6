/*
 * Plays clips on one object and checks what comes out: the transform's pose, clip events and ends,
 * state changes, colour and sprite sinks, and what a copy takes over from a template. Tests on the
 * fixture add states, step the headless engine by chosen frame lengths, then read the transform,
 * the Animator's state and the two lists its signals fill. The first state added is the one that
 * starts, so many tests never call play. Time advances by the lengths passed to the engine, not by
 * a clock, so expected values can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "tests/engine/engine_support.h"

namespace {

using wb::AnimationClip;
using wb::Animator;
using wb::AnimatorCondition;
using wb::Vec2;

// An object with an Animator in a headless engine; counts clip ends and collects clip events.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        anim.clipEnded.add([this](const std::string& clip) { ended.push_back(clip); });
        anim.eventFired.add([this](const std::string& e) { events.push_back(e); });
    }
    // The order of these members matters: they are initialised top to bottom, obj needs the engine
    // and anim needs obj.
    wb::Engine engine;
    wb::Object& obj = engine.createObject("Banner");
    Animator& anim = obj.addComponent<Animator>();
    std::vector<std::string> ended;
    std::vector<std::string> events;
};

TEST_F(AnimatorTest, ClipDrivesTheLocalTransformAtAndBetweenKeys) {
    wb::Object& parent = engine.createObject("Parent");
    // The offset tells local from world space: the clip ends at local x = 2, so the world x must
    // then be 12.
    parent.transform().setLocalPosition({10.f, 0.f});
    obj.setParent(&parent, false);
    anim.addState(AnimationClip("open")
                      .positionKey(0.f, {0.f, 0.f})
                      .positionKey(1.f, {2.f, -4.f})
                      .rotationKey(0.f, 0.f)
                      .rotationKey(1.f, 90.f)
                      .scaleKey(0.f, {1.f, 1.f})
                      .scaleKey(0.5f, {2.f, 3.f}));
    struct Case {
        Vec2 position;
        float rotation;
        Vec2 scale;
    };
    // One frame of 0.25 s per case; the scale reaches its last key at 0.5 s.
    const Case cases[] = {
        {{0.5f, -1.f}, 22.5f, {1.5f, 2.f}},  // t = 0.25
        {{1.f, -2.f}, 45.f, {2.f, 3.f}},     // t = 0.5
        {{1.5f, -3.f}, 67.5f, {2.f, 3.f}},   // t = 0.75
        {{2.f, -4.f}, 90.f, {2.f, 3.f}},     // t = 1, the end
        {{2.f, -4.f}, 90.f, {2.f, 3.f}},     // held there
    };
    // The clip has no given length, so its last key makes it 1 s long. At t = 0.25 the position is
    // a quarter of (2, -4), the rotation a quarter of 90, and the scale halfway to its 0.5 s key:
    // (1.5, 2).
    for (const Case& c : cases) {
        engine.frame(0.25f);
        const wb::Transform& t = obj.transform();
        EXPECT_FLOAT_EQ(t.localPosition().x, c.position.x) << anim.time();
        EXPECT_FLOAT_EQ(t.localPosition().y, c.position.y) << anim.time();
        EXPECT_FLOAT_EQ(t.localRotation(), c.rotation) << anim.time();
        EXPECT_EQ(t.localScale(), c.scale) << anim.time();
    }
    EXPECT_FLOAT_EQ(obj.transform().position().x, 12.f);  // local to the parent
    // Reaching the end stops playback but does not leave the state: with no transition, "open"
    // stays current.
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_EQ(anim.currentState(), "open");
}

TEST_F(AnimatorTest, TracksWithoutKeysLeaveTheTransformAlone) {
    // Values other than the defaults, so a clip that reset its keyless tracks would be noticed.
    obj.transform().setLocalRotation(30.f);
    obj.transform().setLocalScale({2.f, 2.f});
    anim.addState(AnimationClip("slide").positionKey(0.f, {0.f, 0.f}).positionKey(1.f, {1.f, 0.f}));
    engine.frame(0.5f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(obj.transform().localRotation(), 30.f);
    EXPECT_EQ(obj.transform().localScale(), (Vec2{2.f, 2.f}));
}

TEST_F(AnimatorTest, LoopingClipWrapsAndFiresItsEventsEveryCycle) {
    anim.addState(AnimationClip("bob", 1.f, true)
                      .positionKey(0.f, {0.f, 0.f})
                      .positionKey(1.f, {1.f, 0.f})
                      .event(0.5f, "mid"));
    // The summed time modulo the 1 s length: the third frame reaches 1.125 and wraps to 0.125, the
    // sixth reaches 2.25 and wraps to 0.25.
    const float expectedX[] = {0.375f, 0.75f, 0.125f, 0.5f, 0.875f, 0.25f};
    // The second frame passes 0.5. The fourth lands exactly on it (1.5 s in all) and counts at
    // once, so the fifth must not fire it again.
    const std::size_t expectedEvents[] = {0, 1, 1, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        engine.frame(0.375f);
        EXPECT_NEAR(obj.transform().localPosition().x, expectedX[i], 1e-5f) << i;
        EXPECT_EQ(events.size(), expectedEvents[i]) << i;
    }
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_TRUE(ended.empty());  // a looping clip never ends
}

TEST_F(AnimatorTest, LongFrameOverATinyLoopDoesNotHang) {
    anim.addState(AnimationClip("spin", 0.001f, true).rotationKey(0.f, 0.f).rotationKey(0.001f, 360.f));
    // One frame covers about 10,000 cycles here, and the time must still end up inside [0,
    // length).
    engine.frame(10.f);
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_GE(anim.time(), 0.f);
    EXPECT_LT(anim.time(), 0.001f);
}

TEST_F(AnimatorTest, EndFiresExactlyOncePerPlay) {
    int endActions = 0;
    // The two events sit on the clip's boundaries, time 0 and the exact end; both must fire, and
    // once per play.
    anim.addState(AnimationClip("pop", 0.5f)
                      .scaleKey(0.f, {0.f, 0.f})
                      .scaleKey(0.5f, {1.f, 1.f})
                      .event(0.f, "begin")
                      .event(0.5f, "last")
                      .onEnd([&](wb::Object& o) {
                          EXPECT_EQ(&o, &obj);
                          ++endActions;
                      }));
    // Twice the clip's length, so an end or event that repeated after the clip stopped would show
    // in the counts.
    wbtest::runFrames(engine, 60);  // 1 s at 1/60 s
    EXPECT_EQ(ended, std::vector<std::string>{"pop"});
    EXPECT_EQ(endActions, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "last"}));
    EXPECT_EQ(obj.transform().localScale(), (Vec2{1.f, 1.f}));  // exactly the last key

    // Playing the state that is already current restarts it, which also arms its events and its
    // end again.
    anim.play("pop");
    EXPECT_EQ(obj.transform().localScale(), (Vec2{0.f, 0.f}));  // the first pose at once
    wbtest::runFrames(engine, 60);
    EXPECT_EQ(ended.size(), 2u);
    EXPECT_EQ(endActions, 2);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(AnimatorTest, EmptyNonLoopingClipEndsOnItsFirstFrame) {
    // With no length, keys or events the length is 0, so the first frame already reaches the end.
    // The later frames check that a clip standing at its end does not end again.
    anim.addState(AnimationClip("flash"));
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(ended.size(), 1u);
    wbtest::runFrames(engine, 5);
    EXPECT_EQ(ended.size(), 1u);
}

// A launcher character: idle loops; "Throw" and "Win" play once; a flag switches idle and sad.
class CharacterTest : public AnimatorTest {
protected:
    CharacterTest() {
        // Idle comes first and so is the starting state. An empty `from` lets "win" be entered
        // from other states, while "throw" goes back to idle by its end alone, with no condition.
        anim.addState(AnimationClip("idle", 1.f, true))
            .addState(AnimationClip("throw", 0.5f))
            .addState(AnimationClip("win", 0.5f))
            .addState(AnimationClip("sad", 1.f, true))
            .addTransition({.from = "", .to = "win", .conditions = {AnimatorCondition::trigger("Win")}})
            .addTransition(
                {.from = "idle", .to = "throw", .conditions = {AnimatorCondition::trigger("Throw")}})
            .addTransition({.from = "throw", .to = "idle", .afterEnd = true})
            .addTransition({.from = "idle", .to = "sad", .conditions = {AnimatorCondition::isFalse("Idle")}})
            .addTransition({.from = "sad", .to = "idle", .conditions = {AnimatorCondition::isTrue("Idle")}});
        // Set before the first frame because an unset flag reads as false, which would satisfy the
        // isFalse condition and send idle to "sad".
        anim.setBool("Idle", true);
        engine.frame(wbtest::kFrame);
    }
};

TEST_F(CharacterTest, TriggerTakesItsTransitionAndIsConsumed) {
    EXPECT_EQ(anim.currentState(), "idle");
    anim.setTrigger("Throw");
    EXPECT_TRUE(anim.isTriggerSet("Throw"));
    // Setting the trigger only stores it; the transition is taken, and the trigger used up, during
    // the next frame.
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(anim.currentState(), "throw");
    EXPECT_FALSE(anim.isTriggerSet("Throw"));

    wbtest::runFrames(engine, 40);  // past the throw's end: back to idle, and it stays there
    EXPECT_EQ(anim.currentState(), "idle");
    EXPECT_EQ(ended, std::vector<std::string>{"throw"});
    // A trigger that had not been consumed would start another throw in these frames.
    wbtest::runFrames(engine, 40);
    EXPECT_EQ(anim.currentState(), "idle");
}

TEST_F(CharacterTest, TriggerWaitsUntilATransitionCanUseIt) {
    anim.setTrigger("Win");
    engine.frame(wbtest::kFrame);
    ASSERT_EQ(anim.currentState(), "win");
    anim.setTrigger("Throw");  // "throw" is reached from idle only
    // About 0.17 s, well short of win's 0.5 s, so win is still playing while the trigger stays
    // pending.
    wbtest::runFrames(engine, 10);
    EXPECT_EQ(anim.currentState(), "win");
    EXPECT_TRUE(anim.isTriggerSet("Throw"));
    // play moves to idle without any transition; the waiting trigger then finds its idle-to-throw
    // transition on the next frame.
    anim.play("idle");
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(anim.currentState(), "throw");
    EXPECT_FALSE(anim.isTriggerSet("Throw"));

    anim.setTrigger("Ghost");  // no transition uses it
    anim.resetTrigger("Ghost");
    EXPECT_FALSE(anim.isTriggerSet("Ghost"));
}

TEST_F(CharacterTest, AnyStateTransitionDoesNotRestartItsOwnTarget) {
    anim.setTrigger("Win");
    engine.frame(0.25f);
    ASSERT_EQ(anim.currentState(), "win");
    // Read rather than assumed, so the check does not depend on how much of the transition frame
    // was spent in "win".
    const float t = anim.time();
    anim.setTrigger("Win");
    engine.frame(0.125f);
    EXPECT_EQ(anim.currentState(), "win");
    EXPECT_FLOAT_EQ(anim.time(), t + 0.125f);  // not restarted
    EXPECT_TRUE(anim.isTriggerSet("Win"));     // and the trigger waits
}

TEST_F(CharacterTest, FlagConditionsFollowTheFlag) {
    anim.setBool("Idle", false);
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(anim.currentState(), "sad");
    wbtest::runFrames(engine, 10);
    EXPECT_EQ(anim.currentState(), "sad");  // a flag is not consumed, and the state is not restarted
    // Eleven frames have passed since the flag changed, about 0.18 s, so a time above 0.1 means
    // "sad" kept running.
    EXPECT_GT(anim.time(), 0.1f);
    anim.setBool("Idle", true);
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(anim.currentState(), "idle");
    EXPECT_TRUE(anim.getBool("Idle"));
    EXPECT_FALSE(anim.getBool("NeverSet"));
}

TEST_F(AnimatorTest, SinksReceiveColourAndSpriteKeys) {
    std::vector<wb::Color> colours;
    std::vector<std::string> sprites;
    anim.setColorSink([&](wb::Color c) { colours.push_back(c); });
    anim.setSpriteSink([&](const std::string& s) { sprites.push_back(s); });
    anim.addState(AnimationClip("blink", 1.f, true)
                      .colorKey(0.f, wb::Color::white())
                      .colorKey(1.f, wb::Color::clear())
                      .spriteKey(0.f, "eyes_open")
                      .spriteKey(0.5f, "eyes_shut"));
    engine.frame(0.25f);
    ASSERT_FALSE(colours.empty());
    // A quarter of the way from white to clear, and clear is zero in red as well as alpha, so both
    // channels read 0.75.
    EXPECT_FLOAT_EQ(colours.back().a, 0.75f);
    EXPECT_FLOAT_EQ(colours.back().r, 0.75f);
    EXPECT_EQ(sprites, std::vector<std::string>{"eyes_open"});  // once, not every frame
    // These two frames reach 0.5 and then 0.75. The sprite changes on the first, exactly at its
    // key, and the second must not send it again.
    engine.frame(0.25f);
    engine.frame(0.25f);
    EXPECT_EQ(sprites, (std::vector<std::string>{"eyes_open", "eyes_shut"}));
    engine.frame(0.5f);  // wraps to 0.25
    EXPECT_EQ(sprites, (std::vector<std::string>{"eyes_open", "eyes_shut", "eyes_open"}));
    EXPECT_FLOAT_EQ(colours.back().a, 0.75f);
}

TEST_F(AnimatorTest, SpeedScalesAndGameTimeScaleFreezes) {
    anim.addState(AnimationClip("slide", 2.f).positionKey(0.f, {0.f, 0.f}).positionKey(2.f, {2.f, 0.f}));
    anim.setSpeed(2.f);
    // 0.25 s at speed 2 advances the clip by 0.5 s, and the slide moves one unit per second.
    engine.frame(0.25f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().x, 0.5f);
    // A negative speed is clamped to 0, so the clip stands still instead of running backwards.
    anim.setSpeed(-1.f);
    EXPECT_FLOAT_EQ(anim.speed(), 0.f);
    engine.frame(0.25f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().x, 0.5f);
    anim.setSpeed(1.f);
    engine.time().timeScale = 0.f;
    engine.frame(0.25f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().x, 0.5f);
    engine.time().timeScale = 1.f;
    // Frozen time is not caught up: only this frame's 0.25 is added to the earlier 0.5.
    engine.frame(0.25f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().x, 0.75f);
}

// Popups play their opening animation each time they are shown.
TEST_F(AnimatorTest, ActivationRestartsTheDefaultState) {
    anim.addState(AnimationClip("open", 1.f).scaleKey(0.f, {0.f, 0.f}).scaleKey(1.f, {1.f, 1.f}))
        .addState(AnimationClip("close", 1.f));
    wbtest::runFrames(engine, 70);
    ASSERT_EQ(ended.size(), 1u);
    // Leaves a state other than the default current, so reactivation has to choose "open" rather
    // than resume.
    anim.play("close");
    obj.setActive(false);
    obj.setActive(true);
    EXPECT_EQ(anim.currentState(), "open");
    // The first pose is applied by the activation itself, before a frame runs, so the full-size
    // pose is not left showing.
    EXPECT_EQ(obj.transform().localScale(), (Vec2{0.f, 0.f}));
    EXPECT_TRUE(anim.isPlaying());
    wbtest::runFrames(engine, 70);
    // "close" is missing because it was cut off by the deactivation, and being cut off does not
    // count as an end.
    EXPECT_EQ(ended, (std::vector<std::string>{"open", "open"}));
}

TEST_F(AnimatorTest, HandlerThatChangesStateStopsTheOldClipsEvents) {
    anim.addState(AnimationClip("a", 1.f)
                      .event(0.25f, "switch", [this](wb::Object&) { anim.play("b"); })
                      .event(0.25f, "same time, old clip")
                      .event(0.5f, "later, old clip"))
        .addState(AnimationClip("b", 1.f).event(0.f, "b begins"));
    // This single frame spans all of a's events. Once the first handler calls play, the rest of
    // a's events are dropped, even the one at the same time, and b's event at 0 waits for the next
    // frame.
    engine.frame(0.75f);
    EXPECT_EQ(events, std::vector<std::string>{"switch"});
    EXPECT_EQ(anim.currentState(), "b");
    engine.frame(0.125f);
    EXPECT_EQ(events, (std::vector<std::string>{"switch", "b begins"}));
    EXPECT_TRUE(ended.empty());
}

TEST_F(AnimatorTest, MistakesAreLoggedAndChangeNothing) {
    anim.addState(AnimationClip("idle", 1.f, true));
    engine.frame(wbtest::kFrame);
    // Capturing starts after the setup, so the messages found come from the mistakes below.
    wb::LogCapture log;
    anim.play("nope");
    EXPECT_EQ(anim.currentState(), "idle");
    EXPECT_TRUE(log.contains("\"nope\""));
    // It has neither a condition nor afterEnd, so nothing would hold it back.
    anim.addTransition({.from = "idle", .to = "idle"});  // would fire every frame
    EXPECT_TRUE(log.contains("refused"));
    const float t = anim.time();
    engine.frame(wbtest::kFrame);
    EXPECT_GT(anim.time(), t);
    anim.addState(AnimationClip());  // no name
    EXPECT_FALSE(anim.hasState(""));
}

TEST(AnimatorCopy, CopiesShareClipsButNotPlaybackSinksOrHandlers) {
    wb::Engine engine;
    wb::Object& t = engine.createTemplate("Creature");
    auto& original = t.addComponent<Animator>();
    int templateSprites = 0, templateEnds = 0;
    original.addState(AnimationClip("wave", 0.25f).spriteKey(0.f, "hand_up"));
    original.setBool("Happy", true);
    original.setSpriteSink([&](const std::string&) { ++templateSprites; });
    original.clipEnded.add([&](const std::string&) { ++templateEnds; });

    wb::Object& copy = engine.instantiate(t);
    auto* a = copy.getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->hasState("wave"));
    EXPECT_TRUE(a->getBool("Happy"));
    EXPECT_FALSE(a->hasSpriteSink());
    std::vector<std::string> sprites;
    a->setSpriteSink([&](const std::string& s) { sprites.push_back(s); });
    // 0.5 s, twice the clip's length: the copy plays to its end while the template's counters must
    // stay at 0.
    wbtest::runFrames(engine, 30);
    EXPECT_EQ(a->currentState(), "wave");
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(templateSprites, 0);
    EXPECT_EQ(templateEnds, 0);
    EXPECT_FALSE(original.isPlaying());  // templates never play
}

TEST(AnimatorBinder, BindsSinksOfEveryNewAnimator) {
    std::vector<std::pair<wb::Object*, std::string>> seen;
    Animator::setSinkBinder([&seen](Animator& a) {
        // The owner is captured by each sink, so a sprite can be traced to the object that showed
        // it.
        wb::Object* o = &a.object();
        a.setSpriteSink([&seen, o](const std::string& s) { seen.emplace_back(o, s); });
    });
    wb::Engine engine;
    wb::Object& t = engine.createTemplate("Leaf");
    t.addComponent<Animator>().addState(AnimationClip("fall", 0.5f).spriteKey(0.f, "leaf"));
    wb::Object& one = engine.instantiate(t);
    wb::Object& two = engine.instantiate(t);
    engine.frame(wbtest::kFrame);
    // The binder is static and refers to the local `seen`, so it is removed before that vector
    // goes away; otherwise Animators made by later tests would still be bound to it.
    Animator::setSinkBinder({});
    const std::vector<std::pair<wb::Object*, std::string>> expected = {{&one, "leaf"}, {&two, "leaf"}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
