#include "orb/cli/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "orb/cli/interrupts.h"
#include "orb/core/app/device_table.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/text.h"
#include "orb/core/debug/bring_up_plan.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/debug/register_edits.h"
#include "orb/core/debug/trace_ring.h"
#include "orb/core/emulator/comm_error.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/project/project_file.h"
#include "orb/core/project/project_info.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/core/views/binary_text.h"
#include "orb/core/views/code_rows.h"
#include "orb/core/views/disassembler.h"
#include "orb/core/views/register_edit.h"
#include "orb/core/views/register_grids.h"
#include "orb/core/views/trace_rows.h"
#include "orb/core/views/watch_list.h"

namespace orb::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DevicePrefix = "PIC16C";
constexpr std::string_view TextNoTarget =
    "No target: use \"target sim MODEL\" or \"target port PORT\" first.";
constexpr std::string_view TextNoProgram = "No program: use \"load FILE\" first.";
constexpr std::string_view TextLost =
    "The emulator was lost after a communication error: choose the target again.";
constexpr std::string_view TextNoEeprom = "The device has no data EEPROM.";
constexpr std::string_view TextHalvardEeprom = "The Halvard shows no data EEPROM.";
constexpr std::string_view TextTraceOff =
    "Execution history is off: \"trace on\" records the next runs.";
constexpr std::string_view TextInterrupted = "Interrupted:";
constexpr std::string_view TextNoCycles =
    "The emulator counts no cycles (a Halvard with trace hardware does).";
constexpr std::string_view TextDisplayOnly =
    "Only a register or a bit can be displayed (\"eeprom\" shows the EEPROM).";
constexpr std::string_view TextNoDisplays = "No displays.";
// A value the program changed at the last stop, at a terminal: red.
constexpr std::string_view Red = "\x1b[31m";
constexpr std::string_view Plain = "\x1b[0m";
constexpr int GridColumns = 16;
constexpr int DefaultTraceRows = 20;
constexpr int DefaultDisassembleRows = 10;

// The words of a command line: blank-separated, "double quotes" keep blanks in one word.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// A word of the user's as an error repeats it: control characters as "?" (nothing typed
// can move the terminal's cursor or colour it), and at most `longest` characters.
std::string Shown(std::string_view word, std::size_t longest = 40) {
    std::string shown;
    for (char c : word.substr(0, longest))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return word.size() > longest ? shown + "..." : shown;
}

std::string Hex4(unsigned value) {
    return views::HexText(value & 0xFFFF, 4);
}

