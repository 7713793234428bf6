// Watching a stored run: the ghost game plays the run to the end the replayer found, whatever the devices
// do meanwhile, leaves the player's store as it was, shows its banner, runs 2 or 4 frames a shown frame on
// its speed buttons and leaves to the map on Escape; the leaderboard strip offers the play button only on
// the rows whose player has a run.
#include "game/online/run_watch.h"

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/frame_pacer.h"
#include "engine/ui.h"
#include "game/ads/ads_events.h"
#include "game/ads/house_ads.h"
#include "game/online/leadboard_strip.h"
#include "game/online/network_manager.h"
#include "game/online/run_recorder.h"
#include "game/progress/profile_keys.h"
#include "game/scenes/game_scene.h"
#include "game/shared/game_event.h"
#include "game/shared/view_strip.h"
#include "game/shooting/mainscript.h"
#include "game/ui/ui_kit.h"
#include "tools/bot/bot.h"

namespace {

using wb::online::LevelRun;
using wb::online::RunWatch;

constexpr int kLevel = 7;

// A won run of the bot's, as the server hands it out, with the score it was replayed to.
struct StoredRun {
    LevelRun run;
    int score = 0;
};

const StoredRun& storedRun() {
    static const StoredRun stored = [] {
        wb::bot::Recording rec;
        wb::bot::RunOptions o;
        o.level = kLevel;
        o.seed = 11;
        o.record = &rec;
        const wb::bot::BotResult r = wb::bot::runGame(o);
        EXPECT_EQ(r.result, "won") << r.error;
        StoredRun s;
        s.run = {rec.level, rec.seed, rec.content, rec.rules, {}};
        for (const auto& e : rec.events) s.run.events.push_back({e.frame, e.down, e.screen.x, e.screen.y});
        s.score = r.score;
        return s;
    }();
    return stored;
}

// The player's game on the map, with a store that holds a profile.
struct Game {
    std::unique_ptr<wb::SettingsStore> store = wb::SettingsStore::inMemory();
    wb::Engine engine;
    RunWatch& watch = RunWatch::of(engine);
    wb::FramePacer pacer;

    Game() {
        store->setInt(wb::keys::Lauched, 1);
        store->setInt(wb::keys::Gems, 37);
        store->setInt(wb::keys::Lifes, 0);  // no life left: watching needs none
        store->setInt(wb::keys::OpenLevel, 3);
        store->setInt(wb::keys::score(kLevel), 120);
        store->setInt(wb::keys::starsCount(kLevel), 1);
        store->setInt(wb::keys::Sound, 0);
        engine.setHeadless(true);
        engine.setSettings(store.get());
        wb::registerGameScenes(engine);
        engine.registerScene("map", [](wb::Engine&) {});
        engine.loadSceneNow("map");
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) pacer.tick(engine, wb::FramePacer::kFrame);
    }
    // Ticks until the ghost game shows its win menu (or `limit` ticks).
    void untilWon(int limit = 4000) {
        for (int i = 0; i < limit && wb::GameEvent::currentStatus() != wb::GameState::WinMenu; ++i) ticks(1);
    }
    wb::Vec2 centreOf(const char* button) {
        wb::Object* banner = engine.find("ReplayBanner");
        wb::Object* b = banner ? banner->findChild(button) : nullptr;
        if (!b) return {-1.f, -1.f};
        const wb::Rect r = b->getComponent<wb::RectTransform>()->screenRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    void press(wb::Vec2 at) {
        engine.input().queue({wb::InputEvent::Type::pointerDown, at});
        engine.input().queue({wb::InputEvent::Type::pointerUp, at});
    }
};

TEST(RunWatch, PlaysTheRunToItsEndWhateverTheDevicesDoAndKeepsNothing) {
    const StoredRun& stored = storedRun();
    Game g;
    g.ticks(3);
    g.watch.start(stored.run, "Ana");
    g.ticks(1);
    ASSERT_TRUE(g.watch.watching());
    EXPECT_EQ(g.engine.activeSceneName(), "game");
    wb::Object* title = g.engine.find("ReplayBanner") ? g.engine.find("ReplayBanner")->findChild("Title") : nullptr;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->getComponent<wb::UiText>()->text(), "Replay of Ana");
    EXPECT_NE(g.engine.settingsStore(), g.store.get());
    EXPECT_TRUE(g.engine.selfDriven());  // the window keeps its pace on a still screen
    // The devices press around the field and the keys meanwhile: none of it reaches the game.
    for (int i = 0; i < 40; ++i) {
        g.press({300.f + 10.f * static_cast<float>(i), 1200.f});
        g.engine.input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::space});
        g.engine.input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::space});
        g.ticks(7);
    }
    g.untilWon();
    ASSERT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WinMenu);
    EXPECT_EQ(g.engine.settings().getInt(wb::keys::score(kLevel)), stored.score);
    EXPECT_EQ(g.watch.eventsLeft(), 0u);

    // Escape leaves to the map, on the player's own store, which holds what it held.
    g.engine.input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::escape});
    g.ticks(2);
    EXPECT_FALSE(g.watch.watching());
    EXPECT_EQ(g.engine.activeSceneName(), "map");
    EXPECT_EQ(g.engine.settingsStore(), g.store.get());
    EXPECT_FALSE(g.engine.selfDriven());
    EXPECT_EQ(g.store->getInt(wb::keys::Gems), 37);
    EXPECT_EQ(g.store->getInt(wb::keys::Lifes), 0);
    EXPECT_EQ(g.store->getInt(wb::keys::OpenLevel), 3);
    EXPECT_EQ(g.store->getInt(wb::keys::score(kLevel)), 120);
    EXPECT_EQ(g.store->getInt(wb::keys::starsCount(kLevel)), 1);
    EXPECT_FALSE(g.store->hasKey(wb::keys::score(kLevel + 1)));
}

