#include "engine/log.h"

#include <cstdio>

namespace wb {
namespace {
#ifdef NDEBUG
LogLevel gLevel = LogLevel::info;
#else
LogLevel gLevel = LogLevel::debug;
#endif
LogCapture* gCapture = nullptr;

const char* prefix(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
    }
    return "?";
}
}  // namespace

void setLogLevel(LogLevel level) { gLevel = level; }
LogLevel logLevel() { return gLevel; }

void logMessage(LogLevel level, std::string_view message) {
    if (gCapture) {
        gCapture->text_ += prefix(level);
        gCapture->text_ += ": ";
        gCapture->text_ += message;
        gCapture->text_ += '\n';
        return;
    }
    if (level < gLevel) return;
    std::fprintf(stderr, "wumbleton %s: %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
}

LogCapture::LogCapture() : previous_(gCapture) { gCapture = this; }
LogCapture::~LogCapture() { gCapture = previous_; }

}  // namespace wb
