#include "orb/core/project/project_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "orb/core/project/project_file.h"
#include "tests/project/project_fixture.h"

namespace orb::project {
namespace {

using orb::testing::ProjectParts;

struct InfoParts : ProjectParts {
    ProjectInfoForm form{*ws, ui, store, *project, *debugger};
};

TEST(ProjectInfoOpen, WithoutAnIdentifiedEmulatorTheDeviceListGivesWayToTheWarning) {
    InfoParts p;
    const ProjectInfoView v = p.form.Open();
    EXPECT_FALSE(v.DeviceShown);
    EXPECT_FALSE(v.TraceShown);
    EXPECT_FALSE(v.HalvardFrequency);

    p.Emulator();
    p.ws->HaveMpasm = true;
    const ProjectInfoView found = p.form.Open();
    EXPECT_TRUE(found.DeviceShown);
    EXPECT_EQ(found.SourceEnabled, (std::array<bool, 4>{false, true, false, false}));
    ASSERT_GE(found.DeviceSelection, 0);
    EXPECT_EQ(found.Devices[found.DeviceSelection], "PIC16CF84");
}

TEST(ProjectInfoSourceType, EachToolKeepsItsOwnOptions) {
    InfoParts p;
    p.ws->Config.SourceType = 1;
    ASSERT_TRUE(p.store.WriteText("COMPOP1", "/q"));
    ProjectInfoView v = p.form.Open();
    EXPECT_EQ(v.Options, "/q");
    EXPECT_EQ(p.form.ChooseSourceType(3, "/w-").Text, ""); // MPASM's text kept, CCS's shown
    EXPECT_EQ(p.form.ChooseSourceType(1, "+FM").Text, "/w-");
    EXPECT_EQ(p.form.ChooseSourceType(3, "/w-").Text, "+FM");
    const OptionsState kota = p.form.ChooseSourceType(0, "+FM");
    EXPECT_FALSE(kota.Enabled);
    EXPECT_EQ(kota.Text, "/L");
    EXPECT_EQ(p.store.ReadText("COMPOP1"), "/w-");
    EXPECT_EQ(p.store.ReadText("COMPOP3"), "+FM");
    EXPECT_EQ(p.ws->Config.SourceType, 0); // in force at once, even if cancelled
}

TEST(ProjectInfoAccept, DeviceStoredAndSelectedAgainWithAProjectFileRewritten) {
    InfoParts p;
    p.Emulator();
    p.ws->SourceFileName = p.temp.Write("x.asm", "");
    p.ws->NeedsBuild = false;
    p.ws->NeedsBringUp = false;
    ProjectInfoChoice c = orb::testing::UnchangedChoice(p.form.Open());
    c.Device = "PIC16C71";
    c.Watchdog = true;
    p.form.Accept(c);
    EXPECT_EQ(p.store.ReadText("DEVICE"), "71");
    EXPECT_EQ(p.ws->Config.DeviceName, "71");
    EXPECT_NE(orb::testing::ReadFile(p.temp.File("x.PRJ")).find("\r\n71\r\n"), std::string::npos);
    EXPECT_TRUE(p.ws->NeedsBuild);
    EXPECT_TRUE(p.ws->NeedsBringUp);
    const ProjectInfoView again = p.form.Open();
    ASSERT_GE(again.DeviceSelection, 0);
    EXPECT_EQ(again.Devices[again.DeviceSelection], "PIC16C71");
}

// One choice changed at a time, on a named project: what it obliges the next run to redo.
TEST(ProjectInfoAccept, WhatTheEmulatorMustKnowBringsItUpBeforeTheNextRun) {
    struct Case {
        const char* Name;
        std::uint8_t Model;
        std::function<void(ProjectInfoChoice&)> Change;
        bool Build;
        bool BringUp;
    } cases[] = {
        {"oscillator", app::ProductXX, [](ProjectInfoChoice& c) { c.OscItem = 3; }, false, true},
        {"watchdog", app::ProductXX, [](ProjectInfoChoice& c) { c.Watchdog = !c.Watchdog; }, false,
         true},
        {"Halvard frequency", app::ProductHalvard,
         [](ProjectInfoChoice& c) { c.Frequency = "4000000"; }, false, true},
        {"device", app::ProductXX, [](ProjectInfoChoice& c) { c.Device = "PIC16C71"; }, true,
         false},
        {"source type", app::ProductXX, [](ProjectInfoChoice& c) { c.SourceType = 3; }, true,
         false},
        {"reset", app::ProductXX, [](ProjectInfoChoice& c) { c.ResetItem = 1; }, false, false},
        {"font", app::ProductXX, [](ProjectInfoChoice& c) { c.Font = "13"; }, false, false},
        {"nothing", app::ProductXX, [](ProjectInfoChoice&) {}, false, false},
    };
    for (const Case& c : cases) {
        InfoParts p;
        p.Emulator();
        p.ws->Config.ProductId = c.Model;
        p.ws->SourceFileName = p.temp.Write("x.asm", "");
        p.ws->NeedsBuild = false;
        p.ws->NeedsBringUp = false;
        ProjectInfoChoice choice = orb::testing::UnchangedChoice(p.form.Open());
        c.Change(choice);
        p.form.Accept(choice);
        EXPECT_EQ(p.ws->NeedsBuild, c.Build) << c.Name;
        EXPECT_EQ(p.ws->NeedsBringUp, c.BringUp) << c.Name;
    }
}

TEST(ProjectInfoAccept, OnlyAChangedFontOrTabRedrawsTheViews) {
    auto viewRepaints = [](const orb::testing::RecordingUiPort& ui) {
        return std::count(ui.Repaints.begin(), ui.Repaints.end(), View::Watch);
    };
    InfoParts p;
    p.ws->NeedsBuild = false;
    p.ws->NeedsBringUp = false;
    p.form.Accept(orb::testing::UnchangedChoice(p.form.Open()));
    EXPECT_EQ(viewRepaints(p.ui), 0);
    EXPECT_FALSE(p.ws->NeedsBuild || p.ws->NeedsBringUp);

    ProjectInfoChoice c = orb::testing::UnchangedChoice(p.form.Open());
    c.Tab = "4";
    p.form.Accept(c);
    EXPECT_EQ(viewRepaints(p.ui), 1);
    EXPECT_EQ(p.ws->Config.Tab, 4);
    // Untitled: no project file to read back, but the editor follows at once.
    EXPECT_EQ(p.editor.FontAndTabApplied, 2);
}

} // namespace
} // namespace orb::project
