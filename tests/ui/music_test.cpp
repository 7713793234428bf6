// The music player: a looping track by scene on the music group, under the stored music switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/ui/music_player.h"

namespace {

constexpr float kFrame = 1.f / 60.f;

// Every test gets a headless engine over an empty settings store and three scenes that hold just a
// root object, so the sounds recorded in starts can be put down to the music player. The size of
// starts tells a newly started track from one that was kept running.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb::InitScript::services = {};
        // Process id and test name together keep tests that run side by side out of each other's
        // store.
        folder_ = std::filesystem::temp_directory_path() / ("wb-music-" + std::to_string(getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        store = wb::SettingsStore::open(folder_);
        engine = std::make_unique<wb::Engine>();
        engine->setHeadless(true);
        engine->setSettings(store.get());
        wb::Audio& a = wb::Audio::of(*engine);
        a.setSoundsDir(std::filesystem::path(WB_CONTENT_DIR) / "sounds");
        // The handler writes into this fixture, so the handle is kept in started_ and dropped
        // first in TearDown.
        started_ = a.soundStarted.subscribe([this](const wb::SoundStarted& s) { starts.push_back(s); });
        for (const char* scene : {"map", "game", "credits"}) {
            engine->registerScene(scene, [](wb::Engine& e) { e.createObject("Root"); });
        }
    }
    void TearDown() override {
        // Order matters: the subscription ends while the engine still exists, the engine goes
        // before the store it holds a raw pointer to, and the folder is deleted once the store is
        // closed.
        started_.reset();
        engine.reset();
        wb::InitScript::services = {};
        store.reset();
        std::filesystem::remove_all(folder_);
    }
    // The extra frame gives the player a chance to react to the new scene before a test looks at
    // it.
    void load(const std::string& scene) {
        engine->loadSceneNow(scene);
        engine->frame(kFrame);
    }
    // Instance is dereferenced unchecked, so call this only after ensureMusicPlayer and while the
    // player lives.
    wb::MusicPlayer& player() { return *wb::MusicPlayer::Instance.get(); }
    // Asks for the voice anew at each call, so after a change of track it reports the new one.
    float gain() { return wb::Audio::of(*engine).gainOf(player().audioSource()->voice()); }

    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::Engine> engine;
    std::vector<wb::SoundStarted> starts;

private:
    std::filesystem::path folder_;
    wb::Subscription started_;
};

TEST(MusicForScene, EachSceneHasItsTrack) {
    EXPECT_EQ(wb::musicForScene("map"), "music_loop");
    EXPECT_EQ(wb::musicForScene("game"), "music_level");
    EXPECT_EQ(wb::musicForScene(""), "");
    EXPECT_EQ(wb::musicForScene("Map"), "") << "scene names are exact";
}

TEST_F(MusicTest, TheTrackFollowsTheSceneAndLoops) {
    load("map");
    wb::ensureMusicPlayer(*engine);
    engine->frame(kFrame);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].clip, "music_loop");
    EXPECT_EQ(starts[0].group, wb::AudioGroup::music);
    EXPECT_TRUE(starts[0].loop);
    EXPECT_FLOAT_EQ(starts[0].gain, 1.f) << "nothing stored: music on";

    struct Step {
        const char* scene;
        const char* track;   // what plays afterwards
        std::size_t starts;  // sounds started so far
    };
    // Counts are running totals that include the start checked above: map made 1, so game gives 2,
    // the second game stays at 2, map gives 3, credits adds none and the last map gives 4.
    const Step steps[] = {
        {"game", "music_level", 2},
        {"game", "music_level", 2},  // a retry keeps the tune going
        {"map", "music_loop", 3},
        {"credits", "", 3},          // a scene without a track is silent
        {"map", "music_loop", 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scene);
        load(s.scene);
        ASSERT_TRUE(wb::MusicPlayer::Instance) << "the player is kept across loads";
        EXPECT_EQ(player().track(), s.track);
        EXPECT_EQ(player().audioSource()->isPlaying(), *s.track != '\0');
        EXPECT_EQ(starts.size(), s.starts);
    }
    // A loop plays on past its own length.
    for (int i = 0; i < 60 * 20; ++i) engine->frame(kFrame);
    // 1200 frames of 1/60 s are 20 seconds of play.
    EXPECT_TRUE(player().audioSource()->isPlaying());
    EXPECT_EQ(engine->findObjectsOfType<wb::MusicPlayer>().size(), 1u);
    wb::ensureMusicPlayer(*engine);
    EXPECT_EQ(engine->findObjectsOfType<wb::MusicPlayer>().size(), 1u) << "one player for the run";
}

TEST_F(MusicTest, TheStoredSwitchAndTheProfileHookSetTheVolume) {
    // Stored before the player exists, so the first track must already start at this gain.
    store->setFloat(wb::keys::Music, 0.f);
    load("map");
    wb::ensureMusicPlayer(*engine);
    engine->frame(kFrame);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FLOAT_EQ(starts[0].gain, 0.f) << "stored off: the track runs muted";
    ASSERT_TRUE(wb::InitScript::services.setMusicVolume) << "the music switch reaches the player";
    wb::InitScript::services.setMusicVolume(1.f);
    // Read from the live voice, since starts[0].gain keeps the value from the moment the track
    // started.
    EXPECT_FLOAT_EQ(gain(), 1.f);
    wb::InitScript::services.setMusicVolume(0.f);
    EXPECT_FLOAT_EQ(gain(), 0.f);
    load("game");
    // The level has another track and so another voice, which must not come up at full gain.
    EXPECT_FLOAT_EQ(gain(), 0.f) << "still off in the level";
    // An ordinary load keeps the player, so the scene is cleared with true here to make it go.
    engine->clearScene(true);
    engine->frame(kFrame);
    EXPECT_FALSE(wb::InitScript::services.setMusicVolume) << "the hook goes with the player";
}

}  // namespace
