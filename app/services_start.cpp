#include "app/services_start.h"

#include <nlohmann/json.hpp>

#include "engine/desktop.h"
#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/ads/ads_events.h"
#include "game/ads/house_ads.h"
#include "game/ads/rewarded_video.h"
#include "game/ads/video_offers.h"
#include "game/online/alert_dialog.h"
#include "game/online/online_hooks.h"
#include "game/online/online_setup.h"
#include "game/online/run_recorder.h"
#include "game/progress/exit_time.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/rules/level_rules.h"
#include "game/shooting/lamp.h"
#include "game/telemetry/analytics.h"
#include "game/telemetry/analytics_batch.h"
#include "game/telemetry/outward_actions.h"
#include "game/telemetry/rating_dialog.h"
#include "game/telemetry/rating_manager.h"
#include "game/telemetry/store_review.h"
#include "game/telemetry/telemetry_client.h"
#include "game/ui/menu_manager.h"

namespace wb::app {

namespace {

// Shows a rating question that waited for another popup to close, once none is open.
class RatingPump : public EngineModule {
public:
    explicit RatingPump(std::weak_ptr<RatingManager> rating) : rating_(std::move(rating)) {}
    void inputApplied(Input&) override {
        if (auto r = rating_.lock()) r->update();
    }

private:
    std::weak_ptr<RatingManager> rating_;
};

}  // namespace

struct ServicesRun::State {
    Engine* engine = nullptr;
    std::unique_ptr<TelemetryClient> telemetry;
    std::unique_ptr<BatchingAnalytics> analytics;
    std::unique_ptr<StoreReview> review;
    std::shared_ptr<RatingManager> rating;
    Subscription sceneLoaded;
    Subscription movesVideo;
    Subscription lampFilled, powerApplied;
};

// The flush comes first, while the batcher and its telemetry client still exist. The manager and
// the hooks are global and outlive this run, so the raw service pointer and the callbacks
// capturing the engine, the store or State are cleared here, before the members are destroyed.
// Without that, a later call would reach freed objects.
ServicesRun::~ServicesRun() {
    if (!state) return;
    if (state->analytics) state->analytics->flush();
    AnalyticsManager::Instance().setService(nullptr);
    InitScript::services.reportGemsSource = {};
    InitScript::services.reportGemsSink = {};
    MenuHooks& m = MenuManager::Hooks;
    m.reportRetry = {};
    m.reportPreFailedBanner = {};
    m.setGemsUserProperty = {};
    m.showInterstitial = {};
    m.watchVideoForMoves = {};
    levelRulesHooks().reportLevelWon = {};
    online::onlineHooks().reportLogin = {};
    RewardedVideo::hooks = {};
}

std::unique_ptr<ServicesRun> startServices(Engine& engine, SettingsStore& store,
                                           online::OnlineSession* online) {
    auto run = std::make_unique<ServicesRun>();
    run->state = std::make_unique<ServicesRun::State>();
    ServicesRun::State& s = *run->state;
    s.engine = &engine;

    // ---- advertising: a kept front over the house provider
    Object& front = engine.createObject("AdsEvents");
    HouseAds& ads = front.addComponent<HouseAds>();
    AdsEvents& events = front.addComponent<AdsEvents>();
    events.setNetwork(&ads);
    // An advert open over a level takes its presses (and a video can pay moves): that level's run is not
    // offered, its replay would have neither.
    online::RunRecorder::of(engine).addOutsideCheck([] {
        AdsEvents* a = AdsEvents::Instance.get();
        return a && a->network() && a->network()->showing();
    });
    RewardedVideo::hooks = profileRewardHooks();
    RewardedVideo::hooks.showRewardIcon = [&engine](int index, int amount) {
        showRewardPopup(engine, index, amount);
    };
    RewardedVideo::hooks.closePopup = [&engine](std::string_view popup) {
        closeScenePopup(engine, std::string(popup).c_str());
    };
    RewardedVideo::hooks.reportClick = [](int type) {
        AnalyticsManager::Instance().LogRewardedAdBtnClick(type);
    };
    MenuHooks& m = MenuManager::Hooks;
    m.showInterstitial = [] {
        if (AdsEvents* a = AdsEvents::Instance.get()) a->ShowInterstitialAd();
    };
    m.watchVideoForMoves = [&s] {
        AdsEvents* a = AdsEvents::Instance.get();
        if (!a || !a->network() || !a->ShowVideo()) return;
        AnalyticsManager::Instance().LogRewardedAdBtnClick(static_cast<int>(RewardedAdsType::GetMoves));
        // Paid once, when the video has run to its end; a video closed early pays nothing.
        s.movesVideo = a->network()->rewarded.subscribe([&s] {
            s.movesVideo.reset();
            MenuManager::OnMovesVideoWatched();
        });
    };

    // ---- analytics: batches to the server; offline, nothing is kept
    AnalyticsManager& analytics = AnalyticsManager::Instance();
    if (online && online->http) {
        s.telemetry = std::make_unique<TelemetryClient>(*online->http, online->deviceId);
        s.analytics = std::make_unique<BatchingAnalytics>(
            [t = s.telemetry.get()](const nlohmann::json& batch) { return t->sendBatch(batch); },
            [] { return systemClockSeconds(); });
        analytics.setService(s.analytics.get());
        s.telemetry->fetchRemoteConfig();
    }
    InitScript::services.reportGemsSource = [](GEMS_SOURCE_TYPE source, int count) {
        AnalyticsManager::Instance().LogGemsSourceEvent(source, count);
    };
    InitScript::services.reportGemsSink = [](GEMS_SINK_TYPE sink, int count) {
        AnalyticsManager::Instance().LogGemsSinkEvent(sink, count);
    };
    m.reportRetry = [&store] {
        AnalyticsManager::Instance().LogRetryEvent(std::max(1, store.getInt(keys::OpenLevel, 1)));
    };
    m.reportPreFailedBanner = [&store] {
        AdsEvents* a = AdsEvents::Instance.get();
        AnalyticsManager::Instance().LogPreFailedBanner(std::max(1, store.getInt(keys::OpenLevel, 1)),
                                                        store.getInt(keys::Gems, 0),
                                                        a && a->IsrewardBasedVideoLoaded());
    };
    s.lampFilled = Lamp::OnLampFilled.subscribe([](Powerups p) { AnalyticsManager::Instance().LogPowerUpRefill(p); });
    s.powerApplied =
        Lamp::OnPowerApplied.subscribe([](Powerups p) { AnalyticsManager::Instance().LogPowerUpBtnClick(p); });
    online::onlineHooks().reportLogin = [](const std::string& authType) {
        AnalyticsManager::Instance().LogLoginEvent(authType);
    };
    m.setGemsUserProperty = [](int gems) { AnalyticsManager::Instance().setUserProperty("gems", gems); };
    // The level-end event carries the stored best results, which the win has just updated.
    levelRulesHooks().reportLevelWon = [](int level, int /*score*/, int /*stars*/) {
        InitScript* p = InitScript::Instance;
        AnalyticsManager::Instance().LogLevelWinEvent(level, p ? p->GetBestScore(level) : 0,
                                                      p ? p->GetBestStars(level) : 0);
    };

    // ---- the rating prompt
    s.review = std::make_unique<StoreReview>(store);
    RatingHooks hooks;
    hooks.showDialog = [&engine](std::function<void(RatingAction)> answer) {
        showRatingDialog(engine, std::move(answer));
    };
    hooks.reportRating = [](std::string_view action) {
        for (int a = 0; a <= 3; ++a) {
            if (ratingActionName(static_cast<RatingAction>(a)) == action)
                AnalyticsManager::Instance().LogRatingEvent(a);
        }
    };
    if (!engine.headless()) hooks.openUrl = [](const std::string& url) { openExternalUrl(url); };
    hooks.otherPopupOpen = [&engine] {
        MenuManager* menus = MenuManager::Instance.get();
        return (menus && menus->anyPopupOpen()) || online::onlinePopupOpen(engine) ||
               engine.find("RatingDialog", true) != nullptr;
    };
    hooks.storeUrl = OutwardLinks::current().storeUrl;
    hooks.supportAddress = OutwardLinks::current().supportAddress;
    s.rating = std::make_shared<RatingManager>(*s.review, std::move(hooks));
    engine.addModule<RatingPump>(s.rating);
    online::RunRecorder::of(engine).addOutsideCheck([&engine] { return engine.find("RatingDialog", true) != nullptr; });

    // ---- every scene load: send what gathered; on the map, news and the rating prompt
    s.sceneLoaded = engine.sceneLoaded.subscribe([&s](const std::string& scene) {
        attachVideoOffers(*s.engine);
        attachOutwardButtons(*s.engine);
        if (s.analytics) s.analytics->flush();
        if (scene != "map") return;
        if (s.telemetry) {
            s.telemetry->fetchMessages([engine = s.engine](const std::string& text) {
                online::showAlert(*engine, tr("News"), text, {tr("OK")});
            });
            s.telemetry->fetchRemoteConfig();  // activated at the next return to the map
        }
        s.rating->OnSceneLoaded(scene);
    });

    return run;
}

}  // namespace wb::app
