// The mpasm command: MPASM's options mapped onto gpasm, the MPASM form of gpasm's
// messages, and real builds through Assemble that leave the files ORB reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/loaders/program_image.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/toolchain/process_runner.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tools/mpasm/options.h"

namespace orb::mpasm {
namespace {

using Words = std::vector<std::string>;

TEST(MpasmOptions, MapOntoGpasm) {
    struct Case {
        Words Args;
        Words Gpasm;
    };
    const Case cases[] = {
        {{"/q", "/e+", "a.asm"}, {"-a", "inhx8m"}},
        {{"/p16F84", "a.asm"}, {"-a", "inhx8m", "-p", "16f84"}},
        {{"-PPIC16F84", "a.asm"}, {"-a", "inhx8m", "-p", "16f84"}},
        {{"/a", "INHX32", "a.asm"}, {"-a", "inhx32"}},
        {{"/aINHX8S", "a.asm"}, {"-a", "inhx8s"}},
        {{"/c-", "/x+", "/l-", "a.asm"}, {"-a", "inhx8m", "-i"}},
        {{"/d", "DEBUG=1", "/dFAST", "a.asm"}, {"-a", "inhx8m", "-D", "DEBUG=1", "-D", "FAST"}},
        {{"/rDEC", "/W2", "a.asm"}, {"-a", "inhx8m", "-r", "dec", "-w", "2"}},
        // MPASM's options that gpasm has no counterpart for change nothing.
        {{"/t", "/T4", "/o", "/o+", "/o-", "/oC:\\OBJ\\A.O", "/s", "/s-", "/m+", "a.asm"},
         {"-a", "inhx8m"}},
        {{"/m-", "a.asm"}, {"-a", "inhx8m", "--expand=OFF"}},
        {{"/?", "a.asm"}, {"-a", "inhx8m"}},
    };
    for (const Case& c : cases) {
        const Invocation inv = ParseArguments(c.Args);
        EXPECT_EQ(inv.GpasmArgs, c.Gpasm) << c.Args[0];
        EXPECT_TRUE(inv.Errors.empty()) << c.Args[0];
        EXPECT_EQ(inv.Source, "a.asm");
    }
    const Invocation switches = ParseArguments({"/q", "/e-", "/l-", "/e+", "x.asm"});
    EXPECT_TRUE(switches.Quiet && switches.ErrorFile);
    EXPECT_FALSE(switches.ListFile);
}

TEST(MpasmOptions, UnknownOptionsAreErrorLines) {
    for (const Words& args :
         {Words{"/z", "a.asm"}, Words{"/aBIN", "a.asm"}, Words{"/w5", "a.asm"},
          Words{"/rBIN", "a.asm"}, Words{"/e+x", "a.asm"}, Words{"stray", "a.asm"},
          Words{"/t8x", "a.asm"}, Words{"/m2", "a.asm"}, Words{"/s+x", "a.asm"}}) {
        const Invocation inv = ParseArguments(args);
        ASSERT_EQ(inv.Errors.size(), 1u) << args[0];
        EXPECT_EQ(inv.Errors[0], "Error: Unknown option " + args[0]);
    }
    EXPECT_FALSE(ParseArguments({}).Errors.empty());
    for (const char* help : {"/?", "-h", "--help"}) {
        const Invocation inv = ParseArguments({help});
        EXPECT_TRUE(inv.Help && inv.Errors.empty() && inv.Source.empty()) << help;
    }
    // With a source, /? is shown and the source still assembled.
    const Invocation withSource = ParseArguments({"/?", "a.asm"});
    EXPECT_TRUE(withSource.Help && withSource.Errors.empty());
    EXPECT_EQ(withSource.Source, "a.asm");
}

TEST(MpasmOptions, HelpGoesToStandardOutput) {
    FILE* out = popen((std::string("'") + MPASM_PATH + "' --help 2>/dev/null").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    for (char buffer[256]; std::fgets(buffer, sizeof buffer, out) != nullptr;)
        text += buffer;
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(text, UsageText());
}

TEST(MpasmOptions, OutputNamesAndMessageForm) {
    EXPECT_EQ(OutputExtension("/p/A.ASM", ".HEX"), ".HEX");
    EXPECT_EQ(OutputExtension("/p/demo.asm", ".HEX"), ".hex");
    EXPECT_EQ(OutputExtension("/p.d/noext", ".ERR"), ".ERR");
    EXPECT_EQ(MpasmErrorLine("Error[113]   /p/A.ASM 3 : Symbol not previously defined: \"X\""),
              "Error[113] /p/A.ASM 3 : Symbol not previously defined (X)");
    EXPECT_EQ(MpasmErrorLine("Warning[224] /p/A.ASM 4 : Use of this instruction is not "
                             "recommended: \"tris\""),
              "Warning[224] /p/A.ASM 4 : Use of this instruction is not recommended (tris)");
    EXPECT_EQ(MpasmErrorLine("Message[302] /p/A.ASM 9 : Register in operand not in bank 0."),
              "Message[302] /p/A.ASM 9 : Register in operand not in bank 0.");
}

TEST(MpasmOptions, AMissingIncludeIsOnTheDirectivesLine) {
    // gpasm names the line after the directive.
    const std::string gpasm =
        "Error[105]   /p/my src/A.ASM 3 : Cannot open file. Include file \"C:\\X.INC\" not found.";
    const std::optional<MissingInclude> missing = ParseMissingInclude(gpasm);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->File, "/p/my src/A.ASM");
    EXPECT_EQ(missing->Line, 2);
    EXPECT_EQ(missing->Name, "C:\\X.INC");
    EXPECT_EQ(MpasmErrorLine(gpasm),
              "Error[105] /p/my src/A.ASM 2 : Cannot open file. Include file \"C:\\X.INC\" not "
              "found.");
    for (const char* other :
         {"Error[113]   /p/A.ASM 3 : Symbol not previously defined: \"X\"",
          "Error[105]   /p/A.ASM x : Cannot open file. Include file \"a.inc\" not found.",
          "Error[105]   Cannot open file. Include file \"a.inc\" not found."})
        EXPECT_FALSE(ParseMissingInclude(other)) << other;
    EXPECT_TRUE(IsCaseMatchNote("Warning[231] /p/A.ASM 3 : Found lower case match for include "
                                "filename."));
    EXPECT_FALSE(IsCaseMatchNote("Warning[224] /p/A.ASM 4 : Use of this instruction is not "
                                 "recommended: \"tris\""));
}

// Real builds with the mpasm command through Assemble and the POSIX process runner.
class MpasmBuild : public ::testing::Test {
protected:
    MpasmBuild() : settings(dir.File("ORB.INI")), context(ws, settings, ui, ui, *runner) {
        ws.ProgramDir = dir.Path().string() + "/";
        ws.Config.SourceType = 1;
        ws.Device.ProgramTop = 0x3FF; // a PIC16F84: 14-bit core
        ws.Device.Family = app::CoreFamilyKind::MidRange14;
        ui.Showing.insert(View::Main);
        context.PathEnv = std::filesystem::path(MPASM_PATH).parent_path().string();
        context.PollInterval = std::chrono::milliseconds(1);
        context.Steps.SaveProject = [] { return true; };
        (void)settings.WriteText("COMPOP1", "/p16F84");
        std::filesystem::create_directories(dir.File("my src"));
    }
    bool Build(const std::string& name, const std::string& text) {
        ws.SourceFileName = dir.File("my src/" + name);
        dir.Write("my src/" + name, text);
        return toolchain::Assemble(context);
    }
    bool Has(const std::string& name) const {
        return std::filesystem::exists(dir.File("my src/" + name));
    }
    std::string ErrFile(const std::string& name) const {
        return testing::ReadFile(dir.File("my src/" + name));
    }