TEST(RunWatch, SpeedButtonsRunTwoOrFourFramesAShownFrameAndTheRunStaysTheSame) {
    const StoredRun& stored = storedRun();
    Game g;
    g.watch.start(stored.run, "Bo");
    g.ticks(1);
    ASSERT_TRUE(g.watch.watching());
    for (const auto& [button, frames] : {std::pair{"Speed2", 2}, std::pair{"Speed4", 4}, std::pair{"Speed1", 1}}) {
        SCOPED_TRACE(button);
        g.press(g.centreOf(button));
        g.ticks(1);  // the press is seen in this tick
        EXPECT_EQ(g.watch.speed(), frames);
        const uint64_t before = g.engine.time().frameCount;
        g.ticks(5);
        EXPECT_EQ(g.engine.time().frameCount - before, static_cast<uint64_t>(5 * frames));
    }
    // At 4x the run still ends where it ended.
    g.press(g.centreOf("Speed4"));
    g.untilWon(1000);
    ASSERT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WinMenu);
    EXPECT_EQ(g.engine.settings().getInt(wb::keys::score(kLevel)), stored.score);
    // The leave button leaves too, and the speed is back to 1.
    g.press(g.centreOf("Leave"));
    g.ticks(2);
    EXPECT_FALSE(g.watch.watching());
    EXPECT_EQ(g.engine.playbackSpeed(), 1);
    EXPECT_EQ(g.engine.activeSceneName(), "map");
}

// The ghost frames the level's view as its run's, whatever the house ads' banner does in this window: a run
// played above the banner plays with the banner and the camera widened for it; a bot's run, played above
// nothing, plays with no banner and the level's own view. A level the player plays has the banner.
TEST(RunWatch, TheGhostFramesTheViewAsItsRunWasFramed) {
    for (int strip : {0, wb::framing::kBannerStrip}) {
        SCOPED_TRACE(strip);
        Game g;
        wb::Object& front = g.engine.createObject("AdsEvents");
        wb::HouseAds& ads = front.addComponent<wb::HouseAds>();
        front.addComponent<wb::AdsEvents>().setNetwork(&ads);
        LevelRun run = storedRun().run;
        run.strip = strip;
        g.ticks(2);
        g.watch.start(run, "Ana");
        g.ticks(3);
        ASSERT_TRUE(g.watch.watching());
        ASSERT_TRUE(wb::Camera::main());
        EXPECT_EQ(wb::framing::levelStripOf(*wb::Camera::main()), strip);
        EXPECT_EQ(ads.bannerShown(), strip != 0);
        g.watch.leave();
        g.ticks(2);
        // The player's own level: the banner and its framing.
        g.engine.loadScene("game");
        g.ticks(3);
        EXPECT_TRUE(ads.bannerShown());
        EXPECT_EQ(wb::framing::levelStripOf(*wb::Camera::main()), wb::framing::kBannerStrip);
    }
}

TEST(RunWatch, TheStripOffersPlayOnlyOnRowsWithARun) {
    using wb::online::NetworkManager;
    NetworkManager::resetStatics();
    wb::Engine engine;
    wb::Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<wb::Canvas>();
    wb::Object& popup = wb::ui::popupRoot(canvas, "MenuPlay");
    auto* manager = wb::online::buildLeadboardStrip(popup).getComponent<wb::online::LeadboardManager>();
    popup.setActive(true);
    NetworkManager::leadboardList = {{"Ana", "A1", "", 0, 900, "", ""}, {"Bo", "B2", "", 1, 700, "", ""},
                                     {"Cy", "C3", "", 2, 500, "", ""}};
    NetworkManager::OnLevelLeadboardLoaded.raise();
    ASSERT_EQ(manager->playerIconsList.size(), 3u);
    manager->showRunOwners({"C3", "A1", "Z9"});
    std::vector<bool> play;
    for (const auto& e : manager->playerIconsList) play.push_back(e->object().findChild("Play") != nullptr);
    EXPECT_EQ(play, (std::vector<bool>{true, false, true}));
    NetworkManager::resetStatics();
}

}  // namespace
