#include "orb/core/project/project.h"

#include <gtest/gtest.h>

#include "orb/core/project/project_file.h"
#include "tests/project/project_fixture.h"

namespace orb::project {
namespace {

using app::Command;
using orb::testing::ProjectParts;
using orb::testing::ReadFile;

TEST(ProjectNew, CancelOnTheSaveQuestionChangesNothing) {
    ProjectParts p;
    p.Emulator();
    p.ws->SourceFileName = p.temp.File("old.asm");
    p.ws->Modified = true;
    p.ws->LineBreakpoints[4] = 1;
    p.ui.Showing.insert(View::Editor);
    p.ui.Answers.push_back(MessageAnswer::Cancel);
    p.project->NewORBFile();
    ASSERT_EQ(p.ui.Messages.size(), 1u);
    EXPECT_EQ(p.ui.Messages[0].Text, "Save changes to " + p.temp.File("old.asm"));
    EXPECT_EQ(p.ui.Messages[0].Buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(p.ui.Beeps, std::vector<BeepKind>{BeepKind::Question});
    EXPECT_EQ(p.ws->SourceFileName, p.temp.File("old.asm"));
    EXPECT_TRUE(p.ws->Modified);
    EXPECT_EQ(p.ws->LineBreakpoints[4], 1);
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
    EXPECT_TRUE(p.editor.Written.empty());

    // Yes, but the source cannot be written: the old project stays open, still modified.
    p.editor.WriteResult = app::Result::Failure("Cannot write old.asm");
    p.ui.Answers.push_back(MessageAnswer::Yes);
    p.project->NewORBFile();
    EXPECT_EQ(p.editor.Written.size(), 1u);
    EXPECT_EQ(p.ws->SourceFileName, p.temp.File("old.asm"));
    EXPECT_TRUE(p.ws->Modified);
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
}

TEST(ProjectNew, RefusedWithoutAnEmulatorOrWithTheDeviceDialogCancelled) {
    ProjectParts p;
    p.project->NewORBFile();
    EXPECT_EQ(p.ui.LastStatus(), "Use \"File.Tarnwick Setup...\" to choose emu!");
    EXPECT_EQ(p.ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(p.ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});

    p.Emulator();
    p.ws->Device.ProgramTop = 0;
    int shown = 0;
    p.project->ShowProjectInfo = [&] { return ++shown, false; };
    p.project->NewORBFile();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(p.ui.LastStatus(), "You must choose device data to continue!");
    EXPECT_FALSE(p.ui.IsShowing(View::Editor));
}

TEST(ProjectNew, StartsAnUntitledProjectInTheEditor) {
    ProjectParts p;
    p.Emulator();
    p.ws->SourceFileName = p.temp.File("old.asm");
    p.ws->LineBreakpoints[7] = 1;
    p.project->NewORBFile();
    EXPECT_EQ(p.ws->SourceFileName, UntitledName);
    EXPECT_EQ(p.ws->EditorTabCaptions, std::vector<std::string>{"untitled"});
    EXPECT_EQ(p.ws->LineBreakpoints[7], 0);
    EXPECT_GT(p.ws->Device.ProgramTop, 0);
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
    EXPECT_TRUE(p.ws->Commands[Command::RunMenu].Enabled);
    EXPECT_TRUE(p.ws->Commands[Command::FileCloseProject].Enabled);
    EXPECT_EQ(p.ui.LastStatus(), "Ready.");
}

TEST(ProjectSave, NothingModifiedWritesNothing) {
    ProjectParts p;
    p.ws->SourceFileName = p.temp.File("blink.asm");
    EXPECT_TRUE(p.project->SaveProject(false));
    EXPECT_TRUE(p.editor.Written.empty());
    EXPECT_FALSE(std::filesystem::exists(p.temp.File("blink.PRJ")));
    EXPECT_EQ(p.ui.LastStatus(), "Saving...");
}

TEST(ProjectSave, UntitledAsksForANameAndWritesSourceAndProjectFile) {
    ProjectParts p;
    p.ws->Modified = true;
    p.ws->LineBreakpoints[3] = 1;
    p.ws->EditorTabCaptions = {"untitled", "untitled.LST"};
    p.Choose(p.temp.File("NEW.SRC"), 1);
    ASSERT_TRUE(p.project->SaveProject(false));
    ASSERT_EQ(p.ui.FileDialogs.size(), 1u);
    EXPECT_TRUE(p.ui.FileDialogs[0].Save);
    EXPECT_EQ(p.ui.FileDialogs[0].Filters[1].Text, "MPASM Source (*.ASM)");
    EXPECT_EQ(p.ui.FileDialogs[0].Filters[1].Patterns, "*.ASM *.asm");
    EXPECT_EQ(p.editor.Written, std::vector<std::string>{p.temp.File("NEW.SRC")});
    EXPECT_EQ(p.ws->EditorTabCaptions, std::vector<std::string>{"NEW.SRC"});
    EXPECT_NE(ReadFile(p.temp.File("NEW.PRJ")).find("STARTBREAKPOINTS\r\n3\r\n"),
              std::string::npos);
    EXPECT_FALSE(p.ws->Modified);
    EXPECT_FALSE(p.ws->Commands[Command::FileSaveProject].Enabled);
    EXPECT_EQ(p.ui.LastStatus(), "Ready.");
}

TEST(ProjectSave, CancelledDialogAndFailedWritesAreNotSuccess) {
    ProjectParts p;
    p.ws->Modified = true;
    EXPECT_FALSE(p.project->SaveProject(false)); // the dialog is cancelled
    EXPECT_EQ(p.ui.LastStatus(), "Saving...");
    EXPECT_TRUE(p.editor.Written.empty());

    // A source that cannot be written stays modified.
    p.editor.WriteResult = app::Result::Failure("Cannot write /x/NEW.ASM: No space left");
    p.Choose(p.temp.File("NEW.ASM"), 2);
    EXPECT_FALSE(p.project->SaveProject(false));
    EXPECT_TRUE(p.ws->Modified);
    EXPECT_EQ(p.ui.LastStatus(), "Cannot write /x/NEW.ASM: No space left");
    EXPECT_FALSE(std::filesystem::exists(p.temp.File("NEW.PRJ")));

    // A project file that cannot be written is reported in red with its name.
    p.editor.WriteResult = {};
    p.ws->SourceFileName = p.temp.File("missing/dir/x.asm");
    p.ws->Modified = true;
    EXPECT_TRUE(p.project->SaveProject(false));
    EXPECT_NE(p.ui.LastStatus().find(p.temp.File("missing/dir/x.PRJ")), std::string::npos);
    EXPECT_EQ(p.ui.Statuses.back().Colour, StatusColour::Error);
}

TEST(ProjectOpen, SetsFilterAndFolderAndReadsTheProjectFile) {
    ProjectParts p;
    const std::string source = p.temp.Write("TEST.ASM", "\tnop\n");
    p.ws->Config.DeviceName = "F84";
    p.ws->Config.ComPort = 3;
    p.ws->LineBreakpoints[9] = 1;
    p.ws->SourceFileName = source;
    ASSERT_TRUE(WriteProjectFile(*p.ws, {}, 100));
    p.ws->Config.DeviceName = "54";
    p.ws->SourceFileName = UntitledName;

    p.Choose(source, 4);
    p.project->OpenORBFile();
    ASSERT_EQ(p.ui.FileDialogs.size(), 1u);
    EXPECT_FALSE(p.ui.FileDialogs[0].Save);
    EXPECT_EQ(p.ui.FileDialogs[0].FilterIndex, 1); // FINDEX of a fresh ORB.INI
    EXPECT_EQ(p.store.ReadInt("FINDEX"), 2);
    EXPECT_EQ(p.store.ReadText("DIR"), p.temp.Path().string() + "/");
    EXPECT_EQ(p.ws->SourceFileName, source);
    EXPECT_EQ(p.ws->EditorTabCaptions, std::vector<std::string>{"TEST.ASM"});
    EXPECT_EQ(p.ws->Config.DeviceName, "F84");
    EXPECT_EQ(p.ws->Config.ComPort, 3);
    EXPECT_EQ(p.ws->LineBreakpoints[9], 1);
    EXPECT_EQ(p.ws->Device.ProgramTop, 1023);
    EXPECT_EQ(p.editor.FontAndTabApplied, 1);
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
    EXPECT_FALSE(p.ws->Commands[Command::FileSaveProject].Enabled);
    EXPECT_TRUE(p.ws->Commands[Command::FileSaveProjectAs].Enabled);

    // The next dialog starts where this one ended.
    p.project->OpenORBFile();
    EXPECT_EQ(p.ui.FileDialogs[1].FilterIndex, 2);
    EXPECT_EQ(p.ui.FileDialogs[1].Directory, p.temp.Path().string() + "/");
}

TEST(ProjectOpen, WithoutDeviceDataTheProjectOpensAndSaysSo) {
    ProjectParts p;
    p.ws->Config.DeviceName = "NOSUCH";
    ASSERT_TRUE(p.store.WriteText("DEVICE", "NOSUCH"));
    EXPECT_TRUE(p.project->OpenFromCommandLine(p.temp.Write("x.asm", "")));
    EXPECT_EQ(p.ui.LastStatus(), "Choose device data in File.Project Info...");
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
}

TEST(ProjectOpenOther, KindSourceTypeAndFilterByExtension) {
    struct Case {
        const char* Name;
        int Kind;
        int SourceType;
    };
    for (const Case& c : {Case{"prog.cod", 1, 1}, Case{"PROG.HEX", 2, 4}, Case{"prog.Obj", 3, 4}}) {
        ProjectParts p;
        const std::string path = p.temp.Write(c.Name, "not a program");
        p.project->OpenFromCommandLine(path);
        EXPECT_EQ(p.ws->OtherFileKind, c.Kind) << c.Name;
        EXPECT_EQ(p.ws->Config.SourceType, c.SourceType) << c.Name;
        EXPECT_EQ(p.store.ReadInt("FINDEX"), c.Kind) << c.Name;
        EXPECT_EQ(p.ws->SourceFileName, path);
        EXPECT_FALSE(p.ws->Commands[Command::FileSaveProjectAs].Enabled);
    }
}

TEST(ProjectOpenOther, RefusesWhatItCannotOpen) {
    ProjectParts p;
    p.project->OpenORBFileOther(); // no emulator: no dialog at all
    EXPECT_TRUE(p.ui.FileDialogs.empty());
    EXPECT_EQ(p.ui.LastStatus(), "Use File.Tarnwick Setup to select emulator.");

    const std::string longName = p.temp.File(std::string(260, 'a') + ".asm");
    EXPECT_FALSE(p.project->OpenFromCommandLine(longName));
    EXPECT_NE(p.ui.LastStatus().find("longer than 255"), std::string::npos);
    EXPECT_FALSE(p.project->OpenFromCommandLine(p.temp.File("absent.asm")));
    EXPECT_NE(p.ui.LastStatus().find("file not found"), std::string::npos);
    EXPECT_EQ(p.ws->SourceFileName, UntitledName);
}

TEST(ProjectFileRead, ASimulatorRunKeepsItsEmulatorChoice) {
    ProjectParts p;
    const std::string source = p.temp.Write("x.asm", "");
    p.ws->SourceFileName = source;
    p.ws->Config.ProductId = app::Product5X;
    p.ws->Config.ComPort = 4;
    ASSERT_TRUE(WriteProjectFile(*p.ws, {}, 1));

    p.ws->Config.ProductId = app::ProductXX;
    p.ws->Config.ComPort = 1;
    p.emulator->SetPersistProductId(false);
    p.project->ReadProjectFile();
    EXPECT_EQ(p.ws->Config.ProductId, app::ProductXX);
    EXPECT_EQ(p.ws->Config.ComPort, 1);

    p.emulator->SetPersistProductId(true);
    p.project->ReadProjectFile();
    EXPECT_EQ(p.ws->Config.ProductId, app::Product5X);
    EXPECT_EQ(p.ws->Config.ComPort, 4);
}

TEST(ProjectFileRead, ADeviceNamedByTheProgramFileGoesIntoTheProjectFile) {
    ProjectParts p;
    p.ws->SourceFileName = p.temp.Write("x.asm", "");
    p.ws->Config.DeviceName = "71";
    p.debugger->Hooks().DeviceChanged();
    EXPECT_NE(ReadFile(p.temp.File("x.PRJ")).find("\r\n71\r\n"), std::string::npos);
    EXPECT_EQ(p.ws->Config.DeviceName, "71");
    EXPECT_EQ(p.ws->Device.ProgramTop, 1023);
}

TEST(ProjectClose, ClosesTheEditorAndTheProjectCommands) {
    ProjectParts p;
    p.ui.Showing = {View::Editor, View::Code};
    p.ws->Commands[Command::FileCloseProject].Enabled = true;
    p.project->CloseProject();
    EXPECT_FALSE(p.ui.IsShowing(View::Editor));
    EXPECT_FALSE(p.ws->Commands[Command::FileCloseProject].Enabled);
    EXPECT_FALSE(p.ws->Commands[Command::FileProjectInfo].Enabled);

    // In Open Other mode the code window is the project.
    p.ui.Showing = {View::Code};
    p.ws->OtherFileKind = 2;
    p.project->CloseProject();
    EXPECT_FALSE(p.ui.IsShowing(View::Code));
}

} // namespace
} // namespace orb::project
