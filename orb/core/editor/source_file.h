// Saving and opening the source file: the write that keeps the previous file with the
// extension "BAK" and replaces the source only once the new text is complete, the whole-file
// read of the source or its listing, and the check of a file against the editor's limits
// (such a file is kept whole, with a warning).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orb/core/app/result.h"

namespace orb::editor {

inline constexpr std::string_view CannotReadText = "Cannot read ";

// The whole file as stored, every byte; fails with CannotReadText and the path when it
// cannot be read (missing, not a regular file, a read error).
app::ResultOf<std::string> ReadSourceFile(const std::string& path);

// The backup name of path: its extension replaced by ".BAK".
std::string BackupFileName(const std::string& path);

// Keeps the present file at path (if any) as its backup, then writes text through a
// temporary file renamed over path. Nothing is written when the backup cannot be made.
app::Result WriteSourceFile(const std::string& path, std::string_view text);

// A warning for a text of more than maxLines lines or with a line of more than
// maxLineLength characters; nothing when it is within the limits.
std::optional<std::string> LimitWarning(std::string_view fileName, std::string_view text,
                                        int maxLines, int maxLineLength);

} // namespace orb::editor
