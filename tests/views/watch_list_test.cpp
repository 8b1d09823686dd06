// AddWatch, the watch lines, radix changes, deleting, the edit address and the
// resolution of the list against the symbols.
#include <gtest/gtest.h>

#include "orb/core/loaders/debug_info.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/watch_list.h"
#include "tests/support/recording_ui_port.h"

namespace orb::views {
namespace {

using enum app::CoreFamilyKind;
struct WatchTest : ::testing::Test {
    app::Workspace ws;
    testing::RecordingUiPort ui;
    WatchRadix radix = WatchRadix::Default;

    WatchTest() {
        ws.Device.RamStart = 0x07;
        ws.Device.RamEnd = 0x1F;
        ws.SymbolTable[0] = {"PORTB", 0xF0, 0x06, 7, 8, 0};
        ws.SymbolTable[1] = {"COUNT", 0xF6, 0x0C, 0, 0, 0};
    }
    bool Add(std::string_view text) { return AddWatch(ws, ui, text, radix); }
    std::vector<std::string> Lines() { return WatchLines(ws); }
};

TEST_F(WatchTest, AddressForms) {
    struct Case {
        const char* Text;
        const char* Status; // nullptr: added
    } cases[] = {
        {"!1F", nullptr},
        {"!03", nullptr},
        {"!20", "Invalid address!"},
        {"!XY", "Invalid address!"},
        {"!0C.8", "Bit > 7 !"},
        {"!0C.G", "Invalid bit!"},
        {"!0C.", "Invalid bit!"},
        {"!06.3", nullptr},
    };
    for (const Case& c : cases) {
        const std::size_t before = WatchCount(ws);
        EXPECT_EQ(Add(c.Text), c.Status == nullptr) << c.Text;
        EXPECT_EQ(WatchCount(ws), before + (c.Status ? 0 : 1)) << c.Text;
        EXPECT_EQ(ui.LastStatus(), c.Status ? c.Status : "Ready.") << c.Text;
        EXPECT_EQ(ui.Statuses.back().Colour, c.Status ? StatusColour::Error : StatusColour::Normal);
    }
    EXPECT_EQ(ws.WatchTable[0].Name, "1F");
    EXPECT_EQ(ws.WatchTable[0].Kind, KindHex);
    EXPECT_EQ(ws.WatchTable[0].Flag, FlagAddress);
    const app::WatchEntry& bit = ws.WatchTable[2];
    EXPECT_EQ(bit.Name, "06.3");
    EXPECT_EQ(bit.Kind, KindBitOfRegister);
    EXPECT_EQ(bit.Value, 0x06 | 3 << 9);
    EXPECT_TRUE(ws.WatchTable[3].Name.empty());
    EXPECT_TRUE(ui.IsShowing(View::Watch));
    EXPECT_TRUE(ws.ValuesStale.Watch);
    // The second range's end is the limit when there is one.
    ws.Device.Ram1Start = 0xA0;
    ws.Device.Ram1End = 0xBF;
    EXPECT_TRUE(Add("!BF"));
}

TEST_F(WatchTest, SymbolForms) {
    EXPECT_TRUE(Add("\t\tPORTB ; the port"));
    EXPECT_TRUE(Add("COUNT.2"));
    EXPECT_TRUE(Add("FOO.3"));
    EXPECT_FALSE(Add("PORTB.9"));
    EXPECT_EQ(ui.LastStatus(), BitTooHighText);
    EXPECT_FALSE(Add(" \t "));
    EXPECT_FALSE(Add(""));
    ASSERT_EQ(WatchCount(ws), 3u);
    const app::WatchEntry& port = ws.WatchTable[0];
    EXPECT_EQ(port.Name, "PORTB");
    EXPECT_EQ(port.Word1, 7); // the symbol record copied whole
    EXPECT_EQ(port.Flag, FlagSymbol);
    EXPECT_EQ(ws.WatchTable[1].Name, "COUNT.2");
    EXPECT_EQ(ws.WatchTable[1].Kind, KindBitOfRegister);
    EXPECT_EQ(ws.WatchTable[1].Value, 0x0C | 2 << 9);
    EXPECT_EQ(ws.WatchTable[2].Name, "FOO");
    EXPECT_EQ(ws.WatchTable[2].Flag, FlagNotKnown);
    EXPECT_EQ(Lines()[2], "FOO: not known");
    // Names are cut to 32 characters, texts to 80 before anything else.
    EXPECT_TRUE(Add(std::string(40, 'Q')));
    EXPECT_EQ(ws.WatchTable[3].Name, std::string(32, 'Q'));
    EXPECT_FALSE(Add(std::string(80, ' ') + "PORTB"));
}

// Names that would vanish or corrupt the project file are refused like a bad address.
TEST_F(WatchTest, NamesTheProjectFileCannotKeepAreRefused) {
    ws.SymbolTable[2] = {"ENDOFWATCHSYMBOLS", 0xF0, 0x0D, 0, 0, 0}; // a legal label
    for (const char* text : {".3", "ENDOFWATCHSYMBOLS", "ENDOFWATCHSYMBOLS.1", "FOO\rBAR",
                             "\rENDOFWATCHSYMBOLS", "A\x7F", "B\x01.2"}) {
        ui.Beeps.clear();
        EXPECT_FALSE(Add(text)) << text;
        EXPECT_EQ(ui.LastStatus(), "Invalid symbol!") << text;
        EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
        EXPECT_EQ(ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});
    }
    EXPECT_EQ(WatchCount(ws), 0u);
    // Near misses are names like any other.
    EXPECT_TRUE(Add("ENDOFWATCHSYMBOLSX"));
    EXPECT_TRUE(Add("endofwatchsymbols"));
    EXPECT_EQ(WatchCount(ws), 2u);
}

TEST_F(WatchTest, FullListRefusesThe1024th) {
    for (std::size_t i = 0; i < 1022; ++i)
        ws.WatchTable[i] = {"!00", KindHex, 0, 0, 0, FlagAddress};
    EXPECT_TRUE(Add("!01"));
    EXPECT_EQ(WatchCount(ws), 1023u);
    ui.Beeps.clear();
    EXPECT_FALSE(Add("!02"));
    EXPECT_EQ(ui.LastStatus(), WatchListFullText);
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Normal);
    EXPECT_EQ(ui.Beeps.size(), 1u);
    EXPECT_EQ(WatchCount(ws), 1023u);
}

