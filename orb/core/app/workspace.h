// The shared workspace: every table and flag that several parts of ORB read and write,
// at its fixed capacity. One instance lives as long as the main window and is passed
// by reference; nothing in the core keeps state of its own outside it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/command_states.h"
#include "orb/core/app/device_info.h"
#include "orb/core/app/settings.h"
#include "orb/core/app/source_names.h"

namespace orb::app {

inline constexpr std::size_t ProgramImageSize = 8194; // addresses 0x0000..0x2001
inline constexpr std::size_t SymbolCapacity = 1024;   // at most 1023 used; empty name ends
inline constexpr std::size_t MaxSourceLines = 32768;
inline constexpr std::size_t ReplyBufferSize = 541;
inline constexpr std::size_t SendBufferSize = 8301;
inline constexpr std::size_t TraceCapacity = 16384;
inline constexpr std::size_t FileRegisterCount = 529; // registers 0..511, W at 512
inline constexpr std::size_t WRegisterIndex = 512;
inline constexpr std::size_t EepromCapacity = 512;
inline constexpr std::uint16_t NoInstruction = 0xFFFF;

struct ProgramWord {
    std::uint16_t Instruction = NoInstruction;
    std::uint8_t Breakpoint = 0;
    std::int32_t SourceLine = -1; // line map: -1 = none
};

// Layout shared by SymbolTable records and WatchTable entries.
struct SymbolRecord {
    std::string Name; // up to 32 characters; empty ends the table
    std::uint8_t Kind = 0;
    std::uint16_t Value = 0;
    std::uint16_t Word1 = 0;
    std::uint16_t Word2 = 0;
    std::uint8_t Flag = 0;
};
using WatchEntry = SymbolRecord;

// The line that ends the watch section of a project file.
inline constexpr std::string_view WatchSectionEnd = "ENDOFWATCHSYMBOLS";

// Whether a watch entry may bear name: not empty (an empty name ends the table), without a
// control character (the project file keeps a name on one line) and not the line that ends
// the project file's watch section. No other name is added, read or written.
inline bool IsWatchName(std::string_view name) {
    return !name.empty() && name != WatchSectionEnd &&
           std::none_of(name.begin(), name.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7F;
           });
}

struct LabelRecord {
    std::string Name; // up to 32 characters; empty ends the table
    std::uint16_t Address = 0;
};

struct TraceRecord {
    std::uint16_t AddressWord = 0; // bits 0-13 address, bit 15 NoInstruction
    std::uint8_t Probes = 0;
};

struct TraceBuffer {
    std::array<TraceRecord, TraceCapacity> Records{};
    std::uint16_t TraceHead = 0;  // index of the oldest record
    std::uint32_t TraceCount = 0; // records held, 0..16384
};

struct TargetState {
    std::array<std::uint16_t, FileRegisterCount> FileRegisters{};
    std::array<std::uint8_t, EepromCapacity> EepromData{};
    std::int32_t ProgramCounter = -1; // -1 = unknown
    std::int32_t ExecLine = -1;
    std::int32_t TotalCycles = 0;
};

// The target's values as they were before the last stop, so that the views can show the
// values the program changed apart. Only values read from the target since the download
// compare; a value the user edits is written to Before too, as it is not the program's change.
struct StopChanges {
    TargetState Before;
    std::array<bool, FileRegisterCount> RegisterRead{}; // read since the download
    std::array<bool, EepromCapacity> EepromRead{};
    std::array<bool, FileRegisterCount> RegisterReadBefore{}; // ... before the last stop
    std::array<bool, EepromCapacity> EepromReadBefore{};
};

// Which window Show Execution Point and the end of a stop hand the keyboard to.
enum class DebugFocusView { CodeWindow, Editor };
// How the program in the workspace was opened: as a project (its source), or with File >
// Open Other as a COD, HEX or OBJ file without its source.
enum class OtherFile { None = 0, Cod = 1, Hex = 2, Obj = 3 };
// The view the editor window shows.
enum class EditorView : std::uint8_t { Source, Listing };
// What File > Print prints.
enum class PrintChoice : std::uint8_t { Source, Listing, Trace };

struct Workspace {
    // Program and debug information
    std::array<ProgramWord, ProgramImageSize> ProgramImage{};
    std::array<SymbolRecord, SymbolCapacity> SymbolTable{};
    std::array<LabelRecord, SymbolCapacity> LabelTable{};
    std::array<WatchEntry, SymbolCapacity> WatchTable{};
    std::array<std::uint8_t, MaxSourceLines + 1> LineBreakpoints{}; // index = line 1..32768

