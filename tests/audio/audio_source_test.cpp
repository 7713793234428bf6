#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/audio.h"
#include "engine/audio/device.h"
#include "engine/log.h"
#include "tests/audio/wav_file.h"
#include "tests/engine/engine_support.h"

namespace {

// A headless engine with a silent Audio module reading clips from a temporary folder: "blip" lasts 0.1 s,
// "tune" 1 s.
class SourceTest : public ::testing::Test {
protected:
    SourceTest() {
        wb::LogCapture quiet;
        audio.open(true);
        dir.writeWav("blip", {.sampleRate = 8000, .frames = 800});
        dir.writeWav("tune", {.sampleRate = 8000, .frames = 8000});
        audio.setSoundsDir(dir.path());
        // Keeps a copy of each start event, so that tests can look at clip, group, gain and loop
        // after the call that caused it.
        audio.soundStarted.add([this](const wb::SoundStarted& s) { started.push_back(s); });
    }
    // Members are built in this order and destroyed in reverse: `audio` needs a finished `engine`,
    // and the folder outlives the engine whose Audio module reads from it.
    wbtest::TempSoundsDir dir;
    wb::Engine engine;
    wb::Audio& audio = engine.addModule<wb::Audio>(engine);
    std::vector<wb::SoundStarted> started;
};

TEST_F(SourceTest, HeadlessOpenIsSilentAfterOneLine) {
    // Uses an engine of its own, because the fixture's module has already been opened and its log
    // line is gone.
    wb::Engine e;
    wb::LogCapture log;
    wb::Audio& a = e.addModule<wb::Audio>(e);
    // False means that there is no device, not that the module is unusable: opened() is true
    // below.
    EXPECT_FALSE(a.open(true));
    EXPECT_FALSE(a.open(true));  // a second open keeps the first result and says nothing more
    EXPECT_TRUE(a.silent());
    EXPECT_TRUE(a.opened());
    // Counts line ends in the captured log, so a second line from either open call would show.
    std::size_t lines = 0;
    for (char c : log.text()) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << log.text();
}

TEST_F(SourceTest, AudioOfAddsOneSilentModuleWhenMissing) {
    wb::Engine e;
    wb::LogCapture log;
    // The engine has no Audio module yet, so this call adds one; the next call must return the
    // same address rather than add another.
    wb::Audio& a = wb::Audio::of(e);
    EXPECT_EQ(&wb::Audio::of(e), &a);
    EXPECT_TRUE(a.silent());
    EXPECT_EQ(&wb::audio(), &a);  // `e` is the current engine
}

TEST_F(SourceTest, VolumeAndMuteAreKeptAndLimited) {
    auto& s = engine.createObject("Sound").addComponent<wb::AudioSource>();
    EXPECT_FLOAT_EQ(s.volume(), 1.f);
    struct Case {
        float set, kept;
    };
    // Values outside 0 to 1 are moved to the nearer limit. NaN compares false with both limits, so
    // a plain clamp would let it through; the expected result is 0.
    for (Case c :
         {Case{0.25f, 0.25f}, Case{-1.f, 0.f}, Case{3.f, 1.f}, Case{0.f, 0.f}, Case{std::nanf(""), 0.f}}) {
        s.setVolume(c.set);
        EXPECT_FLOAT_EQ(s.volume(), c.kept) << c.set;
    }
    s.setVolume(0.8f);
    s.setMute(true);
    EXPECT_TRUE(s.mute());
    EXPECT_FLOAT_EQ(s.volume(), 0.8f);  // mute does not forget the volume
    EXPECT_FLOAT_EQ(s.effectiveVolume(), 0.f);
    s.setMute(false);
    EXPECT_FLOAT_EQ(s.effectiveVolume(), 0.8f);
}

TEST_F(SourceTest, OneShotGainIsVolumeTimesScaleTimesEffectsLevel) {
    auto& s = engine.createObject("Sound").addComponent<wb::AudioSource>();
    const wb::AudioClip blip = audio.clip("blip");
    struct Case {
        float volume, scale, soundDb, gain;
    };
    // The gain is volume * scale * 10^(dB / 20), with the level part held at 1 above 0 dB and at 0
    // from -80 dB down. Half volume, half scale and -6.0206 dB, itself a half, give 0.125. The 1
    // dB of the first row would be about 1.12 without the limit.
    const Case cases[] = {
        {1.f, 1.f, 1.f, 1.f},  // the sound switch "on" value
        {0.5f, 1.f, 0.f, 0.5f},         {1.f, 0.5f, 0.f, 0.5f},
        {0.5f, 0.5f, -6.0206f, 0.125f}, {1.f, 1.f, -80.f, 0.f},  // the sound switch "off" value
        {1.f, 3.f, 0.f, 1.f},  // a scale above 1 does not amplify past full volume
    };
    for (const Case& c : cases) {
        // Drops the event of the previous row, so that the count of 1 and started[0] belong to
        // this one.
        started.clear();
        s.setVolume(c.volume);
        audio.setMixerParameter("soundVolume", c.soundDb);
        s.playOneShot(blip, c.scale);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].clip, "blip");
        EXPECT_EQ(started[0].group, wb::AudioGroup::effects);
        EXPECT_FALSE(started[0].loop);
        EXPECT_NEAR(started[0].gain, c.gain, 1e-4f) << c.volume << " " << c.scale << " " << c.soundDb;
    }
}

