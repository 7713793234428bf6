#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "tools/bot/bot.h"

#include "engine/input.h"
#include "game/level/level_fingerprint.h"
#include "game/shared/view_strip.h"

namespace wb::bot {

namespace {
constexpr const char* kHeader = "wumbleton-recording 2";
constexpr const char* kOldHeader = "wumbleton-recording 1";

// A whole number of at most `max` with no sign and nothing around it.
bool parseCount(const std::string& word, uint64_t max, uint64_t& out) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v > max) return false;
    out = v;
    return true;
}

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}
}  // namespace

std::string contentHash(const std::string& levelText, const std::string& itemsJson,
                        const std::string& settingsJson) {
    return wb::contentHash(levelText, itemsJson, settingsJson);
}

std::string replayMismatch(const Recording& r, const BotResult& got) {
    if (!r.end) return "";
    const RecordedEnd& e = *r.end;
    std::ostringstream why;
    auto differs = [&why](const char* what, const auto& recorded, const auto& replayed) {
        if (recorded == replayed) return;
        why << (why.tellp() > 0 ? ", " : "") << what << " " << recorded << " recorded, " << replayed
            << " replayed";
    };
    differs("frames", e.frames, got.frames);
    differs("result", e.result, got.result);
    differs("score", e.score, got.score);
    differs("stars", e.stars, got.stars);
    differs("shots", e.shots, got.shots);
    return why.str();
}

std::string formatRecording(const Recording& r) {
    std::ostringstream out;
    out << kHeader << "\nrules " << r.rules << "\ncontent " << r.content << "\nlevel " << r.level << "\nseed "
        << r.seed << "\n";
    if (r.screen != Recording{}.screen) {
        out << "screen " << number(r.screen[0]) << ' ' << number(r.screen[1]) << ' ' << number(r.screen[2]) << ' '
            << number(r.screen[3]) << "\n";
    }
    if (r.strip != 0) out << "strip " << r.strip << "\n";
    for (const PointerEvent& e : r.events) {
        switch (e.kind) {
            case PointerEvent::Kind::pointer:
                out << (e.down ? "down " : "up ") << e.frame << ' ' << number(e.screen.x) << ' '
                    << number(e.screen.y) << "\n";
                break;
            case PointerEvent::Kind::move:
                out << "move " << e.frame << ' ' << number(e.screen.x) << ' ' << number(e.screen.y) << "\n";
                break;
            case PointerEvent::Kind::key:
                out << "key " << e.frame << (e.down ? " down " : " up ") << keyName(static_cast<Key>(e.code))
                    << "\n";
                break;
            case PointerEvent::Kind::stick:
                out << "stick " << e.frame << (e.code == 0 ? " x " : " y ") << number(e.screen.x) << "\n";
                break;
        }
    }
    if (r.end) {
        out << "end " << r.end->frames << ' ' << r.end->result << ' ' << r.end->score << ' ' << r.end->stars << ' '
            << r.end->shots << "\n";
    }
    return out.str();
}