TEST_F(WatchTest, RadixOverridesTheKindOnceThenDefault) {
    radix = WatchRadix::DecReg;
    EXPECT_TRUE(Add("PORTB"));
    EXPECT_EQ(ws.WatchTable[0].Kind, KindDecimal);
    EXPECT_EQ(radix, WatchRadix::Default);
    EXPECT_TRUE(Add("PORTB"));
    EXPECT_EQ(ws.WatchTable[1].Kind, 0xF0);
    radix = WatchRadix::Value;
    EXPECT_FALSE(Add("!99"));
    EXPECT_EQ(radix, WatchRadix::Value); // kept when nothing was added
}

TEST_F(WatchTest, LineFormats) {
    auto& r = ws.Target.FileRegisters;
    r[0x06] = 0x3C;
    r[0x0C] = 0x34;
    r[0x0D] = 0x12;
    r[0x0E] = 0x1AB;
    r[0x1F] = 0x20;
    struct Case {
        app::WatchEntry Entry;
        app::CoreFamilyKind Core;
        const char* Line;
    } cases[] = {
        {{"PORTB", 0xF0, 0x06, 0, 0, 1}, Baseline12, "PORTB: 3Ch"},
        {{"A", 0x02, 0x06, 0, 0, 1}, Baseline12, "A: 3Ch"},
        {{"A", 0x01, 0x06, 0, 0, 1}, Baseline12, "A: 3Ch"},
        {{"A", 0xF6, 0x06, 0, 0, 1}, Baseline12, "A: 3Ch"},
        {{"A", 0x55, 0x06, 0, 0, 2}, Baseline12, "A: 3Ch"},
        {{"D", 0x04, 0x06, 0, 0, 1}, Baseline12, "D: 60"},
        {{"T", 0xF1, 0x0E, 0, 0, 1}, Baseline12, "T: 1ABh"},
        {{"W", 0xF4, 0x0C, 0, 0, 1}, Baseline12, "W: 1234h"},
        {{"W", 0x03, 0x0C, 0, 0, 1}, Baseline12, "W: 1234h"},
        {{"B", 0xF2, 0x06, 0, 0, 1}, Baseline12, "B: 00111100b"},
        {{"06.3", 0x69, 0x06 | 3 << 9, 0, 0, 2}, Baseline12, "06.3: 1b"},
        {{"06.0", 0x69, 0x06, 0, 0, 2}, Baseline12, "06.0: 0b"},
        // F3 packs the bit above the register: 5 bits of register on the 12-bit core, 7 on
        // the 14-bit core.
        {{"RP", 0xF3, 0x1F | 5 << 5, 0, 0, 1}, Baseline12, "RP: 1b"},
        {{"RP", 0xF3, 0x06 | 2 << 7, 0, 0, 1}, MidRange14, "RP: 1b"},
        {{"RP", 0xF3, 0x06 | 1 << 7, 0, 0, 1}, MidRange14, "RP: 0b"},
        {{"K", 0xF7, 0xBEEF, 0, 0, 1}, Baseline12, "K: BEEFh"},
        {{"N", 0xF0, 0x06, 0, 0, 0}, Baseline12, "N: not known"},
    };
    for (const Case& c : cases) {
        ws.CoreFamily = c.Core;
        ws.WatchTable[0] = c.Entry;
        ws.WatchTable[1] = {};
        EXPECT_EQ(Lines(), std::vector<std::string>{c.Line}) << c.Line;
    }
}