// The words after the first `skip`, joined by one blank.
std::string Rest(const std::vector<std::string>& words, std::size_t skip) {
    std::string text;
    for (std::size_t i = skip; i < words.size(); ++i)
        text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// A line without the blanks that unchanged marks leave at its end.
std::string TrimEnd(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The radix a value was written in: the one it is shown in when nothing else is asked.
Radix RadixOfText(std::string_view text) {
    const std::string lower = app::Lower(text);
    if (lower.size() > 1 && lower.back() == 'h')
        return Radix::Hex;
    if (lower.rfind("0x", 0) == 0)
        return Radix::Hex;
    if (lower.rfind("0b", 0) == 0 || (lower.size() > 1 && lower.back() == 'b'))
        return Radix::Binary;
    return Radix::Decimal;
}

// The radix asked for by the last word (/x, /d, /b), which is taken off the words.
std::optional<Radix> TakeRadix(std::vector<std::string>& words) {
    if (words.empty())
        return std::nullopt;
    const std::optional<Radix> radix = ParseRadix(words.back());
    if (radix)
        words.pop_back();
    return radix;
}

std::optional<int> Count(const std::vector<std::string>& args, std::size_t index, int fallback) {
    if (args.size() <= index)
        return fallback;
    const std::optional<unsigned> n = ParseNumber(args[index]);
    if (!n || *n == 0)
        return std::nullopt;
    return static_cast<int>(*n);
}

// While it lives, standard output goes to `to` (standard error, or nowhere when -1): a
// program started meanwhile (the simulator, with its greeting) inherits that, so that
// standard output holds only orb-cli's answers.
class OutputElsewhere {
public:
    explicit OutputElsewhere(int to) {
        std::fflush(stdout);
        const int target = to >= 0 ? to : open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0 && target >= 0)
            dup2(target, STDOUT_FILENO);
        if (to < 0 && target >= 0)
            close(target);
    }
    ~OutputElsewhere() {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    OutputElsewhere(const OutputElsewhere&) = delete;
    OutputElsewhere& operator=(const OutputElsewhere&) = delete;

private:
    int saved_ = -1;
};

// value followed by its changed mark: `mark` when the program changed it at the last stop
// (in red as well with colour), blanks as wide otherwise.
std::string Marked(const std::string& value, bool changed, std::string_view mark, bool colour) {
    if (!changed)
        return value + std::string(mark.size(), ' ');
    const std::string marked = value + std::string(mark);
    return colour ? std::string(Red) + marked + std::string(Plain) : marked;
}

// One cell of a register grid: its text (empty where the row has no register there).
struct GridCell {
    std::string Text;
    bool Changed = false;
    unsigned Address = 0;
    unsigned Value = 0;
};

// A grid as the register and EEPROM windows lay it out: a header "00".."0F", then each
// row's label and its 16 cells, a changed cell marked "*". The cells shown go to `json`.
std::vector<std::string> GridLines(const std::vector<std::string>& labels,
                                   const std::function<GridCell(std::size_t, int)>& cellAt,
                                   bool colour, nlohmann::json& json) {
    std::string header = "    ";
    for (int column = 1; column <= GridColumns; ++column)
        header += views::ColumnHeader(column) + "  ";
    std::vector<std::string> lines = {TrimEnd(header)};
    for (std::size_t row = 0; row < labels.size(); ++row) {
        std::string line = labels[row] + "  ";
        for (int column = 1; column <= GridColumns; ++column) {
            const GridCell cell = cellAt(row, column);
            if (cell.Text.empty()) {
                line += "    ";
                continue;
            }
            line += Marked(cell.Text, cell.Changed, "*", colour) + " ";
            json.push_back(
                {{"address", cell.Address}, {"value", cell.Value}, {"changed", cell.Changed}});
        }
        lines.push_back(TrimEnd(line));
    }
    return lines;
}

std::string StopKind(std::string_view text) {
    if (text.rfind("User breakpoint at ", 0) == 0)
        return "breakpoint";
    if (text.rfind("External break at ", 0) == 0)
        return "external";
    if (text.rfind("Cursor reached at ", 0) == 0)
        return "cursor";
    return "halted";
}

} // namespace

const std::vector<Session::Entry>& Session::Table() {
    static const std::vector<Entry> table = {
        {{"target", "sim MODEL [DEVICE] [-- SIMULATOR-OPTIONS] | port [COMn|PATH] [MODEL]",
          "start the simulated emulator, or use the emulator on a serial port"},
         &Session::Target},
        {{"device", "NAME", "set the device (F84, 54, ... as in DEVICE.TBL after \"PIC16C\")"},
         &Session::Device},
        {{"load", "FILE", "build a source with its tool, or load a COD, HEX or OBJ file; bring up"},
         &Session::Load},
        {{"break", "LOCATION", "set a breakpoint at a label, an address (0x20, 20h) or FILE:LINE"},
         &Session::Break},
        {{"delete", "[LOCATION]", "delete a breakpoint, or all of them"}, &Session::Delete},
        {{"breakpoints", "", "list the breakpoints"}, &Session::Breakpoints},
        {{"continue", "[TIMEOUT]", "run until the target stops (or TIMEOUT seconds have passed)"},
         &Session::Continue},
        {{"step", "[N]", "step N source lines (1 by default)"}, &Session::StepLines},
        {{"stepi", "[N]", "step N instructions (1 by default)"}, &Session::StepInstructions},
        {{"next", "[TIMEOUT]", "step over a call"}, &Session::Next},
        {{"until", "LOCATION [TIMEOUT]", "run to LOCATION (Run to Cursor), or to an earlier stop"},
         &Session::Until},
        {{"advance", "LOCATION [TIMEOUT]", "the same as until"}, &Session::Until},
        {{"halt", "", "halt the target"}, &Session::Halt},
        {{"reset", "", "reset the target"}, &Session::Reset},
        {{"stopwatch", "[reset]", "cycles and time since the stopwatch was reset (Halvard)"},
         &Session::Stopwatch},
        {{"pc", "[LOCATION]", "show or set the program counter"}, &Session::Pc},
        {{"print", "WHAT [/x|/d|/b]", "show a symbol, register, NAME.BIT, W, pc or eeprom ADDRESS"},
         &Session::Print},
        {{"set", "WHAT = VALUE", "write a register, a bit or an EEPROM byte"}, &Session::Set},
        {{"expect", "WHAT ==|!= VALUE [/x|/d|/b]", "check a value: PASS or FAIL"},
         &Session::Expect},
        {{"display", "[WHAT [/x|/d|/b]]", "show WHAT after every stop, * where it changed"},
         &Session::Display},
        {{"undisplay", "[WHAT]", "stop showing WHAT, or every display"}, &Session::Undisplay},
        {{"registers", "", "the special and general purpose registers, * where changed"},
         &Session::Registers},
        {{"eeprom", "", "the data EEPROM, * where changed"}, &Session::Eeprom},
        {{"trace", "[N] | on | off | clear", "the last N trace records (Halvard)"},
         &Session::Trace},
        {{"disassemble", "[FROM [COUNT]]", "disassemble program memory"}, &Session::Disassemble},
        {{"symbols", "[on|off]", "operands by symbol in disassembly (Symbols in Code)"},
         &Session::Symbols},
        {{"info", "", "emulator, firmware, device, program, PC and stop reason"}, &Session::Info},
        {{"echo", "TEXT", "print TEXT"}, &Session::Echo},
        {{"help", "[COMMAND]", "list the commands"}, &Session::Help},
        {{"quit", "", "end orb-cli"}, &Session::Quit},
    };
    return table;
}

std::vector<CommandHelp> Session::Commands() {
    std::vector<CommandHelp> commands;
    for (const Entry& entry : Table())
        commands.push_back(entry.Help);
    return commands;
}

Session::Session(std::string programDir, std::string iniPath, SessionOptions options)
    : ws_(std::make_unique<app::Workspace>()), store_(std::move(iniPath)),
      options_(std::move(options)) {
    store_.KeepWritesInMemory();
    ws_->ProgramDir = std::move(programDir);
    app::DetectTools(*ws_);
    app::NewWorkSpace(*ws_);
    (void)store_.LoadSettings(ws_->Config);
    ui_.Progress = options_.Progress;
    auto port = std::make_unique<emulator::SimulatedEmulatorPort>(*ws_, clock_,
                                                                  link::MakePosixSerialPort());
    simulatedPort_ = port.get();
    link_ = std::make_unique<link::Link>(*ws_, clock_, store_, std::move(port));
    emulator_ = std::make_unique<emulator::Emulator>(*link_, *ws_, ui_, store_);
    // The searches of this session choose the model for the session only.
    emulator_->SetPersistProductId(false);
    debugger_ = std::make_unique<debug::Debugger>(*ws_, ui_, store_, clock_, *link_, *emulator_);
    toolchain::BuildSteps steps;
    // The file on disk is the source: there is no editor text to save first.
    steps.SaveProject = [] { return true; };
    steps.LoadFileOnly = [this] { return debugger_->LoadFileOnly(); };
    steps.ClearTrace = [this] { debugger_->ClearTrace(); };
    builder_ = std::make_unique<toolchain::Builder>(*ws_, store_, ui_, source_,
                                                    toolchain::MakePosixProcessRunner(),
                                                    std::move(steps), app::ToolSearchPath());
    debugger_->Hooks().Build = [this] { return builder_->Build(); };
    // Ctrl+C during a build ends the tool, as Halt does in ORB.
    ui_.CancelWork = [this] { (void)app::CancelBuild(*ws_); };
    if (app::LoadDeviceInfo(*ws_).DeviceFound)
        app::ApplyDeviceEffects(*ws_);
}

Session::~Session() {
    simulatedPort_->Simulator().Stop();
}

Answer Session::Run(std::string_view line) {
    const std::string text = Trim(line);
    if (text.empty() || text.front() == '#')
        return {};
    const Words words = SplitWords(text);
    if (words.empty())
        return {};
    const std::string command = app::Lower(words.front());
    const Words args(words.begin() + 1, words.end());
    ui_.Begin();
    const auto entry = std::find_if(Table().begin(), Table().end(),
                                    [&](const Entry& e) { return e.Help.Name == command; });
    Answer answer = entry != Table().end()
                        ? (this->*entry->Run)(args)
                        : Answer::Failure(command, "Unknown command \"" + Shown(words.front()) +
                                                       "\" (\"help\" lists the commands).");
    answer.Command = command;
    // In a script Ctrl+C ends the run, whatever the command was doing.
    ui_.ProcessPendingEvents();
    if (ui_.Interrupted() && !options_.Interactive && answer.Ok) {
        std::string what = answer.Lines.empty() ? std::string() : answer.Lines.back();
        if (what.empty())
            what = "Interrupted.";
        else if (what.rfind(TextInterrupted, 0) != 0)
            what = std::string(TextInterrupted) + " " + what;
        answer.Ok = false;
        answer.Error = what;
        answer.Lines.clear();
    }
    return answer;
}

// --- What the core reported ---

std::string Session::ReportedError() const {
    std::vector<std::string> texts;
    const auto add = [&](std::string text) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(std::move(text));
    };
    for (const CliUiPort::Message& message : ui_.Messages())
        if (message.Icon == MessageIcon::Error)
            add(message.Text);
    for (const CliUiPort::Status& status : ui_.Statuses()) {
        if (status.Colour != StatusColour::Error)
            continue;
        std::string text = status.Text;
        // The dialog's fields, as they would be shown under Info.
        if (const auto& f = ui_.CommError(); f && text == emulator::TextCommError)
            text += " (Command " + std::to_string(f->Command) + ", Param1 " +
                    std::to_string(f->Param1) + ", Param2 " + std::to_string(f->Param2) +
                    ", Expected " + std::to_string(f->Expected) + ", Received " +
                    std::to_string(f->Received) + ", Ack " + std::to_string(f->Ack) + ", CommErr " +
                    std::to_string(f->CommErr) + ")";
        add(std::move(text));
    }
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

std::string Session::LastStatus() const {
    for (auto it = ui_.Statuses().rbegin(); it != ui_.Statuses().rend(); ++it)
        if (it->Colour != StatusColour::Error)
            return it->Text;
    return {};
}

Answer Session::Outcome(const std::string& command, std::vector<std::string> lines) {
    if (std::string error = ReportedError(); !error.empty())
        return Answer::Failure(command, std::move(error));
    Answer answer;
    answer.Command = command;
    answer.Lines = std::move(lines);
    return answer;
}

std::optional<Answer> Session::RequireProgram(const std::string& command) {
    if (!loaded_)
        return Answer::Failure(command, std::string(TextNoProgram));
    return std::nullopt;
}

std::optional<Answer> Session::RequireEmulator(const std::string& command) {
    if (ws_->EmulatorFound)
        return std::nullopt;
    if (!targetChosen_)
        return Answer::Failure(command, std::string(TextNoTarget));
    if (!emulator_->LastSearchStatus().empty())
        return Answer::Failure(command, emulator_->LastSearchStatus());
    return Answer::Failure(command, std::string(TextLost));
}

std::optional<Answer> Session::ReadyProgram(const std::string& command) {
    if (auto refused = RequireProgram(command))
        return refused;
    if (auto refused = RequireEmulator(command))
        return refused;
    if (!ws_->NeedsBuild && !ws_->NeedsBringUp)
        return std::nullopt;
    const bool ready = debugger_->ReadyEmulator() && !ws_->NeedsBringUp;
    SyncDisplays();
    if (!ready) {
        std::string error = ReportedError();
        return Answer::Failure(command,
                               error.empty() ? "The program could not be brought up." : error);
    }
    return std::nullopt;
}

std::optional<Answer> Session::Refusal(const std::string& command, const Words& args,
                                       std::size_t most, std::string_view usage) {
    if (args.size() > most)
        return Answer::Failure(command, "Use \"" + command + " " + std::string(usage) + "\".");
    return ReadyProgram(command);
}

// --- Where things are ---

std::string Session::LabelAt(std::uint16_t address) const {
    const std::size_t count = loaders::CountLabels(*ws_);
    for (std::size_t i = 0; i < count; ++i)
        if (ws_->LabelTable[i].Address == address)
            return ws_->LabelTable[i].Name;
    return {};
}

std::optional<std::uint16_t> Session::LabelAddress(std::string_view name) const {
    const std::size_t count = loaders::CountLabels(*ws_);
    for (std::size_t i = 0; i < count; ++i)
        if (ws_->LabelTable[i].Name == name)
            return ws_->LabelTable[i].Address;
    return std::nullopt;
}

std::string Session::Where(std::int32_t address) const {
    if (address < 0 || address >= static_cast<std::int32_t>(app::ProgramImageSize))
        return {};
    const std::int32_t line = loaders::LineOfAddress(*ws_, address);
    if (line > 0 && !source_.FileName().empty())
        return source_.FileName() + ":" + std::to_string(line) + "  " + source_.LineText(line);
    return "[" + views::InstructionText(*ws_, static_cast<std::uint16_t>(address)) + "]";
}

Answer Session::StopAnswer(const std::string& command, const std::string& text) {
    const std::int32_t pc = ws_->Target.ProgramCounter;
    const std::string where = Where(pc);
    lastStop_ = text;
    Answer answer;
    answer.Command = command;
    answer.Lines = {where.empty() ? text : text + " " + where};
    answer.Fields["stop"] = StopKind(text);
    if (pc >= 0) {
        answer.Fields["pc"] = pc;
        const std::int32_t line = loaders::LineOfAddress(*ws_, pc);
        if (line > 0 && !source_.FileName().empty()) {
            answer.Fields["file"] = source_.FileName();
            answer.Fields["line"] = line;
            answer.Fields["source"] = source_.LineText(line);
        }
    }
    const std::vector<std::string> displays = DisplayLines(answer.Fields);
    answer.Lines.insert(answer.Lines.end(), displays.begin(), displays.end());
    if (app::CountsCycles(*ws_)) {
        answer.Fields["cycles"] = ws_->CyclesText;
        answer.Fields["total"] = ws_->CycleTotalText;
        answer.Fields["stopwatch"] = ws_->StopwatchText;
    }
    return answer;
}

Session::Resolved<std::uint16_t> Session::ResolveLocation(const std::string& text) const {
    if (const auto label = LabelAddress(text))
        return {*label, {}};
    std::optional<std::int32_t> line;
    if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        const std::string file = text.substr(0, colon);
        const std::string number = text.substr(colon + 1);
        const fs::path program(ws_->SourceFileName);
        const bool same =
            app::EqualsNoCase(fs::path(file).filename().string(), program.filename().string()) ||
            app::EqualsNoCase(fs::path(file).stem().string(), program.stem().string()) ||
            app::EqualsNoCase(fs::path(file).filename().string(), source_.FileName());
        if (!same)
            return {std::nullopt, Shown(file) + ": not the program's source (" +
                                      (source_.FileName().empty() ? program.filename().string()
                                                                  : source_.FileName()) +
                                      ")."};
        if (!IsDecimal(number))
            return {std::nullopt, "\"" + Shown(number) + "\" is not a line number."};
        line = std::stoi(number);
    } else if (IsDecimal(text)) {
        line = std::stoi(text);
    }
    if (line) {
        const std::int32_t address = loaders::AddressOfLine(*ws_, *line);
        if (address < 0)
            return {std::nullopt, "Invalid line!"};
        return {static_cast<std::uint16_t>(address), {}};
    }
    const std::optional<unsigned> address = ParseNumber(text);
    if (!address)
        return {std::nullopt, Shown(text) + std::string(views::NotKnownText)};
    if (*address > ws_->Device.ProgramTop)
        return {std::nullopt, std::string(views::InvalidAddressText)};
    return {static_cast<std::uint16_t>(*address), {}};
}

