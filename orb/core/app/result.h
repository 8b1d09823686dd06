// The outcome of an operation that can fail: success, or failure with a message for the
// user that names the file or device concerned. Converts to true on success.
#pragma once

#include <string>
#include <utility>

namespace orb::app {

struct Result {
    bool Ok = true;
    std::string Message; // empty on success

    static Result Success() { return {}; }
    static Result Failure(std::string message) { return {false, std::move(message)}; }
    explicit operator bool() const { return Ok; }
};

} // namespace orb::app
