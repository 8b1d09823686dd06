#include "orb/core/app/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "orb/core/app/regular_file.h"
#include "orb/core/app/safe_write.h"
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

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr const char* NotRegularText = "it is not a regular file, so it is kept";
// An exclusive flock on the file at path for the object's lifetime (created empty when
// absent). A writer replaces the file by renaming, so a lock taken on a file that has
// since been replaced is dropped and taken again on the new one. Without a lock (a file
// that cannot be opened, or is no regular file) the update goes on and reports what fails.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) {
        // Each retry follows a write by another program, so the loop ends.
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd_ < 0)
                return;
            struct stat locked {};
            if (::fstat(fd_, &locked) != 0 || !S_ISREG(locked.st_mode))
                break;
            int rc;
            while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (rc != 0)
                break; // a file system without locks
            struct stat now {};
            if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
                now.st_ino == locked.st_ino)
                return;
            ::close(fd_);
        }
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile ini;
    // A file that is there (or may be) but cannot be read must not be replaced by what
    // little is set.
    const auto unreadable = [&ini](const std::string& reason) {
        ini.unreadable_ = "the file cannot be read (" + reason + "), so it is kept";
        return ini;
    };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return ec ? unreadable(ec.message()) : ini;
    if (!IsRegularFile(path)) {
        ini.unreadable_ = NotRegularText;
        return ini;
    }
    const ResultOf<std::string> read = ReadRegularFile(path);
    if (!read)
        return unreadable(read.Message);
    const std::string& text = *read.Value;
    std::string_view rest = text;
    if (rest.starts_with(Utf8Bom)) {
        ini.bom_ = true;
        rest.remove_prefix(Utf8Bom.size());
    }
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        bool cr = line.ends_with('\r');
        if (cr)
            line.remove_suffix(1);
        if (ini.lines_.empty())
            ini.crlf_ = cr;
        // A last line without an ending gets the file's own when it is written.
        if (lf == std::string_view::npos)
            cr = ini.crlf_;
        ini.lines_.push_back({std::string(line), cr});
    }
    return ini;
}

std::optional<std::pair<std::size_t, std::size_t>> IniFile::Section(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto header = SectionName(lines_[i].Text);
        if (!header || !EqualsNoCase(*header, name))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].Text))
            ++end;
        return std::pair{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::KeyLine(std::size_t begin, std::size_t end,
                                            std::string_view key) const {
    for (std::size_t i = begin; i < end; ++i) {
        auto k = KeyOf(lines_[i].Text);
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
    std::string_view line = lines_[*at].Text;
    return std::string(Trim(line.substr(line.find('=') + 1)));
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // A line break would end the entry early and let the rest pose as further lines.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string entry = std::string(key) + "=" + std::string(value);

    auto range = Section(section);
    if (!range) {
        lines_.push_back({"[" + std::string(section) + "]", crlf_});
        lines_.push_back({std::move(entry), crlf_});
        return;
    }
    if (auto at = KeyLine(range->first, range->second, key)) {
        lines_[*at].Text = std::move(entry);
        return;
    }
    // After the last non-blank line of the section, so a blank separator stays in place.
    std::size_t insertAt = range->second;
    while (insertAt > range->first && Trim(lines_[insertAt - 1].Text).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  Line{std::move(entry), crlf_});
}

Result IniFile::Update(const std::string& path, const std::function<bool(IniFile&)>& change) {
    const std::filesystem::path target = LinkTarget(path);
    if (Result made = MakeParentDirectory(target); !made)
        return made;
    const FileLock lock(target);
    IniFile ini = Load(target);
    return change(ini) ? ini.Save(target) : Result::Success();
}

Result IniFile::Save(const std::string& path) const {
    if (!unreadable_.empty())
        return Result::Failure("Cannot write " + path + ": " + unreadable_);
    std::string text = bom_ ? std::string(Utf8Bom) : std::string();
    for (const Line& line : lines_) {
        text += line.Text;
        text += line.Crlf ? "\r\n" : "\n";
    }

    return WriteFileSafely(path, text);
}

} // namespace orb::app
