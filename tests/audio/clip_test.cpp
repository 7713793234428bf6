/*
 * Checks how the Audio module turns WAV files in its sounds folder into clips. Each test writes
 * files to a temporary folder, asks for them by name without the extension, and looks at the clip
 * and at the captured log. Good files must give their format and duration and be cached by name.
 * Missing, damaged or out-of-folder names must give a clip that is not loaded, which sources then
 * refuse to play.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/audio.h"
#include "engine/log.h"
#include "tests/audio/wav_file.h"

namespace {

// Counts matches that do not overlap, as each search resumes behind the last match. `what` must
// not be empty, since the position would then stay where it is and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Opens Audio without a device and points it at a folder that is still empty. Clips are looked up
// by name and cached, so a test writes its file before it first asks for the name.
class ClipTest : public ::testing::Test {
protected:
    ClipTest() {
        wb::LogCapture quiet;
        audio.open(true);
        audio.setSoundsDir(dir.path());
    }
    wbtest::TempSoundsDir dir;
    wb::Engine engine;
    wb::Audio& audio = engine.addModule<wb::Audio>(engine);
};

TEST_F(ClipTest, SynthesisedWavGivesItsFormatAndDuration) {
    struct Case {
        wbtest::WavSpec wav;
        float seconds;
    };
    // Duration is frames divided by sample rate: 441 / 22050 = 0.02 s. The channel count plays no
    // part, because one frame holds a sample for each channel: 22050 stereo frames at 44100 last
    // 0.5 s.
    const Case cases[] = {
        {{.sampleRate = 8000, .channels = 1, .bitsPerSample = 16, .frames = 800}, 0.1f},
        {{.sampleRate = 44100, .channels = 2, .bitsPerSample = 16, .frames = 22050}, 0.5f},
        {{.sampleRate = 22050, .channels = 1, .bitsPerSample = 8, .frames = 441}, 0.02f},
        {{.sampleRate = 48000, .channels = 2, .bitsPerSample = 16, .frames = 1}, 1.f / 48000.f},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each row needs a fresh name; a repeated one would return the cached clip of an earlier
        // row.
        const std::string name = "tone" + std::to_string(i++);
        dir.writeWav(name, c.wav);
        const wb::AudioClip clip = audio.clip(name);
        ASSERT_TRUE(clip.loaded()) << name;
        EXPECT_EQ(clip.name(), name);
        EXPECT_EQ(clip.sampleFrames(), c.wav.frames) << name;
        EXPECT_EQ(clip.sampleRate(), static_cast<int>(c.wav.sampleRate)) << name;
        EXPECT_EQ(clip.channels(), c.wav.channels) << name;
        // The shortest clip lasts about 2.08e-5 s, so the tolerance of 1e-6 still tells it from a
        // duration of 0.
        EXPECT_NEAR(clip.duration(), c.seconds, 1e-6f) << name;
    }
}

TEST_F(ClipTest, ClipsAreCachedByNameUntilTheFolderChanges) {
    dir.writeWav("click", {});
    const wb::AudioClip a = audio.clip("click");
    const wb::AudioClip b = audio.clip("click");
    ASSERT_TRUE(a.loaded());
    EXPECT_EQ(a, b);

    // The second folder exists but holds no "click", so a loaded clip could only come from the old
    // cache.
    const auto otherDir = dir.path().string() + "_other";
    std::filesystem::create_directories(otherDir);
    audio.setSoundsDir(otherDir);
    wb::LogCapture log;
    EXPECT_FALSE(audio.clip("click").loaded());  // looked up again in the new folder
    std::filesystem::remove_all(otherDir);
}

TEST_F(ClipTest, MissingClipIsReportedOnceAndPlaysNothing) {
    wb::LogCapture log;
    const wb::AudioClip first = audio.clip("nothere");
    const wb::AudioClip second = audio.clip("nothere");
    EXPECT_FALSE(first.loaded());
    // Unlike a null clip, the clip of a missing file keeps the name that was asked for.
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first.name(), "nothere");
    EXPECT_EQ(first.duration(), 0.f);
    EXPECT_EQ(first.sampleFrames(), 0u);
    // The name is searched with its quotes, as the log line writes it. Two lookups must leave one
    // report, and the same count below shows that playing the clip adds none.
    EXPECT_EQ(occurrences(log.text(), "\"nothere\""), 1u) << log.text();

    int started = 0;
    audio.soundStarted.add([&](const wb::SoundStarted&) { ++started; });
    wb::Object& o = engine.createObject("player");
    auto& source = o.addComponent<wb::AudioSource>();
    source.playOneShot(second);
    source.setClip(second);
    source.play();
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(audio.playingCount(), 0u);
    EXPECT_EQ(occurrences(log.text(), "\"nothere\""), 1u) << log.text();
}

// Broken files: every one gives an empty clip and one clear line naming it, never a crash.
TEST_F(ClipTest, BrokenFilesGiveEmptyClips) {
    // A valid file to damage. Its first 12 bytes are the RIFF header alone; 36 bytes add the whole
    // "fmt " chunk (8 + 16) and stop before the data chunk.
    std::vector<char> good = wbtest::wavBytes({});
    struct Case {
        std::string name;
        std::vector<char> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"headeronly", std::vector<char>(good.begin(), good.begin() + 12)},
        {"nodata", std::vector<char>(good.begin(), good.begin() + 36)},
    };
    // A "fmt " chunk that claims zero channels.
    std::vector<char> zeroChannels = good;
    // Byte 22 is the low half of the little-endian channel count: 12 bytes of RIFF header, 8 of
    // chunk header and 2 of format tag come before it.
    zeroChannels[22] = 0;
    cases.push_back({"zerochannels", zeroChannels});

    for (const Case& c : cases) {
        dir.write(c.name, c.bytes);
        // A new capture for each row keeps the count to the lines about this file.
        wb::LogCapture log;
        const wb::AudioClip clip = audio.clip(c.name);
        EXPECT_FALSE(clip.loaded()) << c.name;
        EXPECT_EQ(clip.name(), c.name);
        EXPECT_EQ(occurrences(log.text(), "\"" + c.name + "\""), 1u) << c.name << ": " << log.text();
    }
}

TEST_F(ClipTest, NamesCannotLeaveTheSoundsFolder) {
    // The file really exists next to the sounds folder, so a refusal is due to the name and not to
    // a missing file.
    const auto outside = dir.path().parent_path() / "wb_outside_sound.wav";
    {
        // The inner block closes the stream, so the bytes are on disk before the lookups.
        auto bytes = wbtest::wavBytes({});
        std::ofstream out(outside, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    wb::LogCapture log;
    EXPECT_FALSE(audio.clip("../wb_outside_sound").loaded());
    // An absolute path to the same file must be refused as well as the relative one.
    EXPECT_FALSE(audio.clip(outside.parent_path().string() + "/wb_outside_sound").loaded());
    EXPECT_FALSE(audio.clip("").loaded());
    EXPECT_TRUE(log.contains("../wb_outside_sound"));
    std::filesystem::remove(outside);
}

}  // namespace
