#include "game/field/square.h"

#include "engine/object.h"
#include "engine/physics.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/shared/visuals.h"

namespace wb {

void Square::Busy(CellOccupant* ball) {
    if (ball) {
        if (object().name() == "boxCatapult" && FieldHooks::setLaunchingBall)
            FieldHooks::setLaunchingBall(ball->asBall());
        if (!ball->NotSorting) {
            ball->SetOrderPrefabs();
            ball->square = this;
            ball->SetupCollider();
            if (ball->object().compareTag("centerball")) setSpriteOrder(ball->object(), 100);
        }
    }
    busy_ = ball;
}

void Square::setOccupantDirect(CellOccupant* ball) {
    busy_ = ball;
}

void Square::EnableMeshesAround() {
    if (creatorBall* creator = creatorBall::Instance.get()) creator->EnableGridCollidersAroundSquare(*this);
}

BoxCollider* Square::collider() const {
    if (BoxCollider* b = boxCollider.get()) return b;
    return object().getComponent<BoxCollider>();
}

void Square::start() {
    boxCollider = object().getComponent<BoxCollider>();
    thisName = object().name();
}

void Square::onCollisionStay(const Collision& c) {
    if (busy_ || !c.object || !c.collider || c.collider->isTrigger()) return;
    if (c.object->name().find("ball") == std::string::npos) return;
    if (CellOccupant* b = c.object->getComponent<CellOccupant>()) busy_ = b;
}

}  // namespace wb
