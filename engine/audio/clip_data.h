#pragma once
// The shared samples behind an AudioClip (internal to the audio module).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace wb::detail {

struct AudioClipData {
    std::string name;
    std::filesystem::path path;
    bool loaded = false;  // the file was read and holds samples
    int sampleRate = 0;   // Hz
    int channels = 0;
    uint32_t frames = 0;  // samples per channel
    // Device samples, made by the Audio module at the first play with a device and freed when it closes.
    mutable void* chunk = nullptr;
    mutable bool chunkFailed = false;  // the device could not take the file; reported once

    float duration() const { return sampleRate > 0 ? static_cast<float>(frames) / sampleRate : 0.f; }
};

// Reads the header and samples of the WAV file `path` (SDL parses it; no device is needed). A missing or
// unreadable file logs one error line and gives data with `loaded` false.
std::shared_ptr<AudioClipData> loadWavClip(const std::string& name, const std::filesystem::path& path);

}  // namespace wb::detail
