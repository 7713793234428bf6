#include "game/ui/boost.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "game/shooting/launcher_slot.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"
#include "game/ui/boost_shop.h"
#include "game/shared/sound_base.h"

namespace wb {

void wireBoosts() {
    ShotHooks::aimBoost = [] { return BoostVariables::AimBoost; };
    ShotHooks::extraSwitch = [] { return BoostVariables::ExtraSwitchBallsBoost; };
    static bool subscribed = false;
    if (subscribed) return;
    subscribed = true;
    GameEvent::OnStatus.add([](GameState s) {
        if (s == GameState::GameOver || s == GameState::WinProccess) BoostVariables::ResetBoosts();
    });
}

bool Boost::armed() const {
    return check && check->activeSelf();
}

void Boost::SetBoost(BoostType type) {
    mainscript* m = mainscript::Instance();
    if (m) {
        const GameState st = GameEvent::currentStatus();
        if (st != GameState::Playing && st != GameState::PlayMenu) return;
        const Ball* launching = m->lauchingBall.get();
        if (armed() || (launching && launching->PowerUp() != Powerups::NONE)) return;
    }
    playSound(&SoundBase::click);
    if (!openShop) {
        logWarning("Boost: the scene has no boost shop");
        return;
    }
    Ref<Boost> self = this;
    openShop(type, [self, type](int price) {
        if (self) self->Purchase(type, price);
    });
}

void Boost::Purchase(BoostType type, int price) {
    if (!InitScript::Instance) {
        logError("Boost: no player profile; nothing bought");
        return;
    }
    BuyBoost(type, 1, price);
    PurchasedMenu::ShowPurchased(type);
    SpendBoost(type);
}

void Boost::BuyBoost(BoostType /*type*/, int /*count*/, int price) {
    if (InitScript* profile = InitScript::Instance) profile->SpendGems(price, GEMS_SINK_TYPE::BOOST);
}

void Boost::SpendBoost(BoostType type) {
    if (InitScript* profile = InitScript::Instance) profile->BoostActivated = true;
    mainscript* m = mainscript::Instance();
    // The boost's own sound where it shows at once in the level, else the chime of a boost bought.
    AudioClip SoundBase::*clip = &SoundBase::boost_bought;
    switch (type) {
        case BoostType::ExtraSwitchBallsBoost:
            BoostVariables::ExtraSwitchBallsBoost = true;
            break;
        case BoostType::ColorBallBoost:
            if (Square* slot = m ? m->boxCatapult.get() : nullptr) {
                if (Ball* b = slot->Busy()) {
                    b->SetBoost(BoostType::ColorBallBoost);
                    clip = &SoundBase::rainbow;
                }
            }
            break;
        case BoostType::AimBoost:
            BoostVariables::AimBoost = true;
            if (Square* slot = m ? m->boxCatapult.get() : nullptr) {
                CheckAimBoost(*slot);
                clip = &SoundBase::aim_boost;
            }
            break;
    }
    playLimitSound(clip);
    if (Object* c = check.get()) c->setActive(true);
    if (type == BoostType::ColorBallBoost && !threw_) {
        Ref<Boost> self = this;
        threw_ = Ball::OnThrew.add([self] {
            if (self) self->DisableCheck();
        });
    }
}

void Boost::CheckBoost() {
    const bool on =
        (boostType == BoostType::ExtraSwitchBallsBoost && BoostVariables::ExtraSwitchBallsBoost) ||
        (boostType == BoostType::AimBoost && BoostVariables::AimBoost);
    if (on) {
        if (Object* c = check.get()) c->setActive(true);
    }
}

void Boost::DisableCheck() {
    if (Object* c = check.get()) c->setActive(false);
    if (threw_) {
        // Removing the listener from inside its own raise is safe (engine/event.h).
        Ball::OnThrew.remove(threw_);
        threw_ = 0;
    }
}

void Boost::setUp(BoostType type, Object& mark) {
    boostType = type;
    check = &mark;
    DisableCheck();
    CheckBoost();
}

void Boost::onEnable() {
    DisableCheck();
    CheckBoost();
}

void Boost::onDestroy() {
    if (threw_) Ball::OnThrew.remove(threw_);
    threw_ = 0;
}

}  // namespace wb