TEST_F(WatchTest, ValuesAndCellsBehindTheLines) {
    auto& r = ws.Target.FileRegisters;
    r[0x03] = 0x20;
    r[0x0C] = 0x34;
    r[0x0D] = 0x12;
    ws.CoreFamily = app::CoreFamilyKind::MidRange14;
    EXPECT_EQ(WatchValue(ws, {"W", 0xF4, 0x0C, 0, 0, 1}), 0x1234u);
    EXPECT_EQ(WatchValue(ws, {"RP0", 0xF3, 0x03 | 5 << 7, 0, 0, 1}), 1u);
    EXPECT_EQ(WatchValue(ws, {"K", 0xF7, 0xBEEF, 0, 0, 1}), 0xBEEFu);
    EXPECT_EQ(WatchValue(ws, {"X", 0xF0, 600, 0, 0, 2}), std::nullopt);

    app::WatchEntry bit{"COUNT", 0xF6, 0x0C, 0, 0, 1};
    MakeBitWatch(bit, 4);
    EXPECT_EQ(bit.Kind, KindBitOfRegister);
    EXPECT_EQ(WatchValue(ws, bit), 1u); // 34h has bit 4 set
    const auto cell = WatchCellOf(ws, bit);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->Address, 0x0C);
    EXPECT_EQ(cell->Bit, 4);
    EXPECT_TRUE(WatchCellOf(ws, {"W", 0x03, 0x0C, 0, 0, 1})->Word);
    EXPECT_EQ(WatchCellOf(ws, {"K", 0xF7, 0x0C, 0, 0, 1}), std::nullopt);
}

TEST_F(WatchTest, LinesThatCannotBeBuiltBecomeNotKnown) {
    ws.Target.FileRegisters[0x0C] = 0x10;
    ws.Target.FileRegisters[0x0D] = 0x100; // a high byte above FF
    ws.WatchTable[0] = {"W", 0xF4, 0x0C, 0, 0, 1};
    ws.WatchTable[1] = {"X", 0xF0, 600, 0, 0, 2};                // outside the file
    ws.WatchTable[2] = {std::string(78, 'N'), 0xF7, 1, 0, 0, 1}; // line cut at 80
    const auto lines = Lines();
    EXPECT_EQ(lines[0], "W: not known");
    EXPECT_EQ(lines[1], "X: not known");
    EXPECT_EQ(ws.WatchTable[0].Flag, FlagNotKnown);
    EXPECT_EQ(ws.WatchTable[1].Flag, FlagNotKnown);
    EXPECT_EQ(lines[2], std::string(78, 'N') + ": ");
}

