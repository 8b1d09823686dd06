#include "orb/core/project/project_info.h"

#include "orb/core/app/device_table.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/text.h"
#include "orb/core/project/project.h"
#include "orb/core/toolchain/tool_command.h"

namespace orb::project {

std::array<bool, SourceTypeCount> InstalledSourceTypes(const app::Workspace& ws) {
    return {ws.HaveKota, ws.HaveMpasm, ws.HaveMpc, ws.HaveCcs};
}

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
    v.SourceEnabled = InstalledSourceTypes(ws_);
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

    remembered_ = {s.DeviceName, s.Freq, s.SourceType, s.Wdt, s.Osc, s.Font, s.Tab};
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
    // OK changes what the dialog shows and nothing else: each value goes into the settings
    // in force and to ORB.INI at once (the first failure is reported). The keys the dialog
    // does not show, and the device while its list is hidden, keep the project's values.
    app::Settings& s = ws_.Config;
    app::Result failure;
    auto write = [&](const char* key, const std::string& value) {
        if (app::Result written = store_.WriteText(key, value); !written && failure.Ok)
            failure = std::move(written);
    };
    auto number = [&](const char* key, int value, int first, int last, std::uint8_t& target) {
        if (value >= first && value <= last)
            target = static_cast<std::uint8_t>(value);
        write(key, std::to_string(target));
    };
    auto text = [](const std::string& digits) {
        const auto value = app::ParseDecimal(digits);
        return value && *value >= 0 && *value <= 255 ? static_cast<int>(*value) : -1;
    };
    auto flag = [&](const char* key, bool on, bool& target) {
        target = on;
        write(key, on ? "1" : "0");
    };

    if (IsHalvard()) {
        s.Freq = c.Frequency;
        write("FREQ", s.Freq);
    }
    number("FONT", text(c.Font), FirstFont, LastFont, s.Font);
    number("TAB", text(c.Tab), FirstTab, LastTab, s.Tab);
    number("OSC", c.OscItem, 0, OscillatorCount - 1, s.Osc);
    flag("WDT", c.Watchdog, s.Wdt);
    flag("HINTS", c.Hints, s.Hints);
    flag("TRACEEN", c.Trace, s.TraceEn);
    flag("EXTBREAK", c.ExtBreak, s.ExtBreak);
    if (c.SourceType >= 0 && c.SourceType < SourceTypeCount)
        number("LASTFILE", c.SourceType, 0, SourceTypeCount - 1, s.SourceType);
    number("RESET", c.ResetItem, 0, 1, s.Reset);
    if (const char* key = toolchain::CompilerOptionsKey(c.SourceType))
        write(key, c.Options);
    if (c.Device.size() > DevicePrefixLength) {
        s.DeviceName = c.Device.substr(DevicePrefixLength, DeviceNameLength);
        write("DEVICE", s.DeviceName);
    }

    project_.WriteProjectFile();
    project_.ApplySettings();

    if (s.DeviceName != remembered_.Device || s.SourceType != remembered_.SourceType)
        ws_.NeedsBuild = true;
    // The emulator is set up with the oscillator (the Halvard's frequency) and the watchdog.
    if (s.Wdt != remembered_.Wdt || s.Osc != remembered_.Osc || s.Freq != remembered_.Freq)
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
