#include "game/ui/boost_shop.h"

#include "game/shared/popup_keys.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/ui/boost.h"
#include "game/progress/init_script.h"
#include "game/ui/animation_manager.h"
#include "game/ui/menu_manager.h"
#include "game/shared/sound_base.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {
// at() turns a BoostType into an index by its numeric value, so the entries of these four tables
// must stay in the order of that enum.
const std::array<std::string, kBoostKinds> kIcons{"boost_third_slot", "ball_rainbow", "boost_aim"};
const std::array<std::string, kBoostKinds> kTitles{"Third bubble", "Rainbow bubble", "Sharp aim"};
const std::array<std::string, kBoostKinds> kDescriptions{
    "A third bubble waits in the launcher until the level ends.",
    "The bubble in the launcher matches every colour.",
    "The launcher glows and the aim line lights up until the level ends."};
const std::array<int, kBoostKinds> kPrices{10, 15, 12};
// The confirmation's pictures and texts: rainbow, aim, third slot.
const std::array<std::string, kBoostKinds> kPurchasedSprites{"ball_rainbow", "boost_aim", "boost_third_slot"};
// These two tables have their own order, different from the shop's, so they are read through
// indexOf() and never through at().
const std::array<std::string, kBoostKinds> kPurchasedStrings{"Rainbow bubble ready!", "Sharp aim on!",
                                                             "Third bubble on!"};

std::size_t at(BoostType t) {
    return static_cast<std::size_t>(t);
}
}  // namespace

void BoostShop::SetBoost(BoostType type, std::function<void(int price)> callback) {
    playSound(&SoundBase::click);
    boostType = type;
    object().setActive(true);
    if (UiImage* i = icon.get()) i->setSprite(icons[at(type)]);
    if (UiText* t = title.get()) t->setText(titles[at(type)]);
    if (UiText* t = description.get()) t->setText(descriptions[at(type)]);
    if (UiText* t = price.get()) t->setText(std::to_string(prices[at(type)]));
    // Replaces the callback of an earlier opening, so a shop closed without buying cannot later
    // run the old purchase.
    buySuccess = std::move(callback);
}

void BoostShop::BuyBoost() {
    playSound(&SoundBase::click);
    const int cost = prices[at(boostType)];
    // Having exactly the price is enough: at a price of 12, 11 gems open the gems popup and 12
    // buy. After a refusal the shop and its callback stay, so Buy can be pressed again once there
    // are more gems.
    if (InitScript::Gems < cost) {
        if (MenuManager* menus = MenuManager::Instance.get()) menus->ShowCurrencyShop();
        return;
    }
    // This method does not change the gem count itself; it hands the callback the same cost that
    // was just checked.
    if (buySuccess) buySuccess(cost);
    Close();
}

void BoostShop::Close() {
    // With an AnimationManager the shop closes like other popups, with its sounds and game state
    // change; without one it is just hidden.
    if (auto* a = object().getComponent<AnimationManager>()) {
        a->CloseMenu();
    } else {
        object().setActive(false);
    }
}

// Maps each boost to its place in the confirmation's tables; a value outside the enum falls back
// to entry 0.
int PurchasedMenu::indexOf(BoostType type) {
    switch (type) {
        case BoostType::ExtraSwitchBallsBoost:
            return 2;
        case BoostType::ColorBallBoost:
            return 0;
        case BoostType::AimBoost:
            return 1;
    }
    return 0;
}

void PurchasedMenu::SetIconSprite(BoostType type) {
    const auto i = static_cast<std::size_t>(indexOf(type));
    if (UiImage* img = icon.get()) {
        img->setSprite(sprites[i]);
        // Doubles the 110 by 110 icon to 220 by 220. The scale is set, not multiplied, so repeated
        // purchases do not enlarge it further.
        img->object().transform().setLocalScale({2.f, 2.f});
    }
    if (UiText* t = text.get()) t->setText(strings[i]);
}

