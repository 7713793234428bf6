#pragma once
// Lamp: a power-up lamp on the game screen. Bubbles of its colour that pop (or are caught by a pot) during
// play charge it; 15 of them fill it. A press on a full lamp gives the bubble waiting in the launcher the
// lamp's power-up, unless that bubble already carries one or is a rainbow bubble.
//
// Its pieces: `fillRect` (the charge, a vertical fill) and `light` (shown while full) are interface objects;
// `lightningEffect` is a world object shown when the lamp is used, a bolt from the lamp to the launcher that
// hides itself (LightContainerLamp, lamp_lightning.h). "Play" is a short bounce of the lamp.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "game/level/item_types.h"

namespace wb {

class Ball;
class Object;
class UiImage;

class Lamp : public Component {
public:
    static constexpr int kBubblesToFill = 15;
    Lamp() = default;
    Lamp(const Lamp& o) : Component(o), colorLamp(o.colorLamp), powerup(o.powerup) {}

    Ref<UiImage> fillRect;
    ItemColor colorLamp{};  // must be set
    Ref<Object> light;
    Powerups powerup = Powerups::NONE;
    Ref<Object> lightningEffect;
    Ref<Ball> ball;  // the launcher bubble at the last press
    ItemColor clickedLampColor{};

    float fill() const;
    bool full() const { return fill() >= 1.f; }
    // A popped bubble of `color`: charges the lamp during play (BlockedGame or Playing).
    void Fill(ItemColor color);
    void OnClick();
    void ApplyPower();
    // The animator trigger "Play": the lamp swells and settles.
    void Play();

    // Power-ups given from lamps since the counter was last cleared (the bot reports them too).
    static inline int used = 0;
    // Raised with the lamp's power-up when a lamp becomes full, and when its power is given to the
    // launcher bubble (analytics listens).
    static inline Event<Powerups> OnLampFilled;
    static inline Event<Powerups> OnPowerApplied;

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void setFill(float f);
    float fill_ = 0.f;
    uint64_t subscription_ = 0;
};

}  // namespace wb