    // Emulator buffers
    std::array<std::uint8_t, ReplyBufferSize> ReplyBuffer{};
    std::array<std::uint8_t, SendBufferSize> SendBuffer{};

    // Target
    TargetState Target;
    StopChanges Changed;
    TraceBuffer Trace;

    // Device and settings
    DeviceInfo Device;
    OscillatorInfo Oscillator;
    Settings Config;
    CommandStates Commands;

    // Start-up facts
    std::string ProgramDir; // where DEVICE.TBL and the tools are, with a trailing '/'
    bool HaveKota = false;
    bool HaveMpasm = false;
    bool HaveMpc = false;
    bool HaveCcs = false;

    // Emulator identification
    bool EmulatorFound = false;
    CoreFamilyKind CoreFamily = CoreFamilyKind::Baseline12;
    bool TraceAvailable = false;
    bool TraceSuppressed = false;
    std::string FirmwareVersion;    // "d.d" once known, else empty
    std::uint8_t FirmwareMajor = 0; // identify reply byte 10
    std::uint8_t FirmwareMinor = 0; // identify reply byte 9
    std::uint8_t FamilyPod = 0;     // Halvard: 0..3 (3 = no family POD)
    std::uint8_t MemberPod = 0;     // Halvard: 0..15 (15 = no member POD)

    // Run control
    bool Busy = false;
    bool Animating = false;
    bool SteppingOver = false;
    bool StopRequested = false;
    bool Building = false; // a build is in progress: Halt ends it
    bool NeedsBuild = true;
    bool NeedsBringUp = true;
    bool ResetRequested = false;
    DebugFocusView DebugFocus = DebugFocusView::Editor;
    std::int32_t SelectedCodeAddress = 0;
    // The status line holds a report the user has not acted on yet (why start-up found no
    // emulator): the editor's activation leaves it, the user's next key or click ends it.
    bool HoldStatus = false;

    // Debugging state kept for the editor and the views
    std::int32_t EditorLine = -1;           // the editor's current line (1-based), -1 = none
    std::int32_t EditorLineCount = 0;       // lines of the source in the editor
    std::uint16_t StepOverBreakAddress = 0; // temporary breakpoint of a running Step Over
    std::int32_t CursorStopAddress = -1;    // Run to Cursor's stop point while it runs, -1 none
    bool DiscountBreakCycle = false;        // the next trace status follows a Go or Step Over
    bool SkipTraceTransfer = false;         // a register edit refreshes without the trace
    std::string CyclesText;                 // editor panel "Cycles": "20 : 20.00us"
    std::string CycleTotalText;             // editor panel "CycleTotal"
    std::int32_t StopwatchCycles = 0;       // cycles since the user's stopwatch point
    std::string StopwatchText;              // editor panel "Stopwatch": "20 : 20.00us"
    std::string EditorCaption;              // the editor window's caption

    // Register views whose next paint rebuilds from TargetState (set after every stop).
    struct StaleViews {
        bool SpecialRegisters = false;
        bool FileRegisters = false;
        bool Watch = false;
        bool Eeprom = false;
    } ValuesStale;

    // Views the project had open, reopened once the emulator holds the program.
    struct ReopenFlags {
        bool Code = false;
        bool SpecialRegisters = false;
        bool FileRegisters = false;
        bool Watch = false;
        bool Eeprom = false;
        bool Trace = false;
    } WindowReopenFlags;

    // Project
    bool Modified = false;
    std::string SourceFileName = std::string(UntitledName);
    OtherFile OtherFileKind = OtherFile::None;
    std::vector<std::string> EditorTabCaptions;
    EditorView ActiveEditorView = EditorView::Source;
    PrintChoice PrintSource = PrintChoice::Source;
    std::vector<std::string> RecentProjects; // File > 1-4: the last sources opened, latest first
};

// The emulator reports the cycles of each run (the Halvard with trace hardware): the editor's
// stopwatch panel and Run > Reset Stopwatch are offered.
inline bool CountsCycles(const Workspace& ws) {
    return ws.EmulatorFound && ws.TraceAvailable;
}

// Halt, and Esc in the error list: while a build waits for its tool, asks it to cancel
// (true); false when no build runs.
inline bool CancelBuild(Workspace& ws) {
    if (ws.Building)
        ws.StopRequested = true;
    return ws.Building;
}

} // namespace orb::app
