#include "orb/core/project/project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "orb/core/project/project_file.h"
#include "orb/core/project/project_info.h"
#include "orb/core/project/recent_projects.h"
#include "tests/project/project_fixture.h"
#include "tests/support/project_settings.h"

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
    p.ws->Config.ProductId = app::ProductXX;
    p.project->NewORBFile();
    // The emulator is looked for first; nothing answers.
    EXPECT_EQ(p.ui.Statuses.front().Text, "Looking for Tarnwick...");
    EXPECT_EQ(p.ui.LastStatus(), "Use \"File.Tarnwick Setup...\" to choose emu!");
    EXPECT_EQ(p.ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_FALSE(p.ui.IsShowing(View::Editor));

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
    p.ws->HaveMpasm = true; // and no KOTA: the new project builds with MPASM
    p.project->NewORBFile();
    EXPECT_EQ(p.ws->SourceFileName, UntitledName);
    EXPECT_EQ(p.ws->Config.SourceType, 1);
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
    ASSERT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 100));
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

// A new project (a source without a project file) builds with an installed tool: ORB.INI's
// choice where that tool is there, else the first one installed; a project file's choice
// is kept as it stands.
TEST(ProjectOpen, ANewProjectBuildsWithAnInstalledTool) {
    struct Case {
        std::uint8_t Ini;
        bool Kota, Mpasm, Mpc;
        std::uint8_t Want;
    };
    for (const Case c : {Case{0, false, true, false, 1}, Case{0, true, true, false, 0},
                         Case{2, false, true, true, 2}, Case{2, false, false, false, 2},
                         Case{3, false, false, true, 2}}) {
        ProjectParts p;
        ASSERT_TRUE(p.store.WriteText("LASTFILE", std::to_string(c.Ini)));
        p.ws->HaveKota = c.Kota;
        p.ws->HaveMpasm = c.Mpasm;
        p.ws->HaveMpc = c.Mpc;
        EXPECT_TRUE(p.project->OpenFromCommandLine(p.temp.Write("new.asm", "")));
        EXPECT_EQ(p.ws->Config.SourceType, c.Want) << int(c.Ini) << c.Kota << c.Mpasm << c.Mpc;
        EXPECT_EQ(p.store.ReadInt("LASTFILE"), c.Ini) << "ORB.INI keeps its own choice";
    }
    ProjectParts p;
    p.ws->HaveMpasm = true;
    const std::string source = p.temp.Write("KEPT.ASM", "");
    p.ws->SourceFileName = source;
    p.ws->Config.SourceType = 0;
    ASSERT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));
    EXPECT_TRUE(p.project->OpenFromCommandLine(source));
    EXPECT_EQ(p.ws->Config.SourceType, 0);
}

TEST(ProjectOpenOther, KindSourceTypeAndFilterByExtension) {
    struct Case {
        const char* Name;
        app::OtherFile Kind;
        int SourceType;
        int FilterIndex;
    };
    for (const Case& c :
         {Case{"prog.cod", app::OtherFile::Cod, 1, 1}, Case{"PROG.HEX", app::OtherFile::Hex, 4, 2},
          Case{"prog.Obj", app::OtherFile::Obj, 4, 3}}) {
        ProjectParts p;
        const std::string path = p.temp.Write(c.Name, "not a program");
        p.project->OpenFromCommandLine(path);
        EXPECT_EQ(p.ws->OtherFileKind, c.Kind) << c.Name;
        EXPECT_EQ(p.ws->Config.SourceType, c.SourceType) << c.Name;
        EXPECT_EQ(p.store.ReadInt("FINDEX"), c.FilterIndex) << c.Name;
        EXPECT_EQ(p.ws->SourceFileName, path);
        EXPECT_FALSE(p.ws->Commands[Command::FileSaveProjectAs].Enabled);
    }
}

TEST(ProjectOpenOther, RefusesWhatItCannotOpen) {
    ProjectParts p;
    // The emulator is looked for once a file is chosen; without one nothing opens.
    p.Choose(p.temp.Write("prog.hex", ":00000001FF\n"), 2);
    p.project->OpenORBFileOther();
    EXPECT_EQ(p.ui.FileDialogs.size(), 1u);
    EXPECT_EQ(p.ui.LastStatus(), "Use File.Tarnwick Setup to select emulator.");
    EXPECT_EQ(p.ws->OtherFileKind, app::OtherFile::None);

    const std::string longName = p.temp.File(std::string(260, 'a') + ".asm");
    EXPECT_FALSE(p.project->OpenFromCommandLine(longName));
    EXPECT_NE(p.ui.LastStatus().find("longer than 255"), std::string::npos);
    EXPECT_EQ(p.ws->SourceFileName, UntitledName);
}

