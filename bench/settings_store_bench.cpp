// What the game does on every change of the profile: set one value and save durably.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/settings_store.h"

namespace fs = std::filesystem;

namespace {

// Measures a settings store on disk: setting and saving one value, reading one value, and opening
// a filled profile. Each benchmark takes its own empty folder, named after the benchmark and the
// process id, fills it with fillProfile() outside the timed loop, and removes it at the end.
// Stores are destroyed before their folder is removed.
fs::path benchFolder(const char* name) {
    fs::path folder =
        fs::temp_directory_path() / (std::string("wb-bench-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

// A realistic profile: the fixed keys plus stars and score of 300 levels.
void fillProfile(wb::SettingsStore& store) {
    for (int level = 1; level <= 300; ++level) {
        store.setInt("Level." + std::to_string(level) + ".StarsCount", 3);
        store.setInt("Score" + std::to_string(level), 1000 * level);
    }
    store.setString("DateOfExit", "2024-05-01 12:00:00");
    store.save();
}

void BM_SetIntAndSave(benchmark::State& state) {
    fs::path folder = benchFolder("set-save");
    {
        auto store = wb::SettingsStore::open(folder);
        fillProfile(*store);
        int gems = 0;
        for (auto _ : state) {
            // The value differs in every iteration, so each save has a real change to write.
            store->setInt("Gems", ++gems);
            if (!store->save()) state.SkipWithError("save failed");
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_SetIntAndSave)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetInt(benchmark::State& state) {
    fs::path folder = benchFolder("get");
    {
        auto store = wb::SettingsStore::open(folder);
        fillProfile(*store);
        // DoNotOptimize keeps the compiler from dropping a read whose result is not used.
        for (auto _ : state) benchmark::DoNotOptimize(store->getInt("Level.150.StarsCount"));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_GetInt);

void BM_OpenProfile(benchmark::State& state) {
    fs::path folder = benchFolder("open");
    // The temporary store is gone at the end of this statement, so the loop opens a profile that
    // no other store holds.
    fillProfile(*wb::SettingsStore::open(folder));
    for (auto _ : state) benchmark::DoNotOptimize(wb::SettingsStore::open(folder));
    fs::remove_all(folder);
}
BENCHMARK(BM_OpenProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
