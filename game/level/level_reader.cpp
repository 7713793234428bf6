// Reading level texts into LevelData: the line classifier, the keyed lines and the layout rows.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"

namespace wb {
namespace {

struct Line {
    int number;  // 1-based line number in the file, counting the empty lines that are skipped
    std::string_view text;
};

// Splits on LF only; empty lines are dropped (a line holding only a CR is not empty).
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back({number, text.substr(start, end - start)});
        if (end == text.size()) break;
        start = end + 1;
        ++number;
    }
    return lines;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Removes every occurrence of `key` from the line.
std::string removeAll(std::string_view line, std::string_view key) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = line.find(key, pos);
        if (hit == std::string_view::npos) break;
        out.append(line.substr(pos, hit - pos));
        pos = hit + key.size();
    }
    out.append(line.substr(pos));
    return out;
}

std::vector<std::string_view> splitNonEmpty(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(separator, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) parts.push_back(s.substr(start, end - start));
        if (end == s.size()) break;
        start = end + 1;
    }
    return parts;
}

// A decimal 32-bit integer with an optional sign, white space allowed around it.
struct Number {
    enum class Kind { ok, notNumber, outOfRange } kind = Kind::notNumber;
    int value = 0;
};

Number parseInt(std::string_view field) {
    std::string_view s = trim(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return {};
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    std::int64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size()) return {Number::Kind::outOfRange};
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return {Number::Kind::outOfRange};
    return {Number::Kind::ok, static_cast<int>(value)};
}

// The message for a field that is not a usable number.
std::string badNumber(std::string_view field, const Number& n) {
    if (n.kind == Number::Kind::outOfRange)
        return str(quoted(field), " is out of range (-2147483648 to 2147483647)");
    return str(quoted(field), " is not a whole number");
}

enum class Key { ignored, mode, size, limit, colorLimit, stars, powerups, row };

struct Prefix {
    std::string_view prefix;
    Key key;
    std::string_view word;   // the key word removed from the line
    std::size_t fieldCount;  // fields the key needs (0 = a single value)
};

// Tried in this order; the first match decides. "LIMIT " is only matched at the start of a line, so
// "COLOR LIMIT 3" is never a move limit.
constexpr Prefix kPrefixes[] = {
    {"RANDOM_SIZE ", Key::ignored, "", 0},
    {"BLOCKS_RANDOM_LEVEL ", Key::ignored, "", 0},
    {"MODE ", Key::mode, "MODE", 0},
    {"SIZE ", Key::size, "SIZE", 2},
    {"LIMIT ", Key::limit, "LIMIT", 2},
    {"COLOR LIMIT ", Key::colorLimit, "COLOR LIMIT", 0},
    {"STARS ", Key::stars, "STARS", 3},
    {"POWERUPS ", Key::powerups, "POWERUPS", 4},
    {"LINE_CONFIGURATION ", Key::ignored, "", 0},
    {"LINE_TYPES ", Key::ignored, "", 0},
};

const Prefix* classify(std::string_view line) {
    for (const Prefix& p : kPrefixes) {
        if (line.starts_with(p.prefix)) return &p;
    }
    return nullptr;
}

// A line that is no layout row but looks like a keyed line written wrongly: what is wrong with it.
std::optional<std::string> misspeltKeyLine(std::string_view line) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (line.starts_with(kBom)) {
        return "the file starts with a UTF-8 byte-order mark; level files are plain text without one";
    }
    const std::size_t wordEnd = line.find_first_of(" \t\r");
    const std::string_view word = line.substr(0, wordEnd);
    const char after = wordEnd == std::string_view::npos ? '\0' : line[wordEnd];
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Prefix& p : kPrefixes) {
        // The first word of the key ("COLOR" of "COLOR LIMIT ").
        const std::string_view keyWord = p.prefix.substr(0, p.prefix.find(' '));
        if (upper != keyWord) continue;
        if (word != keyWord) {
            return str("the key word ", quoted(word), " must be written in capitals: ", keyWord);
        }
        if (after == '\t') return str("the key word ", keyWord, " must be followed by a space, not a tab");
    }
    return std::nullopt;
}

// One reading of one text: the counters of the full reading and the error of the first bad line.
class Reader {
  public:
    explicit Reader(const std::string& source) : source_(source) {}

    // The error "<source> line <n>: <message>".
    Error at(const Line& line, std::string_view message) const {
        return Error{str(source_, " line ", line.number, ": ", message)};
    }

