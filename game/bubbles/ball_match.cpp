// Ball: the match check of a placed shot, the destroy sequence every removed bubble goes through, its
// score popup and its burst.
#include <algorithm>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/bubbles/object_pool.h"
#include "game/level/level_data.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

namespace {
constexpr float kSeedDistance = 0.9f;    // bubbles this close to the shot start the group
constexpr float kGrowthDistance = 1.0f;  // the group grows through bubbles this close
constexpr float kPopupSeconds = 1.0f;

// Kinds that may join a match group; a bubble of another type stays out even when its colour fits.
bool groupType(const ItemKind& k) {
    return k.itemType == ItemTypes::Simple || k.itemType == ItemTypes::Cub;
}
}  // namespace

// The first matching line wins, so colour and power-up can compete: a RED kind with the WATER
// power-up gets the pink of the first line, not blue. A kind that fits no line gets plain red.
Color Ball::popupColor(const ItemKind& k) {
    if (k.color == ItemColor::RED || k.itemType == ItemTypes::Extra) return Color::rgb(255, 61, 130);
    if (k.color == ItemColor::YELLOW || k.powerUp == Powerups::TRIPLE) return Color::rgb(254, 205, 36);
    if (k.color == ItemColor::GREEN || k.powerUp == Powerups::GROW) return Color::rgb(25, 201, 27);
    if (k.color == ItemColor::BLUE || k.powerUp == Powerups::WATER || k.itemType == ItemTypes::Breakable)
        return Color::rgb(41, 178, 255);
    if (k.color == ItemColor::VIOLET) return Color::rgb(193, 58, 196);
    if (k.color == ItemColor::ORANGE || k.powerUp == Powerups::FIRE) return Color::rgb(255, 90, 4);
    return Color::rgb(255, 0, 0);
}

void Ball::Destroyed(bool value) {
    destroyed = value;
    BoxCollider* box = boxCollider();
    if (value) {
        if (box) box->setEnabled(false);
        setSpriteVisible(object(), false);
        DestroyPrefabs();
    } else {
        if (box) box->setEnabled(true);
        // The bubble's own sprite returns only when it has decorations that don't replace it; in
        // the other cases its visibility is left as it was.
        if (!prefabList.empty() && ItemKind_.applyingPrefab != ApplyingPrefabTypes::Replace)
            setSpriteVisible(object(), true);
    }
}

// ---- the match check -----------------------------------------------------------------------------------

void Ball::DestroyMatchColors() {
    checkNearestColor([] {
        if (ShotRecord* m = ShotRecord::Instance()) m->SeekAndDestroyAloneBall();
    });
    if (ShotRecord* m = ShotRecord::Instance()) m->checkBall.reset();
}

bool Ball::ColorComparision(const Ball& ball, ItemColor color) const {
    // The boost that counts is this bubble's own, not that of the bubble it is compared with.
    return colorBoost || ball.itemKind().color == color;
}

std::vector<Ball*> Ball::FindBallsByColor(ItemColor color) {
    std::vector<Ball*> out;
    // A cloud is a bubble of its current colour: it starts a group like any other.
    std::vector<Object*> candidates = object().engine().findWithTag("Ball");
    for (Object* o : object().engine().findWithTag("cloud")) candidates.push_back(o);
    for (Object* o : candidates) {
        Ball* b = o->getComponent<Ball>();
        if (b && ColorComparision(*b, color) && groupType(b->itemKind())) out.push_back(b);
    }
    return out;
}

void Ball::checkNextNearestColor(std::vector<Ref<Ball>>& b, int counter) {
    std::vector<Collider*> found;
    const Vec2 pos = transform().position();
    PhysicsWorld::of(object().engine())
        .overlapCircle(pos, kGrowthDistance, found, Layers::bit(Layers::kBall));
    const ItemColor own = ItemKind_.color;
    for (Collider* c : found) {
        Ball* n = c->object().getComponent<Ball>();
        if (!n || n->itemKind().color != own || !groupType(n->itemKind())) continue;
        if (Vec2::distance(pos, n->transform().position()) > kGrowthDistance) continue;
        if (ShotRecord::findInArray(b, n)) continue;
        b.emplace_back(n);
        if (bouncer* bo = n->object().getComponent<bouncer>()) {
            bo->checkNextNearestColor(b, counter + 1);
        } else {
            n->checkNextNearestColor(b, counter + 1);
        }
    }
}

void Ball::checkNearestColor(std::function<void()> callback) {
    ShotRecord* m = ShotRecord::Instance();
    if (destroyed || !m) {
        if (callback) callback();
        return;
    }
    std::vector<Ref<Ball>> group{Ref<Ball>(this)};
    const Vec2 pos = transform().position();
    for (Ball* seed : FindBallsByColor(ItemKind_.color)) {
        const float d = Vec2::distance(pos, seed->transform().position());
        if (d <= 0.f || d > kSeedDistance) continue;
        group.emplace_back(seed);
        if (bouncer* bo = seed->object().getComponent<bouncer>()) {
            bo->checkNextNearestColor(group, 0);
        } else {
            seed->checkNextNearestColor(group, 0);
        }
    }
    m->countOfPreparedToDestroy = static_cast<int>(group.size());
    const std::size_t minimum = colorBoost ? 2 : 3;
    if (group.size() < minimum) {
        ++m->bounceCounter;
        m->ComboCount(0);
    }
    FindLight(object());
    if (group.size() < minimum) {
        if (callback) callback();
        return;
    }
    m->ComboCount(m->ComboCount() + 1);
    m->destroyBallsArray(std::move(group), 0.00001f, false, [callback] {
        if (callback) callback();
    });
}

