#include "game/bubbles/ball.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/bubbles/art_names.h"
#include "game/shared/visuals.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr int kDecorationSortStep = 20;  // decorations sit this many sorting steps from the bubble
}

BoxCollider* Ball::boxCollider() const {
    return object().getComponent<BoxCollider>();
}
CircleCollider* Ball::circleCollider() const {
    return object().getComponent<CircleCollider>();
}

void Ball::itemKind(const ItemKind& k) {
    Object& o = object();
    // A block moving on along its chain: the replaced layer breaks, or the last one opens the block.
    if (ItemKind_.itemType == ItemTypes::Breakable && !(k == ItemKind_))
        playLimitSound(k.itemType == ItemTypes::Breakable ? &SoundBase::block_crack : &SoundBase::block_open);
    // Runs before ItemKind_ is overwritten, so it still sees the kind being replaced, as does the
    // sound check above.
    SetOnDestroyEffectPrefab();
    setSpriteArt(o, bubbleArt(k));
    if (!spriteVisible(o) && k.prefab.empty()) setSpriteVisible(o, true);
    ItemKind_ = k;
    if (k.itemType == ItemTypes::Cub && o.activeInHierarchy()) startRoutine(cubIdle());
    // Needs the new kind already stored, and comes before the visibility step below, which tests
    // prefabList.
    AddPrefab();
    if (BoxCollider* b = boxCollider()) b->setEnabled(true);
    if (!prefabList.empty() && k.applyingPrefab != ApplyingPrefabTypes::Replace) setSpriteVisible(o, true);
    destroyed = false;
}

bool Ball::IsPrefabExist(const std::string& prefabName) const {
    for (const Ref<Object>& p : prefabList) {
        // Decorations that were removed stay listed as empty references; skipping them lets the
        // same decoration be attached again.
        if (p && p->name() == prefabName) return true;
    }
    return false;
}

void Ball::AddPrefab() {
    const ItemKind& k = ItemKind_;
    if (k.prefab.empty()) return;
    Engine& e = object().engine();
    Object* templ = e.resources().loadTemplate(k.prefab);
    if (!templ || IsPrefabExist(templ->name())) return;
    Object& decoration = e.instantiate(*templ);
    // The copy must carry exactly the template's name, because IsPrefabExist compares by it to
    // prevent a duplicate.
    decoration.setName(templ->name());
    prefabList.emplace_back(&decoration);
    decoration.setParent(&object(), false);
    decoration.transform().setLocalPosition({0.f, 0.f});
    decoration.transform().setLocalScale({1.f, 1.f});
    if (std::string art = decorationArt(k.prefab, k); !art.empty()) setSpriteArt(decoration, art);
    switch (k.applyingPrefab) {
        case ApplyingPrefabTypes::Replace:
            setSpriteVisible(object(), false);
            break;
        case ApplyingPrefabTypes::Apply:
        case ApplyingPrefabTypes::Behind:
            if (const SpriteInfo* own = spriteOf(object()); own && spriteOf(decoration)) {
                setSpriteLayer(decoration, own->sortingLayer);
                // For a bubble at sorting order 5, Apply puts the decoration at 25, in front, and
                // Behind puts it at -15.
                int step = k.applyingPrefab == ApplyingPrefabTypes::Apply ? kDecorationSortStep
                                                                          : -kDecorationSortStep;
                setSpriteOrder(decoration, own->sortingOrder + step);
            }
            break;
    }
}

void Ball::SetOrderPrefabs() {
    const int order = spriteOrder(object()) + kDecorationSortStep;
    for (const Ref<Object>& p : prefabList) {
        Object* d = p.get();
        if (!d) continue;
        if (spriteOf(*d)) setSpriteOrder(*d, order);
        // Only direct children are reached; pictures nested deeper keep their order.
        for (Object* child : d->children()) {
            if (spriteOf(*child)) setSpriteOrder(*child, order);
        }
    }
}

void Ball::SetupBall(bool newball, int row, const ItemKind& kind) {
    Object& o = object();
    if (newball) {
        o.setLayer(Layers::kNewBall);
        setEnabled(true);
        if (Object* camera = o.engine().find("Main Camera")) {
            o.setParent(camera, true);
        } else {
            logWarning("Ball: no \"Main Camera\" to hold the launcher bubble");
        }
        RigidBody* body = o.getComponent<RigidBody>();
        if (!body) body = &o.addComponent<RigidBody>();
        body->setGravityScale(0.f);
        rb = body;
        if (CircleCollider* circle = circleCollider()) circle->setEnabled(false);
        // A launcher bubble ends here: `row` and `kind` play no part, and isTarget and the box
        // collider are left as they were.
        return;
    }
    setEnabled(false);
    // On a Top level the bubbles of row 0 are the goal; a Cub counts on any row and any level.
    isTarget = (LevelData::GetTarget() == TargetType::Top && row == 0) || kind.itemType == ItemTypes::Cub;
    if (BoxCollider* box = boxCollider()) {
        box->setOffset({0.f, 0.f});
        box->setSize(kFieldColliderSize);
    }
}

void Ball::SetupCollider() {
    const Square* sq = square.get();
    BoxCollider* box = boxCollider();
    if (!sq || !box) return;
    // The normal box reaches 0.325 to each side. Shifted by 0.2 with width 1, it spans -0.3 to
    // 0.7, so it grows toward the right wall while the inner side barely moves. The left wall
    // mirrors this, and the height is kept.
    if (sq->col >= creatorBall::columns - 1 && sq->offset == 0.f) {
        box->setOffset({kEdgeColliderShift, 0.f});
        box->setSize({kEdgeColliderWidth, box->size().y});
    } else if (sq->col == 0 && sq->offset > 0.f) {
        box->setOffset({-kEdgeColliderShift, 0.f});
        box->setSize({kEdgeColliderWidth, box->size().y});
    }
}

void Ball::takeKind(const ItemKind& kind) {
    itemKind(kind);
    if (kind.itemType == ItemTypes::Extra) PowerUp(kind.powerUp);
}

}  // namespace wb
