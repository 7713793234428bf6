// The sound device over SDL2_mixer (wb_engine_audio).
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cmath>

#include "engine/audio.h"
#include "engine/audio/device.h"

namespace wb {

namespace {

// The sound library of Linux prints its own lines for every device it fails to find before SDL reports
// the failure; the game says it once, in its own words. Its error printer is switched off through the
// library SDL is about to load (nothing happens where it is not installed).
void quietSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void silenceSoundLibraryErrors() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&quietSoundLibraryError);
    // The library stays loaded: SDL uses this same copy.
}

class MixerDevice final : public detail::AudioDevice {
public:
    bool open(int channels, std::string& error) override {
        silenceSoundLibraryErrors();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no sound device (") + SDL_GetError() + ")";
            return false;
        }
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            error = std::string("the sound device did not open (") + Mix_GetError() + ")";
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mix_AllocateChannels(channels);
        return true;
    }
    void close() override {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void* load(const std::filesystem::path& wav, std::string& error) override {
        Mix_Chunk* chunk = Mix_LoadWAV(wav.string().c_str());
        if (!chunk) error = Mix_GetError();
        return chunk;
    }
    void unload(void* samples) override { Mix_FreeChunk(static_cast<Mix_Chunk*>(samples)); }
    int freeChannel() override { return Mix_GroupAvailable(-1); }
    bool play(int channel, void* samples, bool loop, std::string& error) override {
        if (Mix_PlayChannel(channel, static_cast<Mix_Chunk*>(samples), loop ? -1 : 0) >= 0) return true;
        error = Mix_GetError();
        return false;
    }
    bool playing(int channel) override { return Mix_Playing(channel) != 0; }
    void volume(int channel, float gain) override {
        Mix_Volume(channel, static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
    }
    void halt(int channel) override { Mix_HaltChannel(channel); }
};

}  // namespace

void useMixerAudioDevice() {
    detail::audioDeviceFactory() = []() -> std::unique_ptr<detail::AudioDevice> {
        return std::make_unique<MixerDevice>();
    };
}

}  // namespace wb
