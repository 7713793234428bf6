#pragma once
// Damages texts the way a disk, a bad edit or a fuzzer would: stretches deleted, meaningful pieces and
// random bytes inserted, lines repeated, bytes overwritten, halves swapped. Seeded, so a failure repeats.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace wb::test {

// Pieces of level files and of numbers at the edges of their ranges.
inline std::vector<std::string> levelPieces() {
    return {"MODE ", "SIZE ", "LIMIT ", "COLOR LIMIT ", "STARS ", "POWERUPS ", "RANDOM_SIZE ", "/", "//", " ",
            "\n", "\r", "\r\n", "\t", "-", "+", "0", "7", "25", "26", "99", "-1", "2147483647", "2147483648",
            "-2147483649", "99999999999999999999", "11/70", "11/71", "12/5", "x", std::string(1, '\0'),
            "\xEF\xBB\xBF", "mode ", "\xc3", "\xe2\x82\xac", "\xff"};
}

// Pieces of JSON texts.
inline std::vector<std::string> jsonPieces() {
    return {"{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud800", "null", "true", "false", "-", "0", "1e999",
            "-1", "2147483648", "1.5", "\"x\"", "//", "/*", "*/", "\n", " ", std::string(1, '\0'), "\xff", "\xc3",
            "\"color\"", "\"itemType\"", "\"Simple\"", "\"Extra\"", "\"Breakable\"", "\"appearBallAfterDestroyNum\"",
            "\"CapOfLife\"", "\"FailedCost\""};
}

class Mutator {
  public:
    // `pieces`: what the damaged texts are made of besides random bytes.
    explicit Mutator(std::uint32_t seed, std::vector<std::string> pieces = levelPieces())
        : rng_(seed), pieces_(std::move(pieces)) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string mutate(std::string text) {
        const int steps = pick(1, 3);
        for (int i = 0; i < steps; ++i) step(text);
        return text;
    }

    std::string garbage() {
        std::string s(static_cast<std::size_t>(pick(0, 400)), ' ');
        for (char& c : s) c = static_cast<char>(pick(0, 255));
        return s;
    }

  private:
    void step(std::string& text) {
        const std::size_t at =
            text.empty() ? 0 : static_cast<std::size_t>(pick(0, static_cast<int>(text.size())));
        switch (pick(0, 5)) {
            case 0:  // delete a stretch
                text.erase(at, static_cast<std::size_t>(pick(1, 20)));
                break;
            case 1:  // insert a meaningful piece
                text.insert(at, pieces_[static_cast<std::size_t>(pick(0, static_cast<int>(pieces_.size()) - 1))]);
                break;
            case 2:  // insert a random byte
                text.insert(at, 1, static_cast<char>(pick(0, 255)));
                break;
            case 3: {  // repeat a line many times (too many rows, too many codes)
                const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
                const std::size_t from = start == std::string::npos ? 0 : start + 1;
                const std::size_t end = text.find('\n', from);
                const std::string line =
                    text.substr(from, end == std::string::npos ? std::string::npos : end - from);
                std::string copies;
                for (int k = pick(1, 80); k > 0; --k) copies += line + (pick(0, 3) == 0 ? " " : "\n");
                text.insert(from, copies);
                break;
            }
            case 4:  // overwrite a byte with a digit or separator
                if (!text.empty()) text[std::min(at, text.size() - 1)] = "0123456789 /-\n"[pick(0, 13)];
                break;
            default:  // swap two halves
                text = text.substr(at) + "\n" + text.substr(0, at);
                break;
        }
    }

    std::mt19937 rng_;
    std::vector<std::string> pieces_;
};

// The whole text of a file, empty when it cannot be read.
inline std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace wb::test