std::uint16_t Session::HighestRegister() const {
    // The 12-bit core's registers outside the file sit at 0x80-0x87; the 14-bit core's
    // four banks end at 0x1FF, with W at 0x200.
    return ws_->CoreFamily == app::CoreFamilyKind::Baseline12
               ? 0x87
               : static_cast<std::uint16_t>(app::WRegisterIndex);
}

std::optional<app::WatchEntry> Session::NamedEntry(std::string_view name) const {
    // The device's registers first: the include files define W as the destination bit
    // (0), which would read INDF where the user asks for the working register.
    for (const app::SpecialRegister& reg : ws_->Device.Registers) {
        if (reg.Name.empty())
            break;
        const std::string_view regName =
            reg.Name.front() == '+' ? std::string_view(reg.Name).substr(1) : reg.Name;
        if (regName == name)
            return app::WatchEntry{std::string(regName), reg.DisplayCode, reg.Address, 0, 0,
                                   views::FlagSymbol};
    }
    // The symbol the watch list would take: a register's own name before other symbols of
    // that name, never the assembler's destination designators.
    if (const app::SymbolRecord* symbol = loaders::FindWatchSymbol(*ws_, name)) {
        app::WatchEntry entry = *symbol;
        entry.Flag = views::FlagSymbol;
        return entry;
    }
    // A label reads as its address.
    if (const auto address = LabelAddress(name))
        return app::WatchEntry{std::string(name), views::KindValue, *address, 0, 0,
                               views::FlagSymbol};
    return std::nullopt;
}

Session::Resolved<Session::Subject> Session::ResolveSubject(const std::string& text) const {
    Subject subject;
    subject.Name = text;
    if (text == "pc") {
        subject.Type = Subject::Kind::ProgramCounter;
        return {subject, {}};
    }
    if (app::Lower(text).rfind("eeprom ", 0) == 0) {
        const std::string addressText = Trim(text.substr(7));
        subject.Type = Subject::Kind::Eeprom;
        subject.Name = "eeprom " + addressText;
        if (ws_->Config.ProductId == app::ProductHalvard)
            return {std::nullopt, std::string(TextHalvardEeprom)};
        if (ws_->Device.EepromSize == 0)
            return {std::nullopt, std::string(TextNoEeprom)};
        const std::optional<unsigned> address = ParseNumber(addressText);
        if (!address || *address > ws_->Device.EepromSize)
            return {std::nullopt, std::string(views::InvalidAddressText)};
        subject.Address = static_cast<std::uint16_t>(*address);
        return {subject, {}};
    }
    const std::size_t dot = text.find('.');
    const std::string head = text.substr(0, dot);
    if (const std::optional<unsigned> address = ParseNumber(head)) {
        if (*address > HighestRegister())
            return {std::nullopt, std::string(views::InvalidAddressText)};
        subject.Entry = {head, views::KindHex,    static_cast<std::uint16_t>(*address), 0,
                         0,    views::FlagAddress};
    } else if (const auto entry = NamedEntry(head)) {
        subject.Entry = *entry;
    } else if (loaders::FindSymbol(*ws_, head)) {
        return {std::nullopt, Shown(head) + std::string(views::DestinationDesignatorText)};
    } else {
        return {std::nullopt, Shown(head) + std::string(views::NotKnownText)};
    }
    if (dot == std::string::npos)
        return {subject, {}};
    // NAME.BIT: the bit as a number, or as a symbol such as STATUS.Z.
    const std::string bitText = text.substr(dot + 1);
    std::optional<unsigned> bit = ParseNumber(bitText);
    if (!bit)
        if (const app::SymbolRecord* symbol = loaders::FindSymbol(*ws_, bitText))
            bit = symbol->Value;
    if (!bit)
        return {std::nullopt, std::string(views::InvalidBitText)};
    if (*bit > 7)
        return {std::nullopt, std::string(views::BitTooHighText)};
    if (!views::WatchCellOf(*ws_, subject.Entry))
        return {std::nullopt, std::string(views::NotARegisterText)};
    views::MakeBitWatch(subject.Entry, *bit);
    return {subject, {}};
}

Session::Resolved<Session::Reading> Session::Read(const Subject& subject) {
    if (std::optional<Reading> reading = ReadTarget(subject))
        return {*reading, {}};
    std::string error = ReportedError();
    return {std::nullopt,
            error.empty() ? Shown(subject.Name) + std::string(views::NotKnownText) : error};
}

std::optional<Session::Reading> Session::ReadTarget(const Subject& subject) {
    switch (subject.Type) {
    case Subject::Kind::ProgramCounter:
        return Reading{static_cast<unsigned>(std::max(ws_->Target.ProgramCounter, 0)), 4, 13};
    case Subject::Kind::Eeprom: {
        const auto value = debugger_->ReadEepromByte(subject.Address);
        if (!value)
            return std::nullopt;
        ws_->Target.EepromData[subject.Address] = *value;
        ws_->Changed.EepromRead[subject.Address] = true;
        return Reading{*value};
    }
    case Subject::Kind::Register:
        break;
    }
    const std::optional<views::WatchCell> cell = views::WatchCellOf(*ws_, subject.Entry);
    if (cell) {
        const int count = cell->Word ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            const auto address = static_cast<std::uint16_t>(cell->Address + i);
            if (address >= app::FileRegisterCount)
                return std::nullopt;
            const auto value = debugger_->ReadRegister(address);
            if (!value)
                return std::nullopt;
            ws_->Target.FileRegisters[address] = *value;
            ws_->Changed.RegisterRead[address] = true;
        }
    }
    return ReadingOf(subject.Entry);
}

std::optional<Session::Reading> Session::ReadingOf(const app::WatchEntry& entry) const {
    const std::optional<unsigned> value = views::WatchValue(*ws_, entry);
    if (!value)
        return std::nullopt;
    const std::optional<views::WatchCell> cell = views::WatchCellOf(*ws_, entry);
    if (!cell || cell->Word)
        return Reading{*value, 4, 16};
    if (cell->Bit >= 0)
        return Reading{*value, 1, 1};
    return Reading{*value};
}

// --- Displays ---

void Session::SyncDisplays() {
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        const Resolved<Subject> resolved = ResolveSubject(displays_[i].What);
        app::WatchEntry entry;
        if (resolved.Value) {
            entry = resolved.Value->Entry;
        } else {
            // A name the program no longer has reads nothing and shows as not known.
            entry.Kind = views::KindValue;
            entry.Flag = views::FlagNotKnown;
        }
        entry.Name = displays_[i].What.substr(0, views::MaxWatchName);
        ws_->WatchTable[i] = entry;
    }
    ws_->WatchTable[displays_.size()] = {};
    ui_.SetWatchShown(!displays_.empty());
}

std::vector<std::string> Session::DisplayLines(nlohmann::json& fields) {
    std::vector<std::string> lines;
    if (displays_.empty())
        return lines;
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        const DisplayItem& display = displays_[i];
        const app::WatchEntry& entry = ws_->WatchTable[i];
        nlohmann::json item = {{"name", display.What}};
        const std::optional<Reading> reading =
            entry.Flag == views::FlagNotKnown ? std::nullopt : ReadingOf(entry);
        if (!reading) {
            lines.push_back(display.What + std::string(views::NotKnownText));
            item["value"] = nullptr;
        } else {
            const bool changed = views::WatchEntryChanged(*ws_, i);
            lines.push_back(TrimEnd(display.What + " = " +
                                    Marked(FormatNumber(reading->Value, display.In,
                                                        reading->HexDigits, reading->BinaryDigits),
                                           changed, " *", options_.Colour)));
            item["value"] = reading->Value;
            item["changed"] = changed;
        }
        items.push_back(item);
    }
    fields["displays"] = items;
    return lines;
}

