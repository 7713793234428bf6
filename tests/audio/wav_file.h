#pragma once
// Writes small PCM WAV files for the audio tests, and a temporary sounds folder to hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wbtest {

struct WavSpec {
    uint32_t sampleRate = 8000;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint32_t frames = 800;
};

inline void putLe(std::vector<char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The bytes of a RIFF/WAVE file with a "fmt " chunk (PCM) and a "data" chunk of a quiet saw wave.
inline std::vector<char> wavBytes(const WavSpec& s) {
    const uint32_t blockAlign = s.channels * (s.bitsPerSample / 8u);
    const uint32_t dataBytes = s.frames * blockAlign;
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2);  // PCM
    putLe(out, s.channels, 2);
    putLe(out, s.sampleRate, 4);
    putLe(out, s.sampleRate * blockAlign, 4);
    putLe(out, blockAlign, 2);
    putLe(out, s.bitsPerSample, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, dataBytes, 4);
    for (uint32_t f = 0; f < s.frames; ++f) {
        for (uint16_t c = 0; c < s.channels; ++c) {
            if (s.bitsPerSample == 8) {
                putLe(out, 128 + (f % 32), 1);  // 8-bit samples are unsigned
            } else {
                putLe(out, static_cast<uint16_t>((f % 64) * 64), s.bitsPerSample / 8);
            }
        }
    }
    return out;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempSoundsDir {
public:
    TempSoundsDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("wb_sounds_") + info->test_suite_name() + "_" + info->name();
        for (char& ch : name) {
            if (ch == '/') ch = '_';
        }
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempSoundsDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

    void write(const std::string& name, const std::vector<char>& bytes) const {
        std::ofstream out(dir_ / (name + ".wav"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void writeWav(const std::string& name, const WavSpec& wav) const { write(name, wavBytes(wav)); }

private:
    std::filesystem::path dir_;
};

}  // namespace wbtest
