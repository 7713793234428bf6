/*
 * Turns the untyped JSON body of a call into checked C++ values and throws a field error at the
 * first mismatch. The typed readers go through find(), which folds a missing field and an explicit
 * null into one absent case: the opt readers pass it on as nullopt, the required ones refuse it,
 * and the rest substitute false or an empty value. Text, alone or in a list, is measured by
 * utf8Length. The body is held by reference, so it must outlive the reader and the references
 * object() and array() hand out.
 */
#include "server/request_fields.h"

#include "server/api_error.h"

namespace wbserver {

namespace {

// Static, so the reference object() returns for an absent field stays valid after the call.
const nlohmann::json& emptyObject() {
    static const nlohmann::json value = nlohmann::json::object();
    return value;
}

const nlohmann::json& emptyArray() {
    static const nlohmann::json value = nlohmann::json::array();
    return value;
}

// The type test comes first because get_ref throws the library's own exception on a non-string,
// which would not name the field.
std::string checkedText(const char* name, const nlohmann::json& value, Length length) {
    if (!value.is_string()) throw invalidField(name, std::string("The field ") + name + " must be a string.");
    const auto& text = value.get_ref<const std::string&>();
    auto count = utf8Length(text);
    if (!count) throw invalidField(name, std::string("The field ") + name + " is not valid UTF-8 text.");
    if (*count < length.min || *count > length.max) {
        throw invalidField(name, std::string("The field ") + name + " must be between " +
                                     std::to_string(length.min) + " and " + std::to_string(length.max) +
                                     " characters long.");
    }
    return text;
}

}  // namespace

// Counts one per lead byte and skips its continuation bytes: the two bytes C3 A9 give a count of
// 1. Empty text gives 0, not nullopt.
std::optional<size_t> utf8Length(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the number of bytes that follow: 0xC3 >> 5 is 6, so
        // one. A stray continuation byte such as 0x80 matches no pattern and gets 4, the mark for
        // invalid.
        size_t extra = lead < 0x80           ? 0
                       : (lead >> 5) == 0x6  ? 1
                       : (lead >> 4) == 0xE  ? 2
                       : (lead >> 3) == 0x1E ? 3
                                             : 4;
        // A sequence cut off by the end of the text is refused before its bytes are read: E2 82
        // alone has i + extra = 2 and size 2. The added 1 keeps a final ASCII character from
        // failing the same test. NUL is refused too.
        if (extra == 4 || lead == 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
        }
        i += extra + 1;
    }
    return count;
}

const nlohmann::json* RequestFields::find(const char* name) const {
    auto it = body_.find(name);
    if (it == body_.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> RequestFields::optString(const char* name, Length length) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    return checkedText(name, *value, length);
}

std::string RequestFields::string(const char* name, Length length) const {
    auto value = optString(name, length);
    if (!value) throw invalidField(name, std::string("The ") + name + " field is required.");
    return *value;
}

bool RequestFields::flag(const char* name) const {
    const auto* value = find(name);
    if (!value) return false;
    if (!value->is_boolean())
        throw invalidField(name, std::string("The field ") + name + " must be true or false.");
    return value->get<bool>();
}

// Both bounds are inclusive. max must not be negative, since it is compared as an unsigned number.
std::optional<int64_t> RequestFields::optInt(const char* name, int64_t min, int64_t max) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    // True for signed and unsigned integers alike; 3.0 is parsed as floating point and refused.
    if (!value->is_number_integer()) {
        throw invalidField(name, std::string("The field ") + name + " must be a whole number.");
    }
    // Non-negative numbers arrive unsigned and may exceed the signed range.
    bool inRange = value->is_number_unsigned()
                       ? value->get<uint64_t>() <= static_cast<uint64_t>(max) &&
                             static_cast<int64_t>(value->get<uint64_t>()) >= min
                       : value->get<int64_t>() >= min && value->get<int64_t>() <= max;
    if (!inRange) {
        throw invalidField(name, std::string("The field ") + name + " must be between " +
                                     std::to_string(min) + " and " + std::to_string(max) + ".");
    }
    return value->get<int64_t>();
}

int64_t RequestFields::integer(const char* name, int64_t min, int64_t max) const {
    auto value = optInt(name, min, max);
    if (!value) throw invalidField(name, std::string("The ") + name + " field is required.");
    return *value;
}

std::optional<std::vector<std::string>> RequestFields::optStrings(const char* name, size_t maxCount,
                                                                  Length length) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    if (!value->is_array() || value->size() > maxCount) {
        throw invalidField(name, std::string("The field ") + name + " must be a list of at most " +
                                     std::to_string(maxCount) + " strings.");
    }
    std::vector<std::string> out;
    // One bad item refuses the whole list, and the error names the list rather than the item.
    for (const auto& item : *value) out.push_back(checkedText(name, item, length));
    return out;
}

const nlohmann::json& RequestFields::object(const char* name) const {
    const auto* value = find(name);
    if (!value) return emptyObject();
    if (!value->is_object())
        throw invalidField(name, std::string("The field ") + name + " must be an object.");
    return *value;
}

// Only the kind and the number of entries are checked here; the entries themselves are left to the
// caller.
const nlohmann::json& RequestFields::array(const char* name, size_t maxCount) const {
    const auto* value = find(name);
    if (!value) return emptyArray();
    if (!value->is_array() || value->size() > maxCount) {
        throw invalidField(name, std::string("The field ") + name + " must be a list of at most " +
                                     std::to_string(maxCount) + " entries.");
    }
    return *value;
}

}  // namespace wbserver