std::string Session::DeviceText() const {
    if (ws_->Device.ProgramTop == 0)
        return {};
    return std::string(DevicePrefix) + ws_->Config.DeviceName;
}

std::string Session::ModelText() const {
    // The caption detection set: the title, " - ", the model and " on COMn".
    const std::string prefix = std::string(app::ApplicationTitle) + " - ";
    std::string model = ui_.Caption();
    if (model.rfind(prefix, 0) != 0)
        return {};
    model = model.substr(prefix.size());
    if (const std::size_t on = model.rfind(" on COM"); on != std::string::npos)
        model.resize(on);
    return model;
}

std::string Session::PortText() const {
    return "COM" + std::to_string(ws_->Config.ComPort) + " (" +
           link_->PortPath(ws_->Config.ComPort) + ")";
}

// --- Target and device ---

Answer Session::Target(const Words& args) {
    if (!args.empty() && app::Lower(args[0]) == "sim")
        return TargetSim(Words(args.begin() + 1, args.end()));
    if (!args.empty() && app::Lower(args[0]) == "port")
        return TargetPort(Words(args.begin() + 1, args.end()));
    return Answer::Failure("target", "Use \"target sim MODEL [DEVICE]\" or \"target port "
                                     "[COMn|PATH] [MODEL]\".");
}

void Session::DropTarget() {
    link_->ClosePort();
    simulatedPort_->Simulator().Stop();
    Interrupts::SetLinkToRemove({});
    simulated_ = false;
    ws_->EmulatorFound = false;
    // The program has to be downloaded into whatever answers next.
    ws_->NeedsBringUp = true;
}

Answer Session::Identify(const std::string& command) {
    if (!ws_->EmulatorFound) {
        std::string error = ReportedError();
        if (error.empty())
            error = emulator::TextNotFound;
        // What happened on the line, as the setup dialog shows it.
        if (const std::string& detail = emulator_->LastSearchDetail(); !detail.empty())
            error += " (" + PortText() + ": " + detail + ")";
        return Answer::Failure(command, error);
    }
    Answer answer;
    answer.Command = command;
    answer.Lines = {ModelText() + (simulated_ ? " (simulated)" : " on " + PortText()) +
                    ", firmware " + ws_->FirmwareVersion + "."};
    answer.Fields["model"] = ModelText();
    answer.Fields["firmware"] = ws_->FirmwareVersion;
    answer.Fields["port"] = link_->PortPath(ws_->Config.ComPort);
    answer.Fields["simulated"] = simulated_;
    if (!DeviceText().empty())
        answer.Fields["device"] = DeviceText();
    return answer;
}

Answer Session::TargetSim(const Words& args) {
    const std::string command = "target";
    const auto dashes = std::find(args.begin(), args.end(), "--");
    const Words own(args.begin(), dashes);
    const Words simulatorArgs(dashes == args.end() ? dashes : dashes + 1, args.end());
    if (own.empty() || own.size() > 2)
        return Answer::Failure(command, "Use \"target sim MODEL [DEVICE] [-- OPTIONS]\" (MODEL "
                                        "5X, XX or HALVARD).");
    const std::uint8_t productId = emulator::ProductIdForModel(own[0]);
    if (productId == app::ProductNone)
        return Answer::Failure(command, "Unknown emulator model \"" + Shown(own[0]) +
                                            "\" (use 5X, XX or HALVARD).");
    DropTarget();
    targetChosen_ = true;
    if (own.size() == 2) {
        if (Answer refused = Device({own[1]}); !refused.Ok)
            return refused;
        ui_.Begin();
    }
    app::Result started;
    {
        // The simulator's greeting names its device; -v shows it.
        const OutputElsewhere greeting(options_.Progress ? STDERR_FILENO : -1);
        started = emulator_->RunOnSimulator(own[0], simulatorArgs);
    }
    if (!started)
        return Answer::Failure(command, started.Message);
    simulated_ = true;
    Interrupts::SetLinkToRemove(simulatedPort_->Simulator().LinkPath());
    return Identify(command);
}

Answer Session::TargetPort(const Words& args) {
    const std::string command = "target";
    std::string port;
    std::string model;
    for (const std::string& arg : args) {
        if (emulator::ProductIdForModel(arg) != app::ProductNone && model.empty())
            model = arg;
        else if (port.empty())
            port = arg;
        else
            return Answer::Failure(command, "Use \"target port [COMn|PATH] [MODEL]\".");
    }
    // Back to the settings' port and model, then what the command names.
    app::Settings settings;
    (void)store_.LoadSettings(settings);
    DropTarget();
    targetChosen_ = true;
    ws_->Config.ComPort = settings.ComPort;
    ws_->Config.ProductId = settings.ProductId;
    for (int n = link::FirstComPort; n <= link::LastComPort; ++n)
        link_->OverridePortPath(n, {});
    if (!port.empty()) {
        const std::string upper = app::Upper(port);
        if (upper.size() == 4 && upper.rfind("COM", 0) == 0 && upper[3] >= '1' &&
            upper[3] <= '0' + link::LastComPort) {
            ws_->Config.ComPort = static_cast<std::uint8_t>(upper[3] - '0');
        } else {
            std::error_code error;
            const std::string path = fs::absolute(port, error).string();
            int configured = 0;
            for (int n = link::FirstComPort; n <= link::LastComPort; ++n)
                if (app::ComDevicePath(store_, n) == path || app::ComDevicePath(store_, n) == port)
                    configured = n;
            if (configured != 0)
                ws_->Config.ComPort = static_cast<std::uint8_t>(configured);
            else
                link_->OverridePortPath(ws_->Config.ComPort, path);
        }
    }
    if (!model.empty())
        ws_->Config.ProductId = emulator::ProductIdForModel(model);
    (void)emulator_->LookForEmulator();
    return Identify(command);
}

void Session::ApplyDeviceChoice() {
    if (deviceChoice_)
        ws_->Config.DeviceName = *deviceChoice_;
    if (traceChoice_)
        ws_->Config.TraceEn = *traceChoice_;
    if (symbolsChoice_)
        ws_->Config.SymbolsInCode = *symbolsChoice_;
}

Answer Session::Device(const Words& args) {
    const std::string command = "device";
    if (args.size() != 1)
        return Answer::Failure(command, "Use \"device NAME\" (as in DEVICE.TBL after \"PIC16C\", "
                                        "e.g. F84 or 54).");
    std::string name = app::Upper(args[0]);
    if (name.rfind(DevicePrefix, 0) == 0)
        name = name.substr(DevicePrefix.size());
    app::DeviceInfo info;
    app::OscillatorInfo osc;
    const app::DeviceLoadResult lookup =
        app::LoadDeviceInfo(ws_->ProgramDir, name, ws_->Config.Freq, info, osc);
    if (!lookup.Ok())
        return Answer::Failure(command, lookup.Message);
    if (!lookup.DeviceFound)
        return Answer::Failure(command, std::string(DevicePrefix) + Shown(name) + " is not in " +
                                            std::string(app::DeviceTableFileName) + ".");
    // The device the emulator found cannot run is refused as bring-up would refuse it.
    const std::string before = ws_->Config.DeviceName;
    ws_->Config.DeviceName = name;
    const app::DeviceInfo device = ws_->Device;
    const app::DeviceLoadResult loaded = app::LoadDeviceInfo(*ws_, ui_);
    if (!loaded.Ok())
        return Answer::Failure(command, loaded.Message);
    if (const std::string refusal = debug::CannotEmulateText(*ws_);
        ws_->EmulatorFound && !refusal.empty()) {
        ws_->Config.DeviceName = before;
        ws_->Device = device;
        app::ApplyDeviceEffects(*ws_);
        return Answer::Failure(command, refusal);
    }
    deviceChoice_ = name;
    ApplyDeviceChoice();
    // As Project Information's OK: another device is built for before the next run.
    if (loaded_)
        ws_->NeedsBuild = true;
    Answer answer;
    answer.Lines = {"Device " + DeviceText() + "."};
    answer.Fields["device"] = DeviceText();
    return answer;
}

// --- Loading ---

void Session::LoadSource(const std::string& path) {
    app::NewWorkSpace(*ws_);
    ws_->SourceFileName = path;
    ws_->EditorTabCaptions = {fs::path(path).filename().string()};
    // The project file's settings over ORB.INI's, as Open Project reads them; the target
    // chosen in this session stays.
    const app::Settings before = ws_->Config;
    const project::ProjectRead read = project::ReadProjectFile(*ws_, store_);
    if (read == project::ProjectRead::Unreadable)
        Refuse(ui_, project::UnreadableProjectText(*ws_));
    ws_->Config.ProductId = before.ProductId;
    ws_->Config.ComPort = before.ComPort;
    ws_->Config.BaudIndex = before.BaudIndex;
    if (read == project::ProjectRead::NoFile) {
        // Without a project the source's own type says which tool builds it.
        const std::string ext = fs::path(path).extension().string();
        if (app::EqualsNoCase(ext, ".ASM"))
            ws_->Config.SourceType = 1;
        else if (app::EqualsNoCase(ext, ".SRC"))
            ws_->Config.SourceType = 0;
    }
    // A script sets its own breakpoints and reads what it needs: those the project keeps
    // for the windows are not taken over.
    ws_->LineBreakpoints.fill(0);
    ws_->WatchTable.fill({});
    ApplyDeviceChoice();
    const app::DeviceLoadResult device = app::LoadDeviceInfo(*ws_, ui_);
    if (!device.Ok()) {
        Refuse(ui_, device.Message);
        return;
    }
    if (ws_->Device.ProgramTop == 0) {
        Refuse(ui_, toolchain::ChooseDeviceText);
        return;
    }
    if (!source_.Load(path)) {
        Refuse(ui_, path + ": cannot be read");
        return;
    }
    ui_.SetSourceShown(true);
    loaded_ = true;
    ws_->EditorLineCount = source_.LineCount();
    ws_->NeedsBuild = true;
    // How the build and bring-up went is in what they reported.
    (void)debugger_->ReadyEmulator();
}

