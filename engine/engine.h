#pragma once
// The engine: owns every object of the running game, the clocks, the routines, the tweens, the scenes,
// the resources and the input, and runs frames in a fixed order (docs/architecture.md):
//
//   1. start() of components that have not started and are enabled and active
//   2. fixed steps (as many 0.02 s steps as game time has advanced, at most 5): fixedUpdate, the modules'
//      physics step and contact callbacks, then routines waiting for the next physics step
//   3. input: the modules sample their devices, then queued input events are applied
//   4. update(), routines waiting for a frame, seconds or a condition, lateUpdate(), tweens
//   5. drawing by the modules (headless modules may skip it)
//   6. routines waiting for the end of the frame
//   7. deferred destruction, then a scene load requested during the frame
//
// One engine is current at a time (Engine::current()); the free functions below act on it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace wb {

class SettingsStore;

// A subsystem that plugs into the frame: physics, presentation, audio.
class EngineModule {
public:
    virtual ~EngineModule() = default;
    virtual void frameStarting() {}              // before a frame, its clocks not yet advanced
    virtual void fixedStep(float /*dt*/) {}      // stage 2, after every fixedUpdate
    virtual void sampleInput(Input& /*input*/) {}  // stage 3, before queued events are applied
    virtual void inputApplied(Input& /*input*/) {}  // stage 3, once they are applied
    virtual void draw() {}                       // stage 5
    virtual void sceneLoading(std::string_view /*name*/) {}  // before a new scene's objects are built
};

// Owns the routines of the running engine; components start and stop them.
class Scheduler {
public:
    explicit Scheduler(Engine& engine) : engine_(&engine) {}
    ~Scheduler();
    RoutineId start(Component* owner, Routine routine);
    void stop(RoutineId id);
    void stopAll(const Component* owner);
    bool running(RoutineId id) const;
    std::size_t count() const;
    // The earliest game time at which a routine waiting for seconds resumes (infinity when none waits).
    double nextWakeTime() const;
    // Some routine waits for a frame or tests a condition each frame (an idle loop must keep looking).
    bool hasPollingWaits() const;

    // Resumes the routines whose wait of this kind is over (the engine calls these at its stages).
    void resume(WaitKind kind);
    // Destroys the frames of finished and stopped routines that are not running.
    void sweep();
    // Moves the wake time of every routine waiting on seconds by `seconds` (the game clock restarted).
    void shiftWakeTimes(double seconds);

    Engine& engine() const { return *engine_; }
    uint64_t passCounter(WaitKind kind) const;

private:
    friend void detail::suspendOn(detail::RoutineState&, WaitKind, double, std::function<bool()>);
    void runStep(detail::RoutineState& s);
    Engine* engine_;
    std::vector<std::unique_ptr<detail::RoutineState>> routines_;
    RoutineId nextId_ = 0;
    uint64_t framePass_ = 0, fixedPass_ = 0, endPass_ = 0;
};

