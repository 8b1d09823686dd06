// One command's answer: the lines orb-cli prints, or the error that ended it (one line
// naming what failed, with ORB's words, and the lines that explain it, such as a build's
// error list), and the same facts as JSON fields for `--json`.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orb::cli {

struct Answer {
    std::string Command;            // the command word ("print"); empty for a blank line
    bool Ok = true;                 // false: Error says what failed
    std::vector<std::string> Lines; // printed on standard output
    std::string Error;
    std::vector<std::string> Details; // printed before the error line (e.g. build errors)
    bool ExpectFailed = false;        // an expect that saw another value
    bool QuitAfter = false;           // quit
    nlohmann::json Fields = nlohmann::json::object();

    static Answer Failure(std::string command, std::string error);
};

// The JSON object of an answer: {"command", "ok", "text" (the lines), "error",
// "details"} and the answer's own fields.
nlohmann::json AnswerJson(const Answer& answer);

} // namespace orb::cli