Answer Session::Load(const Words& args) {
    const std::string command = "load";
    if (args.size() != 1)
        return Answer::Failure(command, "Use \"load FILE\".");
    std::error_code error;
    const std::string path = fs::absolute(args[0], error).lexically_normal().string();
    if (!fs::is_regular_file(path, error))
        return Answer::Failure(command, Shown(path, std::string::npos) + ": file not found!");
    if (auto refused = RequireEmulator(command))
        return *refused;
    loaded_ = false;
    lastStop_.clear();
    ui_.SetSourceShown(false);
    source_.Clear();
    // A new program starts without displays, as without breakpoints.
    displays_.clear();
    SyncDisplays();
    if (debug::OtherFileKindOf(path) != app::OtherFile::None) {
        ApplyDeviceChoice();
        if (!app::LoadDeviceInfo(*ws_).DeviceFound)
            return Answer::Failure(command, std::string(debug::TextEnterDeviceData) +
                                                " (\"device NAME\" chooses it.)");
        // A COD file names the source; its lines are shown where the file is at hand.
        if (const std::string companion = CompanionSource(path);
            debug::OtherFileKindOf(path) == app::OtherFile::Cod && !companion.empty())
            (void)source_.Load(companion); // without it the disassembly stands in
        loaded_ = debug::OpenProgramFile(*ws_, ui_, *debugger_, path);
        // The lines the breakpoints may be set on, for a bring-up done again.
        std::int32_t lines = 0;
        for (const app::ProgramWord& word : ws_->ProgramImage)
            lines = std::max(lines, word.SourceLine);
        ws_->EditorLineCount = std::max<std::int32_t>(lines, source_.LineCount());
    } else {
        LoadSource(path);
    }
    SyncDisplays(); // the watch list a program file brought is not the session's
    Answer answer;
    answer.Command = command;
    std::string build;
    for (const CliUiPort::Status& status : ui_.Statuses())
        if (status.Text.rfind("Complete.", 0) == 0)
            build = status.Text;
    const bool warnings = build == toolchain::WarningsText;
    const bool errors = build == toolchain::ErrorsText;
    std::vector<std::string> listed;
    if (warnings || errors)
        listed = toolchain::ReadErrorList(*ws_);
    if (std::string failure = ReportedError(); !failure.empty() || ws_->NeedsBringUp) {
        answer = Answer::Failure(command, failure.empty() ? "The program could not be brought up."
                                                          : failure);
        answer.Details = std::move(listed);
        return answer;
    }
    if (!build.empty())
        answer.Lines.push_back(build);
    answer.Lines.insert(answer.Lines.end(), listed.begin(), listed.end());
    const std::int32_t pc = ws_->Target.ProgramCounter;
    const std::string where = Where(pc);
    answer.Lines.push_back(
        "Ready. pc = " + FormatNumber(static_cast<unsigned>(std::max(pc, 0)), Radix::Hex, 4, 13) +
        (where.empty() ? "" : "  " + where));
    std::size_t words = 0;
    for (std::uint32_t a = 0; a <= ws_->Device.ProgramTop; ++a)
        if (ws_->ProgramImage[a].Instruction != app::NoInstruction)
            ++words;
    answer.Fields["file"] = path;
    answer.Fields["device"] = DeviceText();
    answer.Fields["words"] = words;
    answer.Fields["labels"] = loaders::CountLabels(*ws_);
    answer.Fields["pc"] = pc;
    if (!build.empty())
        answer.Fields["build"] = build;
    if (!listed.empty())
        answer.Fields["warnings"] = listed;
    return answer;
}

// --- Breakpoints ---

Answer Session::Break(const Words& args) {
    const std::string command = "break";
    if (args.empty())
        return Answer::Failure(command, "Use \"break LOCATION\".");
    if (auto refused = Refusal(command, args, 1, "LOCATION"))
        return *refused;
    const Resolved<std::uint16_t> location = ResolveLocation(args[0]);
    if (!location.Value)
        return Answer::Failure(command, location.Error);
    const std::uint16_t address = *location.Value;
    Answer answer;
    answer.Command = command;
    answer.Fields["address"] = address;
    const std::string where = Where(address);
    if (ws_->ProgramImage[address].Breakpoint == 1) {
        answer.Lines = {"Breakpoint already at " + Hex4(address) + ". " + where};
        return answer;
    }
    ws_->SelectedCodeAddress = address;
    debugger_->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    if (ws_->ProgramImage[address].Breakpoint != 1 && ReportedError().empty())
        return Answer::Failure(command, "No breakpoint could be set at " + Hex4(address) + ".");
    return Outcome(command, {"Breakpoint at " + Hex4(address) + ". " + where});
}

Answer Session::Delete(const Words& args) {
    const std::string command = "delete";
    if (auto refused = Refusal(command, args, 1, "[LOCATION]"))
        return *refused;
    if (args.empty()) {
        debugger_->mEditClearAllBreakPointsClick();
        return Outcome(command, {"All breakpoints deleted."});
    }
    const Resolved<std::uint16_t> location = ResolveLocation(args[0]);
    if (!location.Value)
        return Answer::Failure(command, location.Error);
    const std::uint16_t address = *location.Value;
    if (ws_->ProgramImage[address].Breakpoint != 1)
        return Answer::Failure(command, "No breakpoint at " + Hex4(address) + ".");
    ws_->SelectedCodeAddress = address;
    debugger_->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
    return Outcome(command, {"Deleted breakpoint at " + Hex4(address) + "."});
}

Answer Session::Breakpoints(const Words&) {
    Answer answer;
    nlohmann::json list = nlohmann::json::array();
    if (loaded_) {
        for (std::uint32_t a = 0; a <= ws_->Device.ProgramTop && a < app::ProgramImageSize; ++a) {
            if (ws_->ProgramImage[a].Breakpoint != 1)
                continue;
            const auto address = static_cast<std::uint16_t>(a);
            const std::string label = LabelAt(address);
            answer.Lines.push_back(Hex4(address) + (label.empty() ? "" : " <" + label + ">") +
                                   "  " + Where(address));
            list.push_back({{"address", address}, {"label", label}});
        }
    }
    if (answer.Lines.empty())
        answer.Lines = {"No breakpoints."};
    answer.Fields["breakpoints"] = list;
    return answer;
}

// --- Run control ---

Session::Resolved<std::optional<std::chrono::milliseconds>>
Session::Timeout(const Words& args, std::size_t index) const {
    if (args.size() <= index)
        return {options_.DefaultTimeout, {}};
    if (const auto wait = ParseSeconds(args[index]))
        return {*wait, {}};
    return {std::nullopt, "\"" + Shown(args[index]) + "\" is not a timeout in seconds."};
}

Answer Session::RunWithTimeout(const std::string& command, const Words& args,
                               void (debug::Debugger::*run)()) {
    const auto timeout = Timeout(args, 0);
    if (!timeout.Error.empty())
        return Answer::Failure(command, timeout.Error);
    if (auto refused = Refusal(command, args, 1, "[TIMEOUT]"))
        return *refused;
    return RunToStop(command, *timeout.Value, [&] { (debugger_.get()->*run)(); });
}

Answer Session::RunToStop(const std::string& command, std::optional<std::chrono::milliseconds> wait,
                          const std::function<void()>& run) {
    std::optional<link::TimePoint> deadline;
    if (wait)
        deadline = clock_.Now() + *wait;
    ui_.ArmHalt([this] { debugger_->mRunHaltClick(); }, deadline);
    run();
    ui_.DisarmHalt();
    if (std::string error = ReportedError(); !error.empty())
        return Answer::Failure(command, std::move(error));
    std::string text = LastStatus();
    switch (ui_.Cause()) {
    case CliUiPort::HaltCause::Timeout: {
        const double seconds = static_cast<double>(wait->count()) / 1000.0;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", seconds);
        Answer answer =
            StopAnswer(command, "Timed out after " + std::string(shown) + " s: " + text);
        answer.Fields["stop"] = "timeout";
        return answer;
    }
    case CliUiPort::HaltCause::Interrupt: {
        Answer answer = StopAnswer(command, std::string(TextInterrupted) + " " + text);
        answer.Fields["stop"] = "interrupt";
        return answer;
    }
    case CliUiPort::HaltCause::None:
        break;
    }
    return StopAnswer(command, text);
}

Answer Session::Continue(const Words& args) {
    return RunWithTimeout("continue", args, &debug::Debugger::mRunGoClick);
}

