// The mpasm command's rules: MPASM command-line options mapped onto gputils' gpasm, the
// names of the files it leaves beside the source, and gpasm's error file rewritten in
// MPASM's format. main.cpp runs them; the tests call them directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb::mpasm {

struct Invocation {
    std::string Source;                 // the source file as given
    std::vector<std::string> GpasmArgs; // gpasm options, without output, include and source
    std::vector<std::string> Errors;    // option errors, as MPASM error lines
    bool ErrorFile = true;              // /e+ (default) or /e-
    bool ListFile = true;               // /l+ (default) or /l-
    bool Quiet = false;                 // /q: nothing on standard output
    bool Help = false;                  // /?, /h or --help (alone: only the usage is shown)
};

// Reads mpasm's arguments (argv[1] onwards): options start with '/' or '-' and are read
// in any case; the last argument is the source file. Values may follow an option letter
// directly (/pPIC16F84) or as the next argument (/a INHX8M).
Invocation ParseArguments(const std::vector<std::string>& args);

// The extension of each output file for this source: lower case (".hex") when the
// source's extension holds a lower-case letter, else upper case (".HEX").
std::string OutputExtension(std::string_view source, std::string_view upperExtension);

// An include file gpasm could not open, from its message in gpasm's error file
// (Error[105]): the file holding the directive as gpasm names it, the directive's line
// and the name as written. gpasm gives such messages the number of the line after the
// directive; Line is the directive's own.
struct MissingInclude {
    std::string File;
    int Line = 0;
    std::string Name;
};
std::optional<MissingInclude> ParseMissingInclude(std::string_view gpasmLine);

// One line of gpasm's error file in MPASM's form: a single blank after the kind and
// code, a closing `: "X"` written as ` (X)`, and a missing include file reported on the
// directive's line.
std::string MpasmErrorLine(std::string_view gpasmLine);

// True for gpasm's note that an include file was found by its lower-case name. MPASM
// found include files without regard to case, so for its sources that is no warning.
bool IsCaseMatchNote(std::string_view gpasmLine);

// The usage text of /?.
std::string_view UsageText();

} // namespace orb::mpasm
