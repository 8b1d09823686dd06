// The debug engine: emulator bring-up, breakpoints, run control and the read-back of the
// target state and trace after every stop. One Debugger lives beside the Emulator, on the UI
// thread; the waits that keep the window alive (halt wait, Animate, trace) re-enter it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "orb/core/app/result.h"
#include "orb/core/app/workspace.h"
#include "orb/core/link/clock.h"
#include "orb/core/link/link.h"
#include "orb/core/ui_port.h"
#include "orb/core/views/breakpoint_list.h"

namespace orb::app {
class SettingsStore;
}

namespace orb::emulator {
class Emulator;
}

namespace orb::debug {

// Who asked for a breakpoint toggle: the code window (its selected address) or anything
// else, which counts as the editor (its current line).
enum class ToggleSender { Editor, CodeWindow };

// Installing a breakpoint at bring-up marks the address first; a toggle writes the word first.
enum class ArmOrder { MarkFirst, WordFirst };

struct DebuggerHooks {
    // The build of a changed source; true when it succeeded. Without it a project that
    // needs building cannot be brought up.
    std::function<bool()> Build;
    // Loading the program file changed the DEVICE setting: write the project file and read
    // it back; a failure (the device not found) stops the bring-up with its message.
    // Without it the device is looked up again in DEVICE.TBL.
    std::function<app::Result()> DeviceChanged;
    // Random register values for the reset; without it a seeded generator is used.
    std::function<std::uint8_t()> RandomByte;
};

class Debugger {
public:
    Debugger(app::Workspace& ws, UiPort& ui, app::SettingsStore& store, link::Clock& clock,
             link::Link& link, emulator::Emulator& emulator, DebuggerHooks hooks = {});
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // The hooks can be filled in after construction, once the windows that provide them exist.
    DebuggerHooks& Hooks() { return hooks_; }

    // Bring-up: true when the emulator holds the current program and is ready to run.
    bool ReadyEmulator();
    // Reset with the register list and, with the RESET setting 0, the random fill.
    bool ResetTarget();
    // The open-other load: debug information, then bring-up, the code window and a refresh.
    bool LoadFileOnly();

    // Breakpoints
    bool SetBreakpoints();
    void ToggleBreakpoint(ToggleSender sender);
    void mEditClearAllBreakPointsClick();
    // Delete in the breakpoint list: the row's breakpoint goes, as a toggle would take it
    // (from the code window when it is planted, from its line otherwise).
    void RemoveListedBreakpoint(const views::BreakpointRow& row);
    void mEditToggleBreakpoint1Click() { ToggleBreakpoint(ToggleSender::Editor); }
    bool ArmBreakpoint(std::uint16_t address, ArmOrder order);
    bool DisarmBreakpoint(std::uint16_t address);

    // Run control: the Run menu items and their buttons.
    void mRunGoClick();
    // Run to Cursor: Go with a stop point at the editor's caret line (or the code window's
    // selected address) that lasts until the next stop, whatever stops the run; a user
    // breakpoint there stays. A line without code is refused as a breakpoint toggle is.
    void mRunToCursorClick(ToggleSender sender);
    // The Run menu item and its key: from the window that steers stepping and Set PC.
    void mRunToCursorClick();
    // Reset Stopwatch, and a click on the editor's stopwatch panel: it counts from here.
    void mRunResetStopwatchClick();
    void mRunHaltClick();
    void mRunSingleStepClick();
    void mRunStepOverClick();
    void mRunAnimateClick();
    void mRunResetClick();
    void mRunSetPCClick();
    void mRunShowExecutionPointClick();
    bool SingleStep();
    void PulseExternalBreak();
    // Programs the Halvard's clock; false at the first failed transaction.
    bool ProgramClock();

    // Target state and trace
    void RefreshTargetState();
    bool ReadFileRegisters();
    bool ReadWatchedRegisters();
    bool ReadEepromData();
    // One register or data EEPROM byte (cmdReadRegister, cmdWriteRegister, cmdReadEeprom,
    // cmdWriteEeprom); a read gives nothing when its transaction failed.
    std::optional<std::uint8_t> ReadRegister(std::uint16_t address);
    bool WriteRegister(std::uint16_t address, std::uint16_t value);
    std::optional<std::uint8_t> ReadEepromByte(std::uint16_t address);
    bool WriteEepromByte(std::uint16_t address, std::uint16_t value);
    void TransferTrace();
    void ClearTrace();

    // How long the halt wait sleeps between two looks at the receive queue when it cannot
    // block on the line (or part of the notice is already in).
    static constexpr std::chrono::milliseconds HaltPollInterval{10};
    // The longest the halt wait blocks on the line and the window events in one go.
    static constexpr std::chrono::milliseconds HaltWaitLimit{500};

private:
    // The expected length of the 12-byte replies of cmdStep, cmdReadPC and the single
    // register, EEPROM, control and status reads.
    static constexpr int DataReply = 11;

    // One transaction; nothing is sent to an emulator that a communication error marked
    // lost, so one failure gives one report.
    bool Send(std::uint8_t command, int paramCount = 0, std::uint16_t param1 = 0,
              std::uint16_t param2 = 0, int expected = 0);
    std::uint16_t ReplyWord(int index) const;

    bool Is5X() const;
    bool IsXX() const;
    bool IsHalvard() const;

    void BringUp();
    void SetDeviceType();
    void DownloadProgram();
    void ReopenViews();

    // Steps one instruction; the new PC, or nothing when the step failed.
    std::optional<std::int32_t> StepOnce();
    // Runs the instruction under a breakpoint with its real word; the new PC, or nothing.
    std::optional<std::int32_t> StepOffBreakpoint();
    void WaitForHalt();
    // The program counter, or nothing when the transaction failed (and was reported).
    std::optional<std::uint16_t> ReadPC();
    // ProgramCounter := address (-1 above ProgramTop) and ExecLine := its line.
    void SetProgramCounter(std::int32_t address);
    void StepAndReport();
    // Go from a ready emulator until the halt notice, and report the stop; a stop at
    // `cursor` is reported as the cursor reached.
    void GoAndReport(std::optional<std::uint16_t> cursor);
    // Leaves a run that a failed transaction ended, without a second report.
    void EndFailedRun();
    // DebugFocus, forced to the editor when the code window is not showing.
    app::DebugFocusView EffectiveFocus();
    void RepaintBreakpointViews();
    void StatusHaltedAt(std::int32_t address);
    // The message of a stop, shown after the refresh that read the target back; a trace
    // that could not be read is said in the same line, in the error colour.
    void StatusAfterRefresh(std::string_view text);

    app::Workspace& ws_;
    UiPort& ui_;
    app::SettingsStore& store_;
    link::Clock& clock_;
    link::Link& link_;
    emulator::Emulator& emulator_;
    DebuggerHooks hooks_;
    std::mt19937 random_;
    bool waitingForHalt_ = false;  // a Go or Step Over waits for the halt notice
    bool transferring_ = false;    // the trace stream is open
    bool haltNoticeTaken_ = false; // a toggle found the halt notice waiting: the target stopped
    bool traceUnread_ = false;     // the last refresh could not read the whole trace
};

inline constexpr std::string_view TextTraceUnread = "Trace could not be read!";
// A breakpoint toggle or Run to Cursor on a line that produced no code.
inline constexpr std::string_view TextInvalidLine = "Invalid line!";

} // namespace orb::debug
