// A profile (INI) file held as its lines, so that a change to one key keeps every other
// line - sections, keys, comments, blank and unreadable lines - as it was. Section and
// key names compare without regard to case; the first occurrence of each counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"

namespace orb::app {

class IniFile {
public:
    // Reads path; a missing or unreadable file gives an empty document. A document read from
    // a file that exists but could not be read refuses to be saved over it.
    static IniFile Load(const std::string& path);

    // The trimmed value of key in section, or nothing when absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the key's line in place, or adds it after the section's last entry (the
    // section is added at the end when missing). Line breaks in value are dropped.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Writes the document to a temporary file beside path, flushes it to disk and renames
    // it over path, so that path always holds either the old or the new content.
    Result Save(const std::string& path) const;

private:
    std::vector<std::string> lines_; // without their line endings
    bool crlf_ = false;              // the file used CR LF endings; new lines get the same
    bool unreadable_ = false;        // the file exists but could not be read

    // Index range [begin, end) of the section's lines after its header; nothing if absent.
    std::optional<std::pair<std::size_t, std::size_t>> Section(std::string_view name) const;
    std::optional<std::size_t> KeyLine(std::size_t begin, std::size_t end,
                                       std::string_view key) const;
};

} // namespace orb::app
