#include "app/options.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

namespace wb::app {

namespace {

// The whole text must be one number inside min and max. Empty text, "12x", " 5", "+5" and values
// too large for T are refused, and so is "-1" for an unsigned T, because from_chars accepts a
// minus sign only for signed types. On failure out keeps its old value. T is deduced from out, min
// and max together, so callers must pass limits of exactly the type of out.
template <class T>
bool parseNumber(const std::string& text, T& out, T min, T max) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

}  // namespace

std::string usage() {
    return "usage: wumbleton [options]\n"
           "  --headless            no window and no audio device; a simulated frame time of 1/60 s\n"
           "  --frames N            run N frames, then exit\n"
           "  --seed S              seed the game's random generator\n"
           "  --data-dir DIR        keep the player's settings store in DIR\n"
           "                        (default: $XDG_DATA_HOME/wumbleton or ~/.local/share/wumbleton)\n"
           "  --level N             open level N directly\n"
           "  --edit N              open level N in the level editor (saved to content/Levels/N.txt)\n"
           "  --screenshot FILE.png write what the window shows after the last frame, then exit\n"
           "                        (after --frames N, or after the first frame; with --autoplay or "
           "--replay,\n"
           "                        the last frame the bot played)\n"
           "  --dump-state          print the game's state, palette and occupied cells as JSON at exit\n"
           "  --autoplay            the bot plays the level (--level, --seed) headless and prints one JSON "
           "line\n"
           "  --record FILE         the bot plays and writes its pointer presses and releases to FILE\n"
           "  --replay FILE         plays a recording back headless and prints one JSON line\n"
           "  --max-frames N        the bot or the replay stops after N frames (default 36000)\n"
           "  --server URL          sign in to the game server at URL (http://HOST:PORT); also kept as the\n"
           "                        setting \"ServerAddress\". Without one the game runs its own server inside\n"
           "                        itself, keeping the cloud progress in the data folder\n"
           "  --offline             no server at all: the game plays offline\n"
           "  --keep-runs DIR       write the run of every won level that can be checked to DIR as\n"
           "                        level-N-SEED.json (what the server is sent: wumbleton-server verify-run\n"
           "                        < FILE plays it again)\n"
           "  --scene NAME          open the scene NAME first\n"
           "  --size WxH            window size in points (default: the size, display and full-screen state\n"
           "                        the window had when the game last closed, else 540x960)\n"
           "  --renderer R          auto (default): SDL's software renderer where the only GL is a software\n"
           "                        one, else the accelerated one; gl or software: that one\n"
           "  --dev                 show the developer panel (gems, a quick loss, every level open, a wipe)\n"
           "  --help                show this text\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options with a value take it from the next argument or after '='.
        std::string name = a, value;
        bool inlineValue = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        auto needValue = [&](const char* what) -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) {
                r.error = name + " needs " + what;
                return false;
            }
            value = args[++i];
            return true;
        };
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--headless") {
            o.headless = true;
        } else if (name == "--frames") {
            long long n = 0;
            if (!needValue("a number of frames")) return r;
            if (!parseNumber(value, n, 0LL, std::numeric_limits<long long>::max())) {
                r.error = "--frames needs a whole number of frames (0 or more), not \"" + value + "\"";
                return r;
            }
            o.frames = n;
        } else if (name == "--seed") {
            uint64_t s = 0;
            if (!needValue("a seed")) return r;
            if (!parseNumber(value, s, uint64_t{0}, std::numeric_limits<uint64_t>::max())) {
                r.error = "--seed needs a whole number (0 or more), not \"" + value + "\"";
                return r;
            }
            o.seed = s;
        } else if (name == "--data-dir") {
            if (!needValue("a folder")) return r;
            if (value.empty()) {
                r.error = "--data-dir needs a folder";
                return r;
            }
            o.dataDir = value;
        } else if (name == "--level") {
            int n = 0;
            if (!needValue("a level number")) return r;
            if (!parseNumber(value, n, 1, 100000)) {
                r.error = "--level needs a level number from 1, not \"" + value + "\"";
                return r;
            }
            o.level = n;
        } else if (name == "--edit") {
            int n = 0;
            if (!needValue("a level number")) return r;
            if (!parseNumber(value, n, 1, 100000)) {
                r.error = "--edit needs a level number from 1, not \"" + value + "\"";
                return r;
            }
            o.edit = n;
        } else if (name == "--screenshot") {
            if (!needValue("a file name")) return r;
            if (value.empty()) {
                r.error = "--screenshot needs a file name";
                return r;
            }
            // The picture is PNG data: another name would mislabel it.
            std::string ext = std::filesystem::path(value).extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".png") {
                r.error = "--screenshot writes a PNG picture: the file name must end in .png, not \"" + value + "\"";
                return r;
            }
            o.screenshot = value;
        } else if (name == "--server") {
            if (!needValue("an address")) return r;
            if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
                r.error = "--server needs an address starting with http:// or https://, not \"" + value + "\"";
                return r;
            }
            o.server = value;
        } else if (name == "--offline") {
            o.offline = true;
        } else if (name == "--dump-state") {
            o.dumpState = true;
        } else if (name == "--dev") {
            o.dev = true;
        } else if (name == "--autoplay") {
            o.autoplay = true;
        } else if (name == "--keep-runs") {
            if (!needValue("a folder")) return r;
            if (value.empty()) {
                r.error = "--keep-runs needs a folder";
                return r;
            }
            o.keepRuns = value;
        } else if (name == "--record" || name == "--replay") {
            if (!needValue("a file name")) return r;
            (name == "--record" ? o.record : o.replay) = value;
        } else if (name == "--max-frames") {
            if (!needValue("a number of frames")) return r;
            long long n = 0;
            if (!parseNumber(value, n, 1LL, std::numeric_limits<long long>::max())) {
                r.error = "--max-frames needs a whole number of frames (1 or more), not \"" + value + "\"";
                return r;
            }
            o.maxFrames = n;
        } else if (name == "--scene") {
            if (!needValue("a scene name")) return r;
            o.scene = value;
        } else if (name == "--size") {
            if (!needValue("a size like 540x960")) return r;
            auto x = value.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !parseNumber(value.substr(0, x), w, 90, 8192) ||
                !parseNumber(value.substr(x + 1), h, 160, 8192)) {
                r.error = "--size needs WIDTHxHEIGHT in points (at least 90x160), not \"" + value + "\"";
                return r;
            }
            o.width = w;
            o.height = h;
            o.sizeGiven = true;
        } else if (name == "--renderer") {
            if (!needValue("auto, gl or software")) return r;
            if (value == "auto") {
                o.renderer = RendererChoice::automatic;
            } else if (value == "gl") {
                o.renderer = RendererChoice::accelerated;
            } else if (value == "software") {
                o.renderer = RendererChoice::software;
            } else {
                r.error = "--renderer needs auto, gl or software, not \"" + value + "\"";
                return r;
            }
        } else {
            r.error = "unknown option \"" + a + "\" (see --help)";
            return r;
        }
    }
    return r;
}

}  // namespace wb::app
