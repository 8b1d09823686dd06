#include "orb/core/loaders/debug_info.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::loaders {
namespace {

// A listing line from text pieces at 1-based columns, blanks between them.
std::string Row(std::initializer_list<std::pair<std::size_t, std::string>> pieces) {
    std::string line;
    for (const auto& [column, text] : pieces) {
        if (line.size() < column - 1)
            line.resize(column - 1, ' ');
        line.replace(column - 1, text.size(), text);
    }
    return line + "\n";
}

// Three header lines, skipped: read as a listing line the last would add a label.
const std::string ListingHeader =
    "KOTA listing\n\n" + Row({{1, "LINE"}, {11, "ADDR"}, {38, "SOURCE"}});

// A COD file made block by block: the directory first, then symbol and line blocks.
class CodBuilder {
public:
    using Block = std::array<std::uint8_t, 512>;

    CodBuilder() : blocks_(1) {}

    void SetDirectory(std::size_t offset, std::uint16_t value) { Put16(blocks_[0], offset, value); }

    // Short symbol table entries (16 bytes, 32 a block) in new blocks.
    void ShortSymbols(const std::vector<std::tuple<std::string, std::uint8_t, std::uint16_t>>& s) {
        const std::size_t first = blocks_.size();
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i % 32 == 0)
                blocks_.emplace_back();
            Block& b = blocks_.back();
            const std::size_t at = (i % 32) * 16;
            const auto& [name, type, value] = s[i];
            b[at] = static_cast<std::uint8_t>(name.size()); // a longer name keeps 12 bytes
            std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12),
                        b.begin() + static_cast<long>(at) + 1);
            b[at + 13] = type;
            Put16(b, at + 14, value);
        }
        SetDirectory(426, static_cast<std::uint16_t>(first));
        SetDirectory(428, static_cast<std::uint16_t>(blocks_.size() - 1));
    }

    struct LineEntry {
        std::uint8_t File;
        std::uint8_t Flags;
        std::uint16_t Line;
        std::uint16_t Address;
    };
    // Line table entries (6 bytes, 85 a block) in new blocks.
    void Lines(const std::vector<LineEntry>& entries) {
        const std::size_t first = blocks_.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i % 85 == 0)
                blocks_.emplace_back();
            Block& b = blocks_.back();
            const std::size_t at = (i % 85) * 6;
            b[at] = entries[i].File;
            b[at + 1] = entries[i].Flags;
            Put16(b, at + 2, entries[i].Line);
            Put16(b, at + 4, entries[i].Address);
        }
        SetDirectory(434, static_cast<std::uint16_t>(first));
        SetDirectory(436, static_cast<std::uint16_t>(blocks_.size() - 1));
    }

    std::string Bytes() const {
        std::string out;
        for (const Block& b : blocks_)
            out.append(reinterpret_cast<const char*>(b.data()), b.size());
        return out;
    }

private:
    static void Put16(Block& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::vector<Block> blocks_;
};

class DebugInfoTest : public ::testing::Test {
protected:
    DebugInfoTest() {
        ws.SourceFileName = dir.File("prog.asm");
        ws.Device.Registers[0] = {"STATUS", 0x03, 0x18, 0xF0};
        ws.Device.Registers[1] = {"+OPTION", 0x81, 0xFF, 0xF0};
        ws.Device.Registers[2] = {"PORTB", 0x06, 0, 0xF2};
    }

    bool LoadListing(const std::string& body) {
        ws.Config.SourceType = 0;
        dir.Write("prog.LST", ListingHeader + body);
        return LoadDebugInfo(ws, ui);
    }
    bool LoadCod(const CodBuilder& cod) {
        ws.Config.SourceType = 1;
        dir.Write("prog.COD", cod.Bytes());
        return LoadDebugInfo(ws, ui);
    }
    std::vector<std::string> SymbolNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < MaxTableEntries && !ws.SymbolTable[i].Name.empty(); ++i)
            names.push_back(ws.SymbolTable[i].Name);
        return names;
    }
    const app::SymbolRecord* Symbol(const std::string& name) const {
        for (const app::SymbolRecord& s : ws.SymbolTable)
            if (s.Name == name)
                return &s;
        return nullptr;
    }

    orb::testing::TempDir dir;
    orb::testing::RecordingUiPort ui;
    app::Workspace ws;
};

