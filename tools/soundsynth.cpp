// wb_soundsynth: renders every sound clip of the game as a 16-bit mono WAV file.
//
//   wb_soundsynth OUTPUT_FOLDER
//
// The files in content/sounds/ are its output; change a recipe in tools/clips.cpp and run it again to update.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/clips.h"
#include "tools/synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& clip : wb::synth::allClips()) {
        const wb::synth::Buffer samples = clip.make();
        const std::string path = (folder / (clip.name + ".wav")).string();
        std::string error;
        if (!wb::synth::writeWav(path, samples, clip.rate, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ++failures;
            continue;
        }
        std::printf("%-18s %6.3f s  peak %.3f\n", clip.name.c_str(),
                    static_cast<double>(samples.size()) / clip.rate,
                    static_cast<double>(wb::synth::peakOf(samples)));
    }
    return failures == 0 ? 0 : 1;
}
