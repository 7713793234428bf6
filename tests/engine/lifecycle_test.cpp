#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_support.h"

namespace {

using wbtest::runFrames;

// Records every lifecycle call as "<name>.<call>" into a shared log.
struct Recorder : wb::Component {
    std::vector<std::string>* log = nullptr;
    std::string name;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void put(const char* what) { log->push_back(name + "." + what); }
    void awake() override { put("awake"); }
    void onEnable() override { put("onEnable"); }
    void start() override { put("start"); }
    void fixedUpdate() override { put("fixedUpdate"); }
    void update() override { put("update"); }
    void lateUpdate() override { put("lateUpdate"); }
    void onDisable() override { put("onDisable"); }
    void onDestroy() override { put("onDestroy"); }
};

std::vector<std::string> drain(std::vector<std::string>& log) { return std::exchange(log, {}); }

TEST(Lifecycle, OrderOfCallsOverAnObjectsLife) {
    std::vector<std::string> log;  // outlives the engine, which reports to it while shutting down
    wb::Engine e;
    auto& o = e.createObject("a");
    o.addComponent<Recorder>(&log, "a");
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.awake", "a.onEnable"}));

    e.frame(wbtest::kFrame);  // 1/60 s: no physics step yet
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.start", "a.update", "a.lateUpdate"}));
    e.frame(wbtest::kFrame);  // 2/60 s: the first 0.02 s step
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.fixedUpdate", "a.update", "a.lateUpdate"}));

    o.setActive(false);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.onDisable"}));
    runFrames(e, 3);
    EXPECT_TRUE(log.empty());
    o.setActive(true);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.onEnable"}));

    e.destroy(o);
    EXPECT_TRUE(log.empty()) << "destruction waits for the end of the frame";
    e.frame(wbtest::kFrame);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.onDisable", "a.onDestroy"}))
        << "a destroyed object gets no update (here not even the frame's physics step) before it is freed";
}

struct Spawner : wb::Component {
    std::vector<std::string>* log = nullptr;
    bool spawned = false;
    explicit Spawner(std::vector<std::string>* l) : log(l) {}
    void update() override {
        if (spawned) return;
        spawned = true;
        wb::createObject("child").addComponent<Recorder>(log, "new");
    }
};

TEST(Lifecycle, ObjectCreatedDuringUpdateStartsOnTheNextFrame) {
    std::vector<std::string> log;  // outlives the engine, which reports to it while shutting down
    wb::Engine e;
    e.createObject("spawner").addComponent<Spawner>(&log);
    e.frame(wbtest::kFrame);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"new.awake", "new.onEnable"}))
        << "awake and onEnable at once, but no update in the frame it was made";
    e.frame(wbtest::kFrame);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"new.start", "new.fixedUpdate", "new.update", "new.lateUpdate"}));
}

TEST(Lifecycle, InactiveObjectWakesOnFirstActivation) {
    std::vector<std::string> log;  // outlives the engine, which reports to it while shutting down
    wb::Engine e;
    auto& parent = e.createObject("parent");
    parent.setActive(false);
    auto& child = e.createObject("child", &parent);
    child.addComponent<Recorder>(&log, "c");
    runFrames(e, 2);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    parent.setActive(true);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"c.awake", "c.onEnable"}));
    e.frame(wbtest::kFrame);
    EXPECT_EQ(log.front(), "c.start");
}

TEST(Lifecycle, DisabledComponentGetsNoUpdatesAndStartWaits) {
    std::vector<std::string> log;  // outlives the engine, which reports to it while shutting down
    wb::Engine e;
    auto& r = e.createObject("a").addComponent<Recorder>(&log, "a");
    r.setEnabled(false);
    drain(log);
    runFrames(e, 3);
    EXPECT_TRUE(log.empty());
    r.setEnabled(true);
    EXPECT_EQ(drain(log), (std::vector<std::string>{"a.onEnable"}));
    e.frame(wbtest::kFrame);
    EXPECT_EQ(log.front(), "a.start");
}

TEST(Lifecycle, DestroyedObjectIsGoneFromHandlesAndLookupsAtOnce) {
    std::vector<std::string> log;  // outlives the engine, which reports to it while shutting down
    wb::Engine e;
    auto& o = e.createObject("ball");
    o.setTag("Ball");
    auto& child = e.createObject("inner", &o);
    auto& rec = child.addComponent<Recorder>(&log, "inner");
    wb::Ref<wb::Object> handle(o);
    wb::Ref<wb::Object> childHandle(child);
    wb::Ref<Recorder> compHandle(rec);
    e.frame(wbtest::kFrame);

    e.destroy(o);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(childHandle) << "children go with their parent";
    EXPECT_FALSE(compHandle);
    EXPECT_EQ(e.find("ball"), nullptr);
    EXPECT_TRUE(e.findWithTag("Ball").empty());
    EXPECT_EQ(o.name(), "ball") << "memory stays valid until the end of the frame";
    e.frame(wbtest::kFrame);
    EXPECT_EQ(e.objectCount(), 0u);
}

