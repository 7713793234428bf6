// wb_levels: plays every shipped level with the game's bot over many seeds and prints the difficulty table.
//
//   wb_levels [options]   (wb_levels --help lists them)
//
// Each run is the game itself (`wumbleton --autoplay --level L --seed S`) in a process of its own, J at a
// time, started on the content folder checked (WUMBLETON_CONTENT). Exits 1 when a level breaks a rule of
// content/README.md, shares its layout with another, shows an item first without a card teaching it, is
// never won, never reaches its third star, or the curve has a flat stretch, an early level the bot rarely
// wins or a wall; 2 on a usage error.
#include <stdlib.h>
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
#include "tools/levels/level_set.h"
#include "tools/levels/level_table.h"

namespace {

using namespace wb::levels;

struct Options {
    int seeds = 8;
    int firstSeed = 1;
    bool rulesOnly = false;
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

const char* const kUsage =
    "usage: wb_levels [options]\n"
    "  --levels A-B | N     the levels to check (default: every level file)\n"
    "  --seeds N            bot runs per level (default 8)\n"
    "  --first-seed S       the seeds are S .. S+N-1 (default 1)\n"
    "  --jobs J             game processes at a time (default: one per core)\n"
    "  --game PATH          the game to run (default: the one built beside this tool)\n"
    "  --content DIR        the content folder to check and play (default: the source tree's content)\n"
    "  --markdown FILE      write the table to FILE\n"
    "  --svg FILE           write the difficulty chart to FILE\n"
    "  --max-frames N       a run stops after N frames (default 36000)\n"
    "  --rules-only         check the files, the layouts and the cards without playing (with\n"
    "                       --markdown FILE: the table of where each item and rule is taught)\n"
    "  --help               show this text\n";

int usage(const char* message) {
    std::fprintf(stderr, "wb_levels: %s\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--rules-only") {
            opt.rulesOnly = true;
        } else if (a == "--first-seed") {
            const char* v = value();
            if (!v || !parseInt(v, n) || n < 0 || n > 1000000) return usage("--first-seed takes 0 to 1000000");
            opt.firstSeed = static_cast<int>(n);
        } else if (a == "--seeds") {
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
            if (dash) {
                const std::string left(v, dash);
                if (!parseInt(left.c_str(), lo) || !parseInt(dash + 1, hi))
                    return usage("--levels takes A-B or N");
            } else if (!parseInt(v, lo)) {
                return usage("--levels takes A-B or N");
            } else {
                hi = lo;
            }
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
    if (opt.jobs == 0) opt.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::error_code ec;
    if (!std::filesystem::is_directory(opt.content, ec)) return usage(("no content folder " + opt.content).c_str());
    opt.content = std::filesystem::absolute(opt.content, ec).lexically_normal().string();
    // Every run plays the content checked, not the one the game was built with.
    ::setenv("WUMBLETON_CONTENT", opt.content.c_str(), 1);
    const int files = lastLevelFile(opt.content);
    if (files == 0) return usage(("no level files in " + opt.content + "/Levels").c_str());
    if (opt.last == 0) opt.last = files;
    if (opt.last > files) return usage("--levels reaches past the last level file");
    wb::setLogLevel(wb::LogLevel::error);

    // The rules first: they need no run.
    auto catalogue = wb::loadItemCatalogueFile(opt.content + "/items.json");
    if (!catalogue) {
        std::fprintf(stderr, "wb_levels: %s\n", catalogue.error().c_str());
        return 1;
    }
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
        moves[i] = static_cast<int>(wb::LevelData::LimitAmount());
    }

    // The set as a whole: every level file from 1, whatever the range, since a thing's first level may lie
    // before it.
    std::vector<std::string> setProblems;
    std::vector<Card> cards;
    CurveRules curveRules;
    {
        std::string error;
        const std::string cardsPath = opt.content + "/cards.json";
        if (auto parsed = parseCards(readFile(cardsPath), error)) {
            cards = std::move(*parsed);
        } else {
            setProblems.push_back(error);
        }
        if (std::filesystem::is_regular_file(opt.content + "/curve.json")) {
            if (auto bosses = parseBosses(readFile(opt.content + "/curve.json"), error)) {
                curveRules.bosses = std::move(*bosses);
            } else {
                setProblems.push_back(error);
            }
        }
        std::vector<LevelShape> shapes;
        for (int level = 1; level <= files; ++level) {
            auto shape =
                readShape(level, readFile(opt.content + "/Levels/" + std::to_string(level) + ".txt"), error);
            if (shape) shapes.push_back(std::move(*shape));
        }
        if (opt.rulesOnly && !opt.markdown.empty()) {
            // Where each thing is taught, for docs/levels.md.
            std::ofstream out(opt.markdown);
            out << "| item or rule | first shown on level | its card on level |\n|---|---:|---:|\n";
            for (const Lesson& l : lessons(shapes, cards)) {
                out << "| " << l.word << " | " << (l.firstShown ? std::to_string(l.firstShown) : "-") << " | "
                    << (l.taught ? std::to_string(l.taught) : "-") << " |\n";
            }
        }
        for (auto& [level, messages] : checkLevelSet(shapes, cards)) {
            if (level >= opt.first && level <= opt.last) {
                auto& into = rules[static_cast<std::size_t>(level - opt.first)];
                into.insert(into.end(), messages.begin(), messages.end());
            } else if (level == 0 || level > files) {
                for (const std::string& m : messages) setProblems.push_back(m);
            }
        }
    }
    if (opt.rulesOnly) {
        int failing = 0;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            for (const std::string& m : rules[i]) std::printf("level %d: %s\n", opt.first + static_cast<int>(i), m.c_str());
            failing += rules[i].empty() ? 0 : 1;
        }
        for (const std::string& m : setProblems) std::printf("set: %s\n", m.c_str());
        std::printf("%d of %d levels break a rule\n", failing, count);
        return failing > 0 || !setProblems.empty() ? 1 : 0;
    }

