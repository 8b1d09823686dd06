#include "tools/mpasm/includes.h"

#include <algorithm>
#include <cctype>

#include "orb/core/app/text.h"

namespace orb::mpasm {

namespace fs = std::filesystem;

std::optional<fs::path> FindIgnoringCase(const fs::path& dir, const fs::path& relative) {
    std::error_code ec;
    fs::path current = dir;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".")
            continue;
        if (fs::exists(current / part, ec)) {
            current /= part;
            continue;
        }
        std::optional<std::string> match;
        const std::string wanted = part.string();
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (app::EqualsNoCase(name, wanted) && (!match || name < *match))
                match = name;
        }
        if (!match)
            return std::nullopt;
        current /= *match;
    }
    if (!fs::is_regular_file(current, ec))
        return std::nullopt;
    return current.lexically_normal();
}

bool IsWindowsPath(std::string_view name) {
    const bool drive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return drive || name.find('\\') != std::string_view::npos;
}

IncludeLinks::IncludeLinks(fs::path folder, fs::path sourceDir, std::vector<fs::path> includePath)
    : folder_(std::move(folder)), sourceDir_(std::move(sourceDir)),
      includePath_(std::move(includePath)) {}

std::optional<fs::path> IncludeLinks::FindOnIncludePath(const fs::path& name) const {
    for (const fs::path& dir : includePath_)
        if (std::optional<fs::path> found = FindIgnoringCase(dir, name))
            return found;
    return std::nullopt;
}

bool IncludeLinks::Resolve(const MissingInclude& missing) {
    const std::string& name = missing.Name;
    // A name with a slash gpasm opens only as it stands: no link on the include path can
    // stand for it.
    if (name.empty() || name.find('/') != std::string::npos || !tried_.insert(name).second)
        return false;
    std::optional<fs::path> found;
    bool byBaseName = false;
    if (IsWindowsPath(name)) {
        // C:\MPLAB\P16C84.INC, ..\INC\DEFS.INC: a path with a drive or from the root means
        // nothing here; a relative one is taken from the source's folder.
        const bool drive = name.size() >= 2 && name[1] == ':';
        std::string path = name.substr(drive ? 2 : 0);
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!drive && !path.empty() && path[0] != '/')
            found = FindIgnoringCase(sourceDir_, path);
        if (!found) {
            const fs::path base = fs::path(path).filename();
            if (base.empty())
                return false;
            found = FindOnIncludePath(base);
            byBaseName = true;
        }
    } else {
        found = FindOnIncludePath(name);
    }
    if (!found)
        return false;
    std::error_code ec;
    const fs::path link = folder_ / name;
    fs::create_symlink(fs::absolute(*found, ec), link, ec);
    if (ec)
        return false;
    links_.emplace_back(link.string(), found->string());
    // Longest first, so that a link whose path begins another's is not replaced inside it.
    std::sort(links_.begin(), links_.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    if (byBaseName)
        warnings_.push_back("Warning[231] " + missing.File + " " + std::to_string(missing.Line) +
                            " : Windows path \"" + name + "\" not found, using " + found->string() +
                            " (its base name on the include path)");
    return true;
}

std::string IncludeLinks::Restore(std::string line) const {
    for (const auto& [link, file] : links_)
        for (std::size_t at = line.find(link); at != std::string::npos;
             at = line.find(link, at + file.size()))
            line.replace(at, link.size(), file);
    return line;
}

} // namespace orb::mpasm
