/*
 * Writes log messages to stderr or into a capture, and makes arbitrary text fit to print. A
 * LogCapture takes over all messages while it exists, whatever the log level. The escaping
 * functions walk the text one UTF-8 character at a time, keep well-formed printable ones and
 * replace control characters and broken bytes with visible escapes.
 */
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
    // The innermost capture gets the message, even below the log level, and nothing goes to
    // stderr.
    if (gCapture) {
        gCapture->text_ += prefix(level);
        gCapture->text_ += ": ";
        gCapture->text_ += message;
        gCapture->text_ += '\n';
        return;
    }
    if (level < gLevel) return;
    // The view need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "wumbleton %s: %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
}

// Captures nest: each puts the previous one back when it ends, so they must end in reverse order.
LogCapture::LogCapture() : previous_(gCapture) { gCapture = this; }
LogCapture::~LogCapture() { gCapture = previous_; }

}  // namespace wb

namespace wb {

namespace {
// Length of the well-formed UTF-8 character at the start of `s`, or 0 when it does not start with one.
std::size_t utf8Length(std::string_view s) {
    // Read as unsigned, since a plain char may be negative and the range checks below would fail.
    // The text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII. As an
    // example, c3 a9 gives a length of 2.
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        if (b == 0xe0) lo = 0xa0;
        if (b == 0xed) hi = 0x9f;  // no surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        // The narrower ranges shut out overlong forms here and, for 0xf4 below, values above
        // U+10FFFF.
        if (b == 0xf0) lo = 0x90;
        if (b == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    // A character cut off at the end of the text counts as malformed.
    if (s.size() < n) return 0;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return n;
}

std::string hexByte(unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    // The high half comes first: 0x1b becomes \x1b.
    return std::string("\\x") + digits[b >> 4] + digits[b & 0xf];
}
}  // namespace

std::string escapedUpTo(std::string_view text, std::size_t maxChars);

std::string quoted(std::string_view text, std::size_t maxChars) {
    return "\"" + escapedUpTo(text, maxChars) + "\"";
}

std::string escaped(std::string_view text) {
    // npos serves as "no limit", as the character count cannot reach it.
    return escapedUpTo(text, std::string_view::npos);
}

std::string escapedUpTo(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    while (!text.empty()) {
        // Tested only while text remains, so with a limit of 3 "abc" stays whole and "abcd"
        // becomes "abc...".
        if (chars == maxChars) {
            out += "...";
            break;
        }
        const unsigned char b = static_cast<unsigned char>(text.front());
        const std::size_t n = utf8Length(text);
        if (n == 0) {
            out += hexByte(b);
            // Skips just the one bad byte, so a good character right after it is still recognised.
            text.remove_prefix(1);
        } else if (n == 1 && (b < 0x20 || b == 0x7f)) {
            out += b == '\r' ? "\\r" : b == '\t' ? "\\t" : b == '\n' ? "\\n" : hexByte(b);
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
        // An escape counts as one character, however long its written form is.
        ++chars;
    }
    return out;
}

}  // namespace wb
