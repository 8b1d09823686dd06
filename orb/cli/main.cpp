// orb-cli's entry point: the command line, where the commands come from (-e, -x FILE,
// standard input or the terminal), how answers are printed (text or --json) and the exit
// status: 0 when everything ran and every expect passed, 1 when an expect failed, 2 when a
// command failed (a script stops at its first failure unless -k is given).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "orb/cli/interrupts.h"
#include "orb/cli/line_reader.h"
#include "orb/cli/numbers.h"
#include "orb/cli/session.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"

namespace {

constexpr int StatusExpectFailed = 1;
constexpr int StatusError = 2;
constexpr const char* Prompt = "(orb) ";

struct CommandLine {
    std::vector<std::string> Commands; // -e, in order
    std::string Script;                // -x
    bool KeepGoing = false;
    bool Json = false;
    bool Verbose = false;
    std::optional<std::chrono::milliseconds> Timeout;
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "Usage: orb-cli [OPTIONS]\n"
                     "The ORB debugger on the command line: commands from -e, a script (-x FILE),\n"
                     "standard input, or the terminal with line editing.\n\n"
                     "  -x FILE        run the commands in FILE, then end\n"
                     "  -e COMMAND     run COMMAND first (repeatable)\n"
                     "  -k             keep going after a failed command (the status is still 2)\n"
                     "  -t SECONDS     the longest wait of continue and next without their own\n"
                     "  --json         answer with one JSON object per line\n"
                     "  -v             show each command and the steps of long ones on stderr\n"
                     "  --help         show this help\n"
                     "  --version      show the version\n\n"
                     "Exit status: 0 all ran and every expect passed, 1 an expect failed,\n"
                     "2 a command failed, 130 a second Ctrl+C. \"help\" lists the commands.\n");
}

// Exits with a message for a command line it cannot use.
CommandLine ParseCommandLine(int argc, char* argv[]) {
    CommandLine line;
    const auto fail = [](const std::string& text) {
        std::fprintf(stderr, "orb-cli: %s\n", text.c_str());
        PrintUsage(stderr);
        std::exit(StatusError);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "-x") {
            if (!line.Script.empty())
                fail("only one -x FILE");
            line.Script = value();
        } else if (arg == "-e") {
            line.Commands.push_back(value());
        } else if (arg == "-k") {
            line.KeepGoing = true;
        } else if (arg == "--json") {
            line.Json = true;
        } else if (arg == "-v") {
            line.Verbose = true;
        } else if (arg == "-t") {
            const std::string text = value();
            line.Timeout = orb::cli::ParseSeconds(text);
            if (!line.Timeout)
                fail("-t wants a number of seconds, not " + text);
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("orb-cli %s\n", std::string(orb::app::SoftwareVersion).c_str());
            std::exit(0);
        } else {
            fail("unknown argument " + arg);
        }
    }
    return line;
}

class Printer {
public:
    Printer(bool json, std::string source) : json_(json), source_(std::move(source)) {}

    void Print(const orb::cli::Answer& answer, int lineNumber) {
        if (json_) {
            const std::string text = orb::cli::AnswerJson(answer).dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace);
            std::fprintf(stdout, "%s\n", text.c_str());
            std::fflush(stdout);
            return;
        }
        for (const std::string& line : answer.Lines)
            std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
        if (answer.Ok)
            return;
        for (const std::string& line : answer.Details)
            std::fprintf(stderr, "%s\n", line.c_str());
        std::string where;
        if (!source_.empty())
            where = source_ + ":" + std::to_string(lineNumber) + ": ";
        std::fprintf(stderr, "orb-cli: %s%s\n", where.c_str(), answer.Error.c_str());
        std::fflush(stderr);
    }

private:
    bool json_;
    std::string source_; // the script's name for error lines; empty at the terminal
};

} // namespace

int main(int argc, char* argv[]) {
    const CommandLine line = ParseCommandLine(argc, argv);
    const std::string programDir =
        orb::app::FindProgramDir(ORB_SOURCE_DATA_DIR, ORB_BUILD_TREE_DIR);
    if (const auto check = orb::app::CheckDeviceTable(programDir);
        check != orb::app::DeviceTableCheck::Ok) {
        std::fprintf(stderr, "orb-cli: %s (%s)\n",
                     std::string(orb::app::DeviceTableCheckText(check)).c_str(),
                     programDir.c_str());
        return StatusError;
    }

    std::ifstream scriptFile;
    if (!line.Script.empty()) {
        scriptFile.open(line.Script);
        if (!scriptFile) {
            std::fprintf(stderr, "orb-cli: %s: cannot be read\n", line.Script.c_str());
            return StatusError;
        }
    }
    const bool terminal = line.Script.empty() && isatty(STDIN_FILENO);

    orb::cli::Interrupts::Install();
    orb::cli::SessionOptions options;
    options.DefaultTimeout = line.Timeout;
    options.Interactive = terminal;
    // Changed values in red as well as marked, where a person reads the answers.
    const char* term = std::getenv("TERM");
    options.Colour = !line.Json && isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr &&
                     term != nullptr && std::string_view(term) != "dumb";
    if (line.Verbose)
        options.Progress = [](std::string_view text) {
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(text.size()), text.data());
        };
    orb::cli::Session session(programDir, orb::app::SettingsStore::DefaultIniPath(), options);

    bool failed = false;
    bool expectFailed = false;
    // Runs one line; false when the run ends here.
    const auto run = [&](const std::string& text, Printer& printer, int number, bool script) {
        orb::cli::Interrupts::Rearm();
        if (line.Verbose && !terminal)
            std::fprintf(stderr, "%s%s\n", Prompt, text.c_str());
        const orb::cli::Answer answer = session.Run(text);
        if (answer.Command.empty())
            return true;
        printer.Print(answer, number);
        expectFailed = expectFailed || answer.ExpectFailed;
        if (!answer.Ok && script) {
            failed = true;
            if (!line.KeepGoing)
                return false;
        }
        return !answer.QuitAfter;
    };

    bool going = true;
    {
        Printer printer(line.Json, "-e");
        int number = 0;
        for (const std::string& command : line.Commands)
            if (going)
                going = run(command, printer, ++number, true);
    }
    if (going) {
        std::unique_ptr<orb::cli::LineReader> reader;
        std::string source;
        if (!line.Script.empty()) {
            reader = orb::cli::MakeStreamReader(scriptFile);
            source = line.Script;
        } else if (terminal) {
            reader = orb::cli::MakeTerminalReader(Prompt);
        } else {
            reader = orb::cli::MakeStreamReader(std::cin);
            source = "stdin";
        }
        Printer printer(line.Json, source);
        while (going) {
            orb::cli::Interrupts::Rearm();
            const std::optional<std::string> text = reader->Next();
            if (!text)
                break;
            going = run(*text, printer, reader->LineNumber(), !terminal);
        }
    }
    if (failed)
        return StatusError;
    return expectFailed ? StatusExpectFailed : 0;
}
