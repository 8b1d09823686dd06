// The result of a devprog operation: success, or failure with the message the user sees.
// Operations never print; the caller shows the message where the screen or batch run wants it.
#pragma once

#include <string>
#include <utility>

namespace devprog {

struct Outcome {
    bool Ok = true;
    std::string Message;

    static Outcome Success() { return {}; }
    static Outcome Failure(std::string message) { return {false, std::move(message)}; }
};

} // namespace devprog