// A component destroyed on its own stops at once and leaves its object's list at the end of the frame;
// the object, its other components and the other objects keep theirs. A component destroyed in the same
// frame as its object goes with the object.
TEST(Lifecycle, AComponentDestroyedAloneLeavesItsObjectAtTheFramesEnd) {
    std::vector<std::string> log;
    wb::Engine e;
    auto& a = e.createObject("a");
    auto& gone = a.addComponent<Recorder>(&log, "gone");
    a.addComponent<Recorder>(&log, "kept");
    auto& b = e.createObject("b");
    b.addComponent<Recorder>(&log, "other");
    auto& c = e.createObject("c");
    auto& withObject = c.addComponent<Recorder>(&log, "withObject");
    e.frame(wbtest::kFrame);
    drain(log);

    wb::Ref<Recorder> handle(gone);
    e.destroy(gone);
    e.destroy(withObject);
    e.destroy(c);
    EXPECT_FALSE(handle);
    ASSERT_NE(a.getComponent<Recorder>(), nullptr);
    EXPECT_EQ(a.getComponent<Recorder>()->name, "kept");
    e.frame(wbtest::kFrame);
    EXPECT_EQ(a.components().size(), 1u);
    EXPECT_EQ(b.components().size(), 1u);
    EXPECT_EQ(e.objectCount(), 2u);
    const std::vector<std::string> calls = drain(log);
    for (const char* once : {"gone.onDisable", "gone.onDestroy", "withObject.onDestroy"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), once), 1) << once;
    for (const char* never : {"gone.update", "kept.onDestroy", "other.onDestroy"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), never), 0) << never;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "kept.update"), 1);
}

TEST(Lifecycle, DestroyAfterDelay) {
    wb::Engine e;
    auto& o = e.createObject("x");
    wb::Ref<wb::Object> h(o);
    e.destroy(o, 0.5f);
    runFrames(e, 29);
    EXPECT_TRUE(h);
    runFrames(e, 2);
    EXPECT_FALSE(h);
}

TEST(Lookups, TagsInCreationOrderAndNamesOfActiveObjects) {
    wb::Engine e;
    std::vector<wb::Object*> made;
    for (int i = 0; i < 5; ++i) {
        auto& o = e.createObject("o" + std::to_string(i));
        o.setTag(i % 2 ? "Mesh" : "Ball");
        made.push_back(&o);
    }
    made[2]->setActive(false);
    EXPECT_EQ(e.findWithTag("Ball"), (std::vector<wb::Object*>{made[0], made[4]}));
    EXPECT_EQ(e.find("o2"), nullptr);
    EXPECT_EQ(e.find("o2", true), made[2]);
    auto& deep = e.createObject("leaf", &e.createObject("mid", made[1]));
    EXPECT_EQ(made[1]->findChild("mid/leaf"), &deep);
    EXPECT_EQ(made[1]->findChild("leaf"), nullptr);
}

// Tags change while a frame runs (a dropped bubble leaves "Ball" for "Destroy"), objects come back to an
// old tag, copies carry their template's tag, destroyed objects vanish: the lookup answers in creation
// order, each object once, at every point.
TEST(Lookups, TagsFollowChangesCopiesAndDestructionInCreationOrder) {
    wb::Engine e;
    std::vector<wb::Object*> o;
    for (int i = 0; i < 6; ++i) {
        o.push_back(&e.createObject("o" + std::to_string(i)));
        o.back()->setTag("Ball");
    }
    using List = std::vector<wb::Object*>;
    o[1]->setTag("Destroy");
    o[3]->setTag("Destroy");
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[0], o[2], o[4], o[5]}));
    EXPECT_EQ(e.findWithTag("Destroy"), (List{o[1], o[3]}));
    o[3]->setTag("Ball");  // back within the same frame
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[0], o[2], o[3], o[4], o[5]}));
    EXPECT_EQ(e.findWithTagFirst("Destroy"), o[1]);
    runFrames(e, 1);
    o[3]->setTag("Destroy");
    o[3]->setTag("Ball");  // away and back after the lists were tidied
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[0], o[2], o[3], o[4], o[5]}));

    auto& t = e.createTemplate("bubble");
    t.setTag("Ball");
    EXPECT_EQ(e.findWithTag("Ball").size(), 5u) << "templates are not found";
    wb::Object& copy = e.instantiate(t);
    e.destroy(*o[0]);
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[2], o[3], o[4], o[5], &copy})) << "destroyed: gone at once";
    runFrames(e, 1);
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[2], o[3], o[4], o[5], &copy}));
    copy.setTag("Untagged");
    EXPECT_EQ(e.findWithTagFirst("Ball"), o[2]);
    EXPECT_EQ(e.findWithTag("Ball").size(), 4u);
    EXPECT_EQ(e.findWithTag("Untagged"), (List{&copy}));
    // Once tidied, the lists are read without looking at tags again: every entry left behind must be gone,
    // also when objects left two tags and another went in the same frame.
    runFrames(e, 1);
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[2], o[3], o[4], o[5]}));
    o[2]->setTag("Destroy");
    o[5]->setTag("Mesh");
    o[1]->setTag("Mesh");
    e.destroy(*o[4]);
    runFrames(e, 1);
    EXPECT_EQ(e.findWithTag("Ball"), (List{o[3]}));
    EXPECT_EQ(e.findWithTag("Destroy"), (List{o[2]}));
    EXPECT_EQ(e.findWithTag("Mesh"), (List{o[1], o[5]}));
    e.destroy(*o[1]);  // from a list no object left
    runFrames(e, 1);
    EXPECT_EQ(e.findWithTag("Mesh"), (List{o[5]}));
}

TEST(Lifecycle, PauseAndQuitReachActiveComponents) {
    struct App : wb::Component {
        int paused = 0, resumed = 0, quit = 0;
        void onApplicationPause(bool p) override { (p ? paused : resumed)++; }
        void onApplicationQuit() override { quit++; }
    };
    wb::Engine e;
    auto& a = e.createObject("a").addComponent<App>();
    e.pause(true);
    e.pause(false);
    e.quit();
    EXPECT_EQ(a.paused, 1);
    EXPECT_EQ(a.resumed, 1);
    EXPECT_EQ(a.quit, 1);
    EXPECT_TRUE(e.quitRequested());
}

}  // namespace
