#include "orb/core/toolchain/error_file.h"
#include "orb/core/app/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "orb/core/app/workspace.h"
#include "orb/core/loaders/text_file.h"
#include "orb/core/toolchain/tool_command.h"

namespace orb::toolchain {

namespace {

constexpr std::string_view KotaErrorMark = "ERROR IN";
constexpr std::string_view ErrorMark = "ERROR";
constexpr std::string_view WarningMark = "WARNING";
constexpr std::string_view ErrorFileExtension = ".ERR";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The word ending right before `end`: the characters after the nearest blank before it.
std::string_view WordBefore(std::string_view text, std::size_t end) {
    const std::string_view head = text.substr(0, end);
    const std::size_t blank = head.find_last_of(" \t");
    return blank == std::string_view::npos ? head : head.substr(blank + 1);
}

std::optional<int> LineNumber(std::string_view word) {
    if (word.empty() || word.size() > 9 ||
        !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int line = std::stoi(std::string(word));
    return line > 0 ? std::optional<int>(line) : std::nullopt;
}

// A colon right after a single letter (at the start, or after a blank or a quote) and
// before a path separator.
bool IsDriveColon(std::string_view text, std::size_t colon) {
    if (colon == 0 || !std::isalpha(static_cast<unsigned char>(text[colon - 1])))
        return false;
    if (colon >= 2 && std::isalnum(static_cast<unsigned char>(text[colon - 2])))
        return false;
    return colon + 1 < text.size() && (text[colon + 1] == '\\' || text[colon + 1] == '/');
}

} // namespace

std::string ErrorFilePath(const app::Workspace& ws) {
    switch (ws.Config.SourceType) {
    case 0:
        return (std::filesystem::path(KotaWorkingDir(ws)) / KotaErrorFile).string();
    case 1:
    case 2:
    case 3:
        return loaders::SiblingFile(ws.SourceFileName, ErrorFileExtension);
    default:
        return {};
    }
}

int CheckForAssembleErrors(const app::Workspace& ws) {
    const int type = ws.Config.SourceType;
    if (type > 3)
        return NoErrors;
    std::ifstream in;
    if (!app::OpenRegularFile(ErrorFilePath(ws), in))
        return type == 3 ? NoErrors : NoErrorFile;
    bool errors = false;
    bool warnings = false;
    for (std::string line; loaders::ReadLine(in, line, ErrorCountChars);) {
        if (type == 0) {
            errors = errors || Contains(line, KotaErrorMark);
            continue;
        }
        const std::string upper = app::Upper(line);
        if (Contains(upper, ErrorMark))
            errors = true;
        else if (Contains(upper, WarningMark))
            warnings = true;
    }
    return errors ? HasErrors : warnings ? WarningsOnly : NoErrors;
}

std::vector<std::string> ReadErrorList(const app::Workspace& ws) {
    std::vector<std::string> lines;
    std::ifstream in;
    if (ws.Config.SourceType > 3 || !app::OpenRegularFile(ErrorFilePath(ws), in))
        return lines;
    for (std::string line;
         lines.size() < ErrorListCapacity && loaders::ReadLine(in, line, ErrorListChars);) {
        if (ws.Config.SourceType != 0 || Contains(line, KotaErrorMark))
            lines.push_back(line);
    }
    return lines;
}

std::optional<int> ErrorLineNumber(int sourceType, std::string_view line) {
    switch (sourceType) {
    case 0: {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        return LineNumber(WordBefore(line, colon));
    }
    case 1: {
        for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
             colon = line.find(':', colon + 1)) {
            if (colon > 0 && IsBlank(line[colon - 1]) &&
                (colon + 1 == line.size() || IsBlank(line[colon + 1])))
                return LineNumber(WordBefore(line, line.find_last_not_of(" \t", colon - 1) + 1));
        }
        return std::nullopt;
    }
    case 2:
    case 3: {
        for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
             colon = line.find(':', colon + 1)) {
            if (IsDriveColon(line, colon))
                continue;
            const std::size_t end = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
            if (colon == 0 || end == std::string_view::npos)
                return std::nullopt;
            return LineNumber(WordBefore(line, end + 1));
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace orb::toolchain
