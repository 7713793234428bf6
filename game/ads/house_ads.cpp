#include "game/ads/house_ads.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "game/shared/popup_keys.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {
constexpr int kOverlayOrder = 1000;  // above every popup
// Below kOverlayOrder, so a full-screen card covers the banner.
constexpr int kBannerOrder = 900;
constexpr const char* kBannerName = "AdBanner";
}  // namespace

const std::vector<HouseAdCard>& HouseAds::cards() {
    static const std::vector<HouseAdCard> list = {
        {N_("More levels ahead"), N_("The map winds on past the hills: every level you win opens the next."),
         "map_marker"},
        {N_("Power-ups"), N_("Fire, water, leaves and triple shots clear the field faster. Fill a lamp to fire one."),
         "powerup_fire"},
        {N_("Free the cubs"), N_("Drop the bubbles that hold the cubs and they float down to safety."), "cub_free"},
        {N_("Keep your progress"), N_("Your stars and gems are kept safe, even if you play on another computer."),
         "icon_gem"},
    };
    return list;
}

void HouseAds::awake() {
    // Interstitials are kept loaded by the provider itself.
    load(AdFormat::Interstitial);
}

void HouseAds::load(AdFormat format) {
    Slot& s = slot(format);
    // A slot that is loading or ready is left alone, so callers may ask repeatedly without
    // restarting the wait.
    if (s.state != SlotState::empty) return;
    s.state = SlotState::loading;
    s.wait = loadSeconds;
    keepAwake();
}

bool HouseAds::busy() const {
    if (overlay_) return true;
    for (const Slot& s : slots_) {
        if (s.state == SlotState::loading) return true;
    }
    return false;
}

void HouseAds::keepAwake() {
    // At most one routine runs at a time. It ends by itself once busy() turns false, which is why
    // both load() and show() call this again.
    if (!isActiveAndEnabled() || (awakeRoutine_ && isRoutineRunning(awakeRoutine_))) return;
    awakeRoutine_ = startRoutine(stayAwake());
}

Routine HouseAds::stayAwake() {
    while (busy()) co_await nextFrame();
}

bool HouseAds::ready(AdFormat format) const {
    return slot(format).state == SlotState::ready;
}

void HouseAds::update() {
    // Unscaled time keeps loads and countdowns running even when the game's time scale is 0.
    const float dt = object().engine().time().unscaledDeltaTime;
    for (int i = 0; i < 2; ++i) {
        Slot& s = slots_[i];
        if (s.state != SlotState::loading) continue;
        s.wait -= dt;
        if (s.wait > 0.f) continue;
        // The slot index doubles as the enum value: 0 is Interstitial, 1 is RewardedVideo.
        // Reordering AdFormat would change which slot is reported.
        const auto format = static_cast<AdFormat>(i);
        // Each pending failure uses up one load. The slot is emptied before the event is raised,
        // so a handler that calls load() again is accepted.
        if (s.failures > 0) {
            --s.failures;
            s.state = SlotState::empty;
            logWarning(str("House ads: ", format == AdFormat::Interstitial ? "interstitial" : "video",
                           " failed to load: no fill"));
            failed.raise(format, "no fill");
            continue;
        }
        // Set before the event, so a handler of `loaded` can show the advert at once.
        s.state = SlotState::ready;
        loaded.raise(format);
    }
    if (overlay_) {
        remaining_ = std::max(0.f, remaining_ - dt);
        // The video: its picture swells and settles in time with the countdown.
        if (showingFormat_ == AdFormat::RewardedVideo && picture_) {
            // One full swing per second, between 0.92 and 1.08: at 4.25 s left the sine is 1 and
            // the scale 1.08, and at 0 s it is back to 1.
            const float swell = 1.f + 0.08f * std::sin(remaining_ * 6.2831853f);
            picture_->transform().setLocalScale({swell, swell});
        }
        // Only a video ends by itself, and only this path pays the reward; an interstitial at 0
        // stays up until it is closed.
        if (showingFormat_ == AdFormat::RewardedVideo && remaining_ <= 0.f) {
            finish(true);
        } else {
            refreshOverlay();
        }
    }
}

bool HouseAds::show(AdFormat format) {
    if (overlay_ || !ready(format)) return false;
    // The advert is spent as soon as it is shown. finish() reloads an interstitial, but a video
    // has to be requested again.
    slot(format).state = SlotState::empty;
    showingFormat_ = format;
    remaining_ = format == AdFormat::Interstitial ? interstitialCloseDelay : videoSeconds;
    const auto& list = cards();
    // The counter is shared with the banner, so successive adverts of either kind walk through the
    // list and wrap round at its end.
    buildOverlay(list[nextCard_++ % list.size()]);
    refreshOverlay();
    // Comes after buildOverlay(), because busy() now depends on overlay_ being set.
    keepAwake();
    return true;
}

bool HouseAds::canClose() const {
    // A video may always be left early (it then pays nothing); an interstitial after its wait.
    return overlay_ && (showingFormat_ == AdFormat::RewardedVideo || remaining_ <= 0.f);
}

