// The error files of the build tools: the result codes of CheckForAssembleErrors, the
// lines of the error list and the source line a clicked error line names.
#include <gtest/gtest.h>

#include "orb/core/app/workspace.h"
#include "orb/core/toolchain/error_file.h"
#include "tests/support/temp_dir.h"

namespace orb::toolchain {
namespace {

class ErrorFile : public ::testing::Test {
protected:
    ErrorFile() {
        ws.ProgramDir = dir.Path().string() + "/";
        ws.SourceFileName = dir.File("A.ASM");
    }
    int Check(int sourceType) {
        ws.Config.SourceType = static_cast<std::uint8_t>(sourceType);
        return CheckForAssembleErrors(ws);
    }
    testing::TempDir dir;
    app::Workspace ws;
};

TEST_F(ErrorFile, CodesByTheLinesAndTheSourceType) {
    struct Case {
        int SourceType;
        std::string Text;
        int Code;
    };
    const Case cases[] = {
        {1, "Warning[224] C:\\P\\A.ASM 7 : Use of this instruction is not recommended.\n", 1},
        {1,
         "Warning[224] C:\\P\\A.ASM 7 : Use of this instruction is not recommended.\n"
         "Error[113] C:\\P\\A.ASM 12 : Symbol not previously defined (X)\n",
         2},
        {1, "", 0},
        {1, "Message: 0 ERRORS\n", 2}, // a plain substring test
        {2, "message: 0 errors\r\n", 2},
        {3, "a warning\n", 1},
        // Only the first 128 characters of a line are tested.
        {1, std::string(128, ' ').append("ERROR\n"), 0},
    };
    for (const Case& c : cases) {
        dir.Write("A.ERR", c.Text);
        EXPECT_EQ(Check(c.SourceType), c.Code) << c.Text;
    }
}

TEST_F(ErrorFile, KotaCountsOnlyUpperCaseErrorIn) {
    dir.Write("crvnemu.err", "error in line 3\nWARNING here\n");
    EXPECT_EQ(Check(0), NoErrors);
    dir.Write("crvnemu.err", "12: ERROR IN operand\n");
    EXPECT_EQ(Check(0), HasErrors);
}

TEST_F(ErrorFile, AMissingFileByTheSourceType) {
    EXPECT_EQ(Check(0), NoErrorFile);
    EXPECT_EQ(Check(1), NoErrorFile);
    EXPECT_EQ(Check(2), NoErrorFile);
    EXPECT_EQ(Check(3), NoErrors);
    EXPECT_EQ(Check(4), NoErrors);
    // A directory in place of the file is no error file either.
    std::filesystem::create_directory(dir.File("A.ERR"));
    EXPECT_EQ(Check(1), NoErrorFile);
    EXPECT_TRUE(ReadErrorList(ws).empty());
}

TEST_F(ErrorFile, TheLowerCaseFileServesWhenItIsTheOnlyOne) {
    dir.Write("A.err", "Error[113] /p/A.ASM 3 : x\n");
    EXPECT_EQ(Check(1), HasErrors);
    EXPECT_EQ(ReadErrorList(ws).size(), 1u);
}

TEST_F(ErrorFile, TheListKeepsKotaErrorsOnlyAndCutsLinesAndCount) {
    dir.Write("crvnemu.err", "header\n5: ERROR IN x\nerror in y\n");
    ws.Config.SourceType = 0;
    EXPECT_EQ(ReadErrorList(ws), std::vector<std::string>{"5: ERROR IN x"});

    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += "Warning line " + std::to_string(i) + "\n";
    big.replace(0, 12, std::string(300, 'W'));
    dir.Write("A.ERR", big);
    ws.Config.SourceType = 1;
    const std::vector<std::string> lines = ReadErrorList(ws);
    ASSERT_EQ(lines.size(), ErrorListCapacity);
    EXPECT_EQ(lines.front(), std::string(255, 'W'));
    EXPECT_EQ(lines.back(), "Warning line 31999");
}

TEST(ErrorLinePlace, FindsTheLineAndFileOfEachToolsForm) {
    struct Case {
        int SourceType;
        const char* Line;
        std::optional<ErrorPlace> Expected;
    };
    const Case cases[] = {
        {1, "Error[113] C:\\P\\A.ASM 12 : Symbol not previously defined (X)",
         ErrorPlace{12, "C:\\P\\A.ASM"}},
        {1, "Error[113] /home/u/src/A.ASM 12 : Symbol not previously defined (X)",
         ErrorPlace{12, "/home/u/src/A.ASM"}},
        {1, "Error[113] /home/u/my src/A.ASM 7 : Bad: 3 : value 9: x",
         ErrorPlace{7, "/home/u/my src/A.ASM"}},
        {1, "Error[113] /home/u/a:b/A.ASM 21 : Found label after column 1. (x:y)",
         ErrorPlace{21, "/home/u/a:b/A.ASM"}},
        // A blank followed by a colon in the path.
        {1, "Error[113] /home/u/notes : 2024/A.ASM 12 : Symbol not previously defined (X)",
         ErrorPlace{12, "/home/u/notes : 2024/A.ASM"}},
        {1, "Warning[224] /home/u/old :/A.ASM 9 : Use of this instruction is not recommended.",
         ErrorPlace{9, "/home/u/old :/A.ASM"}},
        {1, "Warning[224]   /p/A.ASM    40 :", ErrorPlace{40, "/p/A.ASM"}},
        {1, "Error[127] macros.inc 7 : Macro argument missing", ErrorPlace{7, "macros.inc"}},
        {1, "Error: Unknown option /z", std::nullopt},
        {1, "Error[113] /p/A.ASM : no number", std::nullopt},
        {1, "a line with no colon at all", std::nullopt},
        {1, "Error[113] /p/A.ASM 0 : line zero", std::nullopt},
        {2, "C:\\P\\A.C 33: undefined identifier", ErrorPlace{33, ""}},
        {2, "/home/u/A.C 33 : undefined identifier 5: x", ErrorPlace{33, ""}},
        // A colon in the path.
        {2, "/home/u/a:b/A.C 33: undefined identifier", ErrorPlace{33, ""}},
        {3, "*** Error 12 \"/home/u/v1:2/A.C\" Line 8: ...", ErrorPlace{8, ""}},
        {3, "*** Error 12 \"d:/p/A.C\" Line 8: ...", ErrorPlace{8, ""}},
        {3, "D:/P/A.C 8: Expecting a ;", ErrorPlace{8, ""}},
        {3, "no colon", std::nullopt},
        {0, "A.ASM 17: ERROR IN operand: 5", ErrorPlace{17, ""}},
        {0, "17 : ERROR IN operand", std::nullopt}, // KOTA's number stands right before it
        {0, "ERROR IN operand", std::nullopt},
        {4, "Error[113] /p/A.ASM 12 : x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorLinePlace(c.SourceType, c.Line), c.Expected) << c.Line;
}

TEST(ErrorLinePlace, TellsTheSourceFromOtherFiles) {
    testing::TempDir dir;
    app::Workspace ws;
    ws.SourceFileName = dir.File("my src/A.ASM");
    struct Case {
        std::string File;
        bool Source;
    };
    const Case cases[] = {
        {"", true},
        {ws.SourceFileName, true},
        {dir.File("my src/../my src/./A.ASM"), true},
        {"A.ASM", true}, // the tools run in the source's folder
        {"C:\\PROJECTS\\a.asm", true},
        {"macros.inc", false},
        {dir.File("my src/B.ASM"), false},
        {"C:\\PROJECTS\\MACROS.INC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSourceFile(ws, c.File), c.Source) << c.File;
}

} // namespace
} // namespace orb::toolchain
