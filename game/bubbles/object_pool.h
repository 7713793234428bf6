#pragma once
// The object pool of the game scene, the burst effect, the score label and the marker that holds back the
// end of a shot.
//
// ObjectPoolingManager (one instance, Instance): for every configured entry it makes `initialCount`
// inactive copies of the template as children of the pool object; Get takes one (or makes one more when
// the queue is empty); ReturnToPool deactivates it and queues it again, at once or after a delay.
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Object;

enum class ObjectPoolType { SCORE_POPUP = 0, BALL_DESTROY_EFFECT = 1, DEFAULT_BALL = 2 };

struct ObjectToPool {
    ObjectPoolType objectType = ObjectPoolType::SCORE_POPUP;
    Object* preFab = nullptr;  // a template
    int initialCount = 0;
};

class ObjectPoolingManager : public Component {
public:
    static inline Ref<ObjectPoolingManager> Instance;

    ObjectPoolingManager() = default;
    ObjectPoolingManager(const ObjectPoolingManager& o) : Component(o), objectToPools(o.objectToPools) {}

    std::vector<ObjectToPool> objectToPools;  // set up in the scene
    std::map<ObjectPoolType, std::deque<Ref<Object>>> objectPoolDic;

    // An inactive object of that type; nullptr for a type with no configured entry.
    Object* Get(ObjectPoolType poolObjectType);
    void ReturnToPool(ObjectPoolType objectType, Object& returnObject);
    void ReturnToPool(ObjectPoolType objectType, Object& returnObject, float delay);

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    Routine returnLater(ObjectPoolType type, Ref<Object> o, float delay);
    // An inactive copy of `prefab` under the pool object, whose components have not woken.
    Object& makeAsleep(const Object& prefab);
    bool filled_ = false;
    Ref<Object> asleep_;  // inactive holder the copies are made under
};

// On the burst template: when activated it plays its particle burst (playEffect) and goes back to the
// BALL_DESTROY_EFFECT pool `sec` seconds later.
class BubbleExplosion : public Component {
public:
    BubbleExplosion() = default;
    BubbleExplosion(const BubbleExplosion&) = default;
    float sec = 1.5f;
    std::string effectName = "burst";
    Color color = Color::white();
    void onEnable() override;
};

// On the score label template: the text and colour it shows; activating it shows the label.
class ScorePopup : public Component {
public:
    ScorePopup() = default;
    ScorePopup(const ScorePopup&) = default;
    int value = 0;
    std::string text;
    Color color = Color::white();
    bool bonus = false;
    void onEnable() override;
};

// Marker: while any active object carries one, the end of a shot waits (power-up effects add and remove it).
class WaitForDestroyComponent : public Component {
public:
    WaitForDestroyComponent() { ++made_; }
    WaitForDestroyComponent(const WaitForDestroyComponent& other) : Component(other) { ++made_; }
    ~WaitForDestroyComponent() override { --made_; }
    // How many exist at all (in templates, on inactive objects, destroyed ones until the frame's end):
    // with none, no object needs to be looked at.
    static std::size_t existing() { return made_; }

private:
    static inline std::atomic<std::size_t> made_{0};
};

// The wait condition of the end of a shot: true while a marker exists.
bool anyWaitForDestroy();

}  // namespace wb
