// A profile (INI) file held as its lines, so that a change to one key keeps every other
// line - sections, keys, comments, blank and unreadable lines, each with its own line
// ending - as it was. Section and key names compare without regard to case; the first
// occurrence of each counts. Changes go through Update, which serialises the writers of
// one file (several programs may share it) and re-reads the file before each change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"

namespace orb::app {

class IniFile {
public:
    // Reads path; a missing or unreadable file gives an empty document. A document read from
    // a file that exists but could not be read (or is no regular file) refuses to be saved
    // over it. A UTF-8 byte order mark is kept aside and written back.
    static IniFile Load(const std::string& path);

    // Under an exclusive advisory lock on the file: loads it afresh, lets change edit the
    // document and saves it when change returns true. Two programs that update one file at
    // the same time so never lose each other's keys.
    static Result Update(const std::string& path, const std::function<bool(IniFile&)>& change);

    // The trimmed value of key in section, or nothing when absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the key's line in place, or adds it after the section's last entry (the
    // section is added at the end when missing). Line breaks in value are dropped.
    void Set(std::string_view section, std::string_view key, std::string_view value);

private:
    // Writes the document to a temporary file beside path, flushes it to disk and renames
    // it over path, so that path always holds either the old or the new content. Update
    // hands it the file a symbolic link names, in a directory that exists.
    Result Save(const std::string& path) const;

    struct Line {
        std::string Text; // without its line ending
        bool Crlf = false;
    };
    std::vector<Line> lines_;
    bool crlf_ = false;      // the first line ended in CR LF; new lines get the same
    bool bom_ = false;       // the file started with a UTF-8 byte order mark
    std::string unreadable_; // why the existing file cannot be read; empty when it can

    // Index range [begin, end) of the section's lines after its header; nothing if absent.
    std::optional<std::pair<std::size_t, std::size_t>> Section(std::string_view name) const;
    std::optional<std::size_t> KeyLine(std::size_t begin, std::size_t end,
                                       std::string_view key) const;
};

} // namespace orb::app
