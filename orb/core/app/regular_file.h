// Opening files that must be regular files: a directory, device or FIFO in a settings or
// table file's place is refused before it is opened, since reading it could fail or never end.
#pragma once

#include <fstream>
#include <string>

#include "orb/core/app/result.h"

namespace orb::app {

// True for a regular file (a symbolic link counts as what it names).
bool IsRegularFile(const std::string& path);

// Why path cannot be opened as a file, as the status line says it: "<path>: file not found!"
// when nothing is there (or a link leads nowhere), "<path> is not a regular file!" for a
// directory, device, FIFO or socket; empty for a regular file.
std::string FileProblem(const std::string& path);

// Opens `path` for reading when it is a regular file; false otherwise.
bool OpenRegularFile(const std::string& path, std::ifstream& in, bool binary = false);

// Every byte of the regular file at path. A failure (no regular file, no permission, a read
// that fails part way, such as an I/O error) gives the reason in the system's words, without
// the path ("Permission denied"), and never a part of the file taken for the whole.
ResultOf<std::string> ReadRegularFile(const std::string& path);

} // namespace orb::app
