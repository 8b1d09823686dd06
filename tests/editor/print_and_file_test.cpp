// File > Print's lines and steps, and the source file's save with its backup and its
// limits check.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "orb/core/editor/print_format.h"
#include "orb/core/editor/source_file.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::editor {
namespace {

struct FakePrinter : LinePrinter {
    bool Chosen = true;
    bool Opened = false;
    bool Closed = false;
    std::vector<std::string> Lines;
    bool Choose() override { return Chosen; }
    bool Open() override { return Opened = true; }
    void WriteLine(const std::string& line) override { Lines.push_back(line); }
    void Close() override { Closed = true; }
};

struct Print : ::testing::Test {
    std::unique_ptr<app::Workspace> owned = std::make_unique<app::Workspace>();
    app::Workspace& ws = *owned;
    testing::RecordingUiPort ui;
    FakePrinter printer;
    PrintSources sources{[] {
                             return std::vector<std::string>{"a", "", "  end"};
                         },
                         [] { return std::vector<std::string>{"listing"}; },
                         {}};
};

TEST_F(Print, ThreeLineSourceIsNumberedRightAlignedInFiveColumns) {
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Lines, (std::vector<std::string>{"    1 a", "    2 ", "    3   end"}));
    EXPECT_TRUE(printer.Closed);
    ASSERT_EQ(ui.Statuses.size(), 2u);
    EXPECT_EQ(ui.Statuses[0].Text, "Printing...");
    EXPECT_EQ(ui.Statuses[1].Text, "Done.");
}

TEST_F(Print, LineFormat) {
    EXPECT_EQ(PrintLine(12345, "x"), "12345 x");
    EXPECT_EQ(PrintLine(123456, "x"), "123456 x");
    EXPECT_EQ(PrintLine(7, std::string(300, 'y')), "    7 " + std::string(255, 'y'));
    // 255 characters, not bytes: a two-byte character is kept whole.
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(PrintLine(1, accents), "    1 " + accents.substr(0, 510));
}

TEST_F(Print, BySourceListingOrTrace) {
    ws.PrintSource = app::PrintChoice::Listing;
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Lines, std::vector<std::string>{"    1 listing"});

    printer.Lines.clear();
    ws.PrintSource = app::PrintChoice::Trace; // no trace list: an empty job
    PrintCommand(ws, ui, printer, sources);
    EXPECT_TRUE(printer.Lines.empty());
    EXPECT_EQ(ui.LastStatus(), "Done.");

    sources.TraceRows = [] { return std::vector<std::string>{"00001 0004 ...", "00002 0005"}; };
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Lines, (std::vector<std::string>{"00001 0004 ...", "00002 0005"}));
}

TEST_F(Print, CancelledDialogPrintsNothingAndLeavesTheStatus) {
    printer.Chosen = false;
    PrintCommand(ws, ui, printer, sources);
    EXPECT_FALSE(printer.Opened);
    EXPECT_TRUE(ui.Statuses.empty());
}

TEST(SourceFile, SaveKeepsThePreviousFileAsBak) {
    testing::TempDir dir;
    const std::string path = dir.Write("DEMO.ASM", "old text\n");
    ASSERT_TRUE(WriteSourceFile(path, "new text\n"));
    EXPECT_EQ(testing::ReadFile(path), "new text\n");
    EXPECT_EQ(testing::ReadFile(dir.File("DEMO.BAK")), "old text\n");

    // A first save has nothing to keep.
    const std::string fresh = dir.File("NEW.ASM");
    ASSERT_TRUE(WriteSourceFile(fresh, "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("NEW.BAK")));
    EXPECT_EQ(BackupFileName("/w/NOEXT"), "/w/NOEXT.BAK");
}

TEST(SourceFile, NothingIsWrittenWhenTheBackupCannotBeMade) {
    testing::TempDir dir;
    const std::string path = dir.Write("DEMO.ASM", "old text\n");
    std::filesystem::create_directory(dir.File("DEMO.BAK")); // a directory is in the way
    EXPECT_FALSE(WriteSourceFile(path, "new text\n"));
    EXPECT_EQ(testing::ReadFile(path), "old text\n");
}

TEST(SourceFile, AFailedWriteKeepsTheSource) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    testing::TempDir dir;
    const std::string path = dir.Write("DEMO.ASM", "old text\n");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    const app::Result result = WriteSourceFile(path, "new text\n");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find("DEMO"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(path), "old text\n");
}

TEST(SourceFile, ReadKeepsEveryByteAndNamesAFileItCannotRead) {
    testing::TempDir dir;
    const std::string bytes = std::string("  movlw 1\r\n\xe9t\xe9\n") + '\0' + "end";
    const auto read = ReadSourceFile(dir.Write("a.asm", bytes));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read.Value, bytes);
    for (const std::string& path : {dir.File("none.asm"), dir.Path().string()}) {
        const auto failed = ReadSourceFile(path);
        EXPECT_FALSE(failed);
        EXPECT_EQ(failed.Message, "Cannot read " + path);
    }
}

TEST(SourceFile, LimitWarning) {
    EXPECT_FALSE(LimitWarning("A.ASM", std::string(132, 'x') + "\r\nshort\n", 100000, 132));
    EXPECT_TRUE(LimitWarning("A.ASM", std::string(133, 'x'), 100000, 132));
    EXPECT_FALSE(LimitWarning("A.ASM", "a\nb\nc\n", 3, 132));
    const auto warning = LimitWarning("A.ASM", "a\nb\nc\nd", 3, 132);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("A.ASM"), std::string::npos);
    // Characters count, not bytes: 132 two-byte characters are within the limit.
    std::string wide;
    for (int i = 0; i < 132; ++i)
        wide += "\xC3\xA9";
    EXPECT_FALSE(LimitWarning("A.ASM", wide, 10, 132));
}

} // namespace
} // namespace orb::editor
