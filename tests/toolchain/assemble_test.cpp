// Assemble's steps around a fake tool: what is refused, what is hidden, deleted and
// started, the wait, and the outcome of each error-file code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/process_runner.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/fake_source_editor.h"

namespace orb::toolchain {
namespace {

using app::Command;

// Runs OnStart (the tool's work) when started and then reports "running" Polls times.
class FakeRunner : public ProcessRunner {
public:
    app::Result Start(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir) override {
        Program = program;
        Args = args;
        WorkingDir = workingDir;
        ++Starts;
        if (Fail)
            return app::Result::Failure("cannot start");
        if (OnStart)
            OnStart();
        left_ = Polls;
        return app::Result::Success();
    }
    bool Running() override { return left_-- > 0; }
    void Stop() override {
        ++Stops;
        left_ = 0;
    }
    int ExitStatus() const override { return Status; }
    std::string ErrorOutput() const override { return ErrorText; }

    std::function<void()> OnStart;
    int Polls = 3;
    bool Fail = false;
    int Status = 0;
    std::string ErrorText;
    int Starts = 0;
    int Stops = 0;
    std::string Program;
    std::vector<std::string> Args;
    std::string WorkingDir;

private:
    int left_ = 0;
};

class AssembleTest : public ::testing::Test {
protected:
    AssembleTest() : settings(dir.File("ORB.INI")), context(ws, settings, ui, ui, runner) {
        ws.ProgramDir = dir.Path().string() + "/";
        ws.SourceFileName = dir.File("A.ASM");
        ws.Config.SourceType = 1;
        ws.Device.ProgramTop = 0x3FF;
        ws.EmulatorFound = true;
        ws.NeedsBuild = true;
        ws.NeedsBringUp = false;
        ui.Showing.insert(View::Main);
        ui.SourceEditorWindow = &editor;
        context.PathEnv = "";
        context.PollInterval = std::chrono::milliseconds(0);
        context.Steps.SaveProject = [] { return true; };
        context.Steps.ClearTrace = [this] { ++traceClears; };
        context.Steps.LoadFileOnly = [this] {
            ++fileOnlyLoads;
            return true;
        };
    }
    // The tool writes this error file.
    void ToolWrites(const std::string& errors) {
        runner.OnStart = [this, errors] { dir.Write("A.ERR", errors); };
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> texts;
        for (const auto& s : ui.Statuses)
            texts.push_back(s.Text);
        return texts;
    }

    testing::TempDir dir;
    app::Workspace ws;
    app::SettingsStore settings;
    testing::RecordingUiPort ui;
    FakeRunner runner;
    testing::FakeSourceEditor editor;
    AssembleContext context;
    int traceClears = 0;
    int fileOnlyLoads = 0;
};

TEST_F(AssembleTest, RefusalsChangeNothingButWhatTheySay) {
    ws.Busy = true;
    EXPECT_FALSE(Assemble(context));
    EXPECT_TRUE(ui.Statuses.empty());

    ws.Busy = false;
    ws.Device.ProgramTop = 0;
    const app::CommandStates before = ws.Commands;
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(Statuses(), std::vector<std::string>{std::string(ChooseDeviceText)});
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.CommandChanges, 0);
    EXPECT_EQ(ws.Commands[Command::EditBuild].Enabled, before[Command::EditBuild].Enabled);
    EXPECT_EQ(runner.Starts, 0);
    EXPECT_TRUE(ws.NeedsBuild);

    // An unbalanced quote in the options: nothing is saved or started.
    ws.Device.ProgramTop = 0x3FF;
    bool saved = false;
    context.Steps.SaveProject = [&saved] { return saved = true; };
    (void)settings.WriteText("COMPOP1", "/pPIC16F84 unterminated \"quote");
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.LastStatus(), std::string(UnbalancedQuoteText) + "\"quote");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.Beeps.back(), BeepKind::Warning);
    EXPECT_EQ(ui.CommandChanges, 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(runner.Starts, 0);
}

