// The outcome of an operation that can fail: success, or failure with a message for the
// user that names the file or device concerned. Converts to true on success. ResultOf
// carries a value on success as well. Both are [[nodiscard]]: a caller handles or reports
// each failure, or says why it may be dropped.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orb::app {

struct [[nodiscard]] Result {
    bool Ok = true;
    std::string Message; // empty on success

    static Result Success() { return {}; }
    static Result Failure(std::string message) { return {false, std::move(message)}; }
    explicit operator bool() const { return Ok; }
};

template <typename T> struct [[nodiscard]] ResultOf {
    std::optional<T> Value; // set on success
    std::string Message;    // empty on success

    static ResultOf Success(T value) { return {std::move(value), {}}; }
    static ResultOf Failure(std::string message) { return {std::nullopt, std::move(message)}; }
    explicit operator bool() const { return Value.has_value(); }
};

} // namespace orb::app