TEST(ProjectOpen, WhatIsNoRegularFileIsNamedForWhatItIs) {
    struct Case {
        const char* Name;
        std::function<void(const std::string&)> Make;
        const char* Problem;
    } cases[] = {
        {"absent", [](const std::string&) {}, ": file not found!"},
        {"dangling link",
         [](const std::string& path) { std::filesystem::create_symlink("gone", path); },
         ": file not found!"},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
         " is not a regular file!"},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         " is not a regular file!"},
        {"link to /dev/zero",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         " is not a regular file!"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"x.asm", "x.cod"}) {
            ProjectParts p;
            const std::string path = p.temp.File(name);
            c.Make(path);
            EXPECT_FALSE(p.project->OpenFromCommandLine(path)) << c.Name;
            EXPECT_EQ(p.ui.LastStatus(), path + c.Problem) << c.Name;
            EXPECT_EQ(p.ui.Statuses.back().Colour, StatusColour::Error);
            EXPECT_EQ(p.ws->SourceFileName, UntitledName) << c.Name;
        }
    }
}

TEST(ProjectFileRead, ASimulatorRunKeepsItsEmulatorChoice) {
    ProjectParts p;
    const std::string source = p.temp.Write("x.asm", "");
    p.ws->SourceFileName = source;
    p.ws->Config.ProductId = app::Product5X;
    p.ws->Config.ComPort = 4;
    ASSERT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));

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

// A project file whose every setting differs from a fresh ORB.INI's, with a watch and a
// breakpoint, beside its source; opened, then acted on, then closed. Nothing the user did
// not choose may reach the project file: it is the same, byte for byte, afterwards.
struct OwnValuesCase {
    const char* Name;
    bool SimulatorRun;                      // the run has its own model, port and speed
    std::function<void(ProjectParts&)> Act; // with the project open
    bool StaysOpen;                         // the action leaves the project open
};

void ProjectInfoUnchanged(ProjectParts& p, bool deviceListShown) {
    p.ws->EmulatorFound = deviceListShown;
    p.ws->CoreFamily = app::CoreFamilyKind::MidRange14;
    ProjectInfoForm form(*p.ws, p.ui, p.store, *p.project, *p.debugger);
    const ProjectInfoView v = form.Open();
    ASSERT_EQ(v.DeviceShown, deviceListShown);
    const ProjectInfoChoice c = orb::testing::UnchangedChoice(v);
    EXPECT_EQ(c.Device, deviceListShown ? "PIC16CF84" : "");
    form.Accept(c);
}

const OwnValuesCase OwnValuesCases[] = {
    {"Open Other, dialog cancelled", false, [](ProjectParts& p) { p.project->OpenORBFileOther(); },
     true},
    {"Open Other of a HEX file", false,
     [](ProjectParts& p) {
         p.Choose(p.temp.Write("prog.hex", ":00000001FF\n"), 2);
         p.project->OpenORBFileOther();
     },
     false},
    {"Project Info OK, device list hidden", false,
     [](ProjectParts& p) { ProjectInfoUnchanged(p, false); }, true},
    {"Project Info OK, device list shown", false,
     [](ProjectParts& p) { ProjectInfoUnchanged(p, true); }, true},
    {"simulator run, saved", true,
     [](ProjectParts& p) {
         p.ws->Modified = true;
         EXPECT_TRUE(p.project->SaveProject(false));
     },
     true},
    {"simulator run, Project Info OK", true,
     [](ProjectParts& p) { ProjectInfoUnchanged(p, false); }, true},
};

