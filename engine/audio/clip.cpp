// AudioClip accessors and the WAV loader.
#include <SDL.h>

#include <system_error>

#include "engine/audio.h"
#include "engine/audio/clip_data.h"
#include "engine/log.h"

namespace wb {

namespace {
// name() returns a reference, so a null clip needs a string that outlives the call.
const std::string kNoName;
}

// False both for a null clip and for one whose load failed; the accessors below that test it give
// 0 in either case.
bool AudioClip::loaded() const {
    return data_ && data_->loaded;
}
const std::string& AudioClip::name() const {
    return data_ ? data_->name : kNoName;
}
float AudioClip::duration() const {
    return loaded() ? data_->duration() : 0.f;
}
uint32_t AudioClip::sampleFrames() const {
    return loaded() ? data_->frames : 0;
}
int AudioClip::sampleRate() const {
    return loaded() ? data_->sampleRate : 0;
}
int AudioClip::channels() const {
    return loaded() ? data_->channels : 0;
}

namespace detail {

std::shared_ptr<AudioClipData> loadWavClip(const std::string& name, const std::filesystem::path& path) {
    auto data = std::make_shared<AudioClipData>();
    data->name = name;
    data->path = path;

    std::error_code ec;
    // The error_code overload reports a failed file query as false instead of throwing, so it ends
    // as "not found".
    if (!std::filesystem::is_regular_file(path, ec)) {
        logError(str("sound \"", name, "\" not found: no file ", path.string()));
        return data;
    }
    SDL_RWops* rw = SDL_RWFromFile(path.string().c_str(), "rb");
    if (!rw) {
        logError(str("sound \"", name, "\" could not be opened (", path.string(), "): ", SDL_GetError()));
        return data;
    }
    SDL_AudioSpec wav{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    // The 1 hands rw to SDL, which closes it on success and on failure.
    if (!SDL_LoadWAV_RW(rw, 1, &wav, &samples, &bytes)) {
        logError(
            str("sound \"", name, "\" is not a readable WAV file (", path.string(), "): ", SDL_GetError()));
        return data;
    }
    // 16-bit stereo takes 16 / 8 * 2 = 4 bytes a frame, so 176400 bytes are 44100 frames, one
    // second at 44100 Hz.
    const int frameBytes = (SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
    const uint32_t frames = frameBytes > 0 ? bytes / static_cast<uint32_t>(frameBytes) : 0;
    // Only the frame count is needed here; Audio::chunkFor() reads the file again through
    // data->path when a device has to play it.
    SDL_FreeWAV(samples);
    if (frames == 0 || wav.freq <= 0) {
        logError(str("sound \"", name, "\" has no samples (", path.string(), ")"));
        return data;
    }
    data->sampleRate = wav.freq;
    data->channels = wav.channels;
    data->frames = frames;
    data->loaded = true;
    return data;
}

}  // namespace detail
}  // namespace wb
