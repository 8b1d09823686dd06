// mpasm: MPASM's command line over gputils' gpasm. Assembles the source named last, with
// the source's directory on the include path, and leaves the HEX, COD, LST and an
// MPASM-format ERR file beside the source, as ORB expects after an MPASM build.
// $GPASM names the assembler to run; otherwise gpasm is looked for on $PATH.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "orb/core/app/spawn.h"
#include "orb/core/app/text.h"
#include "tools/mpasm/includes.h"
#include "tools/mpasm/options.h"

namespace {

namespace fs = std::filesystem;

constexpr int ExitErrors = 1;
constexpr int ExitCannotRun = 2;

// gpasm runs again after include names were linked to the files they mean, at most
// this many times in all.
constexpr int MaxRuns = 32;

// Set when mpasm is asked to end (a cancelled build): gpasm is ended, the scratch folder
// removed and nothing is left beside the source.
volatile std::sig_atomic_t cancelled = 0;

void Cancel(int) {
    cancelled = 1;
}

void CatchEndSignals() {
    struct sigaction action {};
    action.sa_handler = Cancel; // no SA_RESTART: the wait for gpasm sees the signal
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Runs gpasm with args, its screen output written to outputPath; its exit status, or -1
// with the reason in `why` when it could not be run.
int RunGpasm(const std::vector<std::string>& args, const std::string& outputPath,
             std::string& why) {
    std::string program = orb::app::EnvText("GPASM");
    if (program.empty())
        program = "gpasm";
    orb::app::SpawnOptions options;
    options.OutputPath = outputPath;
    options.SearchPath = true;
    int error = 0;
    const pid_t pid = orb::app::SpawnProcess(program, args, options, error);
    if (pid < 0) {
        why = "cannot run " + program + ": " + std::strerror(error);
        return -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
        if (cancelled)
            kill(pid, SIGTERM);
    if (waited != pid || !WIFEXITED(status)) {
        why = program + " did not end normally";
        return -1;
    }
    return WEXITSTATUS(status);
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void Remove(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// source's directory / stem + the extension in the case that suits the source; the file
// of the other case is removed so that no stale copy is read in its place.
fs::path OutputPath(const fs::path& source, const std::string& upperExtension) {
    const std::string lower = orb::app::Lower(upperExtension);
    const std::string chosen = orb::mpasm::OutputExtension(source.string(), upperExtension);
    fs::path path = source.parent_path() / source.stem();
    Remove(path.string() + (chosen == lower ? upperExtension : lower));
    return path.string() + chosen;
}

// gpasm's folder of processor headers, as its usage text names it (the usual one when it
// does not say); the text is read through a file in the scratch folder work.
fs::path HeaderFolder(const fs::path& work) {
    constexpr std::string_view Prefix = "Default header file path ";
    const fs::path usage = work / "usage.out";
    std::string why;
    if (RunGpasm({"--help"}, usage.string(), why) >= 0)
        for (const std::string& line : ReadLines(usage))
            if (line.rfind(Prefix, 0) == 0)
                return std::string(orb::app::Trim(std::string_view(line).substr(Prefix.size())));
    return "/usr/share/gputils/header";
}

// Writes the error file and shows the lines. When the error file cannot be written the
// lines go to standard error with the reason, since the caller has nothing else to read.
int Finish(const orb::mpasm::Invocation& inv, const fs::path& errPath,
           const std::vector<std::string>& lines, int status) {
    if (inv.ErrorFile) {
        errno = 0;
        std::ofstream out(errPath, std::ios::trunc);
        const int openError = errno;
        for (const std::string& line : lines)
            out << line << '\n';
        out.close();
        if (!out) {
            for (const std::string& line : lines)
                std::cerr << line << '\n';
            std::cerr << "mpasm: cannot write " << errPath.string() << ": "
                      << std::strerror(openError != 0 ? openError : EIO) << '\n';
            return ExitCannotRun;
        }
    }
    if (!inv.Quiet)
        for (const std::string& line : lines)
            std::cout << line << '\n';
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    CatchEndSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orb::mpasm::Invocation inv = orb::mpasm::ParseArguments(args);
    if (inv.Help && (inv.Source.empty() || !inv.Quiet))
        std::cout << orb::mpasm::UsageText();
    if (inv.Help && inv.Source.empty())
        return 0;
    if (inv.Source.empty()) {
        std::cerr << orb::mpasm::UsageText();
        return ExitCannotRun;
    }
    std::error_code ec;
    const fs::path source = fs::absolute(inv.Source, ec).lexically_normal();
    const fs::path errPath = OutputPath(source, ".ERR");
    if (!inv.Errors.empty())
        return Finish(inv, errPath, inv.Errors, ExitErrors);

    // gpasm writes into a folder of its own beside the source; the files are then moved
    // to the names ORB reads (a rename within one file system).
    std::string pattern = (source.parent_path() / ".mpasm-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return Finish(inv, errPath,
                      {"Error: cannot create a folder in " + source.parent_path().string() + ": " +
                       std::strerror(errno)},
                      ExitCannotRun);
    const fs::path work = pattern;
    const fs::path stem = work / source.stem();
    const fs::path sourceDir = source.parent_path();
    const fs::path linkDir = work / "include";
    fs::create_directory(linkDir, ec);

    // The links to include files gpasm could not open by their names are on its include
    // path after the source's folder.
    std::vector<std::string> gpasmArgs = inv.GpasmArgs;
    gpasmArgs.insert(gpasmArgs.end(), {"-k", "-I", sourceDir.string(), "-I", linkDir.string(), "-o",
                                       stem.string() + ".hex", source.string()});
    std::optional<orb::mpasm::IncludeLinks> links; // made at the first include not found
    std::vector<std::string> gpasmLines;
    std::string why;
    int status = -1;
    for (int run = 1; run <= MaxRuns; ++run) {
        status = RunGpasm(gpasmArgs, (work / "gpasm.out").string(), why);
        if (status < 0 || cancelled)
            break;
        gpasmLines = ReadLines(stem.string() + ".err");
        bool linked = false;
        for (const std::string& line : gpasmLines)
            if (const auto missing = orb::mpasm::ParseMissingInclude(line)) {
                if (!links)
                    links.emplace(linkDir, sourceDir,
                                  std::vector<fs::path>{sourceDir, HeaderFolder(work)});
                linked = links->Resolve(*missing) || linked;
            }
        if (!linked)
            break;
    }
    const auto restore = [&](std::string line) {
        return links ? links->Restore(std::move(line)) : line;
    };

    if (cancelled) {
        fs::remove_all(work, ec);
        return ExitCannotRun;
    }
    std::vector<std::string> lines;
    if (status < 0) {
        lines.push_back("Error: " + why);
    } else {
        if (links)
            for (const std::string& warning : links->Warnings())
                lines.push_back(restore(warning));
        for (const std::string& line : gpasmLines)
            if (!orb::mpasm::IsCaseMatchNote(line))
                lines.push_back(restore(orb::mpasm::MpasmErrorLine(line)));
        // A failure gpasm reported only on the screen (no error file line) still counts.
        if (status != 0 && gpasmLines.empty()) {
            for (const std::string& line : ReadLines(work / "gpasm.out"))
                lines.push_back("Error: " + restore(line));
            if (lines.empty())
                lines.push_back("Error: gpasm ended with exit status " + std::to_string(status));
        }
        for (const std::string ext : {".HEX", ".COD", ".LST"}) {
            // gpasm names its files in lower case.
            const fs::path made = stem.string() + orb::app::Lower(ext);
            if (!fs::exists(made, ec) || (!inv.ListFile && ext == ".LST"))
                continue;
            const fs::path target = OutputPath(source, ext);
            fs::rename(made, target, ec);
            if (ec)
                lines.push_back("Error: cannot write " + target.string() + ": " + ec.message());
        }
    }
    fs::remove_all(work, ec);
    const bool failed =
        status != 0 || std::any_of(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("Error", 0) == 0; });
    return Finish(inv, errPath, lines, status < 0 ? ExitCannotRun : failed ? ExitErrors : 0);
}