TEST(ProjectFileWrite, OnlyTheProjectsOwnValuesAreWritten) {
    for (const OwnValuesCase& c : OwnValuesCases) {
        ProjectParts p;
        p.EditorClosesAsTheWindowDoes();
        const std::string source = p.temp.Write("x.asm", "\tnop\n");
        auto own = std::make_unique<app::Workspace>();
        own->SourceFileName = source;
        app::Settings& s = own->Config;
        orb::testing::FillProjectSettings(s);
        own->WatchTable[0] = {"COUNT", 0xF0, 0x0C, 0, 0, 0};
        own->LineBreakpoints[7] = 1;
        ASSERT_TRUE(WriteProjectFile(*own, s, {}, p.editor.Lines));
        const std::string before = ReadFile(p.temp.File("x.PRJ"));

        if (c.SimulatorRun) {
            // As a run started before the project: ORB.INI's port, the run's model.
            p.ws->Config.ProductId = app::ProductHalvard;
            p.emulator->SetPersistProductId(false);
        }
        ASSERT_TRUE(p.project->OpenFromCommandLine(source)) << c.Name;
        EXPECT_EQ(p.ws->Config.Tab, 4) << c.Name;
        if (c.SimulatorRun) {
            EXPECT_EQ(p.ws->Config.ProductId, app::ProductHalvard);
            EXPECT_EQ(p.ws->Config.ComPort, 1);
        }
        const app::Settings opened = p.ws->Config;

        c.Act(p);
        EXPECT_EQ(ReadFile(p.temp.File("x.PRJ")), before) << c.Name;
        EXPECT_EQ(p.ui.IsShowing(View::Editor), c.StaysOpen) << c.Name;
        if (!c.StaysOpen)
            continue;
        EXPECT_EQ(p.ws->SourceFileName, source) << c.Name;
        EXPECT_EQ(FormatProjectFile(*p.ws, p.ws->Config, {}, 1),
                  FormatProjectFile(*p.ws, opened, {}, 1))
            << c.Name << ": the settings in force changed";
        p.project->CloseProject();
        EXPECT_FALSE(p.ui.IsShowing(View::Editor)) << c.Name;
        EXPECT_EQ(ReadFile(p.temp.File("x.PRJ")), before) << c.Name;
    }
}

TEST(ProjectFileRead, ADeviceNamedByTheProgramFileGoesIntoTheProjectFile) {
    ProjectParts p;
    p.ws->SourceFileName = p.temp.Write("x.asm", "");
    p.ws->Config.DeviceName = "71";
    EXPECT_TRUE(p.debugger->Hooks().DeviceChanged());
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

    // Cancel on the editor's save question: the project stays open with its commands.
    p.EditorClosesAsTheWindowDoes();
    p.ui.Showing = {View::Editor};
    for (Command c : {Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo})
        p.ws->Commands[c].Enabled = true;
    p.ws->Modified = true;
    p.ui.Answers.push_back(MessageAnswer::Cancel);
    p.project->CloseProject();
    EXPECT_TRUE(p.ui.IsShowing(View::Editor));
    for (Command c : {Command::FileCloseProject, Command::FilePrint, Command::FileProjectInfo})
        EXPECT_TRUE(p.ws->Commands[c].Enabled);
    p.ui.OnHide = nullptr;

    // In Open Other mode the code window is the project.
    p.ui.Showing = {View::Code};
    p.ws->OtherFileKind = app::OtherFile::Hex;
    p.project->CloseProject();
    EXPECT_FALSE(p.ui.IsShowing(View::Code));
}

TEST(ProjectRecent, TheLastFourOpenedLatestFirstAndAGoneOneTakenOff) {
    ProjectParts p;
    std::vector<std::string> sources;
    for (const char* name : {"A.ASM", "B.ASM", "C.ASM", "D.ASM", "E.ASM"}) {
        sources.push_back(p.temp.Write(name, "\tnop\n"));
        ASSERT_TRUE(p.project->OpenFromCommandLine(sources.back()));
    }
    const std::string &b = sources[1], &c = sources[2], &d = sources[3], &e = sources[4];
    EXPECT_EQ(p.ws->RecentProjects, (std::vector<std::string>{e, d, c, b}));
    ASSERT_TRUE(p.project->OpenFromCommandLine(c)); // opened again: first
    EXPECT_EQ(p.ws->RecentProjects, (std::vector<std::string>{c, e, d, b}));
    EXPECT_EQ(p.store.ReadLongText("RECENT1"), c);
    EXPECT_EQ(RecentProjectCaption(0, "/w/R&D.ASM"), "&1 /w/R&&D.ASM");

    std::filesystem::remove(d);
    p.project->OpenRecentProject(2);
    EXPECT_EQ(p.ui.LastStatus(), d + " no longer exists: it is taken off the list of "
                                     "recent projects.");
    EXPECT_EQ(p.ws->SourceFileName, c);
    EXPECT_EQ(p.ws->RecentProjects, (std::vector<std::string>{c, e, b}));
    EXPECT_TRUE(p.ws->Commands[Command::FileRecent3].Visible);
    EXPECT_FALSE(p.ws->Commands[Command::FileRecent4].Visible);

    p.project->OpenRecentProject(1);
    EXPECT_EQ(p.ws->SourceFileName, e);
    EXPECT_EQ(p.ws->RecentProjects, (std::vector<std::string>{e, c, b}));

    // The next start finds them in ORB.INI.
    p.ws->RecentProjects.clear();
    p.project->ShowRecentProjects();
    EXPECT_EQ(p.ws->RecentProjects, (std::vector<std::string>{e, c, b}));
}

} // namespace
} // namespace orb::project
