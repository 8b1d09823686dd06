// The program's Builder over the POSIX process runner and a tool script: it runs the
// build with the steps it was given and starts no second build inside the first.
#include <gtest/gtest.h>

#include <filesystem>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/process_runner.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::toolchain {
namespace {

TEST(Builder, RunsTheStepsItWasGivenAndNoBuildInsideAnother) {
    testing::TempDir dir;
    app::SettingsStore settings(dir.File("ORB.INI"));
    app::Workspace ws;
    testing::RecordingUiPort ui;
    // F4 again while the tool runs (the wait lets events through).
    dir.Write("mpasm", "#!/bin/sh\nsleep 0.2\necho 'Error[113] x 3 : y' > A.ERR\n");
    std::filesystem::permissions(dir.File("mpasm"), std::filesystem::perms::owner_all);
    ws.ProgramDir = dir.Path().string() + "/";
    ws.SourceFileName = dir.File("A.ASM");
    ws.Config.SourceType = 1;
    ws.Device.ProgramTop = 0x3FF;
    ui.Showing.insert(View::Main);
    int saves = 0;
    BuildSteps steps;
    steps.SaveProject = [&] { return ++saves > 0; };
    Builder builder(ws, settings, ui, ui, MakePosixProcessRunner(), steps, "");
    int nested = 0;
    ui.OnPendingEvents = [&] {
        if (nested++ == 0) {
            EXPECT_FALSE(builder.Build());
        }
    };
    EXPECT_FALSE(builder.Build());
    EXPECT_GT(nested, 1);
    EXPECT_EQ(saves, 1);
    int building = 0;
    for (const auto& status : ui.Statuses)
        building += status.Text == BuildingText;
    EXPECT_EQ(building, 1);
    EXPECT_EQ(ui.LastStatus(), ErrorsText);

    // The guard is down again once the build has ended.
    ui.OnPendingEvents = nullptr;
    EXPECT_FALSE(builder.Build());
    EXPECT_EQ(saves, 2);
}

} // namespace
} // namespace orb::toolchain