void HouseAds::close() {
    if (canClose()) finish(false);
}

void HouseAds::finish(bool reward) {
    if (!overlay_) return;
    object().engine().destroy(*overlay_);
    // Cleared before the events below, since show() refuses while overlay_ is set and a handler
    // may want to show another advert.
    overlay_.reset();
    countdown_.reset();
    closeButton_.reset();
    // Copied because a handler that calls show() would overwrite showingFormat_ before `closed` is
    // raised.
    const AdFormat format = showingFormat_;
    if (reward) rewarded.raise();
    closed.raise(format);
    if (format == AdFormat::Interstitial) load(AdFormat::Interstitial);
}

void HouseAds::buildOverlay(const HouseAdCard& card) {
    Engine& e = object().engine();
    Object& root = e.createObject("HouseAd", &object());
    root.addComponent<Canvas>().sortingOrder = kOverlayOrder;
    Object& popup = ui::popupRoot(root, "Card", Color::rgb(10, 6, 30, 210));
    popup.setActive(true);
    const Vec2 size{860.f, 1040.f};
    Object& panel = ui::panel(popup, size, showingFormat_ == AdFormat::Interstitial ? "Wumbleton" : tr("Video"));
    ui::label(panel, "Title", tr(card.title), {0.f, 240.f}, {720.f, 100.f}, 64.f, ui::kTitle, ui::kTitleOutline);
    picture_ = &ui::image(panel, "Picture", card.art, {0.f, 40.f}, {260.f, 260.f}).object();
    UiText& body = ui::label(panel, "Body", tr(card.body), {0.f, -190.f}, {720.f, 200.f}, 44.f, ui::kBody,
                             ui::kCaptionOutline, 0.f);
    body.setBold(false);
    countdown_ = &ui::label(panel, "Countdown", "", {0.f, -360.f}, {720.f, 90.f}, 52.f, ui::kBody,
                            ui::kCaptionOutline, 0.f);
    closeButton_ = &ui::closeButton(panel, size, [this] { close(); });
    // The back key does what the X does, and only when the X is there.
    popupKeys(
        popup, [this] { close(); }, nullptr);
    overlay_ = &root;
}

void HouseAds::refreshOverlay() {
    const int seconds = static_cast<int>(std::ceil(remaining_));
    if (countdown_) {
        if (showingFormat_ == AdFormat::RewardedVideo) {
            countdown_->setText(tr("Reward in {}", seconds));
        } else {
            countdown_->setText(seconds > 0 ? tr("You can close this in {}", seconds)
                                            : std::string(tr("Tap X to close")));
        }
    }
    if (closeButton_) closeButton_->object().setActive(canClose());
}

void HouseAds::showBanner() {
    destroyBanner();
    Engine& e = object().engine();
    Object& root = e.createObject(kBannerName);  // a scene object: it goes with the level scene
    root.addComponent<Canvas>().sortingOrder = kBannerOrder;
    Object& strip = ui::element(root, "Strip", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, 0.f}, {1080.f, kBannerHeight});
    strip.getComponent<RectTransform>()->setAnchors({0.f, 0.f}, {1.f, 0.f});
    strip.getComponent<RectTransform>()->setSize({0.f, kBannerHeight});
    strip.addComponent<UiImage>().setColor(Color::rgb(40, 24, 90, 235));
    const auto& list = cards();
    const HouseAdCard& card = list[nextCard_++ % list.size()];
    UiText& text = ui::label(strip, "Text", tr("{}: {}", tr(card.title), tr(card.body)),
 {0.f, 0.f},
                             {1020.f, kBannerHeight - 10.f}, 30.f, ui::kTitle, ui::kCaptionOutline, 0.f);
    text.setBold(false);
    banner_ = &root;
    fitCameraAboveBanner(true);
}

void HouseAds::destroyBanner() {
    // With no banner up, the camera is left untouched.
    if (banner_) {
        object().engine().destroy(*banner_);
        fitCameraAboveBanner(false);
    }
    banner_.reset();
}

void HouseAds::fitCameraAboveBanner(bool banner) {
    Camera* camera = Camera::main();
    if (!camera) return;
    Transform& t = camera->transform();
    if (banner) {
        if (fittedCamera_.get() != camera) {  // a new scene: its camera has its own framing
            cameraSizeWithoutBanner_ = camera->orthographicSize;
            cameraYWithoutBanner_ = t.position().y;
            fittedCamera_ = camera;
        }
        // Keep the top edge of the view where it was and let the strip take the bottom: the old bottom
        // edge of the view lands exactly on the strip's top (the same framing a level's run carries).
        const framing::View v =
            framing::aboveStrip({cameraSizeWithoutBanner_, cameraYWithoutBanner_}, framing::kBannerStrip);
        camera->orthographicSize = v.size;
        t.setPosition({t.position().x, v.y});
    } else if (fittedCamera_.get() == camera) {
        camera->orthographicSize = cameraSizeWithoutBanner_;
        t.setPosition({t.position().x, cameraYWithoutBanner_});
        fittedCamera_.reset();
    }
}

}  // namespace wb
