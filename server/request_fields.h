// Typed reading of a call's JSON body: every field is checked for its type and length before use, and a
// field of the wrong kind is refused with InvalidParams naming the field. Unknown fields are ignored.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace wbserver {

struct Length {
    size_t min = 0;
    size_t max = 256;
};

class RequestFields {
public:
    explicit RequestFields(const nlohmann::json& body) : body_(body) {}

    // A missing or null field is absent; any other kind than the one asked for is an error.
    std::optional<std::string> optString(const char* name, Length length = {}) const;
    std::string string(const char* name, Length length = {}) const;  // required
    bool flag(const char* name) const;                               // absent means false
    std::optional<int64_t> optInt(const char* name, int64_t min, int64_t max) const;
    int64_t integer(const char* name, int64_t min, int64_t max) const;  // required
    std::optional<std::vector<std::string>> optStrings(const char* name, size_t maxCount,
                                                       Length length = {}) const;
    // A nested object (absent gives an empty object).
    const nlohmann::json& object(const char* name) const;
    // An array (absent gives an empty array).
    const nlohmann::json& array(const char* name, size_t maxCount) const;

    const nlohmann::json& body() const { return body_; }

private:
    const nlohmann::json* find(const char* name) const;
    const nlohmann::json& body_;
};

// Lengths count characters of UTF-8 text; invalid UTF-8 is refused.
std::optional<size_t> utf8Length(const std::string& text);

}  // namespace wbserver
