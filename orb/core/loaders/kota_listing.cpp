// The KOTA assembler's listing, read by fixed 1-based columns: line numbers in 1-6, the
// address in 11-14, "-" in 15 on code lines followed by up to four words, "=0" in 11-12 on
// value lines, the symbol name from 17 and labels from 38.
#include <algorithm>
#include <cctype>

#include "orb/core/app/device_table.h"
#include "orb/core/app/text.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/loaders/text_file.h"

namespace orb::loaders {

namespace {

constexpr std::size_t MaxListingLine = 255;
constexpr std::size_t HeaderLines = 3;
constexpr std::size_t NameLimitColumn = 128; // names must start and end before it
constexpr std::size_t LabelColumn = 38;
constexpr std::size_t LabelLimitColumn = 127;

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// One listing line with blanks beyond its end, so that every column test sees a column.
class Columns {
public:
    explicit Columns(std::string_view line) : line_(line) {}

    std::size_t Length() const { return line_.size(); }
    char At(std::size_t column) const {
        return column - 1 < line_.size() ? line_[column - 1] : ' ';
    }
    std::string Text(std::size_t column, std::size_t width) const {
        std::string text;
        for (std::size_t c = column; c < column + width; ++c)
            text.push_back(At(c));
        return text;
    }
    bool Blank(std::size_t column, std::size_t width) const {
        for (std::size_t c = column; c < column + width; ++c)
            if (At(c) != ' ')
                return false;
        return true;
    }
    app::HexValue Hex(std::size_t column, std::size_t width) const {
        return app::ParseHex(Text(column, width));
    }
    std::string_view Raw() const { return line_; }

private:
    std::string_view line_;
};

// Columns 1-6 as a decimal number: blanks before the digits only; anything else gives 0.
std::int32_t LineNumber(const Columns& l) {
    std::size_t c = 1;
    while (c <= 6 && l.At(c) == ' ')
        ++c;
    std::int32_t value = 0;
    for (; c <= 6; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(l.At(c))))
            return 0;
        value = value * 10 + (l.At(c) - '0');
    }
    return value;
}

bool IsCodeLine(const Columns& l) {
    return l.Raw().find('-') == 14 && !l.Blank(17, 3);
}

bool IsDsLine(const Columns& l) {
    if (l.At(15) != '-' || !l.Blank(16, 3))
        return false;
    const std::size_t semicolon = l.Raw().find(';');
    const std::string part =
        app::Upper(l.Raw().substr(0, semicolon == std::string_view::npos ? 128 : semicolon + 1));
    return part.find("DS") != std::string::npos;
}

bool IsValueLine(const Columns& l) {
    return l.At(11) == '=' && l.At(12) == '0';
}

// Credits the words of a code line to their addresses. False for a malformed address or one
// beyond the image.
bool ReadCodeLine(const Columns& l, std::int32_t line, app::Workspace& ws) {
    const app::HexValue address = l.Hex(11, 4);
    if (address.Error)
        return false;
    std::size_t a = address.Value;
    for (std::size_t column : {17, 22, 27, 32}) {
        if (l.Blank(column, 4))
            break;
        if (a >= ws.ProgramImage.size())
            return false;
        ws.ProgramImage[a++].SourceLine = line;
    }
    return true;
}

// The symbol of a DS or value line: the name from column 17 on. False when it does not
// start and end before column 128.
bool ReadSymbolLine(const Columns& l, bool valueLine, app::Workspace& ws, std::size_t& count) {
    std::size_t start = 17;
    while (start < NameLimitColumn && IsBlankOrTab(l.At(start)))
        ++start;
    std::size_t end = start;
    while (end < NameLimitColumn && !IsBlankOrTab(l.At(end)))
        ++end;
    if (start >= NameLimitColumn || end >= NameLimitColumn)
        return false;
    const std::string name = l.Text(start, end - start);
    std::uint8_t kind = SymbolKindRegister;
    app::HexValue value;
    if (valueLine) {
        value = l.Hex(12, 4);
        if (l.Text(end, 20).find('.') != std::string::npos)
            kind = SymbolKindBit;
    } else {
        value = l.Hex(12, 3);
    }
    AddSymbol(ws, count, name, kind, value.Error ? 0 : value.Value);
    return true;
}

void ReadLabelLine(const Columns& l, app::Workspace& ws, std::size_t& count) {
    if (l.Length() < 7 || l.At(LabelColumn) == ';' || l.At(LabelColumn) == '\t')
        return;
    std::size_t end = LabelColumn;
    while (end <= LabelLimitColumn && !IsBlankOrTab(l.At(end)))
        ++end;
    const app::HexValue address = l.Hex(11, 4);
    // A blank in column 38 gives no name; AddLabel skips it so later labels stay reachable.
    AddLabel(ws, count, l.Text(LabelColumn, end - LabelColumn), address.Error ? 0 : address.Value);
}

} // namespace

bool ReadKotaListing(std::istream& in, app::Workspace& ws, std::size_t& symbolCount,
                     std::size_t& labelCount) {
    std::string text;
    for (std::size_t i = 0; i < HeaderLines; ++i)
        if (!ReadLine(in, text, MaxListingLine))
            return !in.bad();
    std::int32_t lineNumber = 0; // the last non-zero number of columns 1-6
    while (ReadLine(in, text, MaxListingLine)) {
        const Columns l(text);
        if (const std::int32_t n = LineNumber(l); n != 0)
            lineNumber = n;
        if (IsCodeLine(l)) {
            // A continuation line without its own number belongs to the line before.
            const std::int32_t line = l.Blank(5, 2) ? lineNumber - 1 : lineNumber;
            if (!ReadCodeLine(l, line, ws))
                return false;
        } else if (const bool ds = IsDsLine(l); ds || IsValueLine(l)) {
            if (!ReadSymbolLine(l, !ds, ws, symbolCount))
                return false;
        } else if (text.find("EEPROM") == std::string::npos) {
            ReadLabelLine(l, ws, labelCount);
        }
    }
    return !in.bad();
}

} // namespace orb::loaders
