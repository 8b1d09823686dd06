#include "tools/mpasm/options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "orb/core/app/text.h"

namespace orb::mpasm {

namespace {

constexpr const char* UnknownOption = "Error: Unknown option ";
constexpr const char* NoSource = "Error: No source file given";

bool IsOption(std::string_view arg) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

} // namespace

Invocation ParseArguments(const std::vector<std::string>& args) {
    Invocation inv;
    std::string format = "inhx8m";
    std::string processor;
    std::string radix;
    std::string warnings;
    bool caseSensitive = true;
    std::vector<std::string> defines;

    // The source is the last argument, unless the only argument asks for help.
    std::size_t optionCount = args.size();
    if (!args.empty() && !(args.size() == 1 &&
                           OneOf(orb::app::Lower(args[0]), {"/?", "-?", "/h", "-h", "--help"}))) {
        inv.Source = args.back();
        optionCount = args.size() - 1;
    }
    for (std::size_t i = 0; i < optionCount; ++i) {
        const std::string& arg = args[i];
        if (!IsOption(arg)) {
            inv.Errors.push_back(UnknownOption + arg);
            continue;
        }
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        std::string rest = arg.substr(2);
        // Options with a value take it from the next argument when it is not attached.
        auto value = [&]() {
            if (rest.empty() && i + 1 < optionCount && !IsOption(args[i + 1]))
                rest = args[++i];
            return rest;
        };
        const std::string flag = orb::app::Lower(rest);
        const bool on = flag.empty() || flag == "+";
        const bool isSwitch = on || flag == "-";
        bool known = true;
        switch (letter) {
        case 'q':
            known = isSwitch;
            inv.Quiet = on;
            break;
        case 'e':
            known = isSwitch;
            inv.ErrorFile = on;
            break;
        case 'l':
            known = isSwitch;
            inv.ListFile = on;
            break;
        case 'x': // no cross-reference file is made: accepted and left without effect
            known = isSwitch;
            break;
        case 'c':
            known = isSwitch;
            caseSensitive = on;
            break;
        case '?':
        case 'h':
            inv.Help = true;
            break;
        case 'p': {
            std::string name = orb::app::Lower(value());
            if (name.rfind("pic", 0) == 0)
                name.erase(0, 3);
            known = !name.empty();
            processor = name;
            break;
        }
        case 'a': {
            const std::string name = orb::app::Lower(value());
            known = OneOf(name, {"inhx8m", "inhx8s", "inhx32"});
            if (known)
                format = name;
            break;
        }
        case 'd': {
            const std::string symbol = value();
            known = !symbol.empty() && symbol[0] != '=';
            if (known)
                defines.push_back(symbol);
            break;
        }
        case 'r': {
            const std::string name = orb::app::Lower(value());
            known = OneOf(name, {"dec", "hex", "oct"});
            if (known)
                radix = name;
            break;
        }
        case 'w': {
            const std::string level = value();
            known = OneOf(level, {"0", "1", "2"});
            if (known)
                warnings = level;
            break;
        }
        default:
            known = false;
            break;
        }
        if (!known)
            inv.Errors.push_back(UnknownOption + arg);
    }
    if (inv.Source.empty() && !inv.Help)
        inv.Errors.push_back(NoSource);

    inv.GpasmArgs = {"-a", format};
    if (!processor.empty())
        inv.GpasmArgs.insert(inv.GpasmArgs.end(), {"-p", processor});
    if (!caseSensitive)
        inv.GpasmArgs.push_back("-i");
    for (const std::string& d : defines)
        inv.GpasmArgs.insert(inv.GpasmArgs.end(), {"-D", d});
    if (!radix.empty())
        inv.GpasmArgs.insert(inv.GpasmArgs.end(), {"-r", radix});
    if (!warnings.empty())
        inv.GpasmArgs.insert(inv.GpasmArgs.end(), {"-w", warnings});
    return inv;
}

std::string OutputExtension(std::string_view source, std::string_view upperExtension) {
    const std::string extension = std::filesystem::path(source).extension().string();
    const bool lower = std::any_of(extension.begin(), extension.end(),
                                   [](unsigned char c) { return std::islower(c); });
    return lower ? orb::app::Lower(upperExtension) : std::string(upperExtension);
}

std::string MpasmErrorLine(std::string_view gpasmLine) {
    std::string line(gpasmLine);
    // "Error[113]   file" -> "Error[113] file"
    const std::size_t bracket = line.find(']');
    if (bracket != std::string::npos && bracket + 1 < line.size() && line[bracket + 1] == ' ') {
        const std::size_t text = line.find_first_not_of(' ', bracket + 1);
        line.erase(bracket + 2, text == std::string::npos ? 0 : text - bracket - 2);
    }
    // ... defined: "X"  ->  ... defined (X)
    if (line.size() >= 2 && line.back() == '"') {
        const std::size_t open = line.rfind(": \"", line.size() - 2);
        if (open != std::string::npos)
            line =
                line.substr(0, open) + " (" + line.substr(open + 3, line.size() - open - 4) + ")";
    }
    return line;
}

std::string_view UsageText() {
    return "Usage: mpasm [options] file\n"
           "Assembles file with gpasm and leaves the HEX, COD, LST and ERR files beside it.\n"
           "Options (/ or -, any case):\n"
           "  /q          quiet: no messages on the screen\n"
           "  /e+ /e-     error file on (default) or off\n"
           "  /l+ /l-     listing file on (default) or off\n"
           "  /x+ /x-     cross-reference file (accepted, none is made)\n"
           "  /c+ /c-     symbols case sensitive (default) or not\n"
           "  /pDEVICE    processor, e.g. /p16F84 or /pPIC16F84\n"
           "  /aFORMAT    HEX format INHX8M (default), INHX8S or INHX32\n"
           "  /dNAME[=V]  define a symbol\n"
           "  /rRADIX     default radix DEC, HEX or OCT\n"
           "  /w0 /w1 /w2 messages shown: all, warnings and errors, errors only\n"
           "A value may also follow as the next argument (/a INHX8M).\n";
}

} // namespace orb::mpasm
