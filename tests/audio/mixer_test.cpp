/*
 * Checks the step from decibels to linear gain, first as a bare function and then through the
 * Audio module's named mixer parameters. "soundVolume" scales the effects group and "musicVolume"
 * the music group; the value set is kept in decibels and turned into a gain when the group is
 * asked for it. The last test follows a parameter change to voices that are already playing, on
 * the silent backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/audio.h"
#include "engine/log.h"
#include "tests/audio/wav_file.h"

namespace {

TEST(Decibels, GainTable) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float dB;
        float gain;
    };
    // The gain is 10^(dB / 20), so -20 gives 0.1 and -40 gives 0.01. At -80 and below it drops
    // straight to 0, while -79.9 still gives about 1.0116e-4. Levels above 0 are held at 1,
    // infinity included, and NaN counts as silence.
    const Case cases[] = {
        {0.f, 1.f},           {-6.0206f, 0.5f}, {-20.f, 0.1f},        {-40.f, 0.01f}, {-60.f, 0.001f},
        {-79.9f, 1.0116e-4f}, {-80.f, 0.f},     {-120.f, 0.f},        {-inf, 0.f},    {1.f, 1.f},
        {12.f, 1.f},          {inf, 1.f},       {std::nanf(""), 0.f},
    };
    for (const Case& c : cases) {
        // The tolerance is 0.1 % of the expected gain plus a tiny floor. A fixed one wide enough
        // for 0.5 could hide a wrong value near -80 dB, and for the silent rows only the 1e-7
        // remains.
        EXPECT_NEAR(wb::decibelsToGain(c.dB), c.gain, c.gain * 1e-3f + 1e-7f) << c.dB << " dB";
    }
}

TEST(Decibels, GainNeverRisesAsLevelFalls) {
    float previous = wb::decibelsToGain(0.f);
    // Half-decibel steps are exact in a float, so the loop meets -80 itself, where the curve jumps
    // to 0. Equal neighbours are allowed, since the gain stays 0 from there to -90.
    for (float dB = -0.5f; dB >= -90.f; dB -= 0.5f) {
        const float g = wb::decibelsToGain(dB);
        EXPECT_LE(g, previous) << dB;
        previous = g;
    }
}

class MixerTest : public ::testing::Test {
protected:
    MixerTest() {
        wb::LogCapture quiet;
        audio.open(true);
    }
    wb::Engine engine;
    wb::Audio& audio = engine.addModule<wb::Audio>(engine);
};

TEST_F(MixerTest, ParametersStartAtFullVolume) {
    // The parameter is in decibels, so 0 means full gain and not silence. The getter returns an
    // optional, and an empty one would not equal 0 here.
    EXPECT_EQ(audio.getMixerParameter("soundVolume"), 0.f);
    EXPECT_EQ(audio.getMixerParameter("musicVolume"), 0.f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::effects), 1.f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::music), 1.f);
}

// The sound switch writes 1 (on) or -80 (off); both keep their value and act on the effects group only.
TEST_F(MixerTest, SoundSwitchValuesActOnEffectsOnly) {
    ASSERT_TRUE(audio.setMixerParameter("soundVolume", -80.f));
    EXPECT_EQ(audio.getMixerParameter("soundVolume"), -80.f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::effects), 0.f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::music), 1.f);

    ASSERT_TRUE(audio.setMixerParameter("soundVolume", 1.f));
    // The stored value stays 1 although the gain is limited to 1: the limit applies to the result,
    // not to the parameter.
    EXPECT_EQ(audio.getMixerParameter("soundVolume"), 1.f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::effects), 1.f);

    ASSERT_TRUE(audio.setMixerParameter("musicVolume", -20.f));
    EXPECT_NEAR(audio.groupGain(wb::AudioGroup::music), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(audio.groupGain(wb::AudioGroup::effects), 1.f);
}

TEST_F(MixerTest, UnknownNamesAndNaNAreRefusedAndKeepTheValue) {
    // A value other than the default shows that a refused call leaves the parameter alone rather
    // than resetting it.
    ASSERT_TRUE(audio.setMixerParameter("soundVolume", -10.f));
    wb::LogCapture log;
    EXPECT_FALSE(audio.setMixerParameter("masterVolume", -80.f));
    EXPECT_FALSE(audio.getMixerParameter("masterVolume").has_value());
    EXPECT_TRUE(log.contains("masterVolume"));
    // decibelsToGain would turn NaN into silence, so the setter has to refuse it for the effects
    // to stay at -10 dB.
    EXPECT_FALSE(audio.setMixerParameter("soundVolume", std::nanf("")));
    EXPECT_EQ(audio.getMixerParameter("soundVolume"), -10.f);
}

// A mixer change reaches the sounds that are already playing, in the silent backend too.
TEST_F(MixerTest, ChangesApplyToPlayingSounds) {
    wbtest::TempSoundsDir dir;
    dir.writeWav("hum", {.sampleRate = 8000, .frames = 8000});
    audio.setSoundsDir(dir.path());
    const wb::AudioClip hum = audio.clip("hum");
    ASSERT_TRUE(hum.loaded());

    // Two voices of the same clip in different groups show whether a parameter reaches its own
    // group and leaves the other alone.
    const wb::VoiceId effect = audio.play(hum, wb::AudioGroup::effects, 0.5f, true, nullptr);
    const wb::VoiceId music = audio.play(hum, wb::AudioGroup::music, 1.f, true, nullptr);
    ASSERT_TRUE(audio.isPlaying(effect));
    EXPECT_FLOAT_EQ(audio.gainOf(effect), 0.5f);

    audio.setMixerParameter("soundVolume", -80.f);
    EXPECT_FLOAT_EQ(audio.gainOf(effect), 0.f);
    EXPECT_FLOAT_EQ(audio.gainOf(music), 1.f);
    EXPECT_TRUE(audio.isPlaying(effect));  // silenced, not stopped

    // The voice's own 0.5 times the group's 0.5 gives 0.25, so the time at gain 0 did not
    // overwrite the voice's volume.
    audio.setMixerParameter("soundVolume", -6.0206f);
    EXPECT_NEAR(audio.gainOf(effect), 0.25f, 1e-4f);
}

}  // namespace
