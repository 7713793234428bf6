#include "game/online/level_run.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "game/shared/view_strip.h"

namespace wb::online {

namespace {
constexpr unsigned char kPressesOnly = 1;  // pointer presses and releases alone
constexpr unsigned char kEveryInput = 2;
constexpr unsigned char kOnItsScreen = 3;  // every input, on a screen other than the reference one
constexpr unsigned char kAboveAStrip = 4;  // every input, its screen and the strip the view was framed above
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

bool getVarint(std::string_view in, std::size_t& at, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= in.size()) return false;
        const auto b = static_cast<unsigned char>(in[at++]);
        v |= uint64_t{b & 0x7fu} << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

void putFloat(std::string& out, float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

bool getFloat(std::string_view in, std::size_t& at, float& f) {
    if (in.size() - at < 4) return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
    at += 4;
    f = std::bit_cast<float>(bits);
    return true;
}

bool onScreen(float v) { return std::isfinite(v) && v >= -kMaxScreenCoordinate && v <= kMaxScreenCoordinate; }

bool isHex16(const std::string& s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                           uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(n >> s) & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        uint32_t n = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (rest == 2) n |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            const int v = value(c);
            if (v < 0 || pad > 0) return std::nullopt;
            n = n << 6 | static_cast<uint32_t>(v);
        }
        out.push_back(static_cast<char>((n >> 16) & 0xff));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
    }
    return out;
}

std::string encodeRunEvents(const std::vector<RunEvent>& events, const RunScreen& screen, int strip) {
    const bool reference = screen == RunScreen{} && strip == 0;
    const bool pressesOnly = reference && std::all_of(events.begin(), events.end(), [](const RunEvent& e) {
                                 return e.kind == RunEvent::Kind::pointer;
                             });
    std::string block;
    block.reserve(18 + events.size() * 10);
    block.push_back(static_cast<char>(pressesOnly  ? kPressesOnly
                                      : reference  ? kEveryInput
                                      : strip == 0 ? kOnItsScreen
                                                   : kAboveAStrip));
    putVarint(block, events.size());
    if (!reference) {
        for (float v : {screen.x, screen.y, screen.w, screen.h}) putFloat(block, v);
    }
    if (strip != 0) putVarint(block, static_cast<uint64_t>(strip));
    uint64_t previous = 0;
    for (const RunEvent& e : events) {
        const uint64_t delta = e.frame >= previous ? e.frame - previous : 0;
        previous = e.frame;
        if (pressesOnly) {
            putVarint(block, delta << 1 | (e.down ? 1u : 0u));
        } else {
            // The kind times two, plus the press flag, in the low three bits.
            putVarint(block, delta << 3 | static_cast<uint64_t>(e.kind) << 1 | (e.down ? 1u : 0u));
        }
        switch (e.kind) {
            case RunEvent::Kind::pointer:
            case RunEvent::Kind::move:
                putFloat(block, e.x);
                putFloat(block, e.y);
                break;
            case RunEvent::Kind::key: block.push_back(static_cast<char>(e.code)); break;
            case RunEvent::Kind::stick:
                block.push_back(static_cast<char>(e.code));
                putFloat(block, e.x);
                break;
        }
    }
    return base64Encode(block);
}

std::optional<std::vector<RunEvent>> decodeRunEvents(std::string_view base64, RunScreen* screen, int* strip) {
    // A block of the most events allowed is about 13 bytes an event; anything longer is not a run.
    if (base64.size() > (kMaxRunEvents * 14 + 16) / 3 * 4) return std::nullopt;
    std::optional<std::string> block = base64Decode(base64);
    if (!block || block->empty()) return std::nullopt;
    const auto format = static_cast<unsigned char>((*block)[0]);
    if (format != kPressesOnly && format != kEveryInput && format != kOnItsScreen && format != kAboveAStrip)
        return std::nullopt;
    std::size_t at = 1;
    uint64_t count = 0;
    if (!getVarint(*block, at, count) || count > kMaxRunEvents) return std::nullopt;
    RunScreen on;
    if (format == kOnItsScreen || format == kAboveAStrip) {
        if (!getFloat(*block, at, on.x) || !getFloat(*block, at, on.y) || !getFloat(*block, at, on.w) ||
            !getFloat(*block, at, on.h))
            return std::nullopt;
        for (float v : {on.x, on.y, on.w, on.h}) {
            if (!std::isfinite(v) || v < 0.f || v > kMaxScreenCoordinate) return std::nullopt;
        }
        if (on.w < 16.f || on.h < 16.f) return std::nullopt;
    }
    uint64_t above = 0;
    if (format == kAboveAStrip) {
        if (!getVarint(*block, at, above) || above < 1 || above > framing::kMaxBottomStrip) return std::nullopt;
    }
    std::vector<RunEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    uint64_t frame = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t word = 0;
        RunEvent e;
        if (!getVarint(*block, at, word)) return std::nullopt;
        const int shift = format == kPressesOnly ? 1 : 3;  // formats 2 and 3 carry the kind
        const uint64_t kind = format == kPressesOnly ? 0 : (word >> 1) & 3;
        e.kind = static_cast<RunEvent::Kind>(kind);
        e.down = (word & 1) != 0;
        const uint64_t delta = word >> shift;
        if (delta > kMaxRunFrames || frame + delta > kMaxRunFrames) return std::nullopt;
        frame += delta;
        if (frame < 1) return std::nullopt;
        e.frame = frame;
        switch (e.kind) {
            case RunEvent::Kind::pointer:
            case RunEvent::Kind::move:
                if (!getFloat(*block, at, e.x) || !getFloat(*block, at, e.y)) return std::nullopt;
                if (!onScreen(e.x) || !onScreen(e.y)) return std::nullopt;
                if (e.kind == RunEvent::Kind::move && e.down) return std::nullopt;
                break;
            case RunEvent::Kind::key:
                if (at >= block->size()) return std::nullopt;
                e.code = static_cast<unsigned char>((*block)[at++]);
                if (e.code > kMaxRunKey) return std::nullopt;
                break;
            case RunEvent::Kind::stick:
                if (at >= block->size()) return std::nullopt;
                e.code = static_cast<unsigned char>((*block)[at++]);
                if (e.code > kMaxRunAxis || e.down || !getFloat(*block, at, e.x)) return std::nullopt;
                if (!std::isfinite(e.x) || e.x < -1.f || e.x > 1.f) return std::nullopt;
                break;
        }
        events.push_back(e);
    }
    if (at != block->size()) return std::nullopt;  // bytes after the last event
    if (screen) *screen = on;
    if (strip) *strip = static_cast<int>(above);
    return events;
}