    testing::TempDir dir;
    app::Workspace ws;
    app::SettingsStore settings;
    testing::RecordingUiPort ui;
    std::unique_ptr<toolchain::ProcessRunner> runner = toolchain::MakePosixProcessRunner();
    toolchain::AssembleContext context;
};

constexpr const char* CleanSource =
    "        org 0\nstart   movlw 1\n        goto start\n        end\n";

TEST_F(MpasmBuild, ACleanSourceLeavesItsFilesAndLoads) {
    EXPECT_TRUE(Build("A.ASM", CleanSource)) << ui.LastStatus();
    EXPECT_EQ(ui.LastStatus(), toolchain::NoErrorsText);
    for (const char* file : {"A.HEX", "A.COD", "A.LST", "A.ERR"})
        EXPECT_TRUE(Has(file)) << file;
    EXPECT_FALSE(Has("A.hex"));
    EXPECT_EQ(ErrFile("A.ERR"), "");
    EXPECT_EQ(loaders::AddressOfLine(ws, 3), 1);
    EXPECT_FALSE(ws.NeedsBuild);
    // No working folder is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("my src")))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
}

TEST_F(MpasmBuild, WarningsOnlyShowTheListAndStillLoad) {
    EXPECT_TRUE(Build("w.asm", "        org 0\n        tris 6\n        end\n")) << ui.LastStatus();
    EXPECT_EQ(ui.LastStatus(), toolchain::WarningsText);
    EXPECT_TRUE(ui.IsShowing(View::ErrorList));
    EXPECT_TRUE(Has("w.hex") && Has("w.cod") && Has("w.err"));
    EXPECT_EQ(toolchain::CheckForAssembleErrors(ws), toolchain::WarningsOnly);
    EXPECT_EQ(loaders::AddressOfLine(ws, 2), 0);
    const std::vector<std::string> lines = toolchain::ReadErrorList(ws);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Warning[224] " + ws.SourceFileName + " 2 : ", 0), 0u) << lines[0];
    EXPECT_EQ(toolchain::ErrorLinePlace(1, lines[0]),
              (toolchain::ErrorPlace{2, ws.SourceFileName}));
}

TEST_F(MpasmBuild, ErrorsAndAnIncludeFromTheSourcesDirectory) {
    dir.Write("my src/defs.inc", "VALUE   equ 5\n");
    EXPECT_FALSE(Build("B.ASM", "        include \"defs.inc\"\n        org 0\n"
                                "        movlw VALUE\n        movlw X\n        end\n"));
    EXPECT_EQ(ui.LastStatus(), toolchain::ErrorsText);
    EXPECT_EQ(toolchain::CheckForAssembleErrors(ws), toolchain::HasErrors);
    EXPECT_EQ(toolchain::ReadErrorList(ws),
              std::vector<std::string>{"Error[113] " + ws.SourceFileName +
                                       " 4 : Symbol not previously defined (X)"});
    EXPECT_TRUE(ws.NeedsBuild);

    // Fixed, it builds with the include found.
    EXPECT_TRUE(Build("B.ASM", "        include \"defs.inc\"\n        org 0\n"
                               "        movlw VALUE\n        end\n"))
        << ui.LastStatus();
    ASSERT_TRUE(loaders::LoadHexFile(ws, settings, ui));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x3005);
}

// MPASM found include files without regard to case; gputils' headers are in lower case.
TEST_F(MpasmBuild, IncludeNamesInAnyCaseBuildClean) {
    (void)settings.WriteText("COMPOP1", "/t8 /m- /o /s /?");
    dir.Write("my src/Defs.Inc", "VALUE   equ 5\n");
    EXPECT_TRUE(Build("A.ASM", "        list p=16C84\n        #include <P16C84.INC>\n"
                               "        include \"DEFS.INC\"\n        org 0\n"
                               "        movlw VALUE\n        movwf STATUS\n        end\n"))
        << ErrFile("A.ERR");
    EXPECT_EQ(ui.LastStatus(), toolchain::NoErrorsText);
    EXPECT_EQ(ErrFile("A.ERR"), "");
    EXPECT_FALSE(ui.IsShowing(View::ErrorList));
    ASSERT_TRUE(loaders::LoadHexFile(ws, settings, ui));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x3005);
    EXPECT_EQ(ws.ProgramImage[1].Instruction, 0x0083);
}