TEST_F(DebugInfoTest, KotaCodeLinesMapWordsToTheirLines) {
    EXPECT_TRUE(LoadListing(
        Row({{5, "12"}, {11, "0005"}, {15, "-"}, {17, "0C05"}, {22, "0025"}, {38, "movlw 5"}}) +
        Row({{11, "0010"}, {15, "-"}, {17, "0A00"}, {22, "0A01"}, {27, "0A02"}, {32, "0A03"}}) +
        Row({{4, "100"}, {11, "0020"}, {15, "-"}, {17, "0000"}, {22, "    "}, {27, "0001"}})));
    EXPECT_EQ(LineOfAddress(ws, 5), 12);
    EXPECT_EQ(LineOfAddress(ws, 6), 12);
    EXPECT_EQ(LineOfAddress(ws, 7), -1);
    for (int a = 0x10; a <= 0x13; ++a)
        EXPECT_EQ(LineOfAddress(ws, a), 11) << a; // columns 5-6 blank: the line before
    EXPECT_EQ(LineOfAddress(ws, 0x14), -1);
    EXPECT_EQ(LineOfAddress(ws, 0x20), 100);
    EXPECT_EQ(LineOfAddress(ws, 0x21), -1); // a blank field ends the words
    EXPECT_EQ(AddressOfLine(ws, 12), 5);
    EXPECT_EQ(AddressOfLine(ws, 11), 0x10);
    EXPECT_EQ(AddressOfLine(ws, 13), -1);
    EXPECT_EQ(AddressOfLine(ws, -1), -1);
    EXPECT_EQ(LineOfAddress(ws, 0x2002), -1);
    EXPECT_EQ(LineOfAddress(ws, -5), -1);
}

TEST_F(DebugInfoTest, KotaSymbolsLabelsAndIgnoredLines) {
    EXPECT_TRUE(LoadListing(
        // DS: value from columns 12-14, columns 17-19 blank
        Row({{6, "3"}, {12, "00C"}, {15, "-"}, {17, "    TEMP"}, {26, "ds 1 ; scratch"}}) +
        // values: kind by a "." after the name
        Row({{6, "4"}, {11, "=0003"}, {17, "COUNT"}, {24, "equ 3"}}) +
        Row({{6, "5"}, {11, "=0001"}, {17, "LED"}, {24, "equ RB.1"}}) +
        Row({{6, "6"}, {11, "=00ZZ"}, {17, "BAD"}, {24, "equ what"}}) +
        // EEPROM lines add nothing, though column 38 holds a word
        Row({{6, "7"}, {11, "2100"}, {17, "EEPROM"}, {38, "EEDATA"}}) +
        // labels from column 38; ";" or a tab there, or a short line, add none
        Row({{6, "8"}, {11, "0003"}, {38, "LOOP"}, {43, "; wait"}}) +
        Row({{6, "9"}, {11, "00x3"}, {38, "ODD"}}) + Row({{5, "10"}, {38, "; comment"}}) +
        Row({{5, "11"}, {38, "\tTAB"}}) + Row({{5, "12"}, {30, "x"}}) + Row({{1, "13"}}) +
        Row({{5, "14"}, {11, "0007"}, {38, "DONE"}}) +
        Row({{5, "15"}, {11, "0008"}, {38, std::string(40, 'N') + " ; names keep 32"}})));
    ASSERT_NE(Symbol("TEMP"), nullptr);
    EXPECT_EQ(Symbol("TEMP")->Value, 0x0C);
    EXPECT_EQ(Symbol("TEMP")->Kind, 0xF6);
    ASSERT_NE(Symbol("COUNT"), nullptr);
    EXPECT_EQ(Symbol("COUNT")->Value, 3);
    EXPECT_EQ(Symbol("COUNT")->Kind, 0xF6);
    ASSERT_NE(Symbol("LED"), nullptr);
    EXPECT_EQ(Symbol("LED")->Kind, 0xF3);
    ASSERT_NE(Symbol("BAD"), nullptr);
    EXPECT_EQ(Symbol("BAD")->Value, 0); // a malformed value gives 0
    // The device registers follow the file's symbols, without "+" names.
    EXPECT_EQ(SymbolNames(),
              (std::vector<std::string>{"TEMP", "COUNT", "LED", "BAD", "STATUS", "PORTB"}));
    EXPECT_EQ(Symbol("PORTB")->Kind, 0xF2);
    EXPECT_EQ(Symbol("PORTB")->Value, 6);

    ASSERT_EQ(CountLabels(ws), 4u);
    EXPECT_EQ(ws.LabelTable[0].Name, "LOOP");
    EXPECT_EQ(ws.LabelTable[0].Address, 3);
    EXPECT_EQ(ws.LabelTable[1].Name, "ODD");
    EXPECT_EQ(ws.LabelTable[1].Address, 0); // a malformed address gives 0
    EXPECT_EQ(ws.LabelTable[2].Name, "DONE");
    EXPECT_EQ(ws.LabelTable[3].Name, std::string(32, 'N'));
    EXPECT_EQ(ui.GotoLabelCounts, std::vector<std::size_t>{4});
}

