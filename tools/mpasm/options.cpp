#include "tools/mpasm/options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "orb/core/app/text.h"

namespace orb::mpasm {

namespace {

constexpr const char* UnknownOption = "Error: Unknown option ";
constexpr const char* NoSource = "Error: No source file given";
// What follows the file and line of gpasm's message for an include file it cannot open.
constexpr std::string_view Marker = " : Cannot open file. Include file \"";

bool IsOption(std::string_view arg) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool IsHelp(std::string_view arg) {
    return OneOf(orb::app::Lower(arg), {"/?", "-?", "/h", "-h", "--help"});
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

Invocation ParseArguments(const std::vector<std::string>& args) {
    Invocation inv;
    std::string format = "inhx8m";
    std::string processor;
    std::string radix;
    std::string warnings;
    bool caseSensitive = true;
    bool macroExpansion = true;
    std::vector<std::string> defines;

    // The source is the last argument, unless the only argument asks for help.
    std::size_t optionCount = args.size();
    if (!args.empty() && !(args.size() == 1 && IsHelp(args[0]))) {
        inv.Source = args.back();
        optionCount = args.size() - 1;
    }
    for (std::size_t i = 0; i < optionCount; ++i) {
        const std::string& arg = args[i];
        if (IsHelp(arg)) {
            inv.Help = true;
            continue;
        }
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
        // gpasm has no counterpart for these: accepted and left without effect. No
        // cross-reference or object file is made (the HEX file always is), /s has nothing
        // to change, and the listing keeps the source's tabs whatever /t asks.
        case 'x':
        case 's':
            known = isSwitch;
            break;
        case 'o': // /o+, /o- or the object file's path
            break;
        case 't':
            known = IsDigits(rest);
            break;
        case 'm':
            known = isSwitch;
            macroExpansion = on;
            break;
        case 'c':
            known = isSwitch;
            caseSensitive = on;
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
    if (!macroExpansion)
        inv.GpasmArgs.push_back("--expand=OFF");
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

std::optional<MissingInclude> ParseMissingInclude(std::string_view gpasmLine) {
    // Error[105]   /p/A.ASM 3 : Cannot open file. Include file "X" not found.
    constexpr std::string_view End = "\" not found.";
    const std::size_t bracket = gpasmLine.find(']');
    const std::size_t marker = gpasmLine.find(Marker);
    if (gpasmLine.rfind("Error[", 0) != 0 || bracket == std::string_view::npos ||
        marker == std::string_view::npos || marker < bracket || !gpasmLine.ends_with(End) ||
        gpasmLine.size() < marker + Marker.size() + End.size())
        return std::nullopt;
    const std::string_view place =
        orb::app::Trim(gpasmLine.substr(bracket + 1, marker - bracket - 1));
    const std::size_t blank = place.rfind(' ');
    const std::optional<std::int64_t> line = blank == std::string_view::npos
                                                 ? std::nullopt
                                                 : orb::app::ParseDecimal(place.substr(blank + 1));
    if (!line || *line < 1 || *line > 1'000'000'000)
        return std::nullopt;
    MissingInclude missing;
    missing.File = std::string(place.substr(0, blank));
    missing.Line = std::max<int>(1, static_cast<int>(*line) - 1);
    const std::size_t name = marker + Marker.size();
    missing.Name = std::string(gpasmLine.substr(name, gpasmLine.size() - End.size() - name));
    return missing;
}

std::string MpasmErrorLine(std::string_view gpasmLine) {
    std::string line(gpasmLine);
    if (const std::optional<MissingInclude> missing = ParseMissingInclude(gpasmLine)) {
        const std::size_t bracket = line.find(']');
        return line.substr(0, bracket + 1) + " " + missing->File + " " +
               std::to_string(missing->Line) + line.substr(line.find(Marker));
    }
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

bool IsCaseMatchNote(std::string_view gpasmLine) {
    return gpasmLine.starts_with("Warning[231]") &&
           gpasmLine.ends_with(" : Found lower case match for include filename.");
}

std::string_view UsageText() {
    return "Usage: mpasm [options] file\n"
           "Assembles file with gpasm and leaves the HEX, COD, LST and ERR files beside it.\n"
           "Options (/ or -, any case):\n"
           "  /q          quiet: no messages on the screen\n"
           "  /e+ /e-     error file on (default) or off\n"
           "  /l+ /l-     listing file on (default) or off\n"
           "  /m+ /m-     macros expanded in the listing (default) or not\n"
           "  /x+ /x-     cross-reference file (accepted, none is made)\n"
           "  /o+ /o-     object file (accepted, none is made: the HEX file always is)\n"
           "  /s+ /s-     accepted, without effect\n"
           "  /tSIZE      listing tab size (accepted, the source's tabs are kept)\n"
           "  /c+ /c-     symbols case sensitive (default) or not\n"
           "  /pDEVICE    processor, e.g. /p16F84 or /pPIC16F84\n"
           "  /aFORMAT    HEX format INHX8M (default), INHX8S or INHX32\n"
           "  /dNAME[=V]  define a symbol\n"
           "  /rRADIX     default radix DEC, HEX or OCT\n"
           "  /w0 /w1 /w2 messages shown: all, warnings and errors, errors only\n"
           "  /? /h       this text (with a file: shown, then the file is assembled)\n"
           "A value may also follow as the next argument (/a INHX8M).\n"
           "Include file names are found without regard to case; a Windows path that\n"
           "does not exist is looked for by its base name on the include path (the\n"
           "source's folder, then gputils' headers), with a warning.\n";
}

} // namespace orb::mpasm
