#include "orb/core/editor/source_file.h"

#include <algorithm>
#include <filesystem>

#include "orb/core/app/regular_file.h"
#include "orb/core/app/safe_write.h"
#include "orb/core/loaders/text_file.h"

namespace orb::editor {

app::ResultOf<std::string> ReadSourceFile(const std::string& path) {
    app::ResultOf<std::string> read = app::ReadRegularFile(path);
    if (!read)
        return app::ResultOf<std::string>::Failure(std::string(CannotReadText) + path);
    return read;
}

std::string BackupFileName(const std::string& path) {
    return loaders::SiblingFile(path, ".BAK");
}

app::Result WriteSourceFile(const std::string& path, std::string_view text) {
    std::error_code ec;
    const std::string backup = BackupFileName(path);
    if (std::filesystem::exists(path, ec) && backup != path) {
        const app::ResultOf<std::string> previous = app::ReadRegularFile(path);
        if (!previous)
            return app::Result::Failure(std::string(CannotReadText) + path + " to keep it as " +
                                        backup);
        if (app::Result kept = app::WriteFileSafely(backup, *previous.Value); !kept)
            return kept;
    }
    return app::WriteFileSafely(path, text);
}

std::optional<std::string> LimitWarning(std::string_view fileName, std::string_view text,
                                        int maxLines, int maxLineLength) {
    int lines = text.empty() ? 0 : 1;
    int longest = 0;
    int length = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            length = 0;
            continue;
        }
        // Characters, not bytes: UTF-8 continuation bytes do not count, nor a CR.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r')
            longest = std::max(longest, ++length);
    }
    if (!text.empty() && text.back() == '\n')
        --lines;
    if (lines <= maxLines && longest <= maxLineLength)
        return std::nullopt;
    return std::string(fileName) + " goes beyond the editor's limits of " +
           std::to_string(maxLines) + " lines of " + std::to_string(maxLineLength) +
           " characters. It is shown and saved in full.";
}

} // namespace orb::editor
