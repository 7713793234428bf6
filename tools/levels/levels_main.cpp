// wb_levels: plays every shipped level with the game's bot over many seeds and prints the difficulty table.
//
//   wb_levels [--seeds N] [--levels A-B] [--jobs J] [--game PATH] [--content DIR] [--markdown FILE]
//             [--svg FILE] [--max-frames N]
//
// Each run is the game itself (`wumbleton --autoplay --level L --seed S`) in a process of its own, J at a
// time. Exits 1 when a level breaks a rule of content/README.md, is never won, never reaches its third
// star, or the curve has a flat stretch or an early level the bot rarely wins; 2 on a usage error.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/process.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "tools/levels/level_rules.h"
#include "tools/levels/level_table.h"

namespace {

using namespace wb::levels;

// The defaults for a run without arguments. A jobs value of 0 is replaced in main by the number of
// hardware threads, and game and content come from macros set by the build.
struct Options {
    int seeds = 8;
    int first = 1, last = 0;  // last 0: every level file
    int jobs = 0;
    std::string game = WB_GAME_EXE;
    std::string content = WB_CONTENT_DIR;
    std::string markdown, svg;
    long maxFrames = 36000;
};

bool parseInt(const char* text, long& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for one of this call.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Rejects a number out of range, text without digits and trailing characters such as "12x".
    // The caller's value is left untouched on failure.
    if (errno != 0 || end == text || *end != '\0') return false;
    out = v;
    return true;
}

// Runs argv (no shell) and returns its standard output; standard error is discarded.
int lastLevelFile(const std::string& content) {
    // Counts up from 1 and stops at the first gap: with files 1, 2 and 4 the result is 2. Levels
    // must therefore be numbered without holes to be played.
    int n = 0;
    while (std::filesystem::is_regular_file(content + "/Levels/" + std::to_string(n + 1) + ".txt")) ++n;
    return n;
}

std::string readFile(const std::string& path) {
    // A file that can't be opened gives an empty string rather than an error. Binary mode keeps
    // the line endings as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the exit code for a usage error, so that main can report and leave in one statement.
int usage(const char* message) {
    std::fprintf(stderr,
                 "wb_levels: %s\nusage: wb_levels [--seeds N] [--levels A-B] [--jobs J] [--game PATH] "
                 "[--content DIR] [--markdown FILE] [--svg FILE] [--max-frames N]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop doesn't read it as an option next. It gives null
        // when the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long n = 0;
        if (a == "--seeds") {
            const char* v = value();
            if (!v || !parseInt(v, n) || n < 1 || n > 1000) return usage("--seeds takes 1 to 1000");
            opt.seeds = static_cast<int>(n);
        } else if (a == "--jobs") {
            const char* v = value();
            if (!v || !parseInt(v, n) || n < 1 || n > 256) return usage("--jobs takes 1 to 256");
            opt.jobs = static_cast<int>(n);
        } else if (a == "--max-frames") {
            const char* v = value();
            if (!v || !parseInt(v, n) || n < 1) return usage("--max-frames takes a positive number");
            opt.maxFrames = n;
        } else if (a == "--levels") {
            const char* v = value();
            const char* dash = v ? std::strchr(v, '-') : nullptr;
            long lo = 0, hi = 0;
            if (!v) return usage("--levels takes A-B or N");
            // "3-7" splits into 3 and 7, and a plain "5" means 5 to 5. A missing side, as in "-5"
            // or "5-", leaves an empty text that parseInt refuses.
            if (dash) {
                const std::string left(v, dash);
                if (!parseInt(left.c_str(), lo) || !parseInt(dash + 1, hi))
                    return usage("--levels takes A-B or N");
            } else if (!parseInt(v, lo)) {
                return usage("--levels takes A-B or N");
            } else {
                hi = lo;
            }
            // The lower bound of 1 also keeps a given range apart from last 0, which stands for
            // all levels.
            if (lo < 1 || hi < lo) return usage("--levels takes A-B with 1 <= A <= B");
            opt.first = static_cast<int>(lo);
            opt.last = static_cast<int>(hi);
        } else if (a == "--game" || a == "--content" || a == "--markdown" || a == "--svg") {
            const char* v = value();
            if (!v) return usage(("missing value of " + a).c_str());
            (a == "--game"       ? opt.game
             : a == "--content"  ? opt.content
             : a == "--markdown" ? opt.markdown
                                 : opt.svg) = v;
        } else {
            return usage(("unknown option " + a).c_str());
        }
    }
    // hardware_concurrency may return 0 when the count is unknown, and at least one worker is
    // needed.
    if (opt.jobs == 0) opt.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int files = lastLevelFile(opt.content);
    if (opt.last == 0) opt.last = files;
    if (opt.last > files) return usage("--levels reaches past the last level file");
    wb::setLogLevel(wb::LogLevel::error);

    // The rules first: they need no run.
    auto catalogue = wb::loadItemCatalogueFile(opt.content + "/items.json");
    if (!catalogue) {
        std::fprintf(stderr, "wb_levels: %s\n", catalogue.error().c_str());
        return 1;
    }
    // The catalogue and the services are static state, set here once before the first level is
    // checked and before any worker thread starts.
    wb::ItemCatalogue::setItems(std::move(*catalogue));
    wb::LevelData::services = wb::defaultLevelServices();
    const int count = opt.last - opt.first + 1;
    std::vector<LevelStats> table(static_cast<std::size_t>(count));
    std::vector<std::vector<std::string>> rules(table.size());
    std::vector<int> moves(table.size(), 0);
    for (int level = opt.first; level <= opt.last; ++level) {
        const std::size_t i = static_cast<std::size_t>(level - opt.first);
        const std::string source = wb::LevelData::levelPath(level);
        rules[i] =
            checkLevelRules(readFile(opt.content + "/Levels/" + std::to_string(level) + ".txt"), source);
        // LimitAmount takes no level number: it reads the static level data, so it has to follow
        // the check of this same level, before the next one is handled.
        moves[i] = static_cast<int>(wb::LevelData::LimitAmount());
    }

    // Then every run, J at a time.
    struct Job {
        int level;
        int seed;
    };
    std::vector<Job> jobs;
    for (int level = opt.first; level <= opt.last; ++level) {
        // Each level gets the same seeds, 1 to N, so levels are compared on equal terms. Three
        // levels with 8 seeds make 24 jobs.
        for (int seed = 1; seed <= opt.seeds; ++seed) jobs.push_back({level, seed});
    }
    std::vector<std::vector<Run>> runs(table.size());
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    const auto started = std::chrono::steady_clock::now();
    auto worker = [&] {
        // The atomic increment hands each index to just one worker. A worker stops at its first
        // index past the end, so next finishes larger than jobs.size().
        for (std::size_t k; (k = next++) < jobs.size();) {
            const Job& job = jobs[k];
            // Runs outside the lock; holding it here would let only one game play at a time.
            const std::string out =
                wb::runProcess({opt.game, "--autoplay", "--level", std::to_string(job.level), "--seed",
                            std::to_string(job.seed), "--max-frames", std::to_string(opt.maxFrames)});
            std::optional<Run> run;
            // Starts at the last brace, which skips any output before the result. This relies on
            // the result being a flat object: a nested one would move the start inside it.
            std::size_t lineStart = out.rfind('{');
            if (lineStart != std::string::npos) run = parseRun(out.substr(lineStart));
            // A run without a readable result is still recorded, so it lowers the win rate, and
            // its error text becomes a problem of the level.
            if (!run)
                run =
                    Run{.result = "unfinished", .error = "seed " + std::to_string(job.seed) + ": no result"};
            // Guards the vectors in runs, which several workers may append to. Runs arrive in the
            // order they finish; medians and rates don't depend on it, but the order of error
            // messages does.
            std::lock_guard<std::mutex> guard(lock);
            runs[static_cast<std::size_t>(job.level - opt.first)].push_back(*run);
        }
    };
    std::vector<std::thread> pool;
    for (int j = 0; j < opt.jobs; ++j) pool.emplace_back(worker);
    // After the joins no worker is left, so runs can be read without the lock.
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = summarise(opt.first + static_cast<int>(i), moves[i], runs[i]);
        // Broken rules go in front of the problems found by playing. This must follow the
        // assignment above, which replaces the whole entry.
        table[i].problems.insert(table[i].problems.begin(), rules[i].begin(), rules[i].end());
    }
    // Comes before the table is formatted, because it can add win rate problems to the levels.
    const std::vector<std::string> curve = checkCurve(table);
    const std::string markdown = markdownTable(table);
    std::fputs(markdown.c_str(), stdout);
    for (const std::string& m : curve) std::printf("curve: %s\n", m.c_str());
    std::printf("%zu runs of %d levels in %.1f s on %d jobs\n", jobs.size(), count, seconds, opt.jobs);
    if (!opt.markdown.empty()) std::ofstream(opt.markdown) << markdown;
    if (!opt.svg.empty()) std::ofstream(opt.svg) << difficultySvg(table);

    int failing = 0;
    // Counts levels, not messages: a level with three problems adds 1. Flat stretches belong to no
    // level, so the exit test looks at curve as well.
    for (const LevelStats& s : table) failing += s.problems.empty() ? 0 : 1;
    if (failing > 0 || !curve.empty()) {
        std::printf("%d of %d levels have problems\n", failing, count);
        return 1;
    }
    return 0;
}
