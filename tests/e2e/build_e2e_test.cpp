// The example 16F84 project built with the mpasm command through the program's Builder:
// Run > Go (F5) on the changed source builds it first, downloads the new program into the simulated
// XX and runs to a breakpoint; a source with an error stops at "Complete. Errors!" with gpasm's
// message in the list.
#include <gtest/gtest.h>

#include <filesystem>

#include "orb/core/app/text.h"
#include "orb/core/editor/editor_rules.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/toolchain/process_runner.h"
#include "tests/debug/sim_rig.h"
#include "tests/toolchain/fake_source_editor.h"

namespace orb::testing {
namespace {

constexpr int AccumulateLine = 58; // "addwf SUM, F" in counter84.asm

class BuildEndToEnd : public ::testing::Test {
protected:
    BuildEndToEnd() {
        app::Workspace& ws = *rig.parts.ws;
        ws.OtherFileKind = app::OtherFile::None;
        ws.Config.SourceType = 1;
        ws.SourceFileName = rig.parts.temp.File("counter84.asm");
        std::filesystem::copy_file(std::string(ORB_TEST_DATA_DIR) + "examples/counter84.asm",
                                   ws.SourceFileName);
        ws.EditorLineCount = 84;
        ws.NeedsBuild = true;
        rig.parts.ui.Showing.insert(View::Main);
        rig.parts.ui.SourceEditorWindow = &editor;
        // The steps as ORB gives them, but for the save: the source is on disk already.
        toolchain::BuildSteps steps;
        steps.SaveProject = [] { return true; };
        steps.LoadFileOnly = [this] { return rig.parts.debugger->LoadFileOnly(); };
        steps.ClearTrace = [this] { rig.parts.debugger->ClearTrace(); };
        builder = std::make_unique<toolchain::Builder>(
            ws, rig.parts.store, rig.parts.ui, rig.parts.ui, toolchain::MakePosixProcessRunner(),
            steps, std::filesystem::path(MPASM_PATH).parent_path().string());
        rig.parts.debugger->Hooks().Build = [this] { return builder->Build(); };
    }

    SimRig rig{"XX", "F84"};
    std::unique_ptr<toolchain::Builder> builder;
    FakeSourceEditor editor;
};

TEST_F(BuildEndToEnd, F5OnAChangedSourceBuildsFirstThenDownloadsAndRuns) {
    app::Workspace& ws = *rig.parts.ws;
    ws.NeedsBuild = false; // as after an earlier build; the edit below needs a new one
    editor::StatusTracker tracker;
    editor::StatusReport edit;
    edit.LineCount = ws.EditorLineCount;
    edit.TextChanged = true;
    tracker.OnStatus(edit, ws, rig.parts.ui);
    ASSERT_TRUE(ws.NeedsBuild);
    ws.EditorLine = AccumulateLine;
    rig.parts.debugger->ToggleBreakpoint(debug::ToggleSender::Editor);

    rig.parts.debugger->mRunGoClick();
    const std::vector<std::string> statuses = StatusTexts(rig.parts.ui);
    const auto built = std::find(statuses.begin(), statuses.end(), toolchain::NoErrorsText);
    const auto running = std::find(statuses.begin(), statuses.end(), "Running...");
    EXPECT_NE(std::find(statuses.begin(), built, toolchain::BuildingText), built);
    EXPECT_LT(built, running);
    EXPECT_NE(running, statuses.end());
    const std::int32_t address = loaders::AddressOfLine(ws, AccumulateLine);
    ASSERT_GT(address, 0);
    EXPECT_EQ(rig.parts.ui.LastStatus(), app::AddressMessage("User breakpoint at ", address));
    EXPECT_EQ(ws.Target.ExecLine, AccumulateLine);
    EXPECT_FALSE(ws.NeedsBuild);
    EXPECT_EQ(editor.AfterBuilds, 1);
    EXPECT_EQ(rig.Log("7 cmdClearMemory").size(), 1u);
}

TEST_F(BuildEndToEnd, ASourceWithAnErrorStopsBeforeTheDownload) {
    app::Workspace& ws = *rig.parts.ws;
    std::string text = ReadFile(ws.SourceFileName);
    text.replace(text.find("addwf   SUM, F"), 14, "addwf   TOTAL, F");
    rig.parts.temp.Write("counter84.asm", text);

    rig.parts.debugger->mRunGoClick();
    EXPECT_EQ(rig.parts.ui.LastStatus(), toolchain::ErrorsText);
    EXPECT_TRUE(rig.parts.ui.IsShowing(View::ErrorList));
    EXPECT_TRUE(ws.NeedsBuild);
    EXPECT_TRUE(rig.Log("7 cmdClearMemory").empty());
    const std::vector<std::string> lines = toolchain::ReadErrorList(ws);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Error[113] " + ws.SourceFileName + " " + std::to_string(AccumulateLine) +
                            " : Symbol not previously defined (TOTAL)");
    EXPECT_EQ(toolchain::ErrorLinePlace(ws.Config.SourceType, lines[0]),
              (toolchain::ErrorPlace{AccumulateLine, ws.SourceFileName}));
}

} // namespace
} // namespace orb::testing
