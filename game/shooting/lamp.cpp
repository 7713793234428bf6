#include "game/shooting/lamp.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/shared/game_event.h"
#include "game/shooting/mainscript.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr float kStep = 1.f / static_cast<float>(Lamp::kBubblesToFill);
constexpr float kPlaySwell = 1.15f;
constexpr float kPlaySeconds = 0.15f;
}  // namespace

float Lamp::fill() const {
    return fill_;
}

void Lamp::setFill(float f) {
    fill_ = std::clamp(f, 0.f, 1.f);
    if (UiImage* img = fillRect.get()) img->setFillAmount(fill_);
}

void Lamp::start() {
    setFill(0.f);
    if (Object* l = light.get()) l->setActive(false);
    if (Object* l = lightningEffect.get()) l->setActive(false);
    if (colorLamp == ItemColor{}) logError("lamp's color not defined");
}

void Lamp::onEnable() {
    // A handle of 0 means not subscribed. The test keeps a repeated enable from subscribing twice,
    // which would charge the lamp twice per bubble.
    if (!subscription_) subscription_ = Ball::OnBallDestroyed.add([this](ItemColor c) { Fill(c); });
}

void Lamp::onDisable() {
    if (subscription_) Ball::OnBallDestroyed.remove(subscription_);
    subscription_ = 0;
}

void Lamp::Fill(ItemColor color) {
    const GameState st = GameEvent::currentStatus();
    // A full lamp stops here, so OnLampFilled is raised once per charge and extra bubbles are not
    // saved up.
    if (color != colorLamp || full() || (st != GameState::BlockedGame && st != GameState::Playing)) return;
    // Fifteen single-precision additions of 1/15 make exactly 1.
    setFill(fill_ + kStep);
    if (!full()) return;
    playSound(&SoundBase::powerup_fill);
    Play();
    if (Object* l = light.get()) l->setActive(true);
    OnLampFilled.raise(powerup);
}

void Lamp::Play() {
    Object& o = object();
    Tweens& tw = o.engine().tweens();
    // A bounce may still be running; ending it and resetting the scale keeps bounces from adding
    // up.
    tw.killAll(o);
    o.transform().setLocalScale({1.f, 1.f});
    // The callback holds a Ref and checks it, as the lamp may be gone when the swell ends.
    tw.scale(o, {kPlaySwell, kPlaySwell}, kPlaySeconds).onComplete([ref = Ref<Object>(o)] {
        if (ref) ref->engine().tweens().scale(*ref, {1.f, 1.f}, kPlaySeconds);
    });
}

void Lamp::update() {
    // The table has no entry for NONE, so NONE is tested first and the other values are shifted
    // down by one.
    const int offered = powerup == Powerups::NONE
                            ? 0
                            : LevelData::powerups[static_cast<std::size_t>(static_cast<int>(powerup) - 1)];
    if (offered == 0) {
        object().setActive(false);
        return;
    }
    // A full lamp bounces on about one frame in a hundred, as a reminder.
    if (full() && Random::global().range(0, 99) == 1) Play();
}

void Lamp::OnClick() {
    mainscript* m = mainscript::Instance();
    Square* slot = m ? m->boxCatapult.get() : nullptr;
    // Stored before the checks because ApplyPower reads both the ball and the clicked colour.
    ball = slot ? slot->Busy() : nullptr;
    clickedLampColor = colorLamp;
    Ball* b = ball.get();
    // A bug shot flies through the field and off the top: a power-up on it would never run.
    if (!b || !full() || GameEvent::currentStatus() != GameState::Playing || b->PowerUp() != Powerups::NONE ||
        b->isBugShot())
        return;
    if (const Ball* launching = m->lauchingBall.get(); launching && launching->colorBoost) return;
    if (Object* l = light.get()) l->setActive(false);
    playSoundRandom(&SoundBase::powerup_click);
    if (Object* fx = lightningEffect.get()) {
        // Shown again from its start; it hides itself when it is over (LightContainerLamp).
        fx->setActive(false);
        fx->setActive(true);
        playLimitSound(&SoundBase::lightning);
    }
    ApplyPower();
}

void Lamp::ApplyPower() {
    // Checked again because this method is public and can be called without a press.
    if (!ball || !full() || colorLamp != clickedLampColor) return;
    if (mainscript* m = mainscript::Instance()) m->SetPower(powerup);
    setFill(0.f);
    ++used;
    OnPowerApplied.raise(powerup);
}

}  // namespace wb
