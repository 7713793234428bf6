#pragma once
// Boost: the button of one boost kind. A press opens the boost shop for its kind (on the map always; in a
// level only during play, while the boost is not armed and the launcher bubble carries no power-up). The
// shop's purchase spends the gems and arms the boost in one step, then shows the confirmation.
#include <functional>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/progress/boosts.h"

namespace wb {

class Object;

class Boost : public Component {
public:
    Boost() = default;
    Boost(const Boost& o) : Component(o), boostType(o.boostType) {}

    BoostType boostType = BoostType::ExtraSwitchBallsBoost;
    Ref<Object> check;  // the mark shown while the boost is armed

    // The shop of the scene: fills and opens it for `type`; the purchase calls `buy(price)`. Set by the
    // interface that builds the shop (game/ui/boost_shop.cpp).
    static inline std::function<void(BoostType type, std::function<void(int price)> buy)> openShop;

    void OnClickBoost() { SetBoost(boostType); }
    void SetBoost(BoostType type);
    // Spends the price in gems (sink BOOST); `count` is not used.
    void BuyBoost(BoostType type, int count, int price);
    // Arms the boost and shows the mark; a rainbow's mark goes with the next shot.
    void SpendBoost(BoostType type);
    void CheckBoost();
    void DisableCheck();
    // The whole purchase: gems spent, confirmation shown, boost armed. Nothing happens without a profile.
    void Purchase(BoostType type, int price);
    // Power-ups are on the launcher bubble or the boost is armed: the button does nothing.
    bool armed() const;

    // Sets the button's kind and mark and shows the mark of a boost already armed (a boost bought before
    // a Retry stays armed in the new game).
    void setUp(BoostType type, Object& mark);

    void onEnable() override;
    void onDestroy() override;

private:
    uint64_t threw_ = 0;
};

// Entering GameOver or WinProccess disarms both launcher boosts; the aim line and the launcher read the
// flags through ShotHooks. Called once when the game scene is built.
void wireBoosts();

}  // namespace wb
