// Include files found as MPASM found them. gpasm opens an include name only as written
// (or in lower case), so a name in another case than the file's, or an old DOS
// project's Windows path, is not found. After a run, each include gpasm could not open is
// looked for without regard to case, and a Windows path that does not exist here by its
// base name on the include path; a link with the name as written, in a folder on gpasm's
// include path, lets the next run open the file found.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/mpasm/options.h"

namespace orb::mpasm {

// The regular file below dir that relative names, each of its parts matched without
// regard to case where no part of that exact name exists; of two names that differ only
// in case the first in byte order is taken.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& dir,
                                                      const std::filesystem::path& relative);

// A name written as a Windows path: with a drive ("C:...") or a backslash.
bool IsWindowsPath(std::string_view name);

class IncludeLinks {
public:
    // folder: where the links are made (on gpasm's include path); sourceDir: where a
    // relative Windows path starts; includePath: where bare names are looked for, in order.
    IncludeLinks(std::filesystem::path folder, std::filesystem::path sourceDir,
                 std::vector<std::filesystem::path> includePath);

    // Looks for the file that `missing` means and links its name to it: true when a
    // link was made, so that another run can open it. A name is looked for once.
    bool Resolve(const MissingInclude& missing);

    // A message line with each link's path written as the file it leads to.
    std::string Restore(std::string line) const;

    // One MPASM-form warning for each Windows path replaced by a file of its base name.
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    std::optional<std::filesystem::path> FindOnIncludePath(const std::filesystem::path& name) const;

    std::filesystem::path folder_;
    std::filesystem::path sourceDir_;
    std::vector<std::filesystem::path> includePath_;
    std::set<std::string> tried_;
    std::vector<std::pair<std::string, std::string>> links_; // link path, file path
    std::vector<std::string> warnings_;
};

} // namespace orb::mpasm
