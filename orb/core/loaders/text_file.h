// File access shared by the loaders: the names of the files a tool writes beside the
// source (with the lower-case extension that tools on Linux use), opening only regular
// files, and reading text lines cut to a fixed length whatever the file holds.
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>

#include "orb/core/app/regular_file.h"

namespace orb::loaders {

// `path` with the extension of its last component replaced by `extension` (".HEX"), or
// with `extension` appended when it has none. When that file does not exist but the one
// with the lower-case extension does, the lower-case name is returned.
std::string SiblingFile(std::string_view path, std::string_view extension);

// Opens `path` for reading when it is a regular file (never a directory, device or FIFO,
// which could fail or never end); false otherwise.
using app::OpenRegularFile;

// Reads the next line into `line`, keeping at most `maxChars` characters and dropping the
// rest of a longer line; a CR before the LF is not part of the line. False at the end of
// the input when nothing was read, and when a read fails (the stream is then bad).
bool ReadLine(std::istream& in, std::string& line, std::size_t maxChars);

} // namespace orb::loaders
