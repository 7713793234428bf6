#include "game/ads/video_offers.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/ads/rewarded_video.h"
#include "game/ui/animation_manager.h"
#include "game/ui/menu_manager.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {

Object* scenePopup(Engine& engine, const char* name) {
    Object* canvas = engine.find("Canvas");
    return canvas ? canvas->findChild(name) : nullptr;
}

// Makes `button` start a video of `type` through the offer on `popup`.
void offerOn(Object& popup, UiButton& button, RewardedAdsType type) {
    auto& video = popup.addComponent<RewardedVideo>(type);
    // The component sits on the popup and only the button is hidden, so update keeps running while
    // the popup is open and can bring the button back when a video loads.
    video.offerObject = &button.object();
    // The map's offers can be switched off remotely ("map_rewarded_video_enabled").
    video.mapOffer = popup.engine().activeSceneName() == "map";
    button.setInteractable(true);
    Ref<RewardedVideo> ref(video);
    button.onClick.add([ref] {
        if (ref) ref->ShowRewardedAds();
    });
    // Must come after offerObject and mapOffer are set, as onEnable reads both: with offerObject
    // empty and no video ready it would hide the whole popup instead of the button.
    video.onEnable();  // the popup may be open already
}

struct RewardLook {
    const char* art;
    const char* one;    // the text for 1
    const char* many;   // one %d
};
constexpr RewardLook kLooks[] = {
    {"icon_gem", "+1 gem", "+%d gems"},
    {"icon_heart", "+1 life", "+%d lives"},
    {"icon_heart", "+1 move", "+%d moves"},
};

}  // namespace

void attachVideoOffers(Engine& engine) {
    if (Object* shop = scenePopup(engine, "MenuCurrencyShop"); shop && !shop->getComponent<RewardedVideo>()) {
        if (Object* b = shop->findChild("Panel/VideoOffer"); b && b->getComponent<UiButton>()) {
            offerOn(*shop, *b->getComponent<UiButton>(), RewardedAdsType::GetGems);
            if (Object* soon = shop->findChild("Panel/Soon")) soon->setActive(false);
        }
    }
    if (Object* shop = scenePopup(engine, "MenuLifeShop"); shop && !shop->getComponent<RewardedVideo>()) {
        if (Object* panel = shop->findChild("Panel")) {
            // Inside the panel's inner area, above its lower border.
            const float bottom = ui::contentBottom(panel->getComponent<RectTransform>()->size().y);
            UiButton& b = ui::button(*panel, "VideoOffer", "button_blue", "Watch a video for a life",
                                     {0.f, bottom + 65.f}, {620.f, 100.f}, nullptr, 42.f);
            offerOn(*shop, b, RewardedAdsType::GetLifes);
        }
    }
    MenuManager* menus = MenuManager::Instance.get();
    Object* canvas = engine.find("Canvas");
    if (menus && canvas && !scenePopup(engine, "RewardPopup")) {
        Object& popup = ui::popupRoot(*canvas, "RewardPopup");
        auto& m = popup.addComponent<AnimationManager>();
        const Vec2 size{760.f, 720.f};
        Object& panel = ui::panel(popup, size, "Reward");
        Ref<AnimationManager> close(m);
        ui::image(panel, "Icon", "icon_gem", {0.f, 90.f}, {220.f, 220.f});
        ui::label(panel, "Text", "", {0.f, -90.f}, {640.f, 100.f}, 64.f, ui::kBody, ui::kCaptionOutline, 0.f);
        ui::button(panel, "Ok", "button", "OK", {0.f, ui::contentBottom(size.y) + 80.f}, {400.f, 130.f},
                   [close] {
                       if (close) close->CloseMenu();
                   });
        menus->RewardPopup = &popup;
    }
}

void showRewardPopup(Engine& engine, int index, int amount) {
    Object* popup = scenePopup(engine, "RewardPopup");
    if (!popup || index < 0 || index > 2) return;
    const RewardLook& look = kLooks[index];
    if (Object* icon = popup->findChild("Panel/Icon")) icon->getComponent<UiImage>()->setSprite(look.art);
    char text[48];
    if (amount == 1) {
        std::snprintf(text, sizeof text, "%s", look.one);
    } else {
        std::snprintf(text, sizeof text, look.many, amount);
    }
    if (Object* t = popup->findChild("Panel/Text")) t->getComponent<UiText>()->setText(text);
    popup->setActive(true);
}

void closeScenePopup(Engine& engine, const char* name) {
    Object* popup = scenePopup(engine, name);
    if (!popup || !popup->activeSelf()) return;
    // A popup with an AnimationManager has to close through it; one without is simply switched
    // off.
    if (auto* m = popup->getComponent<AnimationManager>()) {
        m->CloseMenu();
    } else {
        popup->setActive(false);
    }
}

}  // namespace wb