using SceneBuilder = std::function<void(Engine&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    // ---- objects
    Object& createObject(std::string name, Object* parent = nullptr);
    // A template: an object outside the scene, never active, kept for the engine's lifetime.
    Object& createTemplate(std::string name);
    // A deep copy (components, children) of `original`, named like it with "(Clone)" appended when it is a
    // template. The copy is active if the original is active itself.
    Object& instantiate(const Object& original, Object* parent = nullptr);
    Object& instantiate(const Object& original, Vec2 position, float rotation, Object* parent = nullptr);
    void destroy(Object& o);
    void destroy(Object& o, float delaySeconds);
    void destroy(Component& c);

    // The first active object with that name, in creation order (inactive ones too when asked).
    Object* find(std::string_view name, bool includeInactive = false) const;
    // Every active object with that tag, in creation order.
    std::vector<Object*> findWithTag(std::string_view tag) const;
    Object* findWithTagFirst(std::string_view tag) const;
    std::size_t countWithTag(std::string_view tag) const;  // findWithTag(tag).size(), without the list
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    std::size_t objectCount() const;  // live scene objects (not templates)

    // ---- frames
    // Runs one frame of `dt` seconds of real time; without `draw` the modules do not draw it (a window that
    // runs several simulated frames between two pictures draws only the last).
    void frame(float dt, bool draw = true);
    // Starts game time again at 0 with the physics step due a whole step later, as in a fresh engine; what
    // waits on game time (routines, delayed destruction) keeps the time it had left. A level that must play
    // exactly as its replay does starts on these clocks.
    void restartGameClock();
    // Simulated frames per shown frame of a loop that paces frames (FramePacer): 1, or more while a watched
    // replay runs fast. Kept within 1 to kMaxPlaybackSpeed.
    static constexpr int kMaxPlaybackSpeed = 8;
    void setPlaybackSpeed(int framesPerShownFrame);
    int playbackSpeed() const { return playbackSpeed_; }
    // Something drives the game on its own (a watched replay): the window's loop keeps the frame pace even on
    // a still screen instead of sleeping until input.
    void setSelfDriven(bool on) { selfDriven_ = on; }
    // The screen's 9:16 viewport in pixels when no graphics module says otherwise (a headless run): the
    // 1080 x 1920 reference screen, or the window a replayed run was played in, so that its pointer positions
    // mean what they meant there.
    void setHeadlessViewport(Rect viewport) { headlessViewport_ = viewport; }
    Rect headlessViewport() const { return headlessViewport_; }
    bool selfDriven() const { return selfDriven_; }
    const Time& time() const { return time_; }
    Time& time() { return time_; }
    // The wall time of the frames run so far (reset() starts a new count).
    FrameTimes& frameTimes() { return frameTimes_; }
    Input& input() { return input_; }
    Scheduler& scheduler() { return scheduler_; }
    Tweens& tweens() { return tweens_; }
    Resources& resources() { return resources_; }

    // ---- scenes
    void registerScene(std::string name, SceneBuilder builder);
    bool hasScene(std::string_view name) const;
    // Loads a scene at the end of the current frame: every object not kept across loads is destroyed, then
    // the builder runs and sceneLoaded is raised with the scene's name.
    void loadScene(std::string name);
    // Loads at once (outside a frame: start-up and tests).
    void loadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    Event<const std::string&> sceneLoaded;

    // ---- application
    void pause(bool paused);  // onApplicationPause(paused) on every active component
    void quit();              // onApplicationQuit on every component, then quitRequested() is true
    bool quitRequested() const { return quitRequested_; }

    // ---- modules
    template <class T, class... Args>
    T& addModule(Args&&... args);
    template <class T>
    T* module() const;

    // ---- services set by the application
    void setSettings(SettingsStore* store) { settings_ = store; }
    SettingsStore* settingsStore() const { return settings_; }
    SettingsStore& settings() const;
    void setHeadless(bool headless) { headless_ = headless; }
    bool headless() const { return headless_; }

    // Destroys every object at once (scene objects and kept ones; templates stay).
    void clearScene(bool includeKept);

private:
    friend class Object;
    friend class Component;
    void registerComponent(Component& c);
    void refreshActive(Object& o);
    void activate(Object& o);
    void deactivate(Object& o);
    void markDestroyed(Object& o);
    void retag(Object& o, const std::string& previous);
    template <class F>
    void forEachWithTag(std::string_view tag, F&& f) const;  // f(Object*) returns false to stop
    void flushDestroyed();
    void finalDestroy(Object& o);
    Object& cloneInto(const Object& original, Object* parent, bool asTemplate);
    Object& copyForScene(const Object& original);
    void startPending();
    enum class Step { fixed, update, late };
    template <class F>
    void runStep(Step step, F&& f);

    Time time_;
    FrameTimes frameTimes_;
    Input input_;
    Scheduler scheduler_{*this};
    Tweens tweens_;
    Resources resources_{*this};
    std::vector<std::unique_ptr<Object>> objects_;    // scene objects, creation order
    std::vector<std::unique_ptr<Object>> templates_;  // templates and their children
    std::vector<Component*> components_;              // scene components, creation order
    std::vector<Component*> steppers_[3];             // components that may have each step, creation order
    // Scene objects by tag (all but "Untagged"), in creation order, destroyed ones until the frame's end:
    // lookups by tag read one list instead of every object.
    std::map<std::string, std::vector<Object*>, std::less<>> tagged_;
    bool tagsStale_ = false;  // some object changed its tag: lists hold entries to drop
    std::vector<std::string> staleTags_;  // the tags objects left since the lists were last closed up
    std::vector<Component*> pendingStart_;
    // Bumped whenever a waiting component may have become startable (registered, enabled, its object
    // activated): a frame with no such change does not look through the waiting list.
    uint64_t startables_ = 0, startablesSeen_ = ~0ull;
    std::vector<Object*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    struct Delayed {
        Ref<Object> target;
        double at;
    };
    std::vector<Delayed> delayedDestroy_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    bool hasPendingScene_ = false;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineModule>>> modules_;
    SettingsStore* settings_ = nullptr;
    uint64_t nextSerial_ = 0;
    bool headless_ = true;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    int playbackSpeed_ = 1;
    bool selfDriven_ = false;
    Rect headlessViewport_{0.f, 0.f, 1080.f, 1920.f};
    Engine* previous_ = nullptr;
};

// ---- the current engine, for game code
inline Engine& engine() { return Engine::current(); }
inline Object& createObject(std::string name, Object* parent = nullptr) {
    return Engine::current().createObject(std::move(name), parent);
}
inline Object& instantiate(const Object& original, Object* parent = nullptr) {
    return Engine::current().instantiate(original, parent);
}
inline Object& instantiate(const Object& original, Vec2 position, float rotation = 0.f, Object* parent = nullptr) {
    return Engine::current().instantiate(original, position, rotation, parent);
}
inline void destroy(Object& o) { Engine::current().destroy(o); }
inline void destroy(Object& o, float delaySeconds) { Engine::current().destroy(o, delaySeconds); }
inline void destroy(Component& c) { Engine::current().destroy(c); }
inline Object* find(std::string_view name) { return Engine::current().find(name); }
inline std::vector<Object*> findWithTag(std::string_view tag) { return Engine::current().findWithTag(tag); }
inline const Time& gameTime() { return Engine::current().time(); }

// ---- templates
template <class T>
T* Engine::findObjectOfType(bool includeInactive) const {
    for (const auto& o : objects_) {
        if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& o : objects_) {
        if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
        for (const auto& c : o->components()) {
            if (c->isDestroyed()) continue;
            if (T* t = componentCast<T>(c.get())) out.push_back(t);
        }
    }
    return out;
}

template <class T, class... Args>
T& Engine::addModule(Args&&... args) {
    auto m = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *m;
    modules_.emplace_back(std::type_index(typeid(T)), std::move(m));
    return ref;
}

template <class T>
T* Engine::module() const {
    for (const auto& [type, m] : modules_) {
        if (type == std::type_index(typeid(T))) return static_cast<T*>(m.get());
    }
    for (const auto& [type, m] : modules_) {
        if (auto* t = dynamic_cast<T*>(m.get())) return t;
    }
    return nullptr;
}

}  // namespace wb