// ---- the destroy sequence ------------------------------------------------------------------------------

void Ball::destroy(bool destroyAnyway, const std::vector<Powerups>* disablePower,
                   std::function<void()> callback) {
    if (destroyStarted) return;
    Object& o = object();
    const bool staysInField = (ItemKind_.color == ItemColor::Unbreakable && !destroyAnyway) ||
                              (!destroyAnyway && ItemKind_.itemType == ItemTypes::Breakable &&
                               ItemKind_.appearBallAfterDestroyNum >= 1);
    if (!staysInField) ReleaseBug();
    Engine& e = o.engine();
    const ItemKind& k = ItemKind_;
    if (k.color == ItemColor::Unbreakable && !destroyAnyway) {
        if (auto* marker = o.getComponent<WaitForDestroyComponent>()) e.destroy(*marker);
        setSpriteVisible(o, true);
        if (callback) callback();
        return;
    }
    if (!destroyAnyway && k.itemType == ItemTypes::Breakable && k.appearBallAfterDestroyNum >= 1) {
        Destroyed(false);
        OpenBreakableBall();
        // The block stays in the field, opened by one layer: the shot no longer waits for it to go.
        if (ShotRecord* m = ShotRecord::Instance())
            std::erase_if(m->destroyingBalls, [this](const Ref<Ball>& r) { return r.get() == this; });
        if (callback) callback();
        return;
    }
    destroyStarted = true;
    Destroyed(true);

    const TargetType goal = LevelData::GetTarget();
    if (goal == TargetType::RescuePets && isTarget && ShotHooks::flyToTarget &&
        ShotHooks::flyToTarget(*this)) {
        setSpriteVisible(o, true);
        if (callback) callback();
        return;
    }

    ShotRecord* m = ShotRecord::Instance();
    if (!o.components().empty()) {
        for (const auto& c : o.components()) {
            if (auto* col = dynamic_cast<Collider*>(c.get())) {
                col->setEnabled(false);
                break;
            }
        }
    }
    if (o.name().rfind("ball", 0) == 0) o.setLayer(Layers::kDefault);
    if (m) m->bounceCounter = 0;

    OnBallDestroyed.raise(k.color);

    if (!disableBasicExplosion) ExplEffect();
    if (CircleCollider* c = circleCollider()) c->setEnabled(false);
    if (BoxCollider* b = boxCollider()) b->setEnabled(false);
    if (m) std::erase_if(m->destroyingBalls, [this](const Ref<Ball>& r) { return r.get() == this; });

    const bool layersLeft = k.itemType == ItemTypes::Breakable && k.appearBallAfterDestroyNum >= 1;
    if (!(falling && layersLeft)) SetOnDestroyEffectPrefab();
    if (goal == TargetType::Top && isTarget) {
        if (ShotHooks::topTargetRemoved) ShotHooks::topTargetRemoved(*this);
        if (Object* star = e.resources().loadTemplate("Prefabs/TargetStar"))
            e.instantiate(*star, transform().position(), 0.f);
    }
    PopupScore(scoreCombo * k.score, transform().position());

    const Powerups power = powerUp_;
    if (disablePower && std::find(disablePower->begin(), disablePower->end(), power) != disablePower->end()) {
        if (callback) callback();
        e.destroy(o);
        return;
    }
    Ref<Ball> self = this;
    auto after = [self, power, callback] {
        if (callback) callback();
        if (!self) return;
        if (power != Powerups::NONE) self->DestroyMatchColors();
        self->object().engine().destroy(self->object());
    };
    ExecutePowerup(after);
}

void Ball::PopupScore(int value, Vec2 pos) {
    ShotRecord::score += value;
    ShotRecord* m = ShotRecord::Instance();
    if (!m || !m->showPopupScores) return;
    ObjectPoolingManager* pool = ObjectPoolingManager::Instance.get();
    Object* label = pool ? pool->Get(ObjectPoolType::SCORE_POPUP) : nullptr;
    if (!label) {
        showScorePopup(pos, value, popupColor(ItemKind_), false);
        return;
    }
    label->transform().setPosition(pos);
    label->transform().setRotation(0.f);
    if (auto* p = label->getComponent<ScorePopup>()) {
        p->value = value;
        p->text = std::to_string(value);
        p->color = popupColor(ItemKind_);
        p->bonus = false;
    }
    if (Object* canvas = object().engine().find("CanvasScore")) label->setParent(canvas, true);
    label->transform().setLocalScale({1.f, 1.f});
    label->setActive(true);
    pool->ReturnToPool(ObjectPoolType::SCORE_POPUP, *label, kPopupSeconds);
}

// Without a pooled object the burst is drawn by playEffect() in the same colour, so the pop stays
// visible.
void Ball::ExplEffect() {
    ObjectPoolingManager* pool = ObjectPoolingManager::Instance.get();
    Object* fx = pool ? pool->Get(ObjectPoolType::BALL_DESTROY_EFFECT) : nullptr;
    if (!fx) {
        playEffect("burst", transform().position(), popupColor(ItemKind_));
        return;
    }
    fx->transform().setPosition(transform().position());
    if (auto* ex = fx->getComponent<BubbleExplosion>()) ex->color = popupColor(ItemKind_);
    fx->setActive(true);
}

}  // namespace wb
