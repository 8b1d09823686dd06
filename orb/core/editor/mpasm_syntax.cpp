#include "orb/core/editor/mpasm_syntax.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orb::editor {

namespace {

constexpr std::array<std::string_view, 33> CommonMnemonics = {
    "ADDWF", "ANDWF",  "CLRF",  "CLRW",  "COMF",  "DECF", "DECFSZ", "INCF",  "INCFSZ",
    "IORWF", "MOVF",   "MOVWF", "NOP",   "RLF",   "RRF",  "SUBWF",  "SWAPF", "XORWF",
    "BCF",   "BSF",    "BTFSC", "BTFSS", "ANDLW", "CALL", "CLRWDT", "GOTO",  "IORLW",
    "MOVLW", "OPTION", "RETLW", "SLEEP", "TRIS",  "XORLW"};
constexpr std::array<std::string_view, 4> FourteenBitMnemonics = {"ADDLW", "SUBLW", "RETURN",
                                                                  "RETFIE"};

constexpr std::array<std::string_view, 56> Directives = {
    "__CONFIG", "__IDLOCS", "__BADRAM", "__MAXRAM",  "BANKSEL",    "BANKISEL",  "PAGESEL",
    "CBLOCK",   "ENDC",     "CONSTANT", "DA",        "DATA",       "DB",        "DE",
    "DT",       "DW",       "#DEFINE",  "#UNDEFINE", "#INCLUDE",   "INCLUDE",   "#IF",
    "#IFDEF",   "#IFNDEF",  "#ELSE",    "#ENDIF",    "ELSE",       "END",       "ENDIF",
    "ENDM",     "ENDW",     "EQU",      "ERROR",     "ERRORLEVEL", "EXITM",     "EXPAND",
    "FILL",     "IF",       "IFDEF",    "IFNDEF",    "LIST",       "LOCAL",     "MACRO",
    "MESSG",    "NOEXPAND", "NOLIST",   "ORG",       "PAGE",       "PROCESSOR", "RADIX",
    "RES",      "SET",      "SPACE",    "SUBTITLE",  "TITLE",      "VARIABLE",  "WHILE"};

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '.' ||
           c == '?';
}

std::string Upper(std::string_view word) {
    std::string upper(word);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// A number: digits (hex by default, "0x1F", "1Fh", "101b", "17o"), ".10" (decimal), or a
// radix letter and a quoted value (H'1F', D'10', B'1010', O'17', A'c').
bool IsNumber(std::string_view word) {
    if (word.empty())
        return false;
    if (word.front() == '.')
        return word.size() > 1 && std::all_of(word.begin() + 1, word.end(), [](char c) {
                   return std::isdigit(static_cast<unsigned char>(c));
               });
    return std::isdigit(static_cast<unsigned char>(word.front())) != 0;
}

bool IsRadixLetter(char c) {
    return std::string_view("HhDdBbOoAaQq").find(c) != std::string_view::npos;
}

} // namespace

std::vector<SyntaxSpan> ClassifyMpasmLine(std::string_view line,
                                          std::optional<app::CoreFamilyKind> coreFamily) {
    std::vector<SyntaxSpan> spans;
    std::size_t i = 0;
    bool firstWord = true; // the first word of the statement after any label
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';') {
            spans.push_back({i, line.size() - i, SyntaxClass::Comment});
            break;
        }
        if (c == '"' || c == '\'' ||
            (IsRadixLetter(c) && i + 1 < line.size() && line[i + 1] == '\'' &&
             (i == 0 || !IsWordChar(line[i - 1])))) {
            // A string, or a quoted number whose radix letter comes first.
            const bool number = c != '"' && c != '\'';
            const char quote = number ? '\'' : c;
            std::size_t end = i + (number ? 2 : 1);
            while (end < line.size() && line[end] != quote)
                ++end;
            end = std::min(end + 1, line.size());
            spans.push_back({i, end - i, number ? SyntaxClass::Number : SyntaxClass::String});
            i = end;
            continue;
        }
        if (!IsWordChar(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && IsWordChar(line[end]))
            ++end;
        const std::string_view word = line.substr(i, end - i);
        const std::string upper = Upper(word);
        SyntaxClass cls = SyntaxClass::Default;
        if (IsNumber(word)) {
            cls = SyntaxClass::Number;
        } else if (Contains(Directives, upper)) {
            cls = SyntaxClass::Directive;
        } else if (firstWord && (Contains(CommonMnemonics, upper) ||
                                 (coreFamily != app::CoreFamilyKind::Baseline12 &&
                                  Contains(FourteenBitMnemonics, upper)))) {
            cls = SyntaxClass::Mnemonic;
        } else if (i == 0) {
            cls = SyntaxClass::Label; // a name in the first column is a label
            if (end < line.size() && line[end] == ':')
                ++end;
        }
        if (cls != SyntaxClass::Default)
            spans.push_back({i, end - i, cls});
        if (cls == SyntaxClass::Directive && (upper == "INCLUDE" || upper == "#INCLUDE")) {
            // The file name, quoted or in angle brackets or bare, up to a comment.
            std::size_t from = end;
            while (from < line.size() && std::isspace(static_cast<unsigned char>(line[from])))
                ++from;
            std::size_t to = line.find(';', from);
            to = to == std::string_view::npos ? line.size() : to;
            while (to > from && std::isspace(static_cast<unsigned char>(line[to - 1])))
                --to;
            if (to > from)
                spans.push_back({from, to - from, SyntaxClass::String});
            end = to;
        }
        if (cls != SyntaxClass::Label)
            firstWord = false;
        i = end;
    }
    return spans;
}

} // namespace orb::editor
