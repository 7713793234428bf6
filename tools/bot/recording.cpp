#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "tools/bot/bot.h"

namespace wb::bot {

namespace {
constexpr const char* kHeader = "wumbleton-recording 1";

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

std::string formatRecording(const Recording& r) {
    std::ostringstream out;
    out << kHeader << "\nlevel " << r.level << "\nseed " << r.seed << "\n";
    for (const PointerEvent& e : r.events)
        out << (e.down ? "down " : "up ") << e.frame << ' ' << number(e.screen.x) << ' ' << number(e.screen.y)
            << "\n";
    return out.str();
}

Result<Recording> parseRecording(const std::string& text, const std::string& source) {
    Recording r;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false, level = false, seed = false;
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
            if (line != kHeader) return fail("not a recording (expected \"" + std::string(kHeader) + "\")");
            header = true;
            continue;
        }
        std::string rest;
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
        if (word != "down" && word != "up") return fail("unknown line \"" + line + "\"");
        PointerEvent e;
        e.down = word == "down";
        long long frame = 0;
        float x = 0.f, y = 0.f;
        if (!(words >> frame >> x >> y) || (words >> rest) || frame < 1)
            return fail("bad pointer line \"" + line + "\" (want: " + word + " FRAME X Y)");
        if (!r.events.empty() && static_cast<uint64_t>(frame) < r.events.back().frame)
            return fail("frame " + std::to_string(frame) + " comes before the previous event's");
        e.frame = static_cast<uint64_t>(frame);
        e.screen = {x, y};
        r.events.push_back(e);
    }
    if (!header) return Error{source + ": empty file, not a recording"};
    if (!level || !seed) return Error{source + ": the recording lacks its level or seed line"};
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
