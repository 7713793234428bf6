// The bot playing headless: a dense shipped level, a stress level (a full 11 x 70 field where one shot
// drops about 690 bubbles), a full 11 x 70 field where one shot sets off a chain of ten fire bubbles, and
// a round level of 142 bubbles that turns after every shot. Reported per run: simulated frames per CPU
// second and the CPU time of the median, 99th-percentile and heaviest frame, measured per frame with the
// thread's CPU clock (the bot's own thinking between frames is not part of a frame). Targets on one core,
// Release build: p99 <= 1 ms (0.3 ms for the round level), heaviest <= 4 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bot/bot.h"

namespace {

// Row 0 and a column down the middle are green; every other cell is red, so the reds hang only through
// the greens. A green shot at the column's foot pops the greens and drops every red.
std::string stressLevel() {
    std::string text = "MODE 0\nSIZE 11/70\nLIMIT 0/3\nCOLOR LIMIT 2\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n";
    for (int r = 0; r < 70; ++r) {
        for (int c = 0; c < 11; ++c) {
            const bool green = r == 0 || c == 5;
            text += green ? "2" : "3";
            text += c < 10 ? " " : "\n";
        }
    }
    return text;
}

// A full field of 770 bubbles in two colours with ten fire bubbles low in it, each two steps from the
// next: one shot against the middle one sets the whole chain off.
std::string fireChainLevel() {
    std::string text = "MODE 0\nSIZE 11/70\nLIMIT 0/1\nCOLOR LIMIT 2\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n";
    for (int r = 0; r < 70; ++r) {
        for (int c = 0; c < 11; ++c) {
            const bool fire = (r == 69 || r == 67) && c % 2 == 1;
            text += fire ? "14" : ((r + c) % 2 == 0 ? "2" : "3");
            text += c < 10 ? " " : "\n";
        }
    }
    return text;
}

// A round level of 142 bubbles: 13 full rows of four colours around the centre piece (code 25), the
// first cell empty. The field turns after every shot.
std::string wheelLevel() {
    std::string text = "MODE 1\nSIZE 11/13\nLIMIT 0/40\nCOLOR LIMIT 4\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n";
    for (int r = 0; r < 13; ++r) {
        for (int c = 0; c < 11; ++c) {
            const int code = (r == 0 && c == 0) ? 0 : (r == 6 && c == 5) ? 25 : 2 + (r * 3 + c) % 4;
            text += std::to_string(code);
            text += c < 10 ? " " : "\n";
        }
    }
    return text;
}

struct FrameStats {
    double perCpuSecond = 0, median = 0, p99 = 0, heaviest = 0;
};

FrameStats stats(std::vector<double> ms) {
    FrameStats s;
    if (ms.empty()) return s;
    double total = 0;
    for (double v : ms) total += v;
    std::sort(ms.begin(), ms.end());
    s.perCpuSecond = static_cast<double>(ms.size()) / (total / 1000.0);
    s.median = ms[ms.size() / 2];
    s.p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
    s.heaviest = ms.back();
    return s;
}

void report(benchmark::State& state, const char* name, const wb::bot::BotResult& r) {
    const FrameStats s = stats(r.frameCpuMs);
    state.counters["frames"] = static_cast<double>(r.frames);
    state.counters["frames_per_cpu_s"] = s.perCpuSecond;
    state.counters["median_ms"] = s.median;
    state.counters["p99_ms"] = s.p99;
    state.counters["max_ms"] = s.heaviest;
    state.counters["shots"] = r.shots;
    state.counters["score"] = r.score;
    std::printf("%s: %s | frames/cpu-s %.0f median %.3f ms p99 %.3f ms max %.3f ms\n", name,
                r.toJson().c_str(), s.perCpuSecond, s.median, s.p99, s.heaviest);
    // The first frame builds the level (grid and bubbles): shown apart from play.
    if (r.frameCpuMs.size() > 1) {
        const FrameStats play = stats(std::vector<double>(r.frameCpuMs.begin() + 1, r.frameCpuMs.end()));
        state.counters["play_p99_ms"] = play.p99;
        state.counters["play_max_ms"] = play.heaviest;
        std::printf("  level build (frame 1) %.3f ms; play frames: p99 %.3f ms max %.3f ms\n",
                    r.frameCpuMs[0], play.p99, play.heaviest);
        std::vector<std::pair<double, std::size_t>> top;
        for (std::size_t i = 1; i < r.frameCpuMs.size(); ++i) top.emplace_back(r.frameCpuMs[i], i + 1);
        std::partial_sort(top.begin(), top.begin() + std::min<std::size_t>(5, top.size()), top.end(),
                          [](auto& a, auto& b) { return a.first > b.first; });
        std::printf("  heaviest play frames:");
        for (std::size_t i = 0; i < std::min<std::size_t>(5, top.size()); ++i)
            std::printf(" #%zu %.3f ms", top[i].second, top[i].first);
        std::printf("\n");
    }
}

// One run of the bot on a shipped level (`text` empty) or on the level given as text.
wb::bot::BotResult play(benchmark::State& state, int level, uint64_t seed, int minutes, const std::string& text) {
    wb::bot::BotResult r;
    for (auto _ : state) {
        wb::bot::RunOptions o;
        o.level = level;
        o.seed = seed;
        o.maxFrames = 60 * 60 * minutes;
        o.frameTimes = true;
        if (!text.empty()) o.levelText = text;  // none: the shipped level
        r = wb::bot::runGame(o);
    }
    return r;
}

void BM_BotDenseLevel(benchmark::State& state) { report(state, "dense level 12", play(state, 12, 1, 10, "")); }
BENCHMARK(BM_BotDenseLevel)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BotStressDrop(benchmark::State& state) {
    report(state, "stress 11x70", play(state, 0, 2, 3, stressLevel()));
}
BENCHMARK(BM_BotStressDrop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BotRoundWheel(benchmark::State& state) {
    report(state, "round wheel of 142", play(state, 0, 1, 3, wheelLevel()));
}
BENCHMARK(BM_BotRoundWheel)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BotFireChain(benchmark::State& state) {
    const wb::bot::BotResult r = play(state, 0, 1, 3, fireChainLevel());
    state.counters["powerups"] = r.powerups;
    report(state, "fire chain in 11x70", r);
}
BENCHMARK(BM_BotFireChain)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