TEST_F(SourceTest, OneShotsOverlapAndEndAfterTheirDuration) {
    auto& s = engine.createObject("Sound").addComponent<wb::AudioSource>();
    const wb::AudioClip blip = audio.clip("blip");
    s.playOneShot(blip);
    wbtest::runFrames(engine, 3);  // 0.05 s
    s.playOneShot(blip);
    EXPECT_EQ(audio.playingCount(), 2u);
    wbtest::runFrames(engine, 4);  // 0.117 s: the first is over
    EXPECT_EQ(audio.playingCount(), 1u);
    // Frame 10 is at 0.167 s; the second blip began at 0.05 s and ran out at 0.15 s.
    wbtest::runFrames(engine, 3);
    EXPECT_EQ(audio.playingCount(), 0u);
}

TEST_F(SourceTest, NullOneShotLogsTheNullClipLine) {
    auto& s = engine.createObject("Sound").addComponent<wb::AudioSource>();
    wb::LogCapture log;
    // A default-made clip is null, which differs from the clip of a missing file: it gets this log
    // line when played, and no start event is sent.
    s.playOneShot(wb::AudioClip{});
    EXPECT_TRUE(log.contains("PlayOneShot was called with a null AudioClip."));
    EXPECT_TRUE(started.empty());
}

TEST_F(SourceTest, MusicLoopsOnTheMusicGroupUntilStopped) {
    wb::Object& o = engine.createObject("Music");
    auto& music = o.addComponent<wb::AudioSource>(wb::AudioGroup::music);
    // A source made for the music group loops without setLoop; one made with the default group
    // does not, as NonLoopingPlayEnds relies on.
    EXPECT_TRUE(music.loop());
    music.setClip(audio.clip("tune"));
    music.play();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].group, wb::AudioGroup::music);
    EXPECT_TRUE(started[0].loop);

    wbtest::runFrames(engine, 150);  // 2.5 s, past the clip's length
    EXPECT_TRUE(music.isPlaying());

    audio.setMixerParameter("soundVolume", -80.f);  // the sound switch leaves music alone
    EXPECT_FLOAT_EQ(audio.gainOf(music.voice()), 1.f);
    // A volume set after play() reaches the voice already running. At gain 0 the voice goes on
    // playing, so switching music back on needs no new play().
    music.setVolume(0.f);  // the music switch
    EXPECT_FLOAT_EQ(audio.gainOf(music.voice()), 0.f);
    EXPECT_TRUE(music.isPlaying());
    music.setVolume(1.f);
    audio.setMixerParameter("musicVolume", -80.f);
    EXPECT_FLOAT_EQ(audio.gainOf(music.voice()), 0.f);

    music.play();  // restarts instead of layering a second copy
    EXPECT_EQ(audio.playingCount(), 1u);
    music.stop();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(audio.playingCount(), 0u);
}

TEST_F(SourceTest, NonLoopingPlayEnds) {
    auto& s = engine.createObject("Jingle").addComponent<wb::AudioSource>();
    s.setClip(audio.clip("blip"));
    s.play();
    EXPECT_TRUE(s.isPlaying());
    // Seven frames are about 0.117 s, just past the 0.1 s of the clip.
    wbtest::runFrames(engine, 7);
    EXPECT_FALSE(s.isPlaying());
}

