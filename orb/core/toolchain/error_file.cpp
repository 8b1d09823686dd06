#include "orb/core/toolchain/error_file.h"
#include "orb/core/app/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "orb/core/app/source_names.h"
#include "orb/core/app/workspace.h"
#include "orb/core/loaders/text_file.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/toolchain/tool_command.h"
#include "orb/core/ui_port.h"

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

// The file of an MPASM message: what stands before its line number, without the kind
// ("Error[113]") that opens it.
std::string_view MpasmFile(std::string_view head) {
    head = app::Trim(head);
    const std::size_t blank = head.find_first_of(" \t");
    if (blank != std::string_view::npos && head[blank - 1] == ']')
        head = app::Trim(head.substr(blank));
    return head;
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

std::optional<ErrorPlace> ErrorLinePlace(int sourceType, std::string_view line) {
    switch (sourceType) {
    case 0: {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::optional<int> number = LineNumber(WordBefore(line, colon));
        return number ? std::optional<ErrorPlace>({*number, {}}) : std::nullopt;
    }
    case 1:
        for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
             colon = line.find(':', colon + 1)) {
            if (colon == 0 || !IsBlank(line[colon - 1]) ||
                (colon + 1 < line.size() && !IsBlank(line[colon + 1])))
                continue;
            const std::size_t end = line.find_last_not_of(" \t", colon - 1);
            const std::string_view word =
                end == std::string_view::npos ? std::string_view() : WordBefore(line, end + 1);
            if (const std::optional<int> number = LineNumber(word))
                return ErrorPlace{*number,
                                  std::string(MpasmFile(line.substr(0, end + 1 - word.size())))};
        }
        return std::nullopt;
    case 2:
    case 3:
        for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
             colon = line.find(':', colon + 1)) {
            if (colon == 0 || IsDriveColon(line, colon))
                continue;
            const std::size_t end = line.find_last_not_of(" \t", colon - 1);
            if (end == std::string_view::npos)
                continue;
            if (const std::optional<int> number = LineNumber(WordBefore(line, end + 1)))
                return ErrorPlace{*number, {}};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool IsSourceFile(const app::Workspace& ws, std::string_view file) {
    if (file.empty())
        return true;
    namespace fs = std::filesystem;
    if (file.find('\\') != std::string_view::npos ||
        (file.size() >= 2 && std::isalpha(static_cast<unsigned char>(file[0])) && file[1] == ':')) {
        const std::size_t slash = file.find_last_of("\\/:");
        return app::EqualsNoCase(file.substr(slash + 1), app::FileNamePart(ws.SourceFileName));
    }
    fs::path path(file);
    if (path.is_relative())
        path = fs::path(DirectoryOf(ws.SourceFileName)) / path;
    const fs::path source(ws.SourceFileName);
    std::error_code ec;
    return path.lexically_normal() == source.lexically_normal() || fs::equivalent(path, source, ec);
}

std::string OtherFileText(std::string_view file, int line) {
    return "In " + std::string(file) + ", line " + std::to_string(line) + " (not the source).";
}

void ShowErrorLine(const app::Workspace& ws, UiPort& ui, SourceEditorPort& editors,
                   std::string_view line) {
    const std::optional<ErrorPlace> place = ErrorLinePlace(ws.Config.SourceType, line);
    if (!place)
        return;
    if (!IsSourceFile(ws, place->File)) {
        ui.SetStatus(OtherFileText(place->File, place->Line), StatusColour::Normal);
        return;
    }
    if (SourceEditor* editor = editors.Editor())
        editor->GoToLine(place->Line, true, true);
}

} // namespace orb::toolchain
