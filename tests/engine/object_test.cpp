/*
 * Exercises the engine's object model on small headless engines: placement through parents,
 * templates and their copies, lookups by type, scene changes, events, content files, fixed steps
 * and pointer input. Each test builds its own Engine, so no objects carry over between tests. Much
 * of what is checked is timing: destroyed components, scene loads and queued input take full
 * effect at a frame's boundary, so many tests look once before and once after a call to frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "engine_support.h"

namespace {

// Compares x and y separately, each within eps. A failure is reported at these lines, not at the
// caller's, so the values in the message are the clue to which check failed.
void expectNear(wb::Vec2 a, wb::Vec2 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// A child's world place is its local place scaled, then turned, then moved by the parent.
TEST(Transform, ChildrenFollowAMovingTurningScaledParent) {
    wb::Engine e;
    auto& parent = e.createObject("p");
    auto& child = e.createObject("c", &parent);
    child.transform().setLocalPosition({1.f, 0.f});
    parent.transform().setPosition({2.f, 3.f});
    parent.transform().setLocalRotation(90.f);
    parent.transform().setLocalScale({2.f, 2.f});
    // Local (1, 0) is doubled to (2, 0), turned by 90 degrees to (0, 2) and moved by (2, 3), which
    // gives (2, 5).
    expectNear(child.transform().position(), {2.f, 5.f});
    EXPECT_NEAR(child.transform().rotation(), 90.f, 1e-5f);
    expectNear(child.transform().lossyScale(), {2.f, 2.f});

    // Setting a world place under a turned and scaled parent has to work the parent's transform
    // backwards to find the local one; reading it back must give the same point.
    child.transform().setPosition({0.f, 0.f});
    expectNear(child.transform().position(), {0.f, 0.f});
    // The first calculation in reverse: (2, 5) less (2, 3) is (0, 2), turned back it is (2, 0),
    // and halved it is (1, 0).
    expectNear(parent.transform().inverseTransformPoint({2.f, 5.f}), {1.f, 0.f});
}

TEST(Transform, VersionChangesForDescendantsOfAMovedParent) {
    wb::Engine e;
    auto& root = e.createObject("root");
    auto& mid = e.createObject("mid", &root);
    auto& leaf = e.createObject("leaf", &mid);
    (void)leaf.transform().position();
    // The position is read before the version is taken, so that anything worked out on demand is
    // settled and a later difference comes from moving the root.
    uint64_t before = leaf.transform().version();
    root.transform().setPosition({1.f, 1.f});
    // The leaf sits two levels below what moved, so the change must pass through mid and not stop
    // at direct children.
    EXPECT_NE(leaf.transform().version(), before);
    expectNear(leaf.transform().position(), {1.f, 1.f});
}

// A routine easing the field to where it already is sets the same place every frame: nothing below it
// may count as moved (it would be drawn and synced again each frame).
TEST(Transform, SettingWhatItAlreadyHasChangesNothing) {
    wb::Engine e;
    auto& root = e.createObject("root");
    auto& leaf = e.createObject("leaf", &root);
    root.transform().setPosition({1.f, 2.f});
    root.transform().setLocalRotation(30.f);
    root.transform().setLocalScale({2.f, 2.f});
    struct Case {
        const char* what;
        std::function<void()> set;
        bool changes;
    };
    // The order matters, as the cases share one root: the first four repeat the values set above
    // and must run before the last three change them. The root has no parent, so its local and
    // world places are the same point. The last case alters y alone, which must be enough to count
    // as a change.
    const std::vector<Case> cases = {
        {"the same local place", [&] { root.transform().setLocalPosition({1.f, 2.f}); }, false},
        {"the same world place", [&] { root.transform().setPosition({1.f, 2.f}); }, false},
        {"the same turn", [&] { root.transform().setLocalRotation(30.f); }, false},
        {"the same scale", [&] { root.transform().setLocalScale({2.f, 2.f}); }, false},
        {"another place", [&] { root.transform().setLocalPosition({1.f, 2.5f}); }, true},
        {"another turn", [&] { root.transform().setLocalRotation(31.f); }, true},
        {"another scale", [&] { root.transform().setLocalScale({2.f, 1.f}); }, true},
    };
    for (const Case& c : cases) {
        (void)leaf.transform().position();
        const uint64_t before = leaf.transform().version();
        c.set();
        EXPECT_EQ(leaf.transform().version() != before, c.changes) << c.what;
    }
}

TEST(Transform, ReparentingKeepsTheWorldPlacementWhenAsked) {
    wb::Engine e;
    auto& a = e.createObject("a");
    a.transform().setPosition({5.f, 0.f});
    a.transform().setLocalRotation(30.f);
    auto& b = e.createObject("b");
    b.transform().setPosition({1.f, 2.f});
    // The true flag keeps the world placement, so the local one is recalculated: (1, 2) less (5,
    // 0) is (-4, 2), which turned back by 30 degrees is about (-2.46, 3.73), with a local turn of
    // -30.
    b.setParent(&a, true);
    expectNear(b.transform().position(), {1.f, 2.f});
    EXPECT_NEAR(b.transform().rotation(), 0.f, 1e-4f);
    b.setParent(nullptr, false);
    // With no parent left, world and local place must agree.
    expectNear(b.transform().position(), b.transform().localPosition());
}

// The starting -1 tells an awake that never ran from one that ran and saw no children, which would
// leave 0. The plain value field shows whether a copy takes over its template's data.
struct Counter : wb::Component {
    int value = 0;
    int childrenSeenInAwake = -1;
    void awake() override { childrenSeenInAwake = static_cast<int>(object().children().size()); }
};

TEST(Templates, CopiesCarryComponentsAndChildrenAndWakeWhole) {
    wb::Engine e;
    auto& t = e.createTemplate("Bubble");
    t.setTag("Ball");
    t.setLayer(9);
    auto& c = t.addComponent<Counter>();
    c.value = 7;
    auto& deco = e.createTemplate("Deco");
    // The decoration is made as a template of its own and then put under the bubble, so the two
    // form one tree that is copied together.
    deco.setParent(&t, false);
    deco.transform().setLocalPosition({0.f, 0.5f});
    deco.addComponent<Counter>().value = 3;
    EXPECT_EQ(c.childrenSeenInAwake, -1) << "templates never wake";
    EXPECT_TRUE(e.findWithTag("Ball").empty()) << "templates are not in the scene";

    auto& field = e.createObject("field");
    field.transform().setPosition({10.f, 0.f});
    auto& copy = e.instantiate(t, &field);
    EXPECT_EQ(copy.name(), "Bubble(Clone)");
    EXPECT_EQ(copy.tag(), "Ball");
    EXPECT_EQ(copy.layer(), 9);
    ASSERT_NE(copy.getComponent<Counter>(), nullptr);
    EXPECT_EQ(copy.getComponent<Counter>()->value, 7);
    EXPECT_EQ(copy.getComponent<Counter>()->childrenSeenInAwake, 1) << "awake runs once the whole copy exists";
    ASSERT_NE(copy.findChild("Deco"), nullptr);
    EXPECT_EQ(copy.findChild("Deco")->getComponent<Counter>()->value, 3);
    // The copy hangs under the field at (10, 0), and the decoration's own (0, 0.5) is added to
    // that.
    expectNear(copy.findChild("Deco")->transform().position(), {10.f, 0.5f});

    auto& placed = e.instantiate(t, wb::Vec2{1.f, 2.f}, 45.f);
    expectNear(placed.transform().position(), {1.f, 2.f});
    EXPECT_NEAR(placed.transform().rotation(), 45.f, 1e-5f);
    // Both copies are found; the template has the same tag but is still left out.
    EXPECT_EQ(e.findWithTag("Ball").size(), 2u);
}

// Lookups by type remember each concrete class's answer: they must keep giving dynamic_cast's answers for
// derived classes, classes whose Component part is not at the start, cross-casts to an interface, and
// more concrete classes than the remembered table holds.
struct Shape : wb::Component {
    virtual int corners() const { return 0; }
};
struct Square final : Shape {
    int corners() const override { return 4; }
};
// Coin lists this base first, which keeps its Component part away from the start of the object. A
// lookup that reused the raw address would then read the wrong memory, and the three different
// numbers help to show that.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1.0, 2.0, 3.0};
};
// It has no tie to Component, so a lookup can reach it only by casting across from the concrete
// class.
struct Scored {
    virtual ~Scored() = default;
    virtual int points() const = 0;
};
struct Coin final : Padding, wb::Component, Scored {
    int points() const override { return 10; }
};
// Every N makes a separate concrete class, a cheap way to get many types; the id tells which one a
// lookup returned.
template <int N>
struct Kind : wb::Component {
    int id = N;
};

// The fold over the comma operator adds the kinds from left to right, in the order of the
// sequence.
template <int... N>
void addKinds(wb::Object& o, std::integer_sequence<int, N...>) {
    (o.addComponent<Kind<N>>(), ...);
}
// A kind that is not found gives -1, which matches no id, so a miss shows up at its own index.
template <int... N>
std::vector<int> kindIds(wb::Object& o, std::integer_sequence<int, N...>) {
    return {(o.getComponent<Kind<N>>() ? o.getComponent<Kind<N>>()->id : -1)...};
}

TEST(Lookups, ByTypeMatchTheLanguageCastsEveryTime) {
    wb::Engine e;
    auto& a = e.createObject("a");
    auto& square = a.addComponent<Square>();
    auto& coin = a.addComponent<Coin>();
    auto& b = e.createObject("b");
    b.addComponent<Counter>();
    constexpr int kKinds = 90;  // more than the table's slots: the rest go to the runtime
    addKinds(b, std::make_integer_sequence<int, kKinds>{});
    // The first round asks about each type for the first time, and the later ones must get the
    // same answers once these are remembered, misses included.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(a.getComponent<Shape>(), &square);
        EXPECT_EQ(a.getComponent<Square>()->corners(), 4);
        EXPECT_EQ(a.getComponent<Coin>(), &coin);
        ASSERT_NE(a.getComponent<Scored>(), nullptr);
        EXPECT_EQ(a.getComponent<Scored>()->points(), 10) << "a cross-cast keeps its own offset";
        // The static_cast gives the true address of the Scored part inside the coin, so equality
        // proves that the pointer was adjusted and not merely non-null.
        EXPECT_EQ(a.getComponent<Scored>(), static_cast<Scored*>(&coin));
        EXPECT_EQ(a.getComponent<Padding>()->pad[2], 3.0);
        EXPECT_EQ(b.getComponent<Shape>(), nullptr);
        EXPECT_EQ(a.getComponent<Counter>(), nullptr);
        EXPECT_EQ(a.getComponents<wb::Component>().size(), 2u);
        // The 90 kinds and the Counter added before them make 91.
        EXPECT_EQ(b.getComponents<wb::Component>().size(), static_cast<std::size_t>(kKinds + 1));
        const std::vector<int> ids = kindIds(b, std::make_integer_sequence<int, kKinds>{});
        for (int k = 0; k < kKinds; ++k) EXPECT_EQ(ids[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(e.findObjectsOfType<Shape>().size(), 1u);
        EXPECT_EQ(e.findObjectsOfType<Scored>().size(), 1u);
        // This is the kind added last, number 89, one of those most likely to lie beyond the
        // table.
        EXPECT_EQ(e.findObjectsOfType<Kind<kKinds - 1>>().size(), 1u);
    }
}

// An object remembers its last lookup by type; what it answers must follow components coming and going.
TEST(Lookups, ARememberedLookupFollowsComponentsComingAndGoing) {
    wb::Engine e;
    auto& o = e.createObject("o");
    auto& first = o.addComponent<Square>();
    auto& second = o.addComponent<Square>();
    // With two squares on the object, the one added first answers.
    EXPECT_EQ(o.getComponent<Shape>(), &first);
    // The miss is asked for on purpose: if it were remembered past the next line, the new coin
    // would not be found.
    EXPECT_EQ(o.getComponent<Coin>(), nullptr);
    auto& coin = o.addComponent<Coin>();
    EXPECT_EQ(o.getComponent<Coin>(), &coin) << "a component added after a miss is found";
    EXPECT_EQ(o.getComponent<Shape>(), &first);
    e.destroy(first);
    EXPECT_EQ(o.getComponent<Shape>(), &second) << "a destroyed component is passed over at once";
    e.frame(1.f / 60.f);  // the destroyed one leaves the object
    EXPECT_EQ(o.getComponent<Shape>(), &second);
    EXPECT_EQ(o.getComponent<Square>(), &second);
    e.destroy(second);  // the remembered one, freed at the end of the frame
    e.frame(1.f / 60.f);
    EXPECT_EQ(o.getComponent<Square>(), nullptr);
    EXPECT_EQ(o.getComponent<Shape>(), nullptr);
    auto& third = o.addComponent<Square>();
    EXPECT_EQ(o.getComponent<Shape>(), &third);
    // The coin was never destroyed, so it must still be found after all the squares that came and
    // went around it.
    EXPECT_EQ(o.getComponent<Scored>(), static_cast<Scored*>(&coin));
}

TEST(Scenes, LoadAtTheEndOfTheFrameAndKeepWhatIsKept) {
    wb::Engine e;
    std::vector<std::string> loaded;
    e.sceneLoaded.add([&](const std::string& n) { loaded.push_back(n); });
    e.registerScene("map", [](wb::Engine& en) { en.createObject("MapThing"); });
    e.registerScene("game", [](wb::Engine& en) { en.createObject("GameThing"); });
    // This load takes effect at once, so the keeper made next belongs to a time when the map is
    // already active and has to survive the change to the game.
    e.loadSceneNow("map");
    auto& keeper = e.createObject("Keeper");
    keeper.dontDestroyOnLoad();
    // The child is not marked itself; it is kept because its parent is.
    auto& keptChild = e.createObject("KeptChild", &keeper);
    // A Ref can still be asked after its object is gone, whereas a plain pointer would dangle once
    // the map is cleared.
    wb::Ref<wb::Object> mapThing(e.find("MapThing"));

    e.loadScene("game");
    EXPECT_EQ(e.activeSceneName(), "map") << "a load waits for the end of the frame";
    EXPECT_TRUE(mapThing);
    e.frame(wbtest::kFrame);
    EXPECT_EQ(e.activeSceneName(), "game");
    EXPECT_FALSE(mapThing);
    EXPECT_NE(e.find("GameThing"), nullptr);
    EXPECT_EQ(e.find("Keeper"), &keeper);
    EXPECT_EQ(e.find("KeptChild"), &keptChild);
    EXPECT_EQ(loaded, (std::vector<std::string>{"map", "game"}));

    wb::LogCapture capture;
    // An unknown name is logged and the active scene stays as it was.
    e.loadSceneNow("nowhere");
    EXPECT_TRUE(capture.contains("nowhere"));
    EXPECT_EQ(e.activeSceneName(), "game");
}

TEST(Events, HandlersMayRemoveThemselvesWhileRaised) {
    wb::Event<int> ev;
    std::vector<std::string> calls;
    // Declared ahead of the handler because the handler needs its own id, which add returns only
    // afterwards. It is captured by reference, so the id is in place by the first raise.
    wb::Event<int>::Id second = 0;
    ev.add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    second = ev.add([&](int v) {
        calls.push_back("b" + std::to_string(v));
        // The handler goes on using its captures after removing itself, so a removal must not free
        // the running function before it returns.
        ev.remove(second);
        ev.add([&](int w) { calls.push_back("late" + std::to_string(w)); });
    });
    ev.add([&](int v) { calls.push_back("c" + std::to_string(v)); });
    ev.raise(1);
    ev.raise(2);
    // The handler added during the first raise is not called until the second, so there is no
    // late1. The removed one is missing from the second raise, and c is not skipped in either.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "late2"}));
    {
        auto sub = ev.subscribe([&](int) { calls.push_back("scoped"); });
        // The four are a, c, late and the scoped one; b removed itself. When sub leaves its block
        // its handler goes too, which brings the count back to three.
        EXPECT_EQ(ev.count(), 4u);
    }
    EXPECT_EQ(ev.count(), 3u);
    wb::Event<> empty;
    empty.raise();  // nothing listens: nothing happens
}

TEST(Resources, TextByPathStaysInsideTheContentFolder) {
    wb::Engine e;
    auto dir = std::filesystem::path(WB_TEST_BINARY_DIR) / "resources_fixture";
    std::filesystem::create_directories(dir / "Levels");
    { std::ofstream(dir / "Levels" / "3.txt") << "MODE 2\n"; }
    { std::ofstream(dir / "secret.txt") << "no"; }
    // A content folder may itself be written with dots: this one resolves to the fixture's root,
    // so Levels/3 is found there with .txt added.
    e.resources().setContentDir(dir / "Levels" / "..");
    EXPECT_EQ(e.resources().loadText("Levels/3"), std::optional<std::string>("MODE 2\n"));
    EXPECT_EQ(e.resources().loadText("Levels/4"), std::nullopt);
    e.resources().setContentDir(dir / "Levels");
    // The file does exist one level up, so an empty answer means that the path was refused, not
    // that nothing was there.
    EXPECT_EQ(e.resources().loadText("../secret"), std::nullopt);
    // An absolute path needs its own check, because joining one to a folder with std::filesystem
    // drops the folder.
    EXPECT_EQ(e.resources().loadText((dir / "secret").string()), std::nullopt);

    int builds = 0;
    e.resources().registerTemplate("Prefabs/TargetStar", [&](wb::Object& t) {
        ++builds;
        t.setTag("Star");
    });
    wb::Object* star = e.resources().loadTemplate("Prefabs/TargetStar");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->name(), "TargetStar");
    // The second load returns the same object, and the builder's count stays at 1: a template is
    // built once and then shared.
    EXPECT_EQ(e.resources().loadTemplate("Prefabs/TargetStar"), star);
    EXPECT_EQ(builds, 1);
    wb::LogCapture capture;
    EXPECT_EQ(e.resources().loadTemplate("Prefabs/Nope"), nullptr);
    EXPECT_TRUE(capture.contains("Prefabs/Nope"));
}

TEST(Time, FixedStepsFollowTheClockAndAreBounded) {
    wb::Engine e;
    wbtest::runFrames(e, 60);
    // Sixty frames of 1/60 s make one second, which holds 50 steps of 0.02 s.
    EXPECT_EQ(e.time().fixedStepCount, 50u);
    EXPECT_NEAR(e.time().time, 1.0, 1e-6);
    e.frame(1.0f);  // a stall of a second
    // The long frame would call for about 50 more steps, but the count may rise only by the limit
    // for one frame.
    EXPECT_EQ(e.time().fixedStepCount, 50u + wb::Time::kMaxFixedStepsPerFrame);
    e.frame(wbtest::kFrame);
    EXPECT_LE(e.time().fixedStepCount, 50u + wb::Time::kMaxFixedStepsPerFrame + 1) << "the backlog was dropped";
}

TEST(Input, PressAndReleaseBetweenFramesAreSeenOnConsecutiveFrames) {
    wb::Engine e;
    auto& in = e.input();
    // Down and up arrive before the same frame. The release is held over to the next one, so a
    // quick tap is still seen as a press first.
    in.queue({wb::InputEvent::Type::pointerDown, {10, 20}});
    in.queue({wb::InputEvent::Type::pointerUp, {12, 22}});
    e.frame(wbtest::kFrame);
    EXPECT_TRUE(in.pointerPressed());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_FALSE(in.pointerReleased());
    e.frame(wbtest::kFrame);
    EXPECT_FALSE(in.pointerPressed());
    EXPECT_TRUE(in.pointerReleased());
    // The position is that of the release, (12, 22), not of the press.
    EXPECT_EQ(in.pointerPosition(), (wb::Vec2{12, 22}));
    e.frame(wbtest::kFrame);
    EXPECT_FALSE(in.pointerReleased());
    in.queue({wb::InputEvent::Type::keyDown, {}, wb::Key::escape});
    e.frame(wbtest::kFrame);
    EXPECT_TRUE(in.backPressed());
}

}  // namespace
