/*
 * Carries the outcome of a fallible call: a function returns a plain value or an Error, either
 * converting implicitly, and the caller tests ok() before using value() or error(), as each
 * asserts that its side is held.
 */
#pragma once
// Result<T>: a value or an error message, for operations that can fail on bad input.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/assert.h"

namespace wb {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    // Index 0 is the value and 1 the Error; the getters rely on the same order of types in data_.
    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        WB_ASSERT(ok(), "value() of a failed Result");
        return std::get<0>(data_);
    }
    const T& value() const {
        WB_ASSERT(ok(), "value() of a failed Result");
        return std::get<0>(data_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }

    const std::string& error() const {
        WB_ASSERT(!ok(), "error() of a successful Result");
        return std::get<1>(data_).message;
    }

private:
    std::variant<T, Error> data_;
};

// Result<void>: success or an error message.
struct Ok {};
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Ok) {}
    Result(Error error) : error_(std::move(error.message)) {}
    // Success is the absence of a message, so a default-constructed Result succeeds, while an
    // Error with an empty message still counts as a failure.
    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        WB_ASSERT(!ok(), "error() of a successful Result");
        return *error_;
    }

private:
    std::optional<std::string> error_;
};

}  // namespace wb
