// An orb-cli session: the workspace, ORB.INI (read, never written: its writes stay in
// memory), the emulator link and the debug engine, driven one command line at a time.
// Every command runs ORB's own operation (the search, bring-up, Go, Step, the register
// edits, the build) and answers with what the core reported, in ORB's words.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/cli/answer.h"
#include "orb/cli/cli_ui_port.h"
#include "orb/cli/numbers.h"
#include "orb/cli/source_text.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/link/clock.h"

namespace orb::link {
class Link;
}
namespace orb::emulator {
class Emulator;
}
namespace orb::debug {
class Debugger;
}
namespace orb::toolchain {
class Builder;
}

namespace orb::cli {

struct SessionOptions {
    // The wait of continue and next when they name none; nothing waits until the stop.
    std::optional<std::chrono::milliseconds> DefaultTimeout;
    // At a terminal an interrupted continue is the user's wish, not a failure.
    bool Interactive = false;
    // Each progress text of the core ("Downloading code...").
    std::function<void(std::string_view)> Progress;
    // Values the program changed are red as well as marked (for a terminal).
    bool Colour = false;
};

// One command of the language: its name, its arguments as the help shows them, and what
// it does.
struct CommandHelp {
    std::string_view Name;
    std::string_view Arguments;
    std::string_view Summary;
};

class Session {
public:
    // programDir: where DEVICE.TBL is (checked by the caller); iniPath: ORB.INI.
    Session(std::string programDir, std::string iniPath, SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one command line. A blank line or a comment ("#...") answers with no Command.
    Answer Run(std::string_view line);
    // The commands, in the order help lists them.
    static std::vector<CommandHelp> Commands();

private:
    using Words = std::vector<std::string>;
    // A command and what runs it.
    struct Entry {
        CommandHelp Help;
        Answer (Session::*Run)(const Words&);
    };
    static const std::vector<Entry>& Table();

    // What a register-like WHAT names: a watch entry of the core's watch list (a register,
    // a word, a bit or a value), an EEPROM byte, or the program counter.
    struct Subject {
        enum class Kind { Register, Eeprom, ProgramCounter } Type = Kind::Register;
        std::string Name; // as the user wrote it
        app::WatchEntry Entry;
        std::uint16_t Address = 0; // the EEPROM address
    };
    // A number read from the target with the widths it is shown in.
    struct Reading {
        unsigned Value = 0;
        int HexDigits = 2;
        int BinaryDigits = 8;
    };
    // A resolved WHAT or LOCATION, or the error that says why not.
    template <typename T> struct Resolved {
        std::optional<T> Value;
        std::string Error;
    };

    Answer Target(const Words& args);
    Answer TargetSim(const Words& args);
    Answer TargetPort(const Words& args);
    Answer Device(const Words& args);
    Answer Load(const Words& args);
    Answer Break(const Words& args);
    Answer Delete(const Words& args);
    Answer Breakpoints(const Words& args);
    Answer Continue(const Words& args);
    Answer StepLines(const Words& args);
    Answer StepInstructions(const Words& args);
    Answer Step(const Words& args, bool instructions);
    Answer Echo(const Words& args);
    Answer Quit(const Words& args);
    Answer Next(const Words& args);
    Answer Until(const Words& args);
    Answer Halt(const Words& args);
    Answer Reset(const Words& args);
    Answer Stopwatch(const Words& args);
    Answer Pc(const Words& args);
    Answer Print(const Words& args);
    Answer Set(const Words& args);
    Answer Expect(const Words& args);
    Answer Display(const Words& args);
    Answer Undisplay(const Words& args);
    Answer Registers(const Words& args);
    Answer Eeprom(const Words& args);
    Answer Trace(const Words& args);
    Answer Disassemble(const Words& args);
    Answer Symbols(const Words& args);
    Answer Info(const Words& args);
    Answer Help(const Words& args);

    // The source or program file loads: a project source is built by its tool, a COD, HEX
    // or OBJ file opened as Open Other does; then the emulator is brought up.
    void LoadSource(const std::string& path);
    // The session's choices over what ORB.INI and the project say: the device of `device` or
    // `target sim`, `trace on|off` and `symbols on|off`.
    void ApplyDeviceChoice();
    // Ends a target in use: the simulator this session started, and the open port.
    void DropTarget();
    // The search that follows a target choice, answered with the model found.
    Answer Identify(const std::string& command);

    // Errors of the command as ORB reported them (error statuses and boxes, the
    // communication error's fields), one line; empty when there were none.
    std::string ReportedError() const;
    // The last status text in the normal colour.
    std::string LastStatus() const;
    // The answer of a command that ran ORB's operation: its failure, or `lines`.
    Answer Outcome(const std::string& command, std::vector<std::string> lines);
    // A stop of the target: text (ORB's status) followed by where the PC is, then the
    // displays; with the cycle counts where the emulator counts them.
    Answer StopAnswer(const std::string& command, const std::string& text);
    // The answer after a run command: its failure, or the stop its last status names.
    Answer Stopped(const std::string& command);
    // A run command that needs nothing but the program brought up.
    Answer RunCommand(const std::string& command, void (debug::Debugger::*run)());
    std::optional<Answer> RequireProgram(const std::string& command);
    std::optional<Answer> RequireEmulator(const std::string& command);
    // The refusal of a command given more than `most` arguments (with its usage), or one
    // that ReadyProgram refuses; nothing when it may go on.
    std::optional<Answer> Refusal(const std::string& command, const Words& args, std::size_t most,
                                  std::string_view usage);
    // Brings the program up when a choice since the last bring-up asks for it (as every
    // run command does first); an answer when that failed.
    std::optional<Answer> ReadyProgram(const std::string& command);
    // The wait of a run command: its own TIMEOUT argument or the session's default.
    Resolved<std::optional<std::chrono::milliseconds>> Timeout(const Words& args,
                                                               std::size_t index) const;
    // A run (Go, Step Over, Run to Cursor) with the halt armed for the wait and Ctrl+C.
    Answer RunToStop(const std::string& command, std::optional<std::chrono::milliseconds> wait,
                     const std::function<void()>& run);
    // Go or Step Over with [TIMEOUT] in args.
    Answer RunWithTimeout(const std::string& command, const Words& args,
                          void (debug::Debugger::*run)());

    // "counter84.asm:47  call save_sum", or the disassembly in brackets where the address
    // has no source line; empty for an unknown address.
    std::string Where(std::int32_t address) const;
    std::string LabelAt(std::uint16_t address) const;
    std::optional<std::uint16_t> LabelAddress(std::string_view name) const;
    // A label, a code address (0x20, 20h), FILE:LINE or a line of the program's source.
    Resolved<std::uint16_t> ResolveLocation(const std::string& text) const;
    Resolved<Subject> ResolveSubject(const std::string& text) const;
    // The register-like entry of a name: a symbol, a device register or a label.
    std::optional<app::WatchEntry> NamedEntry(std::string_view name) const;
    // Reads the subject from the target, or says why it could not.
    Resolved<Reading> Read(const Subject& subject);
    // The read itself; nothing when it failed (what was reported says why).
    std::optional<Reading> ReadTarget(const Subject& subject);
    // A register-like entry's value as last read from the target, with its widths.
    std::optional<Reading> ReadingOf(const app::WatchEntry& entry) const;
    // The watch list of the core holds the displays, in their order, resolved again
    // from what the user wrote (a build resolves the list by the program's symbols).
    void SyncDisplays();
    // The lines of the displays with the changed marks; their JSON in fields["displays"].
    std::vector<std::string> DisplayLines(nlohmann::json& fields);
    // The highest register address the device's core has.
    std::uint16_t HighestRegister() const;
    std::string DeviceText() const;
    // The stopwatch's "cycles : time", and the line that shows it with the last run and
    // the total.
    std::string StopwatchText() const;
    std::string CyclesLine() const;

    // The model detection found ("Tarnwick XX", "Tarnwick Halvard/XX"); empty before.
    std::string ModelText() const;
    // "COM1 (/dev/ttyS0)": the port in use and its device path.
    std::string PortText() const;

    std::unique_ptr<app::Workspace> ws_;
    app::SettingsStore store_;
    CliUiPort ui_;
    SourceText source_;
    link::SteadyClock clock_;
    std::unique_ptr<link::Link> link_;
    std::unique_ptr<emulator::Emulator> emulator_;
    std::unique_ptr<debug::Debugger> debugger_;
    std::unique_ptr<toolchain::Builder> builder_;
    // Ended before the link closes the port it serves.
    emulator::SimulatedEmulatorPort* simulatedPort_ = nullptr; // the link's port
    SessionOptions options_;

    bool targetChosen_ = false;
    bool simulated_ = false;
    bool loaded_ = false;
    std::optional<std::string> deviceChoice_; // `device` or `target sim MODEL DEVICE`
    std::optional<bool> traceChoice_;         // `trace on|off`
    std::optional<bool> symbolsChoice_;       // `symbols on|off`
    // `display`: what the user wrote and the radix asked, in the watch list's order.
    struct DisplayItem {
        std::string What;
        Radix In = Radix::Hex;
    };
    std::vector<DisplayItem> displays_;
    std::string lastStop_; // the text of the last stop, for info
};

} // namespace orb::cli
