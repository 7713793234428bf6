// wumbleton_bot: the bot from the command line, for level checks.
//   wumbleton_bot [--level N] [--seed N] [--max-frames N] [--record FILE | --replay FILE]
// Prints one JSON line per run; the exit code is runBotCommand's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/bot/bot.h"

int main(int argc, char** argv) {
    wb::bot::BotCommand cmd;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](const std::string& v) -> unsigned long long {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0') {
                std::fprintf(stderr, "%s: not a number: %s\n", a.c_str(), v.c_str());
                std::exit(2);
            }
            return n;
        };
        if (a == "--level") {
            cmd.level = static_cast<int>(number(value()));
        } else if (a == "--seed") {
            cmd.seed = number(value());
        } else if (a == "--max-frames") {
            cmd.maxFrames = number(value());
        } else if (a == "--record") {
            cmd.mode = wb::bot::BotCommand::Mode::record;
            cmd.file = value();
        } else if (a == "--replay") {
            cmd.mode = wb::bot::BotCommand::Mode::replay;
            cmd.file = value();
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    return wb::bot::runBotCommand(cmd);
}
