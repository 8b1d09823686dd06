#include "orb/core/project/project_info.h"

#include "orb/core/app/device_table.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/editor/source_editor.h"
#include "orb/core/project/project.h"
#include "orb/core/project/project_file.h"
#include "orb/core/toolchain/tool_command.h"

namespace orb::project {

namespace {

// The views whose lists and grids take the font size.
constexpr View FontViews[] = {
    View::Code,          View::Eeprom, View::ErrorList, View::SpecialRegisters,
    View::FileRegisters, View::Trace,  View::Watch,     View::GotoLabel};

constexpr std::size_t DevicePrefixLength = 6; // "PIC16C"
constexpr std::size_t DeviceNameLength = 20;

} // namespace

ProjectInfoForm::ProjectInfoForm(app::Workspace& ws, UiPort& ui, app::SettingsStore& store,
                                 Project& project, debug::Debugger& debugger)
    : ws_(ws), ui_(ui), store_(store), project_(project), debugger_(debugger) {}

bool ProjectInfoForm::IsHalvard() const {
    return ws_.Config.ProductId == app::ProductHalvard;
}

std::string ProjectInfoForm::StoredOptions(int type) const {
    return toolchain::StoredCompilerOptions(store_, type);
}

ProjectInfoView ProjectInfoForm::Open() {
    const app::Settings& s = ws_.Config;
    ProjectInfoView v;
    v.WatchdogShown = !(ws_.Device.ProgramTop != 0 && ws_.Device.WatchdogOption == 0);
    v.HalvardFrequency = IsHalvard();
    v.TraceShown = ws_.TraceAvailable && !ws_.TraceSuppressed;
    v.Trace = s.TraceEn;
    v.ExtBreak = s.ExtBreak;
    v.Hints = s.Hints;
    v.FontItem = s.Font - FirstFont;
    v.TabItem = s.Tab - FirstTab;
    v.ResetItem = s.Reset;
    v.OscItem = s.Osc;
    v.Watchdog = s.Wdt;
    v.SourceEnabled = {ws_.HaveKota, ws_.HaveMpasm, ws_.HaveMpc, ws_.HaveCcs};
    v.SourceType = s.SourceType;
    v.OptionsEnabled = s.SourceType != 0;
    v.Options = s.SourceType == 0 ? KotaOptions : StoredOptions(s.SourceType);
    v.DeviceShown = ws_.EmulatorFound;

    app::DeviceListQuery query;
    query.ProductId = s.ProductId;
    query.CoreFamily = ws_.CoreFamily;
    query.FamilyPod = ws_.FamilyPod;
    query.MemberPod = ws_.MemberPod;
    query.Device = s.DeviceName;
    query.Freq = s.Freq;
    app::DeviceList list = app::ListDevices(app::DeviceTablePath(ws_.ProgramDir), query);
    v.Devices = std::move(list.Devices);
    v.DeviceSelection = list.DeviceSelection;
    v.Frequencies = std::move(list.Frequencies);
    v.FrequencySelection = list.FrequencySelection;
    v.Frequency = s.Freq;
    if (!list.Result.Ok())
        v.TableMessage = list.Result.Message;

    remembered_ = {s.DeviceName, s.Freq, s.SourceType, s.Wdt, s.Font, s.Tab};
    return v;
}

OptionsState ProjectInfoForm::ChooseSourceType(int type, const std::string& currentOptions) {
    if (const char* key = toolchain::CompilerOptionsKey(ws_.Config.SourceType)) {
        if (const app::Result written = store_.WriteText(key, currentOptions); !written) {
            Refuse(ui_, written.Message);
        }
    }
    ws_.Config.SourceType = static_cast<std::uint8_t>(type);
    if (type == 0)
        return {false, KotaOptions};
    return {true, StoredOptions(type)};
}

void ProjectInfoForm::Accept(const ProjectInfoChoice& c) {
    // Each value goes to ORB.INI at once; the first failure is reported.
    app::Result failure;
    auto write = [&](const char* key, const std::string& value) {
        if (app::Result written = store_.WriteText(key, value); !written && failure.Ok)
            failure = std::move(written);
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };

    if (IsHalvard())
        write("FREQ", c.Frequency);
    write("FONT", c.Font);
    write("TAB", c.Tab);
    write("OSC", std::to_string(c.OscItem));
    write("WDT", flag(c.Watchdog));
    write("HINTS", flag(c.Hints));
    write("TRACEEN", flag(c.Trace));
    write("EXTBREAK", flag(c.ExtBreak));
    if (c.SourceType >= 0 && c.SourceType < SourceTypeCount)
        write("LASTFILE", std::to_string(c.SourceType));
    write("RESET", std::to_string(c.ResetItem));
    if (const char* key = toolchain::CompilerOptionsKey(c.SourceType))
        write(key, c.Options);
    if (c.Device.size() > DevicePrefixLength)
        write("DEVICE", c.Device.substr(DevicePrefixLength, DeviceNameLength));

    project_.LoadSettings();
    project_.WriteProjectFile();
    project_.ReadProjectFile();
    // Without a project file to read back (untitled, Open Other) the editor and the device
    // description still follow the new values at once.
    if (ws_.OtherFileKind != 0 || ws_.SourceFileName == UntitledName) {
        if (editor::SourceEditor* editor = ui_.Editor())
            editor->ApplyFontAndTab();
        if (const app::DeviceLoadResult device = app::LoadDeviceInfo(ws_, ui_);
            !device.Ok() && failure.Ok)
            failure = app::Result::Failure(device.Message);
    }

    const app::Settings& s = ws_.Config;
    if (s.DeviceName != remembered_.Device || s.SourceType != remembered_.SourceType)
        ws_.NeedsBuild = true;
    if (s.Wdt != remembered_.Wdt)
        ws_.NeedsBringUp = true;
    if (s.Font != remembered_.Font || s.Tab != remembered_.Tab)
        for (View view : FontViews)
            ui_.Repaint(view);

    if (ws_.TraceAvailable) {
        debugger_.PulseExternalBreak();
        if (ui_.IsShowing(View::Trace))
            ui_.Repaint(View::Trace);
    }
    if (!failure) {
        Refuse(ui_, failure.Message);
    }
}

} // namespace orb::project
