#include "game/bubbles/object_pool.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "game/shared/visuals.h"

namespace wb {

void ObjectPoolingManager::awake() {
    if (Instance && Instance.get() != this) {
        object().engine().destroy(object());
        return;
    }
    Instance = this;
}

void ObjectPoolingManager::start() {
    if (filled_) return;
    filled_ = true;
    for (const ObjectToPool& entry : objectToPools) {
        if (!entry.preFab) continue;
        auto& queue = objectPoolDic[entry.objectType];
        for (int i = 0; i < entry.initialCount; ++i) queue.emplace_back(&makeAsleep(*entry.preFab));
    }
}

Object& ObjectPoolingManager::makeAsleep(const Object& prefab) {
    // The copy is made under an inactive holder, so that it does not wake on the way: an active template
    // would otherwise enable its copy at once, which plays a burst or shows a "0" label at the world's
    // origin, and hands a burst back to the pool a second time later.
    Engine& e = object().engine();
    if (!asleep_) {
        asleep_ = &e.createObject("Asleep", &object());
        asleep_->setActive(false);
    }
    Object& o = e.instantiate(prefab, {0.f, 0.f}, 0.f, asleep_.get());
    o.setActive(false);
    o.setParent(&object(), false);
    return o;
}

void ObjectPoolingManager::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

Object* ObjectPoolingManager::Get(ObjectPoolType type) {
    if (!filled_) start();
    auto it = objectPoolDic.find(type);
    if (it == objectPoolDic.end()) {
        // A type without a configured entry has no queue.
        bool configured = false;
        for (const ObjectToPool& entry : objectToPools)
            configured |= entry.objectType == type && entry.preFab;
        if (!configured) return nullptr;
        it = objectPoolDic.emplace(type, std::deque<Ref<Object>>{}).first;
    }
    while (!it->second.empty()) {
        Ref<Object> o = it->second.front();
        it->second.pop_front();
        if (o) return o.get();
    }
    for (const ObjectToPool& entry : objectToPools) {
        if (entry.objectType != type || !entry.preFab) continue;
        return &makeAsleep(*entry.preFab);
    }
    return nullptr;
}

void ObjectPoolingManager::ReturnToPool(ObjectPoolType type, Object& o) {
    if (o.isDestroyed()) return;
    o.setActive(false);
    o.setParent(&object(), false);
    objectPoolDic[type].emplace_back(&o);
}

void ObjectPoolingManager::ReturnToPool(ObjectPoolType type, Object& o, float delay) {
    startRoutine(returnLater(type, Ref<Object>(&o), delay));
}

Routine ObjectPoolingManager::returnLater(ObjectPoolType type, Ref<Object> o, float delay) {
    co_await seconds(delay);
    if (o) ReturnToPool(type, *o);
}

void BubbleExplosion::onEnable() {
    playEffect(effectName, transform().position(), color);
    if (ObjectPoolingManager* pool = ObjectPoolingManager::Instance.get())
        pool->ReturnToPool(ObjectPoolType::BALL_DESTROY_EFFECT, object(), sec);
}

void ScorePopup::onEnable() {
    showScorePopup(transform().position(), value, color, bonus);
}

bool anyWaitForDestroy() {
    if (WaitForDestroyComponent::existing() == 0) return false;
    return Engine::current().findObjectOfType<WaitForDestroyComponent>() != nullptr;
}

}  // namespace wb