// Old DOS projects name their headers by Windows paths.
TEST_F(MpasmBuild, AWindowsPathThatDoesNotExistIsFoundByItsBaseName) {
    (void)settings.WriteText("COMPOP1", "");
    std::filesystem::create_directories(dir.File("my src/Inc"));
    dir.Write("my src/Inc/DEFS.inc", "VALUE   equ 5\n        movlw BAD\n");
    EXPECT_FALSE(Build("A.ASM", "        list p=16C84\n        include \"C:\\MPLAB\\P16C84.INC\"\n"
                                "        org 0\n        include \"inc\\defs.inc\"\n"
                                "        movwf STATUS\n        end\n"));
    const std::string src = ws.SourceFileName;
    // The relative path is found beside the source without a word; the error in it names
    // the file itself.
    const std::vector<std::string> lines = toolchain::ReadErrorList(ws);
    ASSERT_EQ(lines.size(), 2u) << ErrFile("A.ERR");
    EXPECT_EQ(lines[0].rfind("Warning[231] " + src +
                                 " 2 : Windows path \"C:\\MPLAB\\P16C84.INC\" "
                                 "not found, using /",
                             0),
              0u)
        << lines[0];
    EXPECT_TRUE(
        lines[0].ends_with("/gputils/header/p16c84.inc (its base name on the include path)"))
        << lines[0];
    EXPECT_EQ(toolchain::ErrorLinePlace(1, lines[0]),
              (toolchain::ErrorPlace{2, ws.SourceFileName}));
    EXPECT_EQ(lines[1], "Error[113] " + dir.File("my src/Inc/DEFS.inc") +
                            " 2 : Symbol not previously defined (BAD)");

    dir.Write("my src/Inc/DEFS.inc", "VALUE   equ 5\n");
    EXPECT_TRUE(Build("A.ASM", testing::ReadFile(src)));
    EXPECT_EQ(ui.LastStatus(), toolchain::WarningsText);
    ASSERT_TRUE(loaders::LoadHexFile(ws, settings, ui));
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x0083);
}

