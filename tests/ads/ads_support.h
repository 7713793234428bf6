#pragma once
// A headless engine with a kept advertising front (AdsEvents over HouseAds), a profile over a temporary
// store, and scenes "map" and "game" with a camera framed like the level's.
#include <gtest/gtest.h>

#include <memory>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/ads/ads_events.h"
#include "game/ads/house_ads.h"
#include "game/ads/rewarded_video.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/shared/framing.h"
#include "game/shared/remote_settings.h"
#include "support/temp_dir.h"

namespace wbtest {

class AdsTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.f / 60.f;

    void SetUp() override {
        clearStatics();
        openStore();
        store->setInt(wb::keys::Lauched, 1);
        store->setInt(wb::keys::Gems, 20);
        store->setInt(wb::keys::Lifes, 2);
        store->setInt(wb::keys::OpenLevel, 13);
        store->save();
        startGame();
    }
    void TearDown() override {
        engine.reset();
        clearStatics();
    }
    static void clearStatics() {
        wb::GameEvent::resetStatics();
        wb::InitScript::services = {};
        wb::InitScript::resetClassState();
        wb::RemoteSettings::Instance().reset();
        wb::RewardedVideo::hooks = {};
    }
    void openStore() { store = wb::SettingsStore::open(dir.path()); }

    // A start of the game: a fresh engine that opens the map with the kept advertising front.
    void startGame() {
        engine.reset();  // the running engine goes first: only one is current at a time
        engine = std::make_unique<wb::Engine>();
        engine->setSettings(store.get());
        engine->registerScene("map", [this](wb::Engine& e) { buildScene(e, "map"); });
        engine->registerScene("game", [this](wb::Engine& e) { buildScene(e, "game"); });
        wb::Object& front = engine->createObject("AdsEvents");
        ads = &front.addComponent<wb::HouseAds>();
        ads->loadSeconds = 0.25f;
        events = &front.addComponent<wb::AdsEvents>();
        events->setNetwork(ads);
        wb::RewardedVideo::hooks = wb::profileRewardHooks();
        wb::RewardedVideo::hooks.showRewardIcon = [this](int index, int amount) {
            rewardIcons.emplace_back(index, amount);
        };
        wb::RewardedVideo::hooks.continuePlay = [this](int moves) { movesGranted += moves; };
        engine->loadSceneNow("map");
        frames(1);
    }
    virtual void buildScene(wb::Engine& e, const char* /*name*/) {
        e.createObject("GameEvent").addComponent<wb::GameEvent>();
        e.createObject("InitScript").addComponent<wb::InitScript>();
        wb::Object& camera = e.createObject("Main Camera");
        camera.transform().setPosition(wb::framing::kCameraPosition);
        camera.addComponent<wb::Camera>().orthographicSize = wb::framing::kViewHeight * 0.5f;
        e.createObject("Canvas").addComponent<wb::Canvas>();
    }
    // An offer button of `type` under a popup named `popup`.
    wb::RewardedVideo& offer(wb::RewardedAdsType type, const std::string& popup = "MenuCurrencyShop") {
        wb::Object* canvas = engine->find("Canvas");
        wb::Object* p = canvas->findChild(popup);
        if (!p) p = &engine->createObject(popup, canvas);
        return engine->createObject("Video", p).addComponent<wb::RewardedVideo>(type);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kFrame);
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame) + 1); }
    int storedGems() const { return store->getInt(wb::keys::Gems, -1); }

    TempDir dir;
    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::Engine> engine;
    wb::HouseAds* ads = nullptr;
    wb::AdsEvents* events = nullptr;
    std::vector<std::pair<int, int>> rewardIcons;
    int movesGranted = 0;
};

}  // namespace wbtest