void PurchasedMenu::ShowPurchased(BoostType type) {
    MenuManager* menus = MenuManager::Instance.get();
    Object* popup = menus ? menus->MenuPurchased.get() : nullptr;
    PurchasedMenu* p = popup ? popup->getComponent<PurchasedMenu>() : nullptr;
    if (!p) return;
    // Filled before it is shown, so the popup does not open with the previous purchase's picture
    // and text.
    p->SetIconSprite(type);
    popup->setActive(true);
}

void buildBoostShop(Engine& e, Object& canvas) {
    (void)e;
    Object& shopRoot = ui::popupRoot(canvas, "MenuBoostShop");
    auto& anim = shopRoot.addComponent<AnimationManager>();
    const Vec2 size{860.f, 980.f};
    Object& panel = ui::panel(shopRoot, size, "Boost");
    auto& shop = shopRoot.addComponent<BoostShop>();
    shop.icons = kIcons;
    shop.titles = kTitles;
    shop.descriptions = kDescriptions;
    shop.prices = kPrices;
    shop.icon = &ui::image(panel, "Icon", kIcons[0], {0.f, 230.f}, {200.f, 200.f});
    shop.title =
        &ui::label(panel, "Title", "", {0.f, 80.f}, {760.f, 90.f}, 64.f, ui::kBody, Color::white(), 0.f);
    shop.description = &ui::label(panel, "Description", "", {0.f, -60.f}, {720.f, 200.f}, 42.f, ui::kBody,
                                  Color::white(), 0.f);
    ui::image(panel, "Gem", "icon_gem", {-90.f, -200.f}, {80.f, 80.f});
    shop.price = &ui::label(panel, "Price", "", {30.f, -200.f}, {200.f, 90.f}, 64.f);
    Ref<BoostShop> shopRef = &shop;
    ui::button(panel, "Buy", "button", "Buy", {0.f, -360.f}, {440.f, 140.f}, [shopRef] {
        if (shopRef) shopRef->BuyBoost();
    });
    Ref<AnimationManager> animRef = &anim;
    ui::closeButton(panel, size, [animRef] {
        if (animRef) animRef->CloseMenu();
    });
    popupKeys(
        shopRoot, [animRef] { if (animRef) animRef->CloseMenu(); },
        [shopRef] { if (shopRef) shopRef->BuyBoost(); });

    Object& doneRoot = ui::popupRoot(canvas, "MenuPurchased");
    auto& doneAnim = doneRoot.addComponent<AnimationManager>();
    const Vec2 doneSize{760.f, 720.f};
    Object& donePanel = ui::panel(doneRoot, doneSize, "Purchased");
    auto& done = doneRoot.addComponent<PurchasedMenu>();
    done.sprites = kPurchasedSprites;
    done.strings = kPurchasedStrings;
    done.icon = &ui::image(donePanel, "Icon", kPurchasedSprites[0], {0.f, 110.f}, {110.f, 110.f});
    done.text =
        &ui::label(donePanel, "Text", "", {0.f, -70.f}, {680.f, 100.f}, 52.f, ui::kBody, Color::white(), 0.f);
    Ref<AnimationManager> doneRef = &doneAnim;
    ui::button(donePanel, "Ok", "button", "OK", {0.f, -230.f}, {360.f, 130.f}, [doneRef] {
        if (doneRef) doneRef->CloseMenu();
    });
    auto closeDone = [doneRef] {
        if (doneRef) doneRef->CloseMenu();
    };
    popupKeys(doneRoot, closeDone, closeDone);

    if (MenuManager* menus = MenuManager::Instance.get()) {
        menus->MenuBoostShop = &shopRoot;
        menus->MenuPurchased = &doneRoot;
    }
    Boost::openShop = [](BoostType type, std::function<void(int)> buy) {
        MenuManager* menus = MenuManager::Instance.get();
        Object* popup = menus ? menus->MenuBoostShop.get() : nullptr;
        BoostShop* s = popup ? popup->getComponent<BoostShop>() : nullptr;
        if (!s) {
            logWarning("Boost: no MenuBoostShop in this scene");
            return;
        }
        s->SetBoost(type, std::move(buy));
    };
}

}  // namespace wb