    // Then every run, J at a time.
    struct Job {
        int level;
        int seed;
    };
    std::vector<Job> jobs;
    for (int level = opt.first; level <= opt.last; ++level) {
        for (int seed = opt.firstSeed; seed < opt.firstSeed + opt.seeds; ++seed) jobs.push_back({level, seed});
    }
    std::vector<std::vector<Run>> runs(table.size());
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    const auto started = std::chrono::steady_clock::now();
    auto worker = [&] {
        for (std::size_t k; (k = next++) < jobs.size();) {
            const Job& job = jobs[k];
            const std::string out =
                wb::runProcess({opt.game, "--autoplay", "--level", std::to_string(job.level), "--seed",
                            std::to_string(job.seed), "--max-frames", std::to_string(opt.maxFrames)});
            std::optional<Run> run;
            std::size_t lineStart = out.rfind('{');
            if (lineStart != std::string::npos) run = parseRun(out.substr(lineStart));
            if (!run)
                run =
                    Run{.result = "unfinished", .error = "seed " + std::to_string(job.seed) + ": no result"};
            std::lock_guard<std::mutex> guard(lock);
            runs[static_cast<std::size_t>(job.level - opt.first)].push_back(*run);
        }
    };
    std::vector<std::thread> pool;
    for (int j = 0; j < opt.jobs; ++j) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = summarise(opt.first + static_cast<int>(i), moves[i], runs[i]);
        table[i].problems.insert(table[i].problems.begin(), rules[i].begin(), rules[i].end());
    }
    std::vector<std::string> curve = checkCurve(table, curveRules);
    curve.insert(curve.end(), setProblems.begin(), setProblems.end());
    const std::string markdown = markdownTable(table, curveRules.bosses);
    std::fputs(markdown.c_str(), stdout);
    for (const std::string& m : curve) std::printf("set: %s\n", m.c_str());
    std::printf("%zu runs of %d levels in %.1f s on %d jobs\n", jobs.size(), count, seconds, opt.jobs);
    if (!opt.markdown.empty()) std::ofstream(opt.markdown) << markdown;
    if (!opt.svg.empty()) std::ofstream(opt.svg) << difficultySvg(table);

    int failing = 0;
    for (const LevelStats& s : table) failing += s.problems.empty() ? 0 : 1;
    if (failing > 0 || !curve.empty()) {
        std::printf("%d of %d levels have problems\n", failing, count);
        return 1;
    }
    return 0;
}