    // Parses the values of a keyed line: one value (fieldCount 0) or the first fieldCount "/" fields.
    Result<std::vector<int>> values(const Line& line, const Prefix& p) const {
        const std::string rest = removeAll(line.text, p.word);
        const std::string_view value = trim(rest);
        std::vector<std::string_view> fields;
        if (p.fieldCount == 0) {
            if (!value.empty()) fields.push_back(value);
        } else {
            fields = splitNonEmpty(value, '/');
        }
        const std::size_t needed = std::max<std::size_t>(p.fieldCount, 1);
        if (fields.size() < needed) {
            return at(line, str(p.word, " needs ", needed, needed == 1 ? " value" : " fields separated by /",
                                ", found ", fields.size()));
        }
        std::vector<int> out;
        for (std::size_t i = 0; i < needed; ++i) {
            const Number v = parseInt(fields[i]);
            if (v.kind != Number::Kind::ok) return at(line, str(p.word, ": ", badNumber(fields[i], v)));
            out.push_back(v.value);
        }
        return out;
    }

    Result<void> applyMode(const Line& line, const Prefix& p) {
        auto v = values(line, p);
        if (!v) return Error{v.error()};
        const int t = (*v)[0];
        if (!isTargetType(t))
            return at(line, str("MODE ", t, " is not a goal (0 Top, 1 Round, 2 RescuePets)"));
        LevelData::SetTarget(static_cast<TargetType>(t));
        sawMode_ = true;
        return Ok{};
    }

    Result<void> applyKeyed(const Line& line, const Prefix& p) {
        if (p.key == Key::mode) return applyMode(line, p);
        auto parsed = values(line, p);
        if (!parsed) return Error{parsed.error()};
        const std::vector<int>& v = *parsed;
        switch (p.key) {
            case Key::size:
                // The playfield reads the table with a stride of 11 whatever SIZE says, so any other width
                // would scramble the layout; rows beyond the table cannot be built.
                if (v[0] != LevelData::kTableCols || v[1] < 1 || v[1] > LevelData::kTableRows) {
                    return at(line, str("SIZE ", v[0], "/", v[1], ": a level has ", LevelData::kTableCols,
                                        " columns and 1 to ", LevelData::kTableRows, " rows"));
                }
                LevelData::maxCols = v[0];
                LevelData::maxRows = v[1];
                break;
            case Key::limit:
                // A negative count stores 0 moves; a count the move counter cannot show is refused.
                if (v[1] > LevelData::kMaxMoves) {
                    return at(line, str("LIMIT ", v[0], "/", v[1], ": a level has at most ", LevelData::kMaxMoves,
                                        " moves"));
                }
                LevelData::LimitAmount(static_cast<float>(v[1]));
                break;
            case Key::colorLimit:
                LevelData::colors = v[0];
                colorLimitLine_ = line.number;
                break;
            case Key::stars:
                LevelData::star1 = v[0];
                LevelData::star2 = v[1];
                LevelData::star3 = v[2];
                if (!(v[0] > 0 && v[0] <= v[1] && v[1] <= v[2])) {
                    logWarning(str(source_, " line ", line.number,
                                   ": STARS should be rising and above 0 (one star <= two <= three)"));
                }
                break;
            case Key::powerups:
                for (std::size_t i = 0; i < 4; ++i) LevelData::powerups[i] = v[i];
                break;
            default:
                break;
        }
        return Ok{};
    }

