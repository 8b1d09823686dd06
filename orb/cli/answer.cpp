#include "orb/cli/answer.h"

namespace orb::cli {

Answer Answer::Failure(std::string command, std::string error) {
    Answer answer;
    answer.Command = std::move(command);
    answer.Ok = false;
    answer.Error = std::move(error);
    return answer;
}

nlohmann::json AnswerJson(const Answer& answer) {
    nlohmann::json json = nlohmann::json::object();
    json["command"] = answer.Command;
    json["ok"] = answer.Ok;
    std::string text;
    for (const std::string& line : answer.Lines)
        text += (text.empty() ? "" : "\n") + line;
    json["text"] = text;
    if (!answer.Ok)
        json["error"] = answer.Error;
    if (!answer.Details.empty())
        json["details"] = answer.Details;
    for (const auto& [key, value] : answer.Fields.items())
        json[key] = value;
    return json;
}

} // namespace orb::cli