Answer Session::Next(const Words& args) {
    // Step Over by source lines: over the call on the line, to the line after it.
    ws_->DebugFocus = app::DebugFocusView::Editor;
    return RunWithTimeout("next", args, &debug::Debugger::mRunStepOverClick);
}

Answer Session::Until(const Words& args) {
    const std::string command = "until";
    if (args.empty() || args.size() > 2)
        return Answer::Failure(command, "Use \"until LOCATION [TIMEOUT]\".");
    const auto timeout = Timeout(args, 1);
    if (!timeout.Error.empty())
        return Answer::Failure(command, timeout.Error);
    if (auto refused = ReadyProgram(command))
        return *refused;
    // After the bring-up, which may have built the program again and moved its lines.
    const Resolved<std::uint16_t> location = ResolveLocation(args[0]);
    if (!location.Value)
        return Answer::Failure(command, location.Error);
    // Run to Cursor from the code window: to the address itself.
    ws_->SelectedCodeAddress = *location.Value;
    return RunToStop(command, *timeout.Value,
                     [this] { debugger_->mRunToCursorClick(debug::ToggleSender::CodeWindow); });
}

Answer Session::StepLines(const Words& args) {
    return Step(args, false);
}

Answer Session::StepInstructions(const Words& args) {
    return Step(args, true);
}

Answer Session::Echo(const Words& args) {
    Answer answer;
    answer.Lines = {Rest(args, 0)};
    return answer;
}

Answer Session::Quit(const Words&) {
    Answer answer;
    answer.QuitAfter = true;
    return answer;
}

Answer Session::Step(const Words& args, bool instructions) {
    const std::string command = instructions ? "stepi" : "step";
    const std::optional<int> count = Count(args, 0, 1);
    if (args.size() > 1 || !count)
        return Answer::Failure(command, "Use \"" + command + " [N]\" (N from 1).");
    if (auto refused = ReadyProgram(command))
        return *refused;
    // The code window's focus steps one instruction, the editor's one source line.
    std::optional<app::StopChanges> first;
    for (int i = 0; i < *count; ++i) {
        ws_->DebugFocus =
            instructions ? app::DebugFocusView::CodeWindow : app::DebugFocusView::Editor;
        debugger_->mRunSingleStepClick();
        if (!first)
            first = ws_->Changed;
        ui_.ProcessPendingEvents();
        if (!ReportedError().empty() || ui_.Interrupted())
            break;
    }
    // The steps of one command are one stop: what changed is what they changed together.
    if (first) {
        ws_->Changed.Before = first->Before;
        ws_->Changed.RegisterReadBefore = first->RegisterReadBefore;
        ws_->Changed.EepromReadBefore = first->EepromReadBefore;
    }
    return Stopped(command);
}

Answer Session::Stopped(const std::string& command) {
    if (std::string error = ReportedError(); !error.empty())
        return Answer::Failure(command, std::move(error));
    return StopAnswer(command, LastStatus());
}

Answer Session::RunCommand(const std::string& command, void (debug::Debugger::*run)()) {
    if (auto refused = ReadyProgram(command))
        return *refused;
    (debugger_.get()->*run)();
    return Stopped(command);
}

Answer Session::Halt(const Words&) {
    return RunCommand("halt", &debug::Debugger::mRunHaltClick);
}

Answer Session::Reset(const Words&) {
    return RunCommand("reset", &debug::Debugger::mRunResetClick);
}

Answer Session::Stopwatch(const Words& args) {
    const std::string command = "stopwatch";
    const bool reset = args.size() == 1 && app::Lower(args[0]) == "reset";
    if (args.size() > 1 || (!args.empty() && !reset))
        return Answer::Failure(command, "Use \"stopwatch\" or \"stopwatch reset\".");
    if (auto refused = RequireEmulator(command))
        return *refused;
    if (!app::CountsCycles(*ws_))
        return Answer::Failure(command, std::string(TextNoCycles));
    if (reset)
        debugger_->mRunResetStopwatchClick();
    Answer answer;
    answer.Lines = {CyclesLine()};
    answer.Fields["cycles"] = ws_->CyclesText;
    answer.Fields["total"] = ws_->CycleTotalText;
    answer.Fields["stopwatch"] = StopwatchText();
    if (StopwatchText() != debug::UnknownCycles)
        answer.Fields["stopwatch_cycles"] = ws_->StopwatchCycles;
    return answer;
}

std::string Session::StopwatchText() const {
    // Nothing has run since the emulator was found: the stopwatch stands at 0.
    return ws_->StopwatchText.empty() ? debug::CyclesText(0, ws_->Oscillator.FrequencyHz)
                                      : ws_->StopwatchText;
}

std::string Session::CyclesLine() const {
    std::string since;
    if (!ws_->CyclesText.empty())
        since += "last run: " + ws_->CyclesText;
    if (!ws_->CycleTotalText.empty())
        since += std::string(since.empty() ? "" : "; ") + "total cycles: " + ws_->CycleTotalText;
    return "Stopwatch: " + StopwatchText() + (since.empty() ? "" : " (" + since + ")");
}

Answer Session::Pc(const Words& args) {
    const std::string command = "pc";
    if (auto refused = Refusal(command, args, 1, "[LOCATION]"))
        return *refused;
    const std::int32_t pc = ws_->Target.ProgramCounter;
    if (args.empty()) {
        Answer answer;
        const std::string where = Where(pc);
        answer.Lines = {"pc = " +
                        (pc < 0 ? std::string("unknown")
                                : FormatNumber(static_cast<unsigned>(pc), Radix::Hex, 4, 13)) +
                        (where.empty() ? "" : "  " + where)};
        answer.Fields["pc"] = pc;
        return answer;
    }
    const Resolved<std::uint16_t> location = ResolveLocation(args[0]);
    if (!location.Value)
        return Answer::Failure(command, location.Error);
    // Set PC at the code window's level: the address itself.
    ws_->DebugFocus = app::DebugFocusView::CodeWindow;
    ws_->SelectedCodeAddress = *location.Value;
    debugger_->mRunSetPCClick();
    return Stopped(command);
}

// --- Values ---

Answer Session::Print(const Words& args) {
    const std::string command = "print";
    Words what = args;
    const Radix radix = TakeRadix(what).value_or(Radix::Hex);
    if (what.empty())
        return Answer::Failure(command, "Use \"print WHAT [/x|/d|/b]\".");
    if (auto refused = ReadyProgram(command))
        return *refused;
    const Resolved<Subject> subject = ResolveSubject(Rest(what, 0));
    if (!subject.Value)
        return Answer::Failure(command, subject.Error);
    const Resolved<Reading> read = Read(*subject.Value);
    if (!read.Value)
        return Answer::Failure(command, read.Error);
    const Reading* reading = &*read.Value;
    Answer answer;
    answer.Lines = {subject.Value->Name + " = " +
                    FormatNumber(reading->Value, radix, reading->HexDigits, reading->BinaryDigits)};
    answer.Fields["name"] = subject.Value->Name;
    answer.Fields["value"] = reading->Value;
    return answer;
}

Answer Session::Set(const Words& args) {
    const std::string command = "set";
    const std::string text = Rest(args, 0);
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return Answer::Failure(command, "Use \"set WHAT = VALUE\".");
    const std::string whatText = Trim(text.substr(0, equals));
    const std::string valueText = Trim(text.substr(equals + 1));
    if (whatText.empty() || valueText.empty())
        return Answer::Failure(command, "Use \"set WHAT = VALUE\".");
    if (auto refused = ReadyProgram(command))
        return *refused;
    const Resolved<Subject> resolved = ResolveSubject(whatText);
    if (!resolved.Value)
        return Answer::Failure(command, resolved.Error);
    const Subject& subject = *resolved.Value;
    const std::optional<unsigned> value = ParseNumber(valueText);
    if (!value)
        return Answer::Failure(command, std::string(views::InvalidValueText));
    if (subject.Type == Subject::Kind::ProgramCounter)
        return Answer::Failure(command, "Use \"pc LOCATION\" to set the program counter.");

    // The register windows' edit: read, the value "entered", written and read back.
    const auto entered = [](unsigned v) {
        return [v](const debug::EditRequest&) -> std::optional<std::uint16_t> {
            return static_cast<std::uint16_t>(v);
        };
    };
    if (subject.Type == Subject::Kind::Eeprom) {
        if (*value > 0xFF)
            return Answer::Failure(command, std::string(views::InvalidValueText));
        debug::EditEepromByte(*ws_, ui_, *debugger_, subject.Address, entered(*value));
    } else {
        const std::optional<views::WatchCell> cell = views::WatchCellOf(*ws_, subject.Entry);
        if (!cell || cell->Address >= app::FileRegisterCount)
            return Answer::Failure(command, std::string(views::NotARegisterText));
        const unsigned limit = cell->Bit >= 0 ? 1 : cell->Word ? 0xFFFF : 0xFF;
        if (*value > limit)
            return Answer::Failure(command, std::string(views::InvalidValueText));
        const auto edit = [&](std::uint16_t address, debug::EditDialog dialog) {
            // A special register is edited as its window does, which reads the target again.
            for (const app::SpecialRegister& reg : ws_->Device.Registers) {
                if (reg.Name.empty())
                    break;
                if (reg.Address == address) {
                    debug::EditSpecialRegister(*ws_, ui_, *debugger_, reg, dialog);
                    return;
                }
            }
            debug::EditFileRegister(*ws_, ui_, *debugger_, address, dialog);
        };
        if (cell->Bit >= 0) {
            const int bit = cell->Bit;
            edit(cell->Address, [&](const debug::EditRequest& request) {
                const unsigned mask = 1u << bit;
                return std::optional<std::uint16_t>(
                    static_cast<std::uint16_t>((request.Value & ~mask) | (*value << bit)));
            });
        } else if (cell->Word) {
            edit(cell->Address, entered(*value & 0xFF));
            if (ReportedError().empty())
                edit(static_cast<std::uint16_t>(cell->Address + 1), entered(*value >> 8));
        } else {
            edit(cell->Address, entered(*value));
        }
    }
    if (std::string error = ReportedError(); !error.empty())
        return Answer::Failure(command, std::move(error));
    const Resolved<Reading> read = Read(subject);
    if (!read.Value)
        return Answer::Failure(command, read.Error);
    const Reading* reading = &*read.Value;
    Answer answer;
    answer.Lines = {subject.Name + " = " +
                    FormatNumber(reading->Value, RadixOfText(valueText), reading->HexDigits,
                                 reading->BinaryDigits)};
    answer.Fields["name"] = subject.Name;
    answer.Fields["value"] = reading->Value;
    return answer;
}