    Result<void> applyRow(const Line& line) {
        if (std::optional<std::string> problem = misspeltKeyLine(line.text)) return at(line, *problem);
        const auto pieces = splitNonEmpty(line.text, ' ');
        if (!pieces.empty() && LevelData::maxCols != LevelData::kTableCols) {
            return at(line, "a layout row comes before the SIZE line");
        }
        const int catalogueSize = ItemCatalogue::size();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Number v = parseInt(pieces[i]);
            if (v.kind != Number::Kind::ok) return at(line, str("item code ", badNumber(pieces[i], v)));
            const int code = v.value;
            if (code < 0 || code >= catalogueSize) {
                return at(line, str("item code ", code, " is not in the item catalogue (codes 0 to ",
                                    catalogueSize - 1, ")"));
            }
            const std::int64_t index =
                static_cast<std::int64_t>(row_) * LevelData::maxCols + static_cast<std::int64_t>(i);
            if (index < 0 || index >= LevelData::kTableSize) {
                return at(line, str("row ", row_, " column ", i, " lies outside the layout table of ",
                                    LevelData::kTableRows, " rows of ", LevelData::kTableCols));
            }
            const ItemKind& kind = ItemCatalogue::items()[static_cast<std::size_t>(code)];
            if (code >= 1) addToPalette(kind);
            if (code >= 1 && kind.itemType == ItemTypes::Cub) ++cubs_;
            LevelData::map[static_cast<std::size_t>(index)] = code;
        }
        ++row_;
        return Ok{};
    }

    Result<void> readAll(std::string_view text) {
        LevelData::colorsDict.clear();
        LevelData::map.fill(0);
        for (const Line& line : splitLines(text)) {
            const Prefix* p = classify(line.text);
            Result<void> applied = Ok{};
            if (!p) {
                applied = applyRow(line);
            } else if (p->key != Key::ignored) {
                applied = applyKeyed(line, *p);
            }
            if (!applied) return applied;
        }
        // Without a MODE line the goal would be whatever level was read before, counter included.
        if (!sawMode_) return Error{str(source_, ": the level has no MODE line")};
        if (LevelData::colorsDict.empty()) fallbackPalette();
        if (row_ > LevelData::maxRows) {
            logWarning(str(source_, ": the layout has ", row_, " rows but SIZE gives ", LevelData::maxRows));
        }
        switch (LevelData::GetTarget()) {
            case TargetType::Top:
                LevelData::SetTotalTargetCount(6);
                break;
            case TargetType::Round:
                LevelData::SetTotalTargetCount(1);
                break;
            case TargetType::RescuePets:
                LevelData::SetTotalTargetCount(cubs_);
                break;
        }
        return Ok{};
    }

    Result<void> readGoal(std::string_view text) {
        LevelData::colorsDict.clear();
        for (const Line& line : splitLines(text)) {
            if (!line.text.starts_with("MODE ")) continue;
            auto applied = applyMode(line, kPrefixes[2]);
            if (!applied) return applied;
        }
        if (!sawMode_) return Error{str(source_, ": the level has no MODE line")};
        return Ok{};
    }

  private:
    // Plain colours of Simple and Cub kinds join the palette in order of first appearance.
    void addToPalette(const ItemKind& kind) {
        if (kind.itemType != ItemTypes::Simple && kind.itemType != ItemTypes::Cub) return;
        if (!isPlainColor(kind.color)) return;
        for (const auto& [key, color] : LevelData::colorsDict) {
            if (color == kind.color) return;
        }
        const int key = static_cast<int>(LevelData::colorsDict.size());
        LevelData::colorsDict[key] = kind.color;
    }

    // A layout without plain colours: YELLOW and RED, then COLOR LIMIT - 2 distinct colours drawn from
    // BLUE, GREEN and VIOLET. Only three can be drawn, so a COLOR LIMIT above 5 is capped with a warning.
    void fallbackPalette() {
        int wanted = LevelData::colors;
        if (wanted > LevelData::kMaxFallbackColors) {
            const std::string where =
                colorLimitLine_ > 0 ? str(source_, " line ", colorLimitLine_) : str(source_);
            logWarning(str(where, ": COLOR LIMIT ", wanted,
                           " but a level without plain bubbles can draw at most ",
                           LevelData::kMaxFallbackColors, " colours; using ", LevelData::kMaxFallbackColors));
            wanted = LevelData::kMaxFallbackColors;
        }
        auto& palette = LevelData::colorsDict;
        palette[0] = ItemColor::YELLOW;
        palette[1] = ItemColor::RED;
        constexpr ItemColor kDrawn[] = {ItemColor::BLUE, ItemColor::GREEN, ItemColor::VIOLET};
        auto inPalette = [&](ItemColor c) {
            for (const auto& [key, color] : palette) {
                if (color == c) return true;
            }
            return false;
        };
        for (int k = 0; k <= wanted - 3; ++k) {
            ItemColor pick = kDrawn[LevelData::randomInt(0, 2)];
            // Draw again while the colour is taken; a generator that keeps repeating itself (a test stub)
            // must not hang the game, so after many draws the first free colour is taken.
            for (int tries = 0; inPalette(pick) && tries < 1000; ++tries)
                pick = kDrawn[LevelData::randomInt(0, 2)];
            for (ItemColor c : kDrawn) {
                if (!inPalette(pick)) break;
                pick = c;
            }
            palette[k + 2] = pick;
        }
    }

    const std::string& source_;
    int row_ = 0;
    int cubs_ = 0;
    int colorLimitLine_ = 0;
    bool sawMode_ = false;
};

}  // namespace

Result<void> LevelData::ProcessGameDataFromString(const std::string& mapText, const std::string& source) {
    Reader reader(source);
    auto read = reader.readAll(mapText);
    if (!read) return fail(read.error());
    lastError.clear();
    return Ok{};
}

Result<void> LevelData::ProcesDataFromString(const std::string& mapText, const std::string& source) {
    Reader reader(source);
    auto read = reader.readGoal(mapText);
    if (!read) return fail(read.error());
    lastError.clear();
    return Ok{};
}

}  // namespace wb
