// A level's run on the wire: the compact events block round-trips exactly, and anything that is not a
// well-formed run within the bounds is refused with the field named, never half read.
#include "game/online/level_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using wb::online::RunEvent;

std::vector<RunEvent> sampleEvents(std::size_t shots) {
    std::vector<RunEvent> events;
    uint64_t frame = 3;
    for (std::size_t i = 0; i < shots; ++i) {
        events.push_back({frame, true, 540.123f + static_cast<float>(i), 1210.5f - static_cast<float>(i) / 3.f});
        events.push_back({frame + 6, false, 540.123f + static_cast<float>(i), 1210.5f - static_cast<float>(i) / 3.f});
        frame += 90 + i % 7 * 200;  // waits of various lengths, some past one byte of frames
    }
    return events;
}

TEST(LevelRun, EventsRoundTripExactlyAndCompactly) {
    for (std::size_t shots : {0u, 1u, 60u}) {
        SCOPED_TRACE(shots);
        const auto events = sampleEvents(shots);
        const std::string text = wb::online::encodeRunEvents(events);
        auto back = wb::online::decodeRunEvents(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, events);  // floats bit for bit
        // A long level's sixty shots stay within a few kilobytes.
        EXPECT_LE(text.size(), 20 + shots * 2 * 15);
    }
}

TEST(LevelRun, EveryKindOfInputRoundTrips) {
    using Kind = RunEvent::Kind;
    const std::vector<RunEvent> events = {
        {2, true, 540.25f, 1300.5f},          {3, false, 541.f, 1299.75f, Kind::move},
        {9, false, 541.f, 1299.75f},          {400, true, 0.f, 0.f, Kind::key, 5},
        {401, false, -0.3125f, 0.f, Kind::stick, 0}, {401, false, 1.f, 0.f, Kind::stick, 1},
        {402, false, 0.f, 0.f, Kind::key, 21},
    };
    const std::string text = wb::online::encodeRunEvents(events);
    EXPECT_EQ(wb::online::decodeRunEvents(text), events);
    // A key costs two bytes, not a position's eight.
    EXPECT_LE(text.size(), (2 + 3 * 9 + 2 * 2 + 2 * 6 + 2) * 4 / 3 + 4);
}

TEST(LevelRun, Base64RoundTripsEveryLengthAndRefusesOtherText) {
    std::string bytes;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(wb::online::base64Decode(wb::online::base64Encode(bytes)), bytes) << n;
        bytes.push_back(static_cast<char>(n * 37 + 200));
    }
    for (const char* bad : {"abc", "ab=c", "a===", "@@@@", "ab==ab==", "YQ=\n"})
        EXPECT_FALSE(wb::online::base64Decode(bad)) << bad;
}

// A block made by hand: format byte, count, then (delta << 1 | down) and two floats per event.
std::string block(std::initializer_list<unsigned char> head, int floatPairs, float value = 10.f) {
    std::string b(head.begin(), head.end());
    for (int i = 0; i < floatPairs * 2; ++i) {
        const auto bits = std::bit_cast<uint32_t>(value);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
    }
    return wb::online::base64Encode(b);
}

// A format 4 block with no events: the screen (four floats) and then `tail` (the strip as a varint).
std::string aboveStrip(std::initializer_list<unsigned char> tail) {
    std::string b{4, 0};
    for (int i = 0; i < 4; ++i) {
        const auto bits = std::bit_cast<uint32_t>(400.f);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
    }
    b.append(tail.begin(), tail.end());
    return wb::online::base64Encode(b);
}