TEST_F(AssembleTest, OpenOtherReloadsTheFileAndBuildsNothing) {
    ws.OtherFileKind = app::OtherFile::Cod;
    EXPECT_TRUE(Assemble(context));
    EXPECT_EQ(fileOnlyLoads, 1);
    EXPECT_EQ(runner.Starts, 0);
    context.Steps.LoadFileOnly = [] { return false; };
    EXPECT_FALSE(Assemble(context));
}

TEST_F(AssembleTest, AnUnsavedSourceStopsTheBuild) {
    context.Steps.SaveProject = [] { return false; };
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.LastStatus(), NoFileNameText);
    EXPECT_TRUE(ws.Commands[Command::EditBuild].Enabled);
    EXPECT_EQ(runner.Starts, 0);
    EXPECT_EQ(ui.BusyCursor, (std::vector<bool>{true, false}));
}

TEST_F(AssembleTest, ABuildGivenNoSaveStepBuildsNothing) {
    context.Steps.SaveProject = nullptr;
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.LastStatus(), NoFileNameText);
    EXPECT_EQ(runner.Starts, 0);
}

TEST_F(AssembleTest, AToolThatCannotStartReportsAndCountsAsSuccess) {
    runner.Fail = true;
    ui.Showing.insert(View::Watch);
    EXPECT_TRUE(Assemble(context));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, ErrorExecutingText);
    EXPECT_EQ(ui.Messages[0].Icon, MessageIcon::Error);
    EXPECT_TRUE(ws.NeedsBuild);
    EXPECT_FALSE(ws.NeedsBringUp);
    EXPECT_FALSE(ui.IsShowing(View::Watch));
    EXPECT_TRUE(ws.WindowReopenFlags.Watch);
    EXPECT_TRUE(ws.Commands[Command::EditBuild].Enabled);
}

TEST_F(AssembleTest, ErrorsShowTheListAndKeepNeedsBuild) {
    dir.Write("A.err", "Error[113] stale\n"); // an earlier run's file goes first
    dir.Write("crvnemu.err", "stale\n");
    for (View v : {View::Code, View::ErrorList, View::Trace, View::Eeprom})
        ui.Showing.insert(v);
    ToolWrites("Error[113] " + ws.SourceFileName + " 3 : Symbol not previously defined (X)\n");
    runner.OnStart = [this, start = runner.OnStart] {
        EXPECT_FALSE(std::filesystem::exists(dir.File("A.err")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("crvnemu.err")));
        EXPECT_FALSE(ui.IsShowing(View::ErrorList));
        EXPECT_EQ(ui.LastStatus(), BuildingText);
        EXPECT_FALSE(ws.Commands[Command::RunHalt].Enabled);
        start();
    };
    runner.Polls = 4;

    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(runner.Args, (std::vector<std::string>{"/q", "/e+", ws.SourceFileName}));
    EXPECT_EQ(runner.WorkingDir, dir.Path().string());
    EXPECT_GE(ui.PendingEventCalls, 4);
    EXPECT_EQ(ui.LastStatus(), ErrorsText);
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.Beeps.back(), BeepKind::Warning);
    EXPECT_TRUE(ui.IsShowing(View::ErrorList));
    EXPECT_FALSE(ui.IsShowing(View::Code));
    EXPECT_TRUE(ws.WindowReopenFlags.Code && ws.WindowReopenFlags.Trace &&
                ws.WindowReopenFlags.Eeprom);
    EXPECT_FALSE(ws.WindowReopenFlags.Watch);
    EXPECT_TRUE(ws.NeedsBuild);
    EXPECT_TRUE(ws.NeedsBringUp);
    EXPECT_TRUE(ws.Commands[Command::ViewErrors].Enabled);
    EXPECT_TRUE(ws.Commands[Command::ViewList].Enabled);
    EXPECT_TRUE(ws.Commands[Command::RunGo].Enabled);
    EXPECT_EQ(ws.EditorCaption, "Editing A.ASM");
    EXPECT_TRUE(ui.IsShowing(View::Editor));
    EXPECT_EQ(editor.AfterBuilds, 1);
    EXPECT_EQ(traceClears, 0);
    EXPECT_EQ(ui.BusyCursor.back(), false);
}