TEST_F(DebugInfoTest, KotaLineNumbersAreDigitsAfterBlanksAndNothingElse) {
    struct Case {
        const char* Columns1To6;
        int Line; // credited to the code line at address 5, after a line numbered 7
    };
    const Case cases[] = {
        {"    12", 12}, {"000012", 12}, {"   12x", 7}, {"  12 3", 7},
        {"  1x12", 7},  {"\t   12", 7}, {"  +12 ", 7}, {"12abcd", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Columns1To6);
        EXPECT_TRUE(LoadListing(Row({{6, "7"}, {11, "0004"}, {15, "-"}, {17, "0C05"}}) +
                                Row({{1, c.Columns1To6}, {11, "0005"}, {15, "-"}, {17, "0C05"}})));
        EXPECT_EQ(LineOfAddress(ws, 5), c.Line);
    }
}

TEST_F(DebugInfoTest, KotaDsSearchAndBitWindowBoundaries) {
    struct Case {
        const char* What;
        std::string Line;
        std::uint8_t Kind; // of symbol X; 0 when the line adds no symbol X
    };
    const std::string ds = Row({{6, "3"}, {12, "00C"}, {15, "-"}, {20, "X"}});
    auto dsWith = [&](std::size_t column, const std::string& text) {
        return Row({{6, "3"}, {12, "00C"}, {15, "-"}, {20, "X"}, {column, text}});
    };
    // A value line: X in column 17, the blank ending it in column 18; the window for "."
    // is columns 18-37.
    auto valueWith = [&](std::size_t column) {
        return Row({{6, "4"}, {11, "=0001"}, {17, "X"}, {column, "."}});
    };
    const Case cases[] = {
        {"DS before the ;", dsWith(30, "ds 1 ; scratch"), SymbolKindRegister},
        {"DS as the last characters before the ;", dsWith(30, "res ds;"), SymbolKindRegister},
        {"DS only after the ;", dsWith(30, "res 1 ; ds"), 0},
        {"no ;, DS within 128 characters", dsWith(126, "DS"), SymbolKindRegister},
        {"no ;, DS past 128 characters", dsWith(128, "DS"), 0},
        {". at the last column of the window", valueWith(37), SymbolKindBit},
        {". one past the window", valueWith(38), SymbolKindRegister},
        {". after the blank ending the name", valueWith(19), SymbolKindBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(LoadListing(c.Line));
        const app::SymbolRecord* x = Symbol("X");
        EXPECT_EQ(x ? x->Kind : 0, c.Kind);
    }
}

TEST_F(DebugInfoTest, KotaLinesThatEndTheLoad) {
    const std::string code = Row({{5, "1"}, {11, "0000"}, {15, "-"}, {17, "0C05"}});
    const std::string lastLabel = Row({{6, "9"}, {11, "0001"}, {38, "LATE"}});
    const std::string bad[] = {
        Row({{5, "2"}, {11, "00G5"}, {15, "-"}, {17, "0C05"}}),               // address
        Row({{5, "2"}, {11, "2001"}, {15, "-"}, {17, "0C05"}, {22, "0C06"}}), // past 0x2001
        Row({{5, "2"}, {11, "=0003"}, {130, "LATE"}}),                        // name too far
        Row({{5, "2"}, {11, "=0003"}, {120, "LONGNAME"}}),                    // ends too late
        Row({{5, "2"}, {12, "00C"}, {15, "-"}, {128, "DS"}, {131, ";"}}),     // DS, no name
    };
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(
            LoadListing(Row({{6, "1"}, {11, "0000"}, {38, "START"}}) + code + line + lastLabel));
        EXPECT_EQ(LineOfAddress(ws, 0), 1); // what was read before stays
        EXPECT_EQ(CountLabels(ws), 1u);
        EXPECT_TRUE(ws.LabelTable[1].Name.empty());
    }
    EXPECT_TRUE(ws.SymbolTable[0].Name.empty()); // no device registers after a failure
}

TEST_F(DebugInfoTest, CodWithoutLineTableShowsTheMessageAndFails) {
    CodBuilder cod;
    cod.ShortSymbols({{"COUNT", 47, 0x0C}});
    ui.BusyCursor.clear();
    EXPECT_FALSE(LoadCod(cod));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text,
              "Line Source info not generated by MPC!\nDebugging not possible.");
    EXPECT_EQ(ui.Messages[0].Icon, MessageIcon::Error);
    EXPECT_EQ(ui.Messages[0].Buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});
    EXPECT_EQ(ui.BusyCursor, std::vector<bool>{false});
    EXPECT_EQ(ws.SymbolTable[0].Name, "COUNT");
    EXPECT_TRUE(ws.SymbolTable[1].Name.empty());
}

