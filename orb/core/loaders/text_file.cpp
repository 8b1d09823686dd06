#include "orb/core/loaders/text_file.h"

#include <cctype>
#include <filesystem>
#include <ios>

namespace orb::loaders {

std::string SiblingFile(std::string_view path, std::string_view extension) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    const std::string stem(hasExtension ? path.substr(0, dot) : path);

    std::string upper = stem + std::string(extension);
    std::string lowerExtension(extension);
    for (char& c : lowerExtension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string lower = stem + lowerExtension;

    std::error_code ec;
    if (!std::filesystem::exists(upper, ec) && std::filesystem::exists(lower, ec))
        return lower;
    return upper;
}

bool ReadLine(std::istream& in, std::string& line, std::size_t maxChars) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good())
        return false;
    bool readAny = false;
    bool pendingCr = false; // a CR is kept only when something other than LF follows it
    for (;;) {
        int c = 0;
        try {
            c = buffer->sbumpc();
        } catch (const std::ios_base::failure&) {
            // A file buffer reports a failed read (an I/O error) by throwing: the stream is
            // marked bad, as its own reads would mark it, and the line read so far is dropped.
            line.clear();
            in.setstate(std::ios::badbit);
            return false;
        }
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        readAny = true;
        if (c == '\n')
            return true;
        if (pendingCr && line.size() < maxChars)
            line.push_back('\r');
        pendingCr = c == '\r';
        if (!pendingCr && line.size() < maxChars)
            line.push_back(static_cast<char>(c));
    }
    if (pendingCr && line.size() < maxChars)
        line.push_back('\r');
    return readAny;
}

} // namespace orb::loaders