TEST_F(MpasmBuild, AnIncludeNotFoundIsReportedOnItsDirectivesLine) {
    dir.Write("my src/defs.inc", "        nop\n        include \"gone.inc\"\n");
    EXPECT_FALSE(Build("A.ASM", "        org 0\n\n        include \"nothere.inc\" ; none\n"
                                "        include \"defs.inc\"\n        end\n"));
    const std::vector<std::string> lines = toolchain::ReadErrorList(ws);
    ASSERT_EQ(lines.size(), 2u) << ErrFile("A.ERR");
    EXPECT_EQ(lines[0].rfind("Error[105] " + ws.SourceFileName + " 3 : ", 0), 0u) << lines[0];
    EXPECT_EQ(toolchain::ErrorLinePlace(1, lines[0]),
              (toolchain::ErrorPlace{3, ws.SourceFileName}));
    // gpasm names an include it opened from its working folder (the source's) by its name.
    EXPECT_EQ(lines[1].rfind("Error[105] defs.inc 2 : ", 0), 0u) << lines[1];
}

// mpasm cannot write its error file: ORB shows why.
TEST_F(MpasmBuild, AnErrorFileThatCannotBeWrittenShowsTheReason) {
    std::filesystem::create_directories(dir.File("my src/A.ERR/in the way"));
    EXPECT_FALSE(Build("A.ASM", CleanSource));
    EXPECT_EQ(ui.LastStatus(), toolchain::FatalErrorText);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, std::string(toolchain::ErrorFileNotFoundText) +
                                       "\n\nmpasm: cannot write " + dir.File("my src/A.ERR") +
                                       ": Is a directory");
}

// A cancelled build: mpasm ends gpasm, removes its scratch folder and writes nothing.
TEST_F(MpasmBuild, ACancelledBuildLeavesNothingBesideTheSource) {
    dir.Write("slow-gpasm",
              "#!/bin/sh\necho $$ > '" + dir.File("gpasm.pid") + "'\nexec sleep 60\n");
    std::filesystem::permissions(dir.File("slow-gpasm"), std::filesystem::perms::owner_all);
    setenv("GPASM", dir.File("slow-gpasm").c_str(), 1);
    ui.OnPendingEvents = [&] {
        if (testing::ReadFile(dir.File("gpasm.pid")).ends_with("\n"))
            app::CancelBuild(ws);
    };
    const bool built = Build("A.ASM", CleanSource);
    unsetenv("GPASM");
    EXPECT_FALSE(built);
    EXPECT_EQ(ui.LastStatus(), toolchain::BuildCancelledText);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("my src")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"A.ASM"});
    EXPECT_TRUE(testing::ProcessEnded(std::stoi(testing::ReadFile(dir.File("gpasm.pid")))));
}

TEST_F(MpasmBuild, AnUnknownOptionIsAnErrorInTheErrorFile) {
    (void)settings.WriteText("COMPOP1", "/z");
    EXPECT_FALSE(Build("A.ASM", CleanSource));
    EXPECT_EQ(ErrFile("A.ERR"), "Error: Unknown option /z\n");
    EXPECT_EQ(ui.LastStatus(), toolchain::ErrorsText);
    EXPECT_FALSE(Has("A.HEX"));
}

} // namespace
} // namespace orb::mpasm
