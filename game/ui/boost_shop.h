#pragma once
// The boost shop popup (MenuManager::MenuBoostShop) and the purchase confirmation (MenuPurchased).
#include <array>
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/progress/boosts.h"

namespace wb {

class Engine;
class Object;
class UiImage;
class UiText;

class BoostShop : public Component {
public:
    BoostShop() = default;
    BoostShop(const BoostShop& o)
        : Component(o), icons(o.icons), titles(o.titles), descriptions(o.descriptions), prices(o.prices) {}

    // Indexed by BoostType value.
    std::array<std::string, kBoostKinds> icons, titles, descriptions;
    std::array<int, kBoostKinds> prices{};
    Ref<UiImage> icon;
    Ref<UiText> title, description, price;

    BoostType boostType = BoostType::ExtraSwitchBallsBoost;
    std::function<void(int price)> buySuccess;

    // Fills the popup for one kind and opens it.
    void SetBoost(BoostType type, std::function<void(int price)> callback);
    // The buy button: too few gems open the gems shop and keep this popup open; otherwise the purchase
    // runs and the popup closes.
    void BuyBoost();
    void Close();
};

class PurchasedMenu : public Component {
public:
    PurchasedMenu() = default;
    PurchasedMenu(const PurchasedMenu& o) : Component(o), sprites(o.sprites), strings(o.strings) {}
    // Ordered rainbow, aim, third slot (index of BoostType: see indexOf).
    std::array<std::string, kBoostKinds> sprites, strings;
    Ref<UiImage> icon;
    Ref<UiText> text;

    static int indexOf(BoostType type);
    void SetIconSprite(BoostType type);
    // The confirmation of the scene's MenuManager, filled for `type` and shown.
    static void ShowPurchased(BoostType type);
};

// Builds both popups under `canvas` (inactive), hands them to the scene's MenuManager and opens the shop
// from the boost buttons.
void buildBoostShop(Engine& e, Object& canvas);

}  // namespace wb
