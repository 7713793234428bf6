#pragma once
// The sound device behind the Audio module. The module keeps voices, volumes and clips; a device only opens,
// loads device samples, starts, tunes and halts channels. The SDL2_mixer device (mixer_device.cpp) is in
// wb_engine_audio, which the game's executable links and installs with useMixerAudioDevice(); without it
// every run is silent, so headless programs (tests, the bot, the server's replays) link no sound library.
#include <filesystem>
#include <memory>
#include <string>

namespace wb::detail {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device with `channels` mixing channels; false, with `error` set, when it cannot.
    virtual bool open(int channels, std::string& error) = 0;
    virtual void close() = 0;
    // Device samples of a WAV file, or null with `error` set.
    virtual void* load(const std::filesystem::path& wav, std::string& error) = 0;
    virtual void unload(void* samples) = 0;
    // A free channel, or -1.
    virtual int freeChannel() = 0;
    // Starts `samples` on `channel` (looping or once); false with `error` set when it did not start.
    virtual bool play(int channel, void* samples, bool loop, std::string& error) = 0;
    virtual bool playing(int channel) = 0;
    // Gain 0..1 of a channel.
    virtual void volume(int channel, float gain) = 0;
    // Stops a channel; -1 stops every channel.
    virtual void halt(int channel) = 0;
};

using AudioDeviceFactory = std::unique_ptr<AudioDevice> (*)();
// The installed device maker; null until a device library installs one.
AudioDeviceFactory& audioDeviceFactory();

}  // namespace wb::detail