// Deactivating the music object stops its music; destroying a source lets its one-shots play out.
TEST_F(SourceTest, SourceLifetimeStopsItsMusic) {
    wb::Object& o = engine.createObject("Music");
    auto& music = o.addComponent<wb::AudioSource>(wb::AudioGroup::music);
    music.setClip(audio.clip("tune"));
    // There is no play() call here: the source begins by itself when the first engine frame starts
    // it.
    music.setPlayOnStart(true);
    engine.frame(wbtest::kFrame);
    EXPECT_TRUE(music.isPlaying());
    // The music must stop at once, as no frame runs between this call and the checks.
    o.setActive(false);
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(audio.playingCount(), 0u);

    wb::Object& fx = engine.createObject("Fx");
    auto& s = fx.addComponent<wb::AudioSource>();
    s.setVolume(0.5f);
    s.setClip(audio.clip("tune"));
    // Set by hand because this source is in the effects group. A looping clip would go on for good
    // if destroying its owner did not stop it, whereas the one-shot has an end of its own.
    s.setLoop(true);
    s.play();
    s.playOneShot(audio.clip("blip"));
    engine.destroy(fx);
    engine.frame(wbtest::kFrame);
    EXPECT_EQ(audio.playingCount(), 1u);  // the one-shot, at the gain it had
    // With the frame above this makes seven, about 0.117 s, so the 0.1 s one-shot has run out.
    wbtest::runFrames(engine, 6);
    EXPECT_EQ(audio.playingCount(), 0u);
}

TEST_F(SourceTest, CopiesTakeSettingsNotSounds) {
    wb::Object& t = engine.createTemplate("Player");
    auto& s = t.addComponent<wb::AudioSource>(wb::AudioGroup::music);
    // These values differ from the defaults, so a copy that was merely built anew would fail the
    // checks below.
    s.setVolume(0.3f);
    s.setMute(true);
    s.setClip(audio.clip("tune"));
    wb::Object& copy = engine.instantiate(t);
    auto* c = copy.getComponent<wb::AudioSource>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->group(), wb::AudioGroup::music);
    EXPECT_FLOAT_EQ(c->volume(), 0.3f);
    EXPECT_TRUE(c->mute());
    EXPECT_EQ(c->clip(), s.clip());
    EXPECT_FALSE(c->isPlaying());
}

// The device path, on SDL's "dummy" driver (no sound card needed); skipped where the driver is missing.
TEST(AudioDevice, PlaysAndStopsOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // POSIX; SDL reads it when the device opens
    wb::useMixerAudioDevice();
    wbtest::TempSoundsDir dir;
    dir.writeWav("tune", {.sampleRate = 22050, .channels = 2, .frames = 22050});
    wb::Engine engine;
    wb::LogCapture log;
    wb::Audio& audio = engine.addModule<wb::Audio>(engine);
    if (!audio.open(false)) GTEST_SKIP() << "no dummy audio driver: " << log.text();
    audio.setSoundsDir(dir.path());

    wb::Object& o = engine.createObject("Music");
    auto& music = o.addComponent<wb::AudioSource>(wb::AudioGroup::music);
    music.setClip(audio.clip("tune"));
    music.play();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FLOAT_EQ(audio.gainOf(music.voice()), 1.f);
    audio.setMixerParameter("musicVolume", -80.f);
    EXPECT_FLOAT_EQ(audio.gainOf(music.voice()), 0.f);
    music.stop();
    EXPECT_FALSE(music.isPlaying());
    engine.destroy(o);
    engine.frame(wbtest::kFrame);
    audio.close();
    EXPECT_TRUE(audio.silent());
}

}  // namespace

// A program that installs no sound device (the bot, the tests, the server's replays) runs silent even when it
// asks for a device, and says so once.
TEST(AudioDevice, WithoutAnInstalledDeviceTheModuleIsSilent) {
    wb::detail::audioDeviceFactory() = nullptr;
    wb::Engine engine;
    wb::LogCapture log;
    wb::Audio& audio = engine.addModule<wb::Audio>(engine);
    EXPECT_FALSE(audio.open(false));
    EXPECT_TRUE(audio.silent());
    EXPECT_NE(log.text().find("no sound device in this program"), std::string::npos) << log.text();
}
