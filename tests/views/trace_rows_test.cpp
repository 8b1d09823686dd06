#include "orb/core/views/trace_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/disassembler.h"
#include "orb/core/views/goto_label_rows.h"
#include "tests/support/temp_dir.h"

namespace orb::views {
namespace {

// The editor's lines as the trace list and Goto Label read them.
class FakeEditor : public SourceEditor {
public:
    std::map<int, std::string> Lines;
    app::Result WriteSource(const std::string&) override { return {}; }
    int LineCount() const override { return static_cast<int>(Lines.size()); }
    std::string LineText(int line) const override {
        auto it = Lines.find(line);
        return it == Lines.end() ? std::string() : it->second;
    }
    void GoToLine(int, bool, bool) override {}
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override {}
};

struct TraceRows : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    FakeEditor editor;

    void Record(std::uint16_t addressWord, std::uint8_t probes = 0) {
        auto& t = ws.Trace;
        t.Records[(t.TraceHead + t.TraceCount) % app::TraceCapacity] = {addressWord, probes};
        if (t.TraceCount < app::TraceCapacity)
            ++t.TraceCount;
        else
            t.TraceHead = static_cast<std::uint16_t>((t.TraceHead + 1) % app::TraceCapacity);
    }
};

TEST_F(TraceRows, RowTexts) {
    ws.ProgramImage[0x1F3].Instruction = 0xA05;
    ws.ProgramImage[0x010].Instruction = 0x0C07;
    ws.ProgramImage[0x010].SourceLine = 12;
    editor.Lines[12] = "\tMOVLW 7 ; seven";
    ws.Trace.TraceHead = 0x10;
    for (int i = 0; i < 0x1A; ++i)
        Record(0x8000);
    Record(0x01F3, 0x05);
    Record(0x8123);
    Record(0x0010, 0x80);
    Record(0x4010, 0xFF); // bit 14 is not part of the address

    EXPECT_EQ(TraceRowCount(ws), 0x1E);
    EXPECT_EQ(TraceRowText(ws, &editor, 0x1A), " 001A | 01F3 | 00000101 | [GOTO     005]");
    EXPECT_EQ(TraceRowText(ws, &editor, 0x1B), " 001B | ---- |");
    EXPECT_EQ(TraceRowText(ws, &editor, 0x1C), " 001C | 0010 | 10000000 | \tMOVLW 7 ; seven");
    EXPECT_EQ(TraceRowText(ws, &editor, 0x1D), " 001D | 0010 | 11111111 | \tMOVLW 7 ; seven");
    // The same address without an editor, and in a program without debug information.
    EXPECT_EQ(TraceRowText(ws, nullptr, 0x1C), " 001C | 0010 | 10000000 | [MOVLW    07]");
    ws.ProgramImage[0x010].SourceLine = -1;
    EXPECT_EQ(TraceRowText(ws, &editor, 0x1C), " 001C | 0010 | 10000000 | [MOVLW    07]");
}

TEST_F(TraceRows, SourceTextIsCutAt128Characters) {
    ws.ProgramImage[3].SourceLine = 1;
    editor.Lines[1] = std::string(127, 'x') + "\xC3\xA9" + "tail"; // é straddles the limit
    Record(3);
    const std::string prefix = " 0000 | 0003 | 00000000 | ";
    EXPECT_EQ(TraceRowText(ws, &editor, 0), prefix + std::string(127, 'x'));
    editor.Lines[1] = std::string(200, 'y');
    EXPECT_EQ(TraceRowText(ws, &editor, 0), prefix + std::string(128, 'y'));
}

TEST_F(TraceRows, EmptyBufferAndWrapKeepTheOldestFirst) {
    EXPECT_EQ(TraceRowCount(ws), 0);
    EXPECT_TRUE(TraceListLines(ws, &editor).empty());
    for (unsigned i = 0; i < app::TraceCapacity + 5; ++i)
        Record(static_cast<std::uint16_t>(i & 0x3FFF));
    EXPECT_EQ(TraceRowCount(ws), 16384);
    EXPECT_EQ(ws.Trace.TraceHead, 5);
    EXPECT_EQ(TraceRowText(ws, nullptr, 0).substr(0, 14), " 0000 | 0005 |");
    EXPECT_EQ(TraceRowText(ws, nullptr, 16383).substr(0, 14), " 3FFF | 0004 |");
    const std::vector<std::string> lines = TraceListLines(ws, nullptr);
    ASSERT_EQ(lines.size(), 16384u);
    EXPECT_EQ(lines[16383], TraceRowText(ws, nullptr, 16383));
}

TEST_F(TraceRows, DoubleClickLineOnlyWhereTheAddressHasOne) {
    ws.ProgramImage[0x20].SourceLine = 40;
    Record(0x0020);
    Record(0x8020); // a cycle without instruction still names its address
    Record(0x0021);
    EXPECT_EQ(TraceRowSourceLine(ws, 0), 40);
    EXPECT_EQ(TraceRowSourceLine(ws, 1), 40);
    EXPECT_EQ(TraceRowSourceLine(ws, 2), std::nullopt);
    EXPECT_EQ(TraceRowSourceLine(ws, 3), std::nullopt);
}

// The trace's 14 address bits reach past the image's last word (2001): such an address is
// shown as one without code or source line, and nothing past the image is read.
TEST_F(TraceRows, AddressesPastTheImageHaveNoCodeAndNoLine) {
    ws.ProgramImage[0x2001].Instruction = 0x0C07;
    ws.ProgramImage[0x2001].SourceLine = 7;
    editor.Lines[7] = "\tMOVLW 7";
    editor.Lines[0] = "line 0";
    Record(0x2001);
    Record(0x2002, 0x01);
    Record(0x3FFF);
    const std::string noCode = "[" + DisassembleWord(ws.CoreFamily, app::NoInstruction) + "]";
    EXPECT_EQ(TraceRowText(ws, &editor, 0), " 0000 | 2001 | 00000000 | \tMOVLW 7");
    EXPECT_EQ(TraceRowText(ws, &editor, 1), " 0001 | 2002 | 00000001 | " + noCode);
    EXPECT_EQ(TraceRowText(ws, &editor, 2), " 0002 | 3FFF | 00000000 | " + noCode);
    EXPECT_EQ(TraceRowSourceLine(ws, 0), 7);
    EXPECT_EQ(TraceRowSourceLine(ws, 1), std::nullopt);
    EXPECT_EQ(TraceRowSourceLine(ws, 2), std::nullopt);
}

TEST_F(TraceRows, SwitchUsedTwiceReturnsToItsFirstState) {
    testing::TempDir dir;
    app::SettingsStore store(dir.File("ORB.INI"));
    EXPECT_EQ(TraceSwitchCaption(ws), "Enable Trace");
    ASSERT_TRUE(ToggleTraceSwitch(ws, store).Ok);
    EXPECT_TRUE(ws.Config.TraceEn);
    EXPECT_EQ(TraceSwitchCaption(ws), "Disable Trace");
    EXPECT_EQ(store.ReadInt("TRACEEN"), 1);
    ASSERT_TRUE(ToggleTraceSwitch(ws, store).Ok);
    EXPECT_FALSE(ws.Config.TraceEn);
    EXPECT_EQ(TraceSwitchCaption(ws), "Enable Trace");
    EXPECT_EQ(store.ReadInt("TRACEEN"), 0);
}

TEST_F(TraceRows, ActivateAndHide) {
    ws.WindowReopenFlags.Trace = true;
    ActivateTraceList(ws);
    HideTraceList(ws);
    EXPECT_EQ(ws.PrintSource, app::PrintChoice::Trace);
    EXPECT_FALSE(ws.WindowReopenFlags.Trace);
}

TEST(GotoLabelRows, LabelsUpToTheEndMarkAndTheirLines) {
    auto ws = std::make_unique<app::Workspace>();
    EXPECT_EQ(GotoLabelRowCount(*ws), 0);
    ws->LabelTable[0] = {"START", 0x0000};
    ws->LabelTable[1] = {"LOOP", 0x0005};
    ws->LabelTable[2] = {"NOWHERE", 0x3000};
    ws->LabelTable[4] = {"AFTER_END", 0x0001};
    ws->ProgramImage[0].SourceLine = 7;
    ws->ProgramImage[5].SourceLine = 19;
    EXPECT_EQ(GotoLabelRowCount(*ws), 3);
    EXPECT_EQ(GotoLabelRowText(*ws, 1), "LOOP");
    EXPECT_EQ(GotoLabelLine(*ws, 0), 7);
    EXPECT_EQ(GotoLabelLine(*ws, 1), 19);
    EXPECT_EQ(GotoLabelLine(*ws, 2), std::nullopt) << "an address outside the image";
    EXPECT_EQ(GotoLabelLine(*ws, 3), std::nullopt) << "no item there";
    EXPECT_EQ(GotoLabelLine(*ws, -1), std::nullopt);
}

} // namespace
} // namespace orb::views