Answer Session::Expect(const Words& args) {
    const std::string command = "expect";
    Words words = args;
    const std::optional<Radix> radix = TakeRadix(words);
    const std::string text = Rest(words, 0);
    std::size_t op = text.find("==");
    bool equal = true;
    if (op == std::string::npos) {
        op = text.find("!=");
        equal = false;
    }
    if (op == std::string::npos)
        return Answer::Failure(command,
                               "Use \"expect WHAT == VALUE\" or \"expect WHAT != VALUE\".");
    const std::string whatText = Trim(text.substr(0, op));
    const std::string valueText = Trim(text.substr(op + 2));
    if (whatText.empty() || valueText.empty())
        return Answer::Failure(command,
                               "Use \"expect WHAT == VALUE\" or \"expect WHAT != VALUE\".");
    if (auto refused = ReadyProgram(command))
        return *refused;
    const Resolved<Subject> subject = ResolveSubject(whatText);
    if (!subject.Value)
        return Answer::Failure(command, subject.Error);
    std::optional<unsigned> expected;
    if (subject.Value->Type == Subject::Kind::ProgramCounter) {
        const Resolved<std::uint16_t> location = ResolveLocation(valueText);
        if (!location.Value)
            return Answer::Failure(command, location.Error);
        expected = *location.Value;
    } else {
        expected = ParseNumber(valueText);
        if (!expected)
            return Answer::Failure(command, std::string(views::InvalidValueText));
    }
    const Resolved<Reading> read = Read(*subject.Value);
    if (!read.Value)
        return Answer::Failure(command, read.Error);
    const Reading* reading = &*read.Value;
    const Radix shown = radix ? *radix
                        : subject.Value->Type == Subject::Kind::ProgramCounter
                            ? Radix::Hex
                            : RadixOfText(valueText);
    const auto format = [&](unsigned v) {
        return FormatNumber(v, shown, reading->HexDigits, reading->BinaryDigits);
    };
    const bool pass = (reading->Value == *expected) == equal;
    std::string line = std::string(pass ? "PASS " : "FAIL ") + subject.Value->Name + " = " +
                       format(reading->Value);
    if (!pass)
        line += std::string(" (expected ") + (equal ? "" : "!= ") + format(*expected) + ")";
    else if (!equal)
        line += " (!= " + format(*expected) + ")";
    Answer answer;
    answer.Lines = {line};
    answer.ExpectFailed = !pass;
    answer.Fields["pass"] = pass;
    answer.Fields["name"] = subject.Value->Name;
    answer.Fields["value"] = reading->Value;
    answer.Fields["expected"] = *expected;
    answer.Fields["operator"] = equal ? "==" : "!=";
    return answer;
}

Answer Session::Display(const Words& args) {
    const std::string command = "display";
    Words what = args;
    const std::optional<Radix> radix = TakeRadix(what);
    if (what.empty() && radix)
        return Answer::Failure(command, "Use \"display WHAT [/x|/d|/b]\" or \"display\".");
    if (auto refused = ReadyProgram(command))
        return *refused;
    Answer answer;
    if (what.empty()) {
        // The displays, read again now.
        if (!debugger_->ReadWatchedRegisters())
            return Answer::Failure(command, ReportedError());
        answer.Lines = DisplayLines(answer.Fields);
        if (answer.Lines.empty())
            answer.Lines = {std::string(TextNoDisplays)};
        return answer;
    }
    const std::string text = Rest(what, 0);
    const Resolved<Subject> subject = ResolveSubject(text);
    if (!subject.Value)
        return Answer::Failure(command, subject.Error);
    if (subject.Value->Type != Subject::Kind::Register)
        return Answer::Failure(command, std::string(TextDisplayOnly));
    auto shown = std::find_if(displays_.begin(), displays_.end(),
                              [&](const DisplayItem& d) { return d.What == text; });
    if (shown == displays_.end()) {
        if (displays_.size() >= views::MaxWatchEntries)
            return Answer::Failure(command, std::string(views::WatchListFullText));
        displays_.push_back({text, Radix::Hex});
        shown = displays_.end() - 1;
        SyncDisplays();
    }
    if (radix)
        shown->In = *radix;
    const Resolved<Reading> read = Read(*subject.Value);
    if (!read.Value)
        return Answer::Failure(command, read.Error);
    // Its own line: the one of the displays' lines at its place.
    nlohmann::json fields;
    const std::vector<std::string> lines = DisplayLines(fields);
    const auto index = static_cast<std::size_t>(shown - displays_.begin());
    answer.Lines = {lines[index]};
    answer.Fields = fields["displays"][index];
    return answer;
}

Answer Session::Undisplay(const Words& args) {
    const std::string command = "undisplay";
    if (args.size() > 1)
        return Answer::Failure(command, "Use \"undisplay [WHAT]\".");
    Answer answer;
    if (args.empty()) {
        displays_.clear();
        answer.Lines = {"All displays deleted."};
    } else {
        const auto shown = std::find_if(displays_.begin(), displays_.end(),
                                        [&](const DisplayItem& d) { return d.What == args[0]; });
        if (shown == displays_.end())
            return Answer::Failure(command, Shown(args[0]) + " is not displayed.");
        displays_.erase(shown);
        answer.Lines = {"Deleted display " + args[0] + "."};
    }
    SyncDisplays();
    return answer;
}

Answer Session::Registers(const Words& args) {
    const std::string command = "registers";
    if (!args.empty())
        return Answer::Failure(command, "Use \"registers\" (\"print WHAT\" reads one).");
    if (auto refused = ReadyProgram(command))
        return *refused;
    if (!debugger_->ReadFileRegisters())
        return Answer::Failure(command, ReportedError());
    Answer answer;
    nlohmann::json special = nlohmann::json::array();
    answer.Lines.emplace_back(views::SpecialRegCaption);
    const int count = views::SpecialRegisterCount(ws_->Device);
    std::size_t width = 0; // the names in one column
    for (int i = 0; i < count; ++i)
        width = std::max(width, ws_->Device.Registers[static_cast<std::size_t>(i)].Name.size());
    for (int i = 0; i < count; ++i) {
        const app::SpecialRegister& reg = ws_->Device.Registers[static_cast<std::size_t>(i)];
        const std::string hex = views::SpecialHexText(*ws_, reg);
        if (hex.empty())
            continue;
        const std::string binary = views::SpecialBinaryText(*ws_, reg);
        const bool changed = views::RegisterChanged(*ws_, reg.Address);
        std::string name = reg.Name;
        name.resize(width + 2, ' ');
        answer.Lines.push_back(TrimEnd(name + Marked(hex + (binary.empty() ? "" : "  " + binary),
                                                     changed, " *", options_.Colour)));
        special.push_back({{"name", reg.Name},
                           {"address", reg.Address},
                           {"value", ws_->Target.FileRegisters[reg.Address]},
                           {"changed", changed}});
    }
    answer.Lines.emplace_back(views::FileRegCaption);
    const std::vector<views::FileRow> rows = views::FileRegisterRows(ws_->Device, ws_->CoreFamily);
    std::vector<std::string> labels;
    for (const views::FileRow& row : rows)
        labels.push_back(views::HexText(row.Start, 2));
    nlohmann::json file = nlohmann::json::array();
    const std::vector<std::string> grid = GridLines(
        labels,
        [&](std::size_t r, int column) {
            const views::FileRow& row = rows[r];
            const unsigned address = row.Start + static_cast<unsigned>(column) - 1;
            return GridCell{views::FileRegisterCellText(*ws_, row, column),
                            views::FileRegisterCellChanged(*ws_, row, column), address,
                            address < app::FileRegisterCount ? ws_->Target.FileRegisters[address]
                                                             : 0u};
        },
        options_.Colour, file);
    answer.Lines.insert(answer.Lines.end(), grid.begin(), grid.end());
    answer.Fields["special"] = special;
    answer.Fields["file"] = file;
    return answer;
}

