#pragma once
// Command-line options of the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wb::app {

// How the window is drawn: the renderer the machine suits (SDL's software renderer where the only GL
// is a software one), or the one asked for (--renderer auto|gl|software).
enum class RendererChoice { automatic, accelerated, software };

struct Options {
    bool headless = false;
    std::optional<long long> frames;       // run this many frames, then exit
    std::optional<uint64_t> seed;          // the game's random generator
    std::optional<std::string> dataDir;    // the player's settings store folder
    std::optional<int> level;              // open this level directly
    std::optional<int> edit;               // open this level in the level editor
    std::optional<std::string> screenshot; // PNG written after the last frame
    std::optional<std::string> scene;      // scene to open (default: the game's first scene)
    int width = 540, height = 960;         // window size in window points
    RendererChoice renderer = RendererChoice::automatic;
    bool sizeGiven = false;                // --size was given: the remembered window is not used nor stored
    std::optional<std::string> server;     // the game server's address (else the setting, else embedded)
    bool offline = false;                  // no server at all
    bool dumpState = false;                 // print the game state as JSON at exit
    bool dev = false;                       // the developer panel
    bool autoplay = false;                  // the bot plays the level headless
    std::optional<std::string> record;      // the bot plays and writes its presses and releases here
    std::optional<std::string> replay;      // plays a recording back headless
    std::optional<long long> maxFrames;     // the bot stops after this many frames
    std::optional<std::string> keepRuns;    // every won level's run is also written to this folder
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace wb::app
