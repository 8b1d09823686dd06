#include "orb/core/app/ini_file.h"

#include <filesystem>
#include <fstream>

#include "orb/core/app/file_replace.h"
#include "orb/core/app/text.h"

namespace orb::app {

namespace {

std::optional<std::string_view> SectionName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    std::string_view t = Trim(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<std::string_view> KeyOf(std::string_view line) {
    if (IsComment(line) || SectionName(line))
        return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty())
        return std::nullopt;
    return key;
}

} // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile ini;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that is there but cannot be read must not be replaced by what little is set.
        std::error_code ec;
        ini.unreadable_ = std::filesystem::exists(path, ec);
    }
    std::string line;
    bool first = true;
    while (in && std::getline(in, line)) {
        bool cr = !line.empty() && line.back() == '\r';
        if (cr)
            line.pop_back();
        if (first)
            ini.crlf_ = cr;
        first = false;
        ini.lines_.push_back(std::move(line));
    }
    if (in.bad())
        ini.unreadable_ = true;
    return ini;
}

std::optional<std::pair<std::size_t, std::size_t>> IniFile::Section(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto header = SectionName(lines_[i]);
        if (!header || !EqualsNoCase(*header, name))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end]))
            ++end;
        return std::pair{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::KeyLine(std::size_t begin, std::size_t end,
                                            std::string_view key) const {
    for (std::size_t i = begin; i < end; ++i) {
        auto k = KeyOf(lines_[i]);
        if (k && EqualsNoCase(*k, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    auto range = Section(section);
    if (!range)
        return std::nullopt;
    auto at = KeyLine(range->first, range->second, key);
    if (!at)
        return std::nullopt;
    std::string_view line = lines_[*at];
    return std::string(Trim(line.substr(line.find('=') + 1)));
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // A line break would end the entry early and let the rest pose as further lines.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string entry = std::string(key) + "=" + std::string(value);

    auto range = Section(section);
    if (!range) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(entry));
        return;
    }
    if (auto at = KeyLine(range->first, range->second, key)) {
        lines_[*at] = std::move(entry);
        return;
    }
    // After the last non-blank line of the section, so a blank separator stays in place.
    std::size_t insertAt = range->second;
    while (insertAt > range->first && Trim(lines_[insertAt - 1]).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

Result IniFile::Save(const std::string& path) const {
    if (unreadable_)
        return Result::Failure("Cannot write " + path + ": the file cannot be read, so it is kept");
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += crlf_ ? "\r\n" : "\n";
    }
    return ReplaceFile(path, text);
}

} // namespace orb::app
