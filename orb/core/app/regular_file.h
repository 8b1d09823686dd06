// Opening files that must be regular files: a directory, device or FIFO in a settings or
// table file's place is refused before it is opened, since reading it could fail or never end.
#pragma once

#include <fstream>
#include <string>

namespace orb::app {

// True for a regular file (a symbolic link counts as what it names).
bool IsRegularFile(const std::string& path);

// Opens `path` for reading when it is a regular file; false otherwise.
bool OpenRegularFile(const std::string& path, std::ifstream& in, bool binary = false);

} // namespace orb::app
