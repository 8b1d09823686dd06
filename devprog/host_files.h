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
// Size of the file buffer that reads and writes go through.
constexpr std::size_t FileBufferBytes = 0x3E00;

// A regular file read one file buffer at a time, so that a file of any size is read in the
// same small memory. Directories, FIFOs and devices are refused when opening.
class FileChunks {
public:
    FileChunks() = default;
    ~FileChunks();
    FileChunks(const FileChunks&) = delete;
    FileChunks& operator=(const FileChunks&) = delete;

    Outcome Open(const std::string& path);
    // The next part of the file in `chunk`; empty at the end of the file.
    Outcome Next(std::string_view& chunk);

private:
    int fd_ = -1;
    std::string buffer_;
};

// Reads the whole file into `data`; a file of more than maxBytes is refused with tooLarge.
Outcome ReadWholeFile(const std::string& path, std::string& data, std::size_t maxBytes,
                      const std::string& tooLarge);
// Writes `data` to a temporary file beside `path` and renames it over `path`, so a failure
// leaves the old file as it was. A symbolic link is written through to the file it points
// at (which is created when missing). A file the user may not write, or that no one may
// (mode 0444), is refused with "ACCESS DENIED!". The old file's permissions are kept.
Outcome ReplaceFile(const std::string& path, std::string_view data);

} // namespace devprog
