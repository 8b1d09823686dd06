#include "devprog/command_line.h"

#include "devprog/host_files.h"

namespace devprog {

namespace {

constexpr std::size_t MaxTail = 127;
constexpr std::size_t MaxName = 60;

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// A word such as "dir/test.hex" or "/home/user/test.hex" whose directory part exists is a host
// path, taken whole; without that test its slashes would read as options.
bool IsHostPath(std::string_view word) {
    auto slash = word.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return false;
    return IsDirectory(ResolveName(word.substr(0, slash)));
}

} // namespace

std::string CommandTail(const std::vector<std::string>& args) {
    std::string tail;
    for (const auto& arg : args) {
        if (!tail.empty())
            tail += ' ';
        tail += arg;
    }
    if (tail.size() > MaxTail)
        tail.resize(MaxTail);
    return tail;
}

bool ParseCommandLine(Session& session, std::string_view tail) {
    tail = tail.substr(0, MaxTail);
    std::string upper(tail);
    for (char& c : upper)
        c = Upper(c);
    std::size_t i = 0;
    auto at = [&upper](std::size_t k) { return k < upper.size() ? upper[k] : '\0'; };

    for (;;) {
        while (at(i) == ' ')
            ++i;
        if (IsControl(at(i)))
            return true;
        std::size_t wordEnd = upper.find(' ', i);
        if (wordEnd == std::string::npos)
            wordEnd = upper.size();
        std::size_t nameEnd = i;
        if (IsHostPath(tail.substr(i, wordEnd - i))) {
            nameEnd = wordEnd;
        } else if (at(i) == '/') {
            switch (at(i + 1)) {
            case 'P':
                session.Opts.BatchMode = true;
                break;
            case 'O':
                session.Opts.ProgramOnly = true;
                break;
            case 'D':
                session.Opts.NoEraseCheck = true;
                break;
            case 'M':
                session.Opts.MonoColours = true;
                break;
            default:
                return false;
            }
            i += 2;
            continue;
        } else {
            while (at(nameEnd) != ' ' && at(nameEnd) != '/' && !IsControl(at(nameEnd)))
                ++nameEnd;
        }
        std::string name(tail.substr(i, nameEnd - i));
        if (session.FileNameGiven || name.size() > MaxName)
            return false;
        if (name.find('.') == std::string::npos)
            name += ".OBJ";
        session.SetFileName(name);
        session.FileNameGiven = true;
        i = nameEnd;
    }
}

std::string_view BannerText() {
    return "Corvane PIC Programmer      Version 4.7\r\n"
           "CHIPWRITER device programmer for PIC16C5x, PIC16Cxx, PIC12C50x and PIC14000\r\n"
           "Type devprog /h for the command line options.\r\n";
}

std::string_view HelpText() {
    return "\r\n"
           "Command line options: {filename{.???}} {/P} {/O} {/D} {/M}\r\n"
           "\r\n"
           "         filename = load filename.OBJ\r\n"
           "     filename.??? = load filename.???\r\n"
           "filename{.???} /P = load and program from command line\r\n"
           "filename{.???} /O = load and allow only programming\r\n"
           "               /D = disable erase-check during programming\r\n"
           "               /M = monochrome mode\r\n"
           "\r\n"
           "\r\n";
}

} // namespace devprog
