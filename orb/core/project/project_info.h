// The rules of the Project Information dialog (TfConfig): what it shows when it opens, the
// source-type buttons that act at once and keep each tool's options under its own key,
// and OK's steps: the values shown put in force and written to ORB.INI (nothing else
// changes), the project file written, what must be redone before the next run flagged, font and tab
// changes handed to the views, and the trace configuration sent to an emulator with trace hardware.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "orb/core/debug/debugger.h"

namespace orb::project {

class Project;

inline constexpr const char* TextTarnwickNotKnown = "Tarnwick Not Known!";
inline constexpr const char* TextTraceNotAvailable = "Trace not available.";
inline constexpr const char* KotaOptions = "/L"; // shown (disabled) for the KOTA assembler
inline constexpr int SourceTypeCount = 4;        // KOTA, MPASM, MPC, CCS
inline constexpr int OscillatorCount = 4;        // LP, XT, HS, RC
inline constexpr int FirstTab = 3, LastTab = 9;
inline constexpr int FirstFont = 8, LastFont = 14;

// Which source types' tools were found at start-up, by SourceType (KOTA, MPASM, MPC, CCS).
std::array<bool, SourceTypeCount> InstalledSourceTypes(const app::Workspace& ws);

// The dialog's contents when it opens.
struct ProjectInfoView {
    bool WatchdogShown = true;     // hidden for a loaded device without a watchdog choice
    bool HalvardFrequency = false; // the "&Freq" group in place of the oscillator group
    bool TraceShown = false;       // the two trace boxes, else "Trace not available."
    bool Trace = false;
    bool ExtBreak = false;
    bool Hints = true;
    int FontItem = 0;  // FONT - 8
    int TabItem = 0;   // TAB - 3
    int ResetItem = 0; // RESET
    int OscItem = 0;   // OSC
    bool Watchdog = false;
    std::array<bool, SourceTypeCount> SourceEnabled{}; // each tool found at start-up
    int SourceType = 0;                                // the checked button; none for 4
    bool OptionsEnabled = true;
    std::string Options;
    bool DeviceShown = false; // the device list, else "Tarnwick Not Known!"
    std::vector<std::string> Devices;
    int DeviceSelection = -1;
    std::vector<std::string> Frequencies;
    int FrequencySelection = -1;
    std::string Frequency;    // FREQ, the box's text
    std::string TableMessage; // DEVICE.TBL could not be read: why (else empty)
};

// The options box after a source-type button.
struct OptionsState {
    bool Enabled = true;
    std::string Text;
};

// The dialog's controls when OK is chosen.
struct ProjectInfoChoice {
    std::string Frequency;
    std::string Font; // the FontSizer text
    std::string Tab;  // the TWidth text
    int OscItem = 0;
    bool Watchdog = false;
    bool Hints = true;
    bool Trace = false;
    bool ExtBreak = false;
    int SourceType = -1; // the checked button, -1 when none (LASTFILE stays as it is)
    int ResetItem = 0;
    std::string Options;
    std::string Device; // the selected display text ("PIC16C71"), empty when none
};

class ProjectInfoForm {
public:
    ProjectInfoForm(app::Workspace& ws, UiPort& ui, app::SettingsStore& store, Project& project,
                    debug::Debugger& debugger);

    // Fills the dialog from the current settings and remembers what OK compares with.
    ProjectInfoView Open();
    // A source-type button: the options typed so far are stored under the current type's
    // key, then the type changes (in memory) and its own options are shown.
    OptionsState ChooseSourceType(int type, const std::string& currentOptions);
    // OK's steps, in order.
    void Accept(const ProjectInfoChoice& choice);

private:
    app::Workspace& ws_;
    UiPort& ui_;
    app::SettingsStore& store_;
    Project& project_;
    debug::Debugger& debugger_;

    struct Remembered {
        std::string Device;
        std::string Freq;
        int SourceType = 0;
        bool Wdt = false;
        int Osc = 0;
        int Font = 0;
        int Tab = 0;
    } remembered_;

    bool IsHalvard() const;
    std::string StoredOptions(int type) const;
};

} // namespace orb::project
