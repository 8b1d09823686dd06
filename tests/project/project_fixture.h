// A Project over a debug engine without an emulator on the line: the shipped DEVICE.TBL,
// a temporary ORB.INI and project folder, a recording window port and a fake editor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/editor/editor_rules.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/core/project/project.h"
#include "orb/core/project/project_info.h"
#include "orb/core/source_editor_port.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_serial_port.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {

class FakeEditor : public SourceEditor {
public:
    int Lines = 100;
    std::vector<std::string> Written; // each WriteSource path
    app::Result WriteResult;
    int FontAndTabApplied = 0;
    int TabRefreshes = 0;

    app::Result WriteSource(const std::string& path) override {
        Written.push_back(path);
        return WriteResult;
    }
    int LineCount() const override { return Lines; }
    std::string LineText(int) const override { return {}; }
    void GoToLine(int, bool, bool) override {}
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override { ++FontAndTabApplied; }
    void RefreshTabs() override { ++TabRefreshes; }
    void AfterBuild() override {}
};

// The Project Information choice that leaves everything as the dialog showed it; the
// device comes, as the dialog takes it, only from a list it shows.
inline project::ProjectInfoChoice UnchangedChoice(const project::ProjectInfoView& v) {
    project::ProjectInfoChoice c;
    c.Frequency = v.Frequency;
    c.Font = std::to_string(v.FontItem + project::FirstFont);
    c.Tab = std::to_string(v.TabItem + project::FirstTab);
    c.OscItem = v.OscItem;
    c.Watchdog = v.Watchdog;
    c.Hints = v.Hints;
    c.Trace = v.Trace;
    c.ExtBreak = v.ExtBreak;
    c.SourceType = v.SourceType;
    c.ResetItem = v.ResetItem;
    c.Options = v.Options;
    if (v.DeviceShown && v.DeviceSelection >= 0)
        c.Device = v.Devices[v.DeviceSelection];
    return c;
}

struct ProjectParts {
    TempDir temp;
    std::unique_ptr<app::Workspace> ws = std::make_unique<app::Workspace>();
    FakeClock clock;
    RecordingUiPort ui;
    FakeEditor editor;
    app::SettingsStore store{temp.File("ORB.INI")};
    std::unique_ptr<link::Link> link;
    std::unique_ptr<emulator::Emulator> emulator;
    std::unique_ptr<debug::Debugger> debugger;
    std::unique_ptr<project::Project> project;

    ProjectParts() {
        ws->ProgramDir = ORB_TEST_DATA_DIR;
        EXPECT_TRUE(store.EnsureDefaults());
        // Where no emulator answers, the simulated one is not offered: the tests are the
        // same on any machine, whatever its serial ports.
        EXPECT_TRUE(store.WriteText("SIMOFFER", "0"));
        EXPECT_TRUE(store.LoadSettings(ws->Config));
        link = std::make_unique<link::Link>(*ws, clock, store,
                                            std::make_unique<RecordingSerialPort>(&clock));
        emulator = std::make_unique<emulator::Emulator>(*link, *ws, ui, store);
        debug::DebuggerHooks hooks;
        hooks.DeviceChanged = [this] { return project->DeviceChanged(); };
        debugger = std::make_unique<debug::Debugger>(*ws, ui, store, clock, *link, *emulator,
                                                     std::move(hooks));
        project = std::make_unique<project::Project>(*ws, ui, ui, store, *debugger, *emulator);
        ui.SourceEditorWindow = &editor;
    }

    // An identified XX emulator (PRODID stored, as identification does) with the PIC16F84.
    void Emulator() {
        EXPECT_TRUE(store.WriteText("PRODID", std::to_string(app::ProductXX)));
        ws->Config.ProductId = app::ProductXX;
        ws->Config.DeviceName = "F84";
        ws->CoreFamily = app::CoreFamilyKind::MidRange14;
        ws->EmulatorFound = true;
        ws->Device.ProgramTop = 1023;
    }

    // The editor window's own close steps, run when it is hidden as the window runs them:
    // the save question (Cancel keeps it open), then its project file written and the views
    // closed.
    void EditorClosesAsTheWindowDoes() {
        ui.OnHide = [this](View view) {
            if (view != View::Editor)
                return true;
            if (!editor::EditorCloseQuery(
                    *ws, ui, [this](bool saveAs) { return project->SaveProject(saveAs); }))
                return false;
            editor::EditorHidden(*ws, ui, [this] { project->WriteProjectFile(); });
            return true;
        };
    }

    // The next file dialog answers path with the filter index.
    void Choose(const std::string& path, int filterIndex = 1) {
        ui.FileAnswers.push_back({path, filterIndex});
    }
};

} // namespace orb::testing
