#pragma once
// Logging: one line per message on standard error, with a level prefix.
// Messages are built with wb::str(...), which streams its arguments together.
#include <sstream>
#include <string>
#include <string_view>

namespace wb {

enum class LogLevel { debug, info, warning, error };

// Messages below this level are dropped. Debug builds start at debug, release builds at info.
void setLogLevel(LogLevel level);
LogLevel logLevel();

void logMessage(LogLevel level, std::string_view message);
inline void logDebug(std::string_view m) { logMessage(LogLevel::debug, m); }
inline void logInfo(std::string_view m) { logMessage(LogLevel::info, m); }
inline void logWarning(std::string_view m) { logMessage(LogLevel::warning, m); }
inline void logError(std::string_view m) { logMessage(LogLevel::error, m); }

// Captures log lines instead of printing them while it lives (tests use it to check messages).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& text() const { return text_; }
    bool contains(std::string_view s) const { return text_.find(s) != std::string::npos; }

private:
    friend void logMessage(LogLevel, std::string_view);
    std::string text_;
    LogCapture* previous_;
};

// A piece of outside text (a file's line, a token) for a message: in double quotes, at most `maxChars`
// characters (cut between characters, then "..."), with control characters written as \r, \t, \n or \xNN
// and every byte that is not part of a well-formed UTF-8 character as \xNN. The result is always valid
// UTF-8, so it can go into JSON and onto the screen.
std::string quoted(std::string_view text, std::size_t maxChars = 40);
// The same without the quotes and without a length limit: outside text made safe to show.
std::string escaped(std::string_view text);

template <class... Args>
std::string str(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

}  // namespace wb