// Halt (and Esc in the error list) while the tool runs: the tool is ended and nothing of
// its run is used.
TEST_F(AssembleTest, HaltCancelsTheBuild) {
    ToolWrites("Error[113] half written\n");
    runner.Polls = 1000;
    bool haltOn = false;
    ui.OnPendingEvents = [&] {
        haltOn = ws.Commands[Command::RunHalt].Enabled && ws.Commands[Command::ButtonHalt].Enabled;
        EXPECT_TRUE(app::CancelBuild(ws));
    };
    EXPECT_FALSE(Assemble(context));
    EXPECT_TRUE(haltOn);
    EXPECT_EQ(runner.Stops, 1);
    EXPECT_EQ(ui.PendingEventCalls, 1);
    EXPECT_EQ(ui.LastStatus(), BuildCancelledText);
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_TRUE(ws.NeedsBuild);
    EXPECT_FALSE(ws.NeedsBringUp);
    EXPECT_FALSE(ui.IsShowing(View::ErrorList));
    EXPECT_FALSE(ws.Building || ws.StopRequested);
    EXPECT_FALSE(ws.Commands[Command::RunHalt].Enabled);
    EXPECT_TRUE(ws.Commands[Command::RunGo].Enabled && ws.Commands[Command::EditBuild].Enabled);
    EXPECT_EQ(ui.BusyCursor.back(), false);
    EXPECT_FALSE(app::CancelBuild(ws)); // no build: nothing to cancel
    EXPECT_FALSE(ws.StopRequested);

    // The main window closes during the wait (Exit): the tool is ended too.
    ui.OnPendingEvents = [&] {
        ui.Showing.erase(View::Main);
        ws.StopRequested = true;
    };
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(runner.Stops, 2);
    EXPECT_EQ(ui.LastStatus(), BuildingText);
}

TEST_F(AssembleTest, AMissingErrorFileIsFatal) {
    ws.Commands[Command::ViewErrors].Enabled = true;
    EXPECT_FALSE(Assemble(context));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, ErrorFileNotFoundText);
    EXPECT_EQ(ui.LastStatus(), FatalErrorText);
    EXPECT_FALSE(ws.Commands[Command::ViewErrors].Enabled);
    EXPECT_TRUE(ws.NeedsBuild);

    // The tool's reason is shown below: its standard error, else how it ended.
    const std::string fatal(ErrorFileNotFoundText);
    runner.Status = 2;
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.Messages.back().Text, fatal + "\n\nmpasm ended with exit status 2.");
    runner.Status = -1;
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.Messages.back().Text, fatal + "\n\nmpasm was ended by a signal.");
    runner.ErrorText = "mpasm: cannot write /p/A.ERR: Permission denied";
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.Messages.back().Text, fatal + "\n\n" + runner.ErrorText);
}

TEST_F(AssembleTest, ACleanBuildWithUnreadableDebugInformation) {
    ToolWrites("");
    ui.Showing.insert(View::ErrorList);
    EXPECT_FALSE(Assemble(context)); // no COD file beside the source
    EXPECT_FALSE(ui.IsShowing(View::ErrorList));
    EXPECT_EQ(ui.Statuses[ui.Statuses.size() - 2].Text, NoErrorsText);
    EXPECT_EQ(ui.LastStatus(), loaders::ErrorParsingDebugFile);
    EXPECT_FALSE(ws.NeedsBuild);
    EXPECT_EQ(traceClears, 1);
}

TEST_F(AssembleTest, TheWaitEndsWhenTheMainWindowCloses) {
    ToolWrites("");
    runner.Polls = 1000;
    ui.OnPendingEvents = [this] { ui.Showing.erase(View::Main); };
    EXPECT_FALSE(Assemble(context));
    EXPECT_EQ(ui.PendingEventCalls, 1);
    EXPECT_EQ(ui.LastStatus(), BuildingText);
    EXPECT_FALSE(ws.NeedsBringUp);
}

} // namespace
} // namespace orb::toolchain