TEST_F(DebugInfoTest, CodSymbolTypesAndLineEntries) {
    CodBuilder cod;
    cod.ShortSymbols({{"R0", 0, 1},
                      {"R13", 13, 2},
                      {"R139", 139, 3},
                      {"start", 46, 0x10},
                      {"func", 18, 0x20},
                      {"skipped", 5, 4},
                      {"A_VERY_LONG_NAME", 47, 5}}); // cut to the 12 name bytes
    cod.Lines({
        {0, 0x00, 10, 0x10},
        {0, 0x10, 11, 0x11},
        {0, 0x40, 12, 0x12},
        {0, 0x80, 13, 0x13},
        {0, 0xC0, 14, 0x14},
        {1, 0x80, 15, 0x15},
        {0, 0x04, 16, 0x16},
        {0, 0x90, 17, 0x17},
        {0, 0x80, 0, 0x18},
        {0, 0x80, 19, 0x19},
        {0, 0x80, 20, 0x19},   // the later entry wins
        {0, 0x80, 21, 0x2100}, // data EEPROM: skipped
        {0, 0x80, 22, 0x21FF},
        {0, 0x80, 23, 0x2000}, // __idlocs: skipped
        {0, 0x80, 24, 0x2001},
        {0, 0x80, 25, 0x2003},
        {0, 0x80, 26, 0x2007}, // __config: skipped
        {0, 0x80, 27, 0x1FFF},
    });
    EXPECT_TRUE(LoadCod(cod));
    EXPECT_EQ(SymbolNames(),
              (std::vector<std::string>{"R0", "R13", "R139", "A_VERY_LONG_", "STATUS", "PORTB"}));
    EXPECT_EQ(Symbol("R139")->Kind, 139);
    EXPECT_EQ(Symbol("R139")->Value, 3);
    ASSERT_EQ(CountLabels(ws), 2u);
    EXPECT_EQ(ws.LabelTable[0].Name, "start");
    EXPECT_EQ(ws.LabelTable[0].Address, 0x10);
    EXPECT_EQ(ws.LabelTable[1].Address, 0x20);
    for (int a = 0x10; a <= 0x14; ++a)
        EXPECT_EQ(LineOfAddress(ws, a), a - 6) << a;
    for (int a = 0x15; a <= 0x18; ++a)
        EXPECT_EQ(LineOfAddress(ws, a), -1) << a; // include file, flags 0x04 and 0x90, line 0
    EXPECT_EQ(LineOfAddress(ws, 0x19), 20);
    EXPECT_EQ(LineOfAddress(ws, 0x2000), -1);
    EXPECT_EQ(LineOfAddress(ws, 0x2001), -1);
    EXPECT_EQ(LineOfAddress(ws, 0x1FFF), 27);
}

TEST_F(DebugInfoTest, CodLineAddressPastTheImageOrMissingBlocksFail) {
    CodBuilder past;
    past.Lines({{0, 0x80, 5, 0x05}, {0, 0x80, 6, 0x2008}});
    EXPECT_FALSE(LoadCod(past));
    EXPECT_EQ(LineOfAddress(ws, 5), 5);

    CodBuilder missing;
    missing.Lines({{0, 0x80, 5, 0x05}});
    missing.SetDirectory(436, 40); // line blocks up to 40, but the file ends at 1
    EXPECT_FALSE(LoadCod(missing));

    CodBuilder directoryOnly;
    directoryOnly.SetDirectory(434, 1); // line block 1 is not in the file
    directoryOnly.SetDirectory(436, 1);
    EXPECT_FALSE(LoadCod(directoryOnly));

    dir.Write("prog.COD", "short");
    EXPECT_FALSE(LoadDebugInfo(ws, ui));
}