InputEvent inputEventOf(const RunEvent& e, Vec2 at) {
    InputEvent in{InputEvent::Type::pointerMove, at};
    switch (e.kind) {
        case RunEvent::Kind::pointer:
            in.type = e.down ? InputEvent::Type::pointerDown : InputEvent::Type::pointerUp;
            break;
        case RunEvent::Kind::move: break;
        case RunEvent::Kind::key:
            in.type = e.down ? InputEvent::Type::keyDown : InputEvent::Type::keyUp;
            in.position = {};
            in.key = static_cast<Key>(e.code);
            break;
        case RunEvent::Kind::stick:
            in.type = InputEvent::Type::axisMotion;
            in.position = {};
            in.axis = e.code == 0 ? Axis::leftX : Axis::leftY;
            in.value = e.x;
            break;
    }
    return in;
}

nlohmann::json submitRunRequest(const LevelRun& run, int score, int stars) {
    nlohmann::json out = {{"Level", run.level},
            {"Seed", std::to_string(run.seed)},
            {"ContentHash", run.contentHash},
            {"RulesVersion", run.rulesVersion},
            {"Score", score},
            {"Stars", stars},
            {"Events", encodeRunEvents(run.events, run.screen, run.strip)}};
    return out;
}

std::optional<LevelRun> runFromJson(const nlohmann::json& body, std::string* why) {
    auto fail = [&](const char* field) -> std::optional<LevelRun> {
        if (why) *why = field;
        return std::nullopt;
    };
    if (!body.is_object()) return fail("body");
    LevelRun run;
    auto level = body.find("Level");
    if (level == body.end() || !level->is_number_integer() || *level < 1 || *level > 100000) return fail("Level");
    run.level = level->get<int>();
    auto seed = body.find("Seed");
    if (seed == body.end() || !seed->is_string()) return fail("Seed");
    const std::string& seedText = seed->get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), run.seed);
    if (seedText.empty() || seedText.size() > 20 || ec != std::errc() || end != seedText.data() + seedText.size())
        return fail("Seed");
    auto hash = body.find("ContentHash");
    if (hash == body.end() || !hash->is_string() || !isHex16(hash->get<std::string>())) return fail("ContentHash");
    run.contentHash = hash->get<std::string>();
    auto rules = body.find("RulesVersion");
    if (rules == body.end() || !rules->is_number_integer() || *rules < 0 || *rules > 1000000)
        return fail("RulesVersion");
    run.rulesVersion = rules->get<int>();
    auto events = body.find("Events");
    if (events == body.end() || !events->is_string()) return fail("Events");
    auto decoded = decodeRunEvents(events->get_ref<const std::string&>(), &run.screen, &run.strip);
    if (!decoded) return fail("Events");
    run.events = std::move(*decoded);
    return run;
}

}  // namespace wb::online
