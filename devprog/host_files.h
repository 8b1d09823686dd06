// File access for HEX files on the host: names resolved without regard to case (names are typed
// in upper case on the screen), host errors mapped onto the programmer's
// file-system messages, and writes that replace a file only once the new one is complete.
#pragma once

#include <string>
#include <string_view>

#include "devprog/outcome.h"

namespace devprog {

// The message for a host error number (errno) from opening, reading or writing a file.
std::string FileErrorMessage(int hostError);
// Whether the path names a directory, following symbolic links.
bool IsDirectory(const std::string& path);
// The existing path that matches `name` when case is ignored (the name itself when it exists,
// or when nothing or more than one entry matches).
std::string ResolveName(std::string_view name);
// Reads the whole file into `data`.
Outcome ReadWholeFile(const std::string& path, std::string& data);
// Writes `data` to a temporary file beside `path` and renames it over `path`, so a failure
// leaves the old file as it was. The old file's permissions are kept.
Outcome ReplaceFile(const std::string& path, std::string_view data);

} // namespace devprog