TEST_F(DebugInfoTest, TablesKeepTheFirst1023Records) {
    std::vector<std::tuple<std::string, std::uint8_t, std::uint16_t>> entries;
    for (int i = 0; i < 1100; ++i)
        entries.emplace_back("L" + std::to_string(i), 46, i);
    for (int i = 0; i < 1100; ++i)
        entries.emplace_back("S" + std::to_string(i), 47, i);
    CodBuilder cod;
    cod.ShortSymbols(entries);
    cod.Lines({{0, 0x80, 1, 0}});
    EXPECT_TRUE(LoadCod(cod));
    EXPECT_EQ(CountLabels(ws), 1023u);
    EXPECT_EQ(ws.LabelTable[1022].Name, "L1022");
    EXPECT_TRUE(ws.LabelTable[1023].Name.empty());
    EXPECT_EQ(ui.GotoLabelCounts, std::vector<std::size_t>{1023});
    const std::vector<std::string> names = SymbolNames();
    ASSERT_EQ(names.size(), 1023u); // the device registers found no room either
    EXPECT_EQ(names.back(), "S1022");
    EXPECT_TRUE(ws.SymbolTable[1023].Name.empty());
}

TEST_F(DebugInfoTest, NoSourceGivesTheDeviceRegistersOnly) {
    ws.Config.SourceType = 4;
    ws.ProgramImage[9].SourceLine = 4;
    ws.ProgramImage[9].Breakpoint = 1;
    ws.LabelTable[0] = {"OLD", 1};
    EXPECT_TRUE(LoadDebugInfo(ws, ui));
    EXPECT_EQ(SymbolNames(), (std::vector<std::string>{"STATUS", "PORTB"}));
    EXPECT_EQ(CountLabels(ws), 0u);
    EXPECT_EQ(ws.ProgramImage[9].SourceLine, -1);
    EXPECT_EQ(ws.ProgramImage[9].Breakpoint, 0);
    EXPECT_EQ(ui.GotoLabelCounts, std::vector<std::size_t>{0});
}

TEST_F(DebugInfoTest, WatchListIsResolvedAgainstTheNewSymbols) {
    ws.WatchTable[0] = {"COUNT", 0, 0, 0, 0, 0};
    ws.WatchTable[1] = {"count", 0, 0, 0, 0, 0};   // case matters
    ws.WatchTable[2] = {"GONE", 0, 0x55, 0, 0, 1}; // resolved before, symbol gone
    ws.WatchTable[3] = {"RAW", 0, 0x66, 0, 0, 2};  // another mark stays
    ws.WatchTable[4] = {"STATUS", 0, 0, 0, 0, 2};  // a device register resolves
    ws.WatchTable[6] = {"HIDDEN", 0, 0, 0, 0, 1};  // after the end mark: untouched
    EXPECT_TRUE(LoadListing(Row({{6, "4"}, {11, "=000C"}, {17, "COUNT"}, {24, "equ 12"}}) +
                            Row({{6, "5"}, {11, "=000D"}, {17, "HIDDEN"}})));
    EXPECT_EQ(ws.WatchTable[0].Value, 0x0C);
    EXPECT_EQ(ws.WatchTable[0].Flag, 1);
    EXPECT_EQ(ws.WatchTable[1].Flag, 0);
    EXPECT_EQ(ws.WatchTable[2].Flag, 0);
    EXPECT_EQ(ws.WatchTable[2].Value, 0x55);
    EXPECT_EQ(ws.WatchTable[3].Flag, 2);
    EXPECT_EQ(ws.WatchTable[4].Flag, 1);
    EXPECT_EQ(ws.WatchTable[4].Value, 3);
    EXPECT_EQ(ws.WatchTable[6].Flag, 1);
    EXPECT_EQ(ws.WatchTable[6].Value, 0);
}

TEST_F(DebugInfoTest, LoadFileOnlyHalfSetsTheFlagsAndReportsFailure) {
    ws.Config.SourceType = 1; // no COD file exists
    ws.NeedsBuild = true;
    ws.NeedsBringUp = false;
    EXPECT_FALSE(LoadFileOnlyDebugInfo(ws, ui));
    EXPECT_EQ(ws.DebugFocus, app::DebugFocusView::CodeWindow);
    EXPECT_FALSE(ws.NeedsBuild);
    EXPECT_TRUE(ws.NeedsBringUp);
    EXPECT_EQ(ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});
    ASSERT_EQ(ui.Statuses.size(), 1u);
    EXPECT_EQ(ui.Statuses[0].Text, ErrorParsingDebugFile);
    EXPECT_EQ(ui.Statuses[0].Colour, StatusColour::Error);

    dir.Write("prog.cod", [] {
        CodBuilder c;
        c.Lines({{0, 0x80, 3, 0}});
        return c.Bytes();
    }()); // the lower-case name is found when the upper-case one is missing
    EXPECT_TRUE(LoadFileOnlyDebugInfo(ws, ui));
    EXPECT_EQ(LineOfAddress(ws, 0), 3);
    EXPECT_EQ(ui.Statuses.size(), 1u);
}

} // namespace
} // namespace orb::loaders
