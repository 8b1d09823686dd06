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
    PrintJob Job;
    PageSize Page{80, 60};
    std::vector<std::vector<std::string>> Pages; // as printed
    bool Choose(const PrintJob& job) override {
        Job = job;
        return Chosen;
    }
    bool Open() override {
        Pages.emplace_back();
        return Opened = true;
    }
    PageSize Size() const override { return Page; }
    void WriteLine(const std::string& line) override { Pages.back().push_back(line); }
    void NewPage() override { Pages.emplace_back(); }
    void Close() override { Closed = true; }
    // The printed lines below each page's header and blank line.
    std::vector<std::string> Body() const {
        std::vector<std::string> lines;
        for (const auto& page : Pages)
            lines.insert(lines.end(), page.begin() + 2, page.end());
        return lines;
    }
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
    Print() { ws.SourceFileName = "/w/DEMO.ASM"; }
};

TEST_F(Print, ThreeLineSourceIsNumberedRightAlignedInFiveColumns) {
    PrintCommand(ws, ui, printer, sources);
    ASSERT_EQ(printer.Pages.size(), 1u);
    EXPECT_EQ(printer.Pages[0][0], "DEMO.ASM" + std::string(66, ' ') + "Page 1");
    EXPECT_EQ(printer.Pages[0][1], "");
    EXPECT_EQ(printer.Body(), (std::vector<std::string>{"    1 a", "    2 ", "    3   end"}));
    EXPECT_TRUE(printer.Closed);
    // Printing to a file goes to the source's name with ".pdf", in its folder.
    EXPECT_EQ(printer.Job.DefaultFile, "/w/DEMO.pdf");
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

TEST_F(Print, LongLinesGoOnContinuationLinesWithinTheWidth) {
    const std::string line140 = std::string(70, 'a') + std::string(70, 'b');
    const auto pages = PrintPages("A.ASM", {line140, "\tnop\t; x"}, true, {40, 60}, 8);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> body(pages[0].begin() + 2, pages[0].end());
    EXPECT_EQ(body, (std::vector<std::string>{
                        "    1 " + std::string(34, 'a'), "      " + std::string(34, 'a'),
                        "      " + std::string(2, 'a') + std::string(32, 'b'),
                        "      " + std::string(34, 'b'), "      " + std::string(4, 'b'),
                        "    2         nop     ; x"}));
    for (const std::string& printed : pages[0])
        EXPECT_LE(printed.size(), 40u) << printed;
    // 255 characters at most, then wrapped: nothing of a longer line is lost below that.
    const auto cut = PrintPages("A.ASM", {std::string(300, 'z')}, true, {80, 60}, 8);
    std::size_t printed = 0;
    for (std::size_t i = 2; i < cut[0].size(); ++i)
        printed += cut[0][i].size() - PrintNumberWidth;
    EXPECT_EQ(printed, 255u);
}

TEST_F(Print, EveryPageHasTheFileNameAndItsNumber) {
    std::vector<std::string> lines(7, "x");
    const auto pages = PrintPages("COUNTER84.ASM", lines, true, {30, 5}, 8);
    ASSERT_EQ(pages.size(), 3u); // three lines below the header on each page
    EXPECT_EQ(pages[0][0], "COUNTER84.ASM           Page 1");
    EXPECT_EQ(pages[2][0], "COUNTER84.ASM           Page 3");
    EXPECT_EQ(pages[1][2], "    4 x");
    EXPECT_EQ(pages[2].size(), 3u);
    // A title longer than the page leaves room for the number.
    EXPECT_EQ(PrintPages(std::string(40, 'T'), {}, true, {30, 5}, 8)[0][0],
              std::string(23, 'T') + " Page 1");
}

TEST_F(Print, BySourceListingOrTrace) {
    ws.PrintSource = app::PrintChoice::Listing;
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Job.Title, "DEMO.LST");
    EXPECT_EQ(printer.Body(), std::vector<std::string>{"    1 listing"});

    printer.Pages.clear();
    ws.PrintSource = app::PrintChoice::Trace; // no trace list: an empty job
    PrintCommand(ws, ui, printer, sources);
    EXPECT_TRUE(printer.Body().empty());
    EXPECT_EQ(ui.LastStatus(), "Done.");

    printer.Pages.clear();
    sources.TraceRows = [] { return std::vector<std::string>{"00001 0004 ...", "00002 0005"}; };
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Job.Title, "DEMO.ASM trace");
    EXPECT_EQ(printer.Body(), (std::vector<std::string>{"00001 0004 ...", "00002 0005"}));

    ws.SourceFileName = std::string(app::UntitledName); // no file to name the PDF after
    PrintCommand(ws, ui, printer, sources);
    EXPECT_EQ(printer.Job.DefaultFile, "");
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
    // Missing, a directory, and a read that fails part way (the process's own memory from
    // address 0 gives an I/O error, as a damaged disk would).
    std::filesystem::create_symlink("/proc/self/mem", dir.File("damaged.asm"));
    for (const std::string& path :
         {dir.File("none.asm"), dir.Path().string(), dir.File("damaged.asm")}) {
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
