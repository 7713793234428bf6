/*
 * Checks the sound synthesiser from its small parts up to the finished clips. Small readers pick
 * numbers, tags and samples out of the bytes encodeWav returns, and a count of zero crossings
 * stands in for pitch. The middle tests feed envelopes, tones, filters, mixing and levelling with
 * inputs whose results can be worked out by hand. The last ones render what allClips returns and
 * hold it to limits on size, peak, offset and ends, and to lists of required names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/clips.h"
#include "tools/synth.h"

namespace wb::synth {
namespace {

// Little-endian, lowest byte first: 22050 is 0x5622, stored as 22 56 00 00. Each byte is widened
// to unsigned before the shift, since a byte of 128 or more shifted by 24 would not fit a signed
// int. The caller must make sure at + 3 is inside the vector.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Samples start after the 44 header bytes and take two bytes each, so index 3 is read at byte 50.
// The signed cast turns 0x8001 back into -32767.
std::int16_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t index) {
    return static_cast<std::int16_t>(u16At(b, 44 + 2 * index));
}

// A tag has no terminating zero, so the length of 4 is passed explicitly.
std::string tagAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Zero counts as non-negative, so {0.5, 0, -0.5} is one crossing, not two. Buffers of no or one
// sample give 0. A plain sine crosses twice per cycle.
int zeroCrossings(const Buffer& b) {
    int n = 0;
    for (std::size_t i = 1; i < b.size(); ++i) {
        if ((b[i - 1] < 0.0f) != (b[i] < 0.0f)) {
            ++n;
        }
    }
    return n;
}

TEST(WavEncoding, HeaderDescribesMono16BitPcm) {
    const Buffer samples{0.0f, 0.5f, -0.5f};
    const auto bytes = encodeWav(samples, 22050);
    // Three samples of two bytes follow the header. This has to be an ASSERT because the reads
    // below index the vector without a bounds check.
    ASSERT_EQ(bytes.size(), 44u + 6u);
    EXPECT_EQ(tagAt(bytes, 0), "RIFF");
    // The size field leaves out the tag and itself: 50 - 8 = 42.
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(tagAt(bytes, 8), "WAVE");
    EXPECT_EQ(tagAt(bytes, 12), "fmt ");
    EXPECT_EQ(u32At(bytes, 16), 16u);
    EXPECT_EQ(u16At(bytes, 20), 1u);  // PCM
    EXPECT_EQ(u16At(bytes, 22), 1u);  // mono
    EXPECT_EQ(u32At(bytes, 24), 22050u);
    // Bytes per second: rate times one channel times two bytes, 44100 here.
    EXPECT_EQ(u32At(bytes, 28), 22050u * 2u);
    EXPECT_EQ(u16At(bytes, 32), 2u);
    EXPECT_EQ(u16At(bytes, 34), 16u);
    EXPECT_EQ(tagAt(bytes, 36), "data");
    EXPECT_EQ(u32At(bytes, 40), 6u);
}

TEST(WavEncoding, SamplesAreRoundedAndClampedNeverWrapped) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 scales to 16383.5
    // and must round up to 16384; cutting off the fraction would give 16383.
    const Case cases[] = {{0.0f, 0},     {1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16384},
                          {1.5f, 32767}, {-3.0f, -32767}, {1e-6f, 0}};
    Buffer samples;
    for (const Case& c : cases) {
        samples.push_back(c.in);
    }
    const auto bytes = encodeWav(samples, kEffectRate);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sampleAt(bytes, i), cases[i].out) << "input " << cases[i].in;
    }
}

TEST(Envelope, RisesFromZeroAndFallsBackToZeroAtTheEnd) {
    // Attack 0.1, decay 0.1, sustain level 0.5, release 0.2. With a length of 1.0 the release runs
    // from 0.8 to 1.0, so 0.9 is halfway down from 0.5, at 0.25; 0.15 is halfway through the decay
    // from 1 to 0.5.
    const Envelope env{0.1, 0.1, 0.5, 0.2};
    const double length = 1.0;
    struct Case {
        double t;
        float level;
    };
    const Case cases[] = {{-0.1, 0.0f}, {0.0, 0.0f},  {0.05, 0.5f}, {0.1, 1.0f}, {0.15, 0.75f},
                          {0.5, 0.5f},  {0.9, 0.25f}, {1.0, 0.0f},  {2.0, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(env.at(c.t, length), c.level, 1e-4) << "t = " << c.t;
    }
}

TEST(Envelope, ReleaseLongerThanTheNoteStillEndsAtZero) {
    // The release is five times the note and cannot fit. The starting level is left open as long
    // as it is above zero; only the end is pinned, one millisecond before the note is over.
    const Envelope env{0.0, 0.0, 1.0, 5.0};
    EXPECT_NEAR(env.at(0.999, 1.0), 0.0f, 0.01f);
    EXPECT_GT(env.at(0.0, 1.0), 0.0f);
}

TEST(Tone, FrequencyMatchesTheRequestedPitch) {
    Tone tone;
    tone.startHz = tone.endHz = 440.0;
    tone.seconds = 1.0;
    // A flat envelope keeps the level up for the whole second, so the crossings come from the
    // pitch alone.
    tone.envelope = Envelope{0.0, 0.0, 1.0, 0.0};
    const Buffer b = render(tone, kEffectRate);
    ASSERT_EQ(b.size(), static_cast<std::size_t>(kEffectRate));
    EXPECT_NEAR(zeroCrossings(b), 880, 2);
}

TEST(Tone, SweepEndsNearItsEndFrequency) {
    Tone tone;
    tone.startHz = 200.0;
    tone.endHz = 800.0;
    tone.seconds = 1.0;
    tone.envelope = Envelope{0.0, 0.0, 1.0, 0.0};
    const Buffer b = render(tone, kEffectRate);
    // The last tenth of a second sweeps from about 697 Hz to 800 Hz: about 150 crossings.
    const Buffer tail(b.end() - kEffectRate / 10, b.end());
    // The sweep is geometric: 200 * 4^0.9 is about 697. The mean over the tail is near 747 Hz, and
    // 747 * 0.1 s * 2 crossings gives about 149.
    EXPECT_NEAR(zeroCrossings(tail), 150, 6);
}

TEST(Filters, BandPassStaysBoundedAtExtremeCentreFrequencies) {
    for (double centre : {20.0, 1000.0, 20000.0}) {
        Buffer b = noise(0.5, 5, kEffectRate);
        bandPass(
            b, [=](double) { return centre; }, 10.0, kEffectRate);
        EXPECT_LT(peakOf(b), 20.0f) << "centre " << centre;
        // A maximum found by comparisons can pass over a NaN, so the last sample is checked on its
        // own.
        EXPECT_FALSE(std::isnan(b.back())) << "centre " << centre;
    }
}

TEST(Mixing, LoopMixWrapsTailsRoundToTheStart) {
    Buffer loop(10, 0.0f);
    // The start time is sample 8, so the four samples land on 8, 9, 0 and 1 at half gain. The loop
    // must keep its length, or its repeat would drift.
    mixIntoLoop(loop, Buffer{1.0f, 2.0f, 3.0f, 4.0f}, 8.0 / kEffectRate, 0.5f, kEffectRate);
    EXPECT_FLOAT_EQ(loop[8], 0.5f);
    EXPECT_FLOAT_EQ(loop[9], 1.0f);
    EXPECT_FLOAT_EQ(loop[0], 1.5f);
    EXPECT_FLOAT_EQ(loop[1], 2.0f);
    EXPECT_FLOAT_EQ(loop[2], 0.0f);
    EXPECT_EQ(loop.size(), 10u);
}

TEST(Mixing, MixGrowsTheTargetToFitTheSource) {
    Buffer target{1.0f};
    // Starting at sample 2, two samples need a length of 4; the gap at index 1 is filled with
    // silence.
    mixInto(target, Buffer{1.0f, 1.0f}, 2.0 / kEffectRate, 1.0f, kEffectRate);
    EXPECT_EQ(target, (Buffer{1.0f, 0.0f, 1.0f, 1.0f}));
}

TEST(Levels, NormalizeSetsThePeakAndLeavesSilenceAlone) {
    Buffer b{0.1f, -0.4f, 0.2f};
    // The peak is the largest magnitude, here 0.4 from a negative sample, so the gain is 2 and
    // signs are kept. Silence has a peak of 0, which gives no usable gain.
    normalize(b, 0.8f);
    EXPECT_FLOAT_EQ(peakOf(b), 0.8f);
    EXPECT_FLOAT_EQ(b[1], -0.8f);
    Buffer silence(5, 0.0f);
    normalize(silence, 0.8f);
    EXPECT_EQ(peakOf(silence), 0.0f);
}

TEST(Levels, FadeEdgesZeroesBothEnds) {
    Buffer b(1000, 1.0f);
    fadeEdges(b, 0.001, kEffectRate);
    EXPECT_EQ(b.front(), 0.0f);
    EXPECT_EQ(b.back(), 0.0f);
    EXPECT_EQ(b[500], 1.0f);
    Buffer one{1.0f};
    fadeEdges(one, 0.01, kEffectRate);  // shorter than the fade: must not run off the buffer
    EXPECT_EQ(one.size(), 1u);
}

// Every shipped clip: short enough for its file budget, never clipping, no click at the ends, no offset.
TEST(Clips, EveryClipIsShortCleanAndUnclipped) {
    const auto clips = allClips();
    ASSERT_FALSE(clips.empty());
    bool sawLoop = false;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const Buffer b = clip.make();
        // The mean, front and back below all need at least one sample.
        ASSERT_FALSE(b.empty());
        const std::size_t fileBytes = encodeWav(b, clip.rate).size();
        double sum = 0.0;
        bool finite = true;
        for (float s : b) {
            sum += s;
            finite = finite && std::isfinite(s);
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(std::fabs(sum / b.size()), 0.01) << "DC offset";
        EXPECT_LE(peakOf(b), 0.9f) << "too close to full scale";
        EXPECT_GT(peakOf(b), 0.3f) << "too quiet";
        if (clip.loops) {
            sawLoop = true;
            EXPECT_LT(fileBytes, 1500u * 1024u);
            // The loop joins its last sample to its first: a jump there would click on every repeat.
            EXPECT_LT(std::fabs(b.back() - b.front()), 0.05f);
        } else {
            EXPECT_EQ(clip.rate, kEffectRate);
            // At two bytes a sample plus the header, this allows at most 46057 samples.
            EXPECT_LT(fileBytes, 90u * 1024u);
            EXPECT_EQ(b.front(), 0.0f);
            EXPECT_EQ(b.back(), 0.0f);
        }
    }
    // Without a looping clip in the list, the loop checks above would pass by never running.
    EXPECT_TRUE(sawLoop);
}

TEST(Clips, NamesAreUniqueAndCoverTheSoundBoard) {
    const auto clips = allClips();
    std::vector<std::string> names;
    for (const Clip& c : clips) {
        // Counted before the name is added, so a duplicate is reported at its second appearance.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 0) << c.name;
        names.push_back(c.name);
    }
    for (const char* wanted :
         {"click",         "swish", "spark",         "pops",     "pops_1",     "pops_2",
          "pops_3",        "combo", "bubble_cannon", "winSound", "wave",       "powerup_fill",
          "powerup_click", "leaf",  "kreakWheel",    "hit",      "gameOver",   "coins",
          "black_hole",    "baby",  "aplauds",       "alert",    "OutOfMoves", "music_loop", "music_level"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    }
}


// The power-ups, blocks, lamps and boosts each have a clip of their own: shipped, and no recipe a copy of
// another clip's.
TEST(Clips, EveryPowerSoundHasAClipOfItsOwn) {
    const auto clips = allClips();
    // Kept in the same order as clips, so one index serves both, and each clip is rendered only
    // once for the many comparisons.
    std::vector<Buffer> rendered;
    for (const Clip& c : clips) rendered.push_back(c.make());
    for (const char* wanted : {"fire_ring", "triple_ring", "leaf", "wave", "block_crack", "block_open",
                               "powerup_fill", "powerup_click", "lightning", "boost_bought", "rainbow",
                               "aim_boost"}) {
        SCOPED_TRACE(wanted);
        const auto it = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.name == wanted; });
        ASSERT_NE(it, clips.end());
        const Buffer& own = rendered[static_cast<std::size_t>(it - clips.begin())];
        for (std::size_t i = 0; i < clips.size(); ++i) {
            if (clips[i].name != wanted) {
                // The comparison is exact: a difference in a single sample is enough to count as a
                // separate sound.
                EXPECT_NE(rendered[i], own) << "the same as " << clips[i].name;
            }
        }
    }
}

}  // namespace
}  // namespace wb::synth