Answer Session::Eeprom(const Words& args) {
    const std::string command = "eeprom";
    if (!args.empty())
        return Answer::Failure(command,
                               "Use \"eeprom\" (\"print eeprom ADDRESS\" reads one byte).");
    if (auto refused = ReadyProgram(command))
        return *refused;
    if (ws_->Config.ProductId == app::ProductHalvard)
        return Answer::Failure(command, std::string(TextHalvardEeprom));
    if (ws_->Device.EepromSize == 0)
        return Answer::Failure(command, std::string(TextNoEeprom));
    if (!debugger_->ReadEepromData())
        return Answer::Failure(command, ReportedError());
    std::vector<std::string> labels;
    for (int row = 0; row < views::EepromDataRows(ws_->Device); ++row)
        labels.push_back(views::HexText(static_cast<unsigned>(row * GridColumns), 2));
    Answer answer;
    nlohmann::json bytes = nlohmann::json::array();
    answer.Lines.emplace_back(views::EepromCaption);
    const std::vector<std::string> grid = GridLines(
        labels,
        [&](std::size_t row, int column) {
            const auto dataRow = static_cast<int>(row);
            const auto address = static_cast<unsigned>(dataRow * GridColumns + column - 1);
            return GridCell{views::EepromCellText(*ws_, dataRow, column),
                            views::EepromCellChanged(*ws_, dataRow, column), address,
                            address < app::EepromCapacity ? ws_->Target.EepromData[address] : 0u};
        },
        options_.Colour, bytes);
    answer.Lines.insert(answer.Lines.end(), grid.begin(), grid.end());
    answer.Fields["bytes"] = bytes;
    return answer;
}

// --- Views ---

Answer Session::Trace(const Words& args) {
    const std::string command = "trace";
    if (args.size() == 1 && (app::Lower(args[0]) == "on" || app::Lower(args[0]) == "off")) {
        traceChoice_ = app::Lower(args[0]) == "on";
        ApplyDeviceChoice();
        Answer answer;
        answer.Lines = {std::string("Execution history ") + (*traceChoice_ ? "on." : "off.")};
        return answer;
    }
    if (args.size() == 1 && app::Lower(args[0]) == "clear") {
        debugger_->ClearTrace();
        Answer answer;
        answer.Lines = {"Trace cleared."};
        return answer;
    }
    const std::optional<int> count = Count(args, 0, DefaultTraceRows);
    if (args.size() > 1 || !count)
        return Answer::Failure(command, "Use \"trace [N]\", \"trace on\", \"trace off\" or "
                                        "\"trace clear\".");
    if (auto refused = RequireEmulator(command))
        return *refused;
    if (!ws_->TraceAvailable || ws_->TraceSuppressed)
        return Answer::Failure(command, project::TextTraceNotAvailable);
    Answer answer;
    const int rows = views::TraceRowCount(*ws_);
    nlohmann::json records = nlohmann::json::array();
    for (int row = std::max(0, rows - *count); row < rows; ++row) {
        answer.Lines.push_back(views::TraceRowText(*ws_, &source_, row));
        const app::TraceRecord& record =
            ws_->Trace.Records[(ws_->Trace.TraceHead + static_cast<std::size_t>(row)) %
                               app::TraceCapacity];
        nlohmann::json item = {{"row", row}, {"probes", record.Probes}};
        if (record.AddressWord & 0x8000)
            item["address"] = nullptr;
        else
            item["address"] = record.AddressWord & 0x3FFF;
        if (const auto line = views::TraceRowSourceLine(*ws_, row))
            item["line"] = *line;
        records.push_back(item);
    }
    if (rows == 0)
        answer.Lines.push_back("No trace records.");
    if (!ws_->Config.TraceEn)
        answer.Lines.push_back(std::string(TextTraceOff));
    answer.Fields["records"] = records;
    answer.Fields["total"] = rows;
    return answer;
}

Answer Session::Disassemble(const Words& args) {
    const std::string command = "disassemble";
    if (args.size() > 2)
        return Answer::Failure(command, "Use \"disassemble [FROM [COUNT]]\".");
    if (auto refused = RequireProgram(command))
        return *refused;
    std::int32_t from = std::max(ws_->Target.ProgramCounter, 0);
    if (!args.empty()) {
        const Resolved<std::uint16_t> location = ResolveLocation(args[0]);
        if (!location.Value)
            return Answer::Failure(command, location.Error);
        from = *location.Value;
    }
    const std::optional<int> count = Count(args, 1, DefaultDisassembleRows);
    if (!count)
        return Answer::Failure(command, "\"" + Shown(args[1]) + "\" is not a count.");
    Answer answer;
    nlohmann::json rows = nlohmann::json::array();
    const int last = std::min<int>(from + *count, views::CodeRowCount(*ws_));
    for (int row = from; row < last; ++row) {
        const auto address = static_cast<std::uint16_t>(row);
        if (const std::string label = LabelAt(address); !label.empty())
            answer.Lines.push_back(label + ":");
        const app::ProgramWord& word = ws_->ProgramImage[address];
        std::string line = row == ws_->Target.ProgramCounter ? "=>" : "  ";
        line += word.Breakpoint == 1 ? "*" : " ";
        line += views::CodeRowText(*ws_, row);
        if (word.SourceLine > 0 && !source_.FileName().empty()) {
            line.resize(std::max<std::size_t>(line.size(), 28), ' ');
            line +=
                "; " + std::to_string(word.SourceLine) + ": " + source_.LineText(word.SourceLine);
        }
        answer.Lines.push_back(line);
        rows.push_back({{"address", row},
                        {"word", word.Instruction},
                        {"text", views::InstructionText(*ws_, address)}});
    }
    answer.Fields["rows"] = rows;
    return answer;
}

Answer Session::Symbols(const Words& args) {
    const std::string command = "symbols";
    const std::string choice = args.size() == 1 ? app::Lower(args[0]) : std::string();
    if (args.size() > 1 || (args.size() == 1 && choice != "on" && choice != "off"))
        return Answer::Failure(command, "Use \"symbols on\" or \"symbols off\".");
    if (!choice.empty()) {
        symbolsChoice_ = choice == "on";
        ApplyDeviceChoice();
    }
    Answer answer;
    answer.Lines = {std::string("Symbols in code ") + (ws_->Config.SymbolsInCode ? "on." : "off.")};
    answer.Fields["symbols"] = ws_->Config.SymbolsInCode;
    return answer;
}

Answer Session::Info(const Words&) {
    Answer answer;
    const std::string model = ws_->EmulatorFound ? ModelText() : std::string();
    answer.Lines.push_back("Emulator: " +
                           (model.empty()
                                ? std::string(targetChosen_ ? "none answers" : "no target chosen")
                                : model + (simulated_ ? " (simulated)" : "") + " on " + PortText() +
                                      ", firmware " + ws_->FirmwareVersion));
    answer.Lines.push_back("Device: " + (DeviceText().empty() ? "none" : DeviceText()));
    answer.Lines.push_back("Program: " + (loaded_ ? ws_->SourceFileName : std::string("none")));
    const std::int32_t pc = ws_->Target.ProgramCounter;
    if (loaded_)
        answer.Lines.push_back("PC: " +
                               (pc < 0 ? std::string("unknown") : Hex4(pc) + " " + Where(pc)));
    answer.Lines.push_back("Stop: " + (lastStop_.empty() ? std::string("none") : lastStop_));
    answer.Lines.push_back(std::string("Trace: ") + (!ws_->TraceAvailable || ws_->TraceSuppressed
                                                         ? "not available"
                                                     : ws_->Config.TraceEn ? "on"
                                                                           : "off"));
    if (app::CountsCycles(*ws_)) {
        answer.Lines.push_back(CyclesLine());
        answer.Fields["stopwatch"] = StopwatchText();
    }
    answer.Lines.push_back(std::string("Symbols in code: ") +
                           (ws_->Config.SymbolsInCode ? "on" : "off"));
    answer.Fields["symbols"] = ws_->Config.SymbolsInCode;
    answer.Fields["model"] = model;
    answer.Fields["firmware"] = ws_->EmulatorFound ? ws_->FirmwareVersion : "";
    answer.Fields["port"] = ws_->EmulatorFound ? link_->PortPath(ws_->Config.ComPort) : "";
    answer.Fields["simulated"] = simulated_;
    answer.Fields["device"] = DeviceText();
    answer.Fields["program"] = loaded_ ? ws_->SourceFileName : "";
    answer.Fields["pc"] = pc;
    answer.Fields["stop"] = lastStop_;
    return answer;
}

Answer Session::Help(const Words& args) {
    Answer answer;
    for (const Entry& entry : Table()) {
        const CommandHelp& c = entry.Help;
        if (!args.empty() && app::Lower(args[0]) != c.Name)
            continue;
        std::string line =
            std::string(c.Name) + (c.Arguments.empty() ? "" : " ") + std::string(c.Arguments);
        // The summaries in one column; a longer form has its summary on the next line.
        constexpr std::size_t Column = 34;
        if (line.size() + 2 > Column) {
            answer.Lines.push_back(line);
            line.clear();
        }
        line.resize(Column, ' ');
        answer.Lines.push_back(line + std::string(c.Summary));
    }
    if (answer.Lines.empty())
        return Answer::Failure("help", "Unknown command \"" + args[0] + "\".");
    return answer;
}

} // namespace orb::cli