Result<Recording> parseRecording(const std::string& text, const std::string& source) {
    Recording r;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false, level = false, seed = false, rules = false, content = false;
    auto fail = [&](const std::string& why) {
        return Error{source + " line " + std::to_string(lineNo) + ": " + why};
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (!header) {
            if (line == kOldHeader) {
                return fail("a recording of an earlier version, without the content's hash and the rules "
                            "version: it cannot be checked (record the run again)");
            }
            if (line != kHeader) return fail("not a recording (expected \"" + std::string(kHeader) + "\")");
            header = true;
            continue;
        }
        std::string rest;
        if (r.end) return fail("nothing may follow the end line");
        if (word == "rules") {
            std::string value;
            uint64_t v = 0;
            if (!(words >> value) || (words >> rest) ||
                !parseCount(value, uint64_t{std::numeric_limits<int>::max()}, v) || v < 1)
                return fail("bad rules line \"" + line + "\"");
            r.rules = static_cast<int>(v);
            rules = true;
            continue;
        }
        if (word == "content") {
            std::string value;
            const bool hex = (words >> value) && !(words >> rest) && value.size() == 16 &&
                             value.find_first_not_of("0123456789abcdef") == std::string::npos;
            if (!hex) return fail("bad content line \"" + line + "\" (want: content and 16 hexadecimal digits)");
            r.content = value;
            content = true;
            continue;
        }
        if (word == "end") {
            RecordedEnd e;
            std::string frames, score, stars, shots;
            uint64_t f = 0, sc = 0, st = 0, sh = 0;
            const uint64_t intMax = std::numeric_limits<int>::max();
            if (!(words >> frames >> e.result >> score >> stars >> shots) || (words >> rest) ||
                !parseCount(frames, std::numeric_limits<uint64_t>::max(), f) || !parseCount(score, intMax, sc) ||
                !parseCount(stars, 3, st) || !parseCount(shots, intMax, sh) ||
                (e.result != "won" && e.result != "lost" && e.result != "unfinished"))
                return fail("bad end line \"" + line + "\" (want: end FRAMES won|lost|unfinished SCORE STARS SHOTS)");
            if (!r.events.empty() && f < r.events.back().frame)
                return fail("the end frame comes before the last event's");
            e.frames = f;
            e.score = static_cast<int>(sc);
            e.stars = static_cast<int>(st);
            e.shots = static_cast<int>(sh);
            r.end = e;
            continue;
        }
        if (word == "strip") {
            std::string value;
            uint64_t v = 0;
            if (!(words >> value) || (words >> rest) ||
                !parseCount(value, static_cast<uint64_t>(framing::kMaxBottomStrip), v))
                return fail("bad strip line \"" + line + "\" (want: strip and reference pixels from 0 to " +
                            std::to_string(framing::kMaxBottomStrip) + ")");
            r.strip = static_cast<int>(v);
            continue;
        }
        if (word == "screen") {
            float v[4];
            bool ok = static_cast<bool>(words >> v[0] >> v[1] >> v[2] >> v[3]) && !(words >> rest);
            for (float f : v) ok = ok && std::isfinite(f) && f >= 0.f && f <= 16384.f;
            if (!ok || v[2] < 16.f || v[3] < 16.f)
                return fail("bad screen line \"" + line + "\" (want: screen X Y W H)");
            r.screen = {v[0], v[1], v[2], v[3]};
            continue;
        }
        if (word == "level" || word == "seed") {
            // A seed is any 64-bit value; a level is a level number from 1.
            const bool isLevel = word == "level";
            const uint64_t max = isLevel ? uint64_t{std::numeric_limits<int>::max()}
                                         : std::numeric_limits<uint64_t>::max();
            std::string value;
            uint64_t v = 0;
            if (!(words >> value) || (words >> rest) || !parseCount(value, max, v) || (isLevel && v < 1))
                return fail("bad " + word + " line \"" + line + "\"");
            if (isLevel) {
                r.level = static_cast<int>(v);
                level = true;
            } else {
                r.seed = v;
                seed = true;
            }
            continue;
        }
        PointerEvent e;
        long long frame = 0;
        float x = 0.f, y = 0.f;
        if (word == "key" || word == "stick") {
            // key FRAME down|up NAME, stick FRAME x|y POSITION
            std::string what, value;
            const bool key = word == "key";
            e.kind = key ? PointerEvent::Kind::key : PointerEvent::Kind::stick;
            bool ok = (words >> frame >> what >> value) && !(words >> rest) && frame >= 1;
            if (ok && key) {
                const std::optional<Key> k = keyFromName(value);
                ok = (what == "down" || what == "up") && k;
                e.down = what == "down";
                e.code = k ? static_cast<int>(*k) : 0;
            } else if (ok) {
                char* endp = nullptr;
                const float v = std::strtof(value.c_str(), &endp);
                ok = (what == "x" || what == "y") && endp && *endp == '\0' && std::isfinite(v) && v >= -1.f &&
                     v <= 1.f;
                e.code = what == "x" ? 0 : 1;
                x = v;
            }
            if (!ok)
                return fail("bad " + word + " line \"" + line + "\" (want: " +
                            (key ? "key FRAME down|up NAME)" : "stick FRAME x|y POSITION)"));
        } else {
            if (word != "down" && word != "up" && word != "move") return fail("unknown line \"" + line + "\"");
            e.kind = word == "move" ? PointerEvent::Kind::move : PointerEvent::Kind::pointer;
            e.down = word == "down";
            if (!(words >> frame >> x >> y) || (words >> rest) || frame < 1)
                return fail("bad pointer line \"" + line + "\" (want: " + word + " FRAME X Y)");
        }
        if (!r.events.empty() && static_cast<uint64_t>(frame) < r.events.back().frame)
            return fail("frame " + std::to_string(frame) + " comes before the previous event's");
        e.frame = static_cast<uint64_t>(frame);
        e.screen = {x, y};
        r.events.push_back(e);
    }
    if (!header) return Error{source + ": empty file, not a recording"};
    if (!level || !seed) return Error{source + ": the recording lacks its level or seed line"};
    if (!rules || !content) return Error{source + ": the recording lacks its rules or content line"};
    return r;
}

Result<void> writeRecording(const std::string& path, const Recording& recording) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Error{"cannot write the recording " + path};
    out << formatRecording(recording);
    out.close();
    if (!out) return Error{"writing the recording " + path + " failed"};
    return {};
}

Result<void> checkWritable(const std::string& path) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) {
        return Error{"cannot write the recording " + path + " (" + std::strerror(errno ? errno : EACCES) + ")"};
    }
    return {};
}

Result<Recording> readRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{"cannot read the recording " + path};
    std::ostringstream text;
    text << in.rdbuf();
    return parseRecording(text.str(), path);
}

}  // namespace wb::bot