TEST(LevelRun, TheStripTravelsWithTheScreenAndIsBounded) {
    const wb::online::RunScreen screen{10.f, 0.f, 540.f, 960.f};
    for (int strip : {0, 110, 480}) {
        SCOPED_TRACE(strip);
        const std::string text = wb::online::encodeRunEvents(sampleEvents(2), screen, strip);
        wb::online::RunScreen gotScreen;
        int gotStrip = -1;
        EXPECT_EQ(wb::online::decodeRunEvents(text, &gotScreen, &gotStrip), sampleEvents(2));
        EXPECT_EQ(gotScreen, screen);
        EXPECT_EQ(gotStrip, strip);
    }
    // On the reference screen too (format 4 carries the screen whatever it is).
    int strip = 0;
    EXPECT_TRUE(wb::online::decodeRunEvents(wb::online::encodeRunEvents({}, {}, 110), nullptr, &strip));
    EXPECT_EQ(strip, 110);
    EXPECT_TRUE(wb::online::decodeRunEvents(aboveStrip({110})));
    for (const auto& [what, text] : {std::pair{"a strip of 0 in format 4", aboveStrip({0})},
                                     std::pair{"a strip over a quarter of the screen", aboveStrip({0xe1, 0x03})},
                                     std::pair{"a strip cut off", aboveStrip({})},
                                     std::pair{"a strip of 2^63", aboveStrip({0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                                              0x80, 0x80, 0x80, 0x01})}})
        EXPECT_FALSE(wb::online::decodeRunEvents(text)) << what;
}

TEST(LevelRun, MalformedEventBlocksAreRefused) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not base64", "####"},
        {"other format", block({3, 1, 2}, 1)},
        {"a format after the last", block({5, 1, 2}, 1)},
        // Every kind of input (format 2): word = delta << 3 | kind << 1 | down.
        {"a move flagged as a press", block({2, 1, 8 | 2 << 1 | 1}, 1)},
        {"a key past the last key", block({2, 1, 8 | 2 << 2, 22}, 0)},
        {"a key cut off", block({2, 1, 8 | 2 << 2}, 0)},
        {"an axis past the last", block({2, 1, 8 | 3 << 1, 2, 0, 0, 0, 0}, 0)},
        {"a stick past its end", block({2, 1, 8 | 3 << 1, 0, 0, 0, 0, 0x40}, 0)},
        {"count larger than the events", block({1, 2, 2}, 1)},
        {"bytes after the last event", block({1, 1, 2, 0}, 1)},
        {"an event at frame 0", block({1, 1, 1}, 1)},
        {"a cut float", wb::online::base64Encode(std::string("\x01\x01\x02\x00\x00", 5))},
        {"a position that is not a number", block({1, 1, 3}, 1, std::numeric_limits<float>::quiet_NaN())},
        {"a position far off any screen", block({1, 1, 3}, 1, 1e9f)},
        {"a count over the bound", block({1, 0xff, 0xff, 0x03}, 0)},
        {"frames past the bound", block({1, 1, 0xff, 0xff, 0xff, 0x7f}, 1)},
    };
    for (const auto& c : cases) EXPECT_FALSE(wb::online::decodeRunEvents(c.text)) << c.what;
}

TEST(LevelRun, RequestsRoundTripAndBadFieldsAreNamed) {
    wb::online::LevelRun run{12, 18446744073709551615ull, "0123456789abcdef", 1, sampleEvents(3), {}, 110};
    const nlohmann::json request = wb::online::submitRunRequest(run, 4321, 2);
    EXPECT_EQ(request["Seed"], "18446744073709551615");
    EXPECT_EQ(request["Score"], 4321);
    EXPECT_EQ(request["Stars"], 2);
    auto back = wb::online::runFromJson(request);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, run);

    const struct {
        const char* field;
        nlohmann::json value;
    } cases[] = {
        {"Level", 0},         {"Level", "12"},         {"Seed", 5},
        {"Seed", "-1"},       {"Seed", "18446744073709551616"}, {"Seed", "12x"},
        {"ContentHash", "0123456789ABCDEF"}, {"ContentHash", "abc"}, {"RulesVersion", -1},
        {"Events", "####"},   {"Events", 7},
    };
    for (const auto& c : cases) {
        nlohmann::json bad = request;
        bad[c.field] = c.value;
        std::string why;
        EXPECT_FALSE(wb::online::runFromJson(bad, &why)) << c.field << " = " << c.value;
        EXPECT_EQ(why, c.field);
        bad.erase(c.field);
        EXPECT_FALSE(wb::online::runFromJson(bad, &why)) << c.field << " missing";
    }
}

}  // namespace