TEST_F(WatchTest, RadixAndDeleteOnSelections) {
    for (const char* t : {"!07", "!08", "!09"})
        Add(t);
    SetWatchRadix(ws, {0, 2}, WatchRadix::BinReg);
    EXPECT_EQ(ws.WatchTable[0].Kind, KindBinary);
    EXPECT_EQ(ws.WatchTable[1].Kind, KindHex);
    EXPECT_EQ(ws.WatchTable[2].Kind, KindBinary);

    EXPECT_EQ(DeleteWatches(ws, {}), std::nullopt);
    EXPECT_EQ(DeleteWatches(ws, {1}), 1u); // the new second line
    ASSERT_EQ(WatchCount(ws), 2u);
    EXPECT_EQ(ws.WatchTable[0].Name, "07");
    EXPECT_EQ(ws.WatchTable[1].Name, "09");
    EXPECT_EQ(DeleteWatches(ws, {1}), 0u); // past the end: the last line
    Add("!0A");
    EXPECT_EQ(DeleteWatches(ws, {1, 0}), std::nullopt); // all of them
    EXPECT_EQ(WatchCount(ws), 0u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(WatchTest, EditAddressOfEachKind) {
    ws.CoreFamily = app::CoreFamilyKind::MidRange14;
    ws.WatchTable[0] = {"PORTB", 0xF0, 0x06, 0, 0, 1};
    ws.WatchTable[1] = {"06.3", 0x69, 0x06 | 3 << 9, 0, 0, 2};
    ws.WatchTable[2] = {"RP0", 0xF3, 0x03 | 5 << 7, 0, 0, 1};
    ws.WatchTable[3] = {"K", 0xF7, 0x06, 0, 0, 1};
    ws.WatchTable[4] = {"FOO", 0xF0, 0, 0, 0, 0};
    ws.WatchTable[5] = {"X", 0xF0, 0x300, 0, 0, 2};
    EXPECT_EQ(WatchEditAddress(ws, 0), 0x06);
    EXPECT_EQ(WatchEditAddress(ws, 1), 0x06);
    EXPECT_EQ(WatchEditAddress(ws, 2), 0x03);
    EXPECT_EQ(WatchEditAddress(ws, 3), std::nullopt);
    EXPECT_EQ(WatchEditAddress(ws, 4), std::nullopt);
    EXPECT_EQ(WatchEditAddress(ws, 5), std::nullopt);
    EXPECT_EQ(WatchEditAddress(ws, 6), std::nullopt);
}

struct FakeEditor : SourceEditor {
    std::string Selection;
    std::vector<int> Lines;
    app::Result WriteSource(const std::string&) override { return {}; }
    int LineCount() const override { return 10; }
    std::string LineText(int) const override { return {}; }
    void GoToLine(int line, bool select, bool takeFocus) override {
        EXPECT_FALSE(select);
        EXPECT_TRUE(takeFocus);
        Lines.push_back(line);
    }
    std::string SelectedText() const override { return Selection; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override {}
};

TEST_F(WatchTest, AddFromTheEditorSelection) {
    FakeEditor editor;
    EXPECT_FALSE(AddWatchFromEditor(ws, ui, nullptr, radix)); // no editor
    ws.EditorLine = 7;
    radix = WatchRadix::DecReg;
    editor.Selection = "PORTB";
    EXPECT_TRUE(AddWatchFromEditor(ws, ui, &editor, radix));
    EXPECT_EQ(ws.WatchTable[0].Kind, KindDecimal);
    EXPECT_EQ(radix, WatchRadix::Default);
    EXPECT_EQ(editor.Lines, std::vector<int>{7});
    for (const std::string& refused :
         {std::string(), std::string("PORTB\nCOUNT"), std::string(51, 'A')}) {
        editor.Selection = refused;
        EXPECT_FALSE(AddWatchFromEditor(ws, ui, &editor, radix));
    }
    EXPECT_EQ(WatchCount(ws), 1u);
}

TEST_F(WatchTest, ResolutionAfterLoadsAndProjectFiles) {
    // As a project file gives them back: no flags.
    ws.WatchTable[0] = {"0C", 0xF0, 0x0C, 0, 0, 0};
    ws.WatchTable[1] = {"06.3", 0x69, 0x06 | 3 << 9, 0, 0, 0};
    ws.WatchTable[2] = {"PORTB", 0x04, 0x99, 0, 0, 0}; // kind kept, value taken
    ws.WatchTable[3] = {"COUNT.1", 0x69, 0x0C | 1 << 9, 0, 0, 0};
    ws.WatchTable[4] = {"portb", 0xF0, 0, 0, 0, 0};   // case matters
    ws.WatchTable[5] = {"GONE", 0xF0, 0x0D, 0, 0, 1}; // its symbol has gone
    ws.WatchTable[6] = {"0D", 0xF0, 0x33, 0, 0, 0};   // value does not match the name
    loaders::ResolveWatchList(ws);
    const std::uint8_t flags[] = {2, 2, 1, 1, 0, 0, 0};
    for (std::size_t i = 0; i < std::size(flags); ++i)
        EXPECT_EQ(ws.WatchTable[i].Flag, flags[i]) << ws.WatchTable[i].Name;
    EXPECT_EQ(ws.WatchTable[2].Kind, 0x04);
    EXPECT_EQ(ws.WatchTable[2].Value, 0x06);
    EXPECT_EQ(ws.WatchTable[2].Word1, 7);
    EXPECT_EQ(ws.WatchTable[3].Value, 0x0C | 1 << 9);
    // The symbols move in a new load: the bit watch follows its symbol.
    ws.SymbolTable[1].Value = 0x0E;
    loaders::ResolveWatchList(ws);
    EXPECT_EQ(ws.WatchTable[3].Value, 0x0E | 1 << 9);
    EXPECT_EQ(ws.WatchTable[3].Flag, 1);
}

} // namespace
} // namespace orb::views
