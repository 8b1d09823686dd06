#include "orb/cli/source_text.h"

#include <filesystem>
#include <fstream>

namespace orb::cli {

namespace {

namespace fs = std::filesystem;

std::string Simplified(const std::string& line) {
    std::string text;
    bool blank = false;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            blank = !text.empty();
            continue;
        }
        if (blank)
            text += ' ';
        blank = false;
        text += c;
    }
    return text;
}

} // namespace

bool SourceText::Load(const std::string& path) {
    Clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);)
        lines_.push_back(Simplified(line));
    fileName_ = fs::path(path).filename().string();
    return true;
}

void SourceText::Clear() {
    fileName_.clear();
    lines_.clear();
}

app::Result SourceText::WriteSource(const std::string&) {
    // The text is the file's own: there is nothing to save.
    return app::Result::Success();
}

std::string SourceText::LineText(int line) const {
    if (line < 1 || line > LineCount())
        return {};
    return lines_[static_cast<std::size_t>(line - 1)];
}

std::string CompanionSource(const std::string& codPath) {
    for (const char* extension : {".asm", ".ASM", ".src", ".SRC", ".c", ".C"}) {
        fs::path candidate(codPath);
        candidate.replace_extension(extension);
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

} // namespace orb::cli
