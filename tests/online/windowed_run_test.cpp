// A level played the way the window plays it replays to the same end: the game runs on the fixed frames of
// the frame pacer, fed real-time ticks that jitter and hitch, after another scene has run for a while (the
// clocks are far from 0 and a physics step is due mid-frame when the level loads); the input arrives
// between ticks, so after a hitch it lands late, on the next tick's first frame, as a window's does, and the
// held pointer moves before it is released; on the reference screen and in a smaller letterboxed window. The
// recorder's run, sent and read back as the server reads it and replayed by the replayer the server uses,
// ends with the very result, score and stars the played game had.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/frame_pacer.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/online/level_run.h"
#include "game/online/run_recorder.h"
#include "game/progress/profile_keys.h"
#include "game/scenes/game_scene.h"
#include "game/shared/game_event.h"
#include "game/shooting/mainscript.h"
#include "game/ui/boost.h"
#include "tools/bot/bot.h"

namespace {

using wb::bot::PointerEvent;

constexpr int kLevel = 9;  // a level without a card (a card's popup takes the first presses)
constexpr uint64_t kLoadSeed = 4242;  // the generator's state when the level loads

struct Played {
    std::string result;
    int score = 0;
    int stars = 0;
};

std::string outcome() {
    switch (wb::GameEvent::currentStatus()) {
        case wb::GameState::WinProccess:
        case wb::GameState::WinBanner:
        case wb::GameState::WinMenu: return "won";
        case wb::GameState::GameOver:
        case wb::GameState::OutOfMoves:
        case wb::GameState::PreFailed: return "lost";
        default: return "unfinished";
    }
}

// Plays `events` (frames counted from the load) in a window's way; returns the recorder's run and the end.
// `screen` is the window's viewport; the events are given on the reference screen and land where they aim.
// `during`, when given, runs before each tick with the frame the level is at.
std::pair<std::optional<wb::online::LevelRun>, Played> playWindowed(
    const std::vector<PointerEvent>& events, uint64_t lastFrame, wb::Rect screen,
    const std::function<void(wb::Engine&, uint64_t frame)>& during = {}) {
    std::unique_ptr<wb::SettingsStore> store = wb::SettingsStore::inMemory();
    store->setInt(wb::keys::OpenLevel, kLevel);
    store->setInt(wb::keys::Sound, 0);
    std::optional<wb::online::LevelRun> run;
    Played end;
    {
        wb::Engine engine;
        engine.setHeadless(true);
        engine.setSettings(store.get());
        engine.setHeadlessViewport(screen);
        wb::registerGameScenes(engine);
        engine.registerScene("blank", [](wb::Engine&) {});
        wb::online::RunRecorder& recorder = wb::online::RunRecorder::of(engine);
        engine.loadSceneNow("blank");
        wb::FramePacer pacer;
        // A real clock: mostly a 60 Hz display's jitter, now and then a hitch of a few frames.
        wb::Random clock(7);
        auto tickSeconds = [&clock] {
            const uint32_t r = clock.next() % 100;
            if (r < 4) return 0.045 + 0.001 * (r % 3);
            return 1.0 / 60.0 + 0.0012 * (static_cast<double>(clock.next() % 200) / 100.0 - 1.0);
        };
        for (int i = 0; i < 97; ++i) pacer.tick(engine, tickSeconds());
        wb::Random::global().seed(kLoadSeed);
        engine.loadScene("game");
        pacer.tick(engine, 1.0 / 60.0);
        const uint64_t frame0 = engine.time().frameCount;
        std::size_t next = 0;
        while (engine.time().frameCount - frame0 < lastFrame) {
            // What has arrived before this tick: the events of its first frame and any before (a tick of a
            // hitch runs several frames, and their events come in late, on the next tick's first frame).
            const double seconds = tickSeconds();
            const uint64_t upTo = engine.time().frameCount - frame0 + 1;
            while (next < events.size() && events[next].frame <= upTo) {
                const PointerEvent& e = events[next++];
                const float scale = screen.w / 1080.f;
                const wb::online::RunEvent noted{e.frame, e.down, e.screen.x, e.screen.y,
                                                 static_cast<wb::online::RunEvent::Kind>(e.kind), e.code};
                engine.input().queue(
                    wb::online::inputEventOf(noted, {screen.x + e.screen.x * scale, screen.y + e.screen.y * scale}));
            }
            if (during) during(engine, engine.time().frameCount - frame0);
            pacer.tick(engine, seconds);
            if (wb::GameEvent::currentStatus() == wb::GameState::WinMenu) break;
            if (outcome() == "lost" && next >= events.size()) break;
        }
        run = recorder.run(kLevel);
        end.result = outcome();
        end.score = wb::mainscript::score;
        if (end.result == "won") {
            end.score = store->getInt(wb::keys::score(kLevel), end.score);
            end.stars = store->getInt(wb::keys::starsCount(kLevel), 0);
        }
    }
    return {run, end};
}

// The run as the server gets it, replayed by the server's replayer.
wb::bot::BotResult replayAsTheServer(const wb::online::LevelRun& run, const Played& played) {
    const nlohmann::json posted = wb::online::submitRunRequest(run, played.score, played.stars);
    const std::optional<wb::online::LevelRun> got = wb::online::runFromJson(posted);
    EXPECT_TRUE(got);
    if (!got) return {};
    EXPECT_EQ(*got, run);
    wb::bot::Recording replay;
    replay.level = got->level;
    replay.seed = got->seed;
    replay.rules = got->rulesVersion;
    replay.content = got->contentHash;
    replay.screen = {got->screen.x, got->screen.y, got->screen.w, got->screen.h};
    replay.strip = got->strip;
    for (const auto& e : got->events) {
        replay.events.push_back({e.frame, e.down, {e.x, e.y}, static_cast<PointerEvent::Kind>(e.kind), e.code});
    }
    wb::bot::RunOptions again;
    again.level = got->level;
    again.seed = got->seed;
    again.replay = &replay;
    return wb::bot::runGame(again);
}

// The bot's shots on this level, on the seed the recorder will draw (the shots a player would make).
wb::bot::BotResult botShots(wb::bot::Recording& shots) {
    wb::Random drawn(kLoadSeed);
    const uint64_t seed = uint64_t{drawn.next()} << 32 | drawn.next();
    wb::bot::RunOptions record;
    record.level = kLevel;
    record.seed = seed;
    record.record = &shots;
    return wb::bot::runGame(record);
}

// The level's own popups take their keys in the replayer as in the window: a player who pauses with Escape
// and comes back with Return partway through the level, and presses Escape twice more while paused (the
// second closes the pause menu), sends a run that replays to the same end.
TEST(WindowedRun, KeysInTheLevelsOwnPopupsReplay) {
    wb::bot::Recording shots;
    const wb::bot::BotResult bot = botShots(shots);
    ASSERT_EQ(bot.result, "won") << bot.error;
    constexpr uint64_t kPause = 240;  // frames the pause takes out of the level
    std::vector<PointerEvent> events;
    int releases = 0;
    uint64_t shift = 0;
    const int escape = static_cast<int>(wb::Key::escape), enter = static_cast<int>(wb::Key::enter);
    for (const PointerEvent& e : shots.events) {
        PointerEvent moved = e;
        moved.frame += shift;
        events.push_back(moved);
        if (!e.down && ++releases == 2) {
            const uint64_t f = moved.frame + 40;
            for (const auto& [at, code] : {std::pair{f, escape}, std::pair{f + 60, escape}, std::pair{f + 90, escape},
                                           std::pair{f + 120, escape}, std::pair{f + 150, enter}}) {
                events.push_back({at, true, {}, PointerEvent::Kind::key, code});
                events.push_back({at + 1, false, {}, PointerEvent::Kind::key, code});
            }
            shift = kPause;
        }
    }
    bool paused = false;
    auto [run, played] = playWindowed(events, bot.frames + kPause + 200, {0.f, 0.f, 1080.f, 1920.f},
                                      [&paused](wb::Engine&, uint64_t) {
                                          paused = paused || wb::GameEvent::currentStatus() == wb::GameState::Pause;
                                      });
    ASSERT_TRUE(run) << "the run was not offered";
    EXPECT_TRUE(paused) << "the keys never paused the level";
    EXPECT_NE(played.result, "unfinished");
    const wb::bot::BotResult replayed = replayAsTheServer(*run, played);
    ASSERT_TRUE(replayed.error.empty()) << replayed.error;
    EXPECT_EQ(replayed.result, played.result);
    EXPECT_EQ(replayed.score, played.score);
    EXPECT_EQ(replayed.stars, played.stars);
}

// A boost bought with gems during the level: the replayer's purse is a new player's, so no run is offered.
TEST(WindowedRun, ABoostBoughtWithGemsInTheLevelOffersNoRun) {
    wb::bot::Recording shots;
    const wb::bot::BotResult bot = botShots(shots);
    ASSERT_EQ(bot.result, "won") << bot.error;
    bool bought = false;
    auto [run, played] = playWindowed(shots.events, bot.frames + 200, {0.f, 0.f, 1080.f, 1920.f},
                                      [&bought](wb::Engine& e, uint64_t frame) {
                                          if (bought || frame < 400) return;
                                          // The boost shop's purchase, as its buy button makes it.
                                          for (wb::Boost* b : e.findObjectsOfType<wb::Boost>()) {
                                              if (b->boostType == wb::BoostType::ColorBallBoost) {
                                                  b->Purchase(b->boostType, 10);
                                                  bought = true;
                                                  break;
                                              }
                                          }
                                      });
    ASSERT_TRUE(bought) << "the level has no boost button";
    EXPECT_FALSE(run);
}

TEST(WindowedRun, ReplaysToTheEndItWasPlayedTo) {
    // The shots a player would make on this level: the bot's, on the seed the recorder will draw.
    wb::Random drawn(kLoadSeed);
    const uint64_t seed = uint64_t{drawn.next()} << 32 | drawn.next();
    wb::bot::Recording shots;
    wb::bot::RunOptions record;
    record.level = kLevel;
    record.seed = seed;
    record.record = &shots;
    const wb::bot::BotResult bot = wb::bot::runGame(record);
    ASSERT_TRUE(bot.error.empty()) << bot.error;
    ASSERT_EQ(bot.result, "won");
    // A hand on a mouse: the pointer drifts a little, then comes back, before each release.
    std::vector<PointerEvent> events;
    for (const PointerEvent& e : shots.events) {
        if (!e.down && !events.empty() && events.back().frame + 5 < e.frame) {
            const uint64_t pressed = events.back().frame;
            events.push_back({pressed + 1, false, e.screen + wb::Vec2{9.f, -4.f}, PointerEvent::Kind::move});
            events.push_back({e.frame - 3, false, e.screen, PointerEvent::Kind::move});
        }
        events.push_back(e);
    }

    // On the reference screen, and in a window of half its size with bars at the sides.
    for (const wb::Rect screen : {wb::Rect{0.f, 0.f, 1080.f, 1920.f}, wb::Rect{37.f, 0.f, 540.f, 960.f}}) {
        SCOPED_TRACE(screen.w);
        auto [run, played] = playWindowed(events, bot.frames + 200, screen);
        ASSERT_TRUE(run) << "the windowed run was not offered";
        EXPECT_EQ(run->seed, seed);
        EXPECT_EQ(run->screen, (wb::online::RunScreen{screen.x, screen.y, screen.w, screen.h}));
        EXPECT_NE(played.result, "unfinished");
        bool moved = false;
        for (const auto& e : run->events) moved = moved || e.kind == wb::online::RunEvent::Kind::move;
        EXPECT_TRUE(moved);

        // As the server gets it.
        const nlohmann::json posted = wb::online::submitRunRequest(*run, played.score, played.stars);
        const std::optional<wb::online::LevelRun> got = wb::online::runFromJson(posted);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, *run);
        wb::bot::Recording replay;
        replay.level = got->level;
        replay.seed = got->seed;
        replay.rules = got->rulesVersion;
        replay.content = got->contentHash;
        replay.screen = {got->screen.x, got->screen.y, got->screen.w, got->screen.h};
        for (const auto& e : got->events) {
            replay.events.push_back({e.frame, e.down, {e.x, e.y}, static_cast<PointerEvent::Kind>(e.kind), e.code});
        }
        wb::bot::RunOptions again;
        again.level = kLevel;
        again.seed = got->seed;
        again.replay = &replay;
        const wb::bot::BotResult replayed = wb::bot::runGame(again);
        ASSERT_TRUE(replayed.error.empty()) << replayed.error;
        EXPECT_EQ(replayed.result, played.result);
        EXPECT_EQ(replayed.score, played.score);
        if (played.result == "won") {
            EXPECT_EQ(replayed.stars, played.stars);
        }
    }
}

}  // namespace
