// Test helpers around the installed PIC tools: assemble a source with gpasm into a
// temporary directory, read its Intel HEX into words, run the program on gpsim to a label
// and read back gpsim's cycle count and registers. Tools are started with an argument
// vector and their output goes to files in the directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "sim/core.h"

extern char** environ;

namespace sim::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sim-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            Path_ = pattern;
        }
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(Path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return Path_; }

private:
    std::string Path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs argv (searched on PATH) with stdout and stderr to outputPath; the exit status, or -1.
inline int RunTool(const std::vector<std::string>& argv, const std::string& outputPath,
                   const std::string& workDir) {
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& arg : args) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

struct Assembled {
    bool Ok = false;
    std::string Message;
    std::string CodPath;
    std::map<std::uint16_t, std::uint16_t> Words; // program word address -> word
};

// Assembles source for processor (gpasm's -p name, e.g. "p16c54") in dir as prog.asm.
inline Assembled Assemble(const std::string& source, const std::string& processor,
                          const std::string& dir) {
    Assembled result;
    {
        std::ofstream file(dir + "/prog.asm");
        file << source;
    }
    const std::string output = dir + "/gpasm.txt";
    if (RunTool({"gpasm", "-p", processor, "-w", "2", "prog.asm"}, output, dir) != 0) {
        result.Message = "gpasm failed: " + ReadText(output);
        return result;
    }
    std::ifstream hex(dir + "/prog.hex");
    std::uint32_t upper = 0;
    for (std::string line; std::getline(hex, line);) {
        if (line.size() < 11 || line[0] != ':') {
            continue;
        }
        auto byteAt = [&](std::size_t i) {
            return static_cast<std::uint32_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const std::uint32_t count = byteAt(0);
        const std::uint32_t address = (byteAt(1) << 8) | byteAt(2);
        const std::uint32_t type = byteAt(3);
        if (type == 4) {
            upper = (byteAt(4) << 8 | byteAt(5)) << 16;
        } else if (type == 0) {
            for (std::uint32_t i = 0; i + 1 < count; i += 2) {
                const std::uint32_t byteAddress = upper + address + i;
                result.Words[static_cast<std::uint16_t>(byteAddress / 2)] =
                    static_cast<std::uint16_t>(byteAt(4 + i) | (byteAt(5 + i) << 8));
            }
        }
    }
    result.CodPath = dir + "/prog.cod";
    result.Ok = !result.Words.empty();
    if (!result.Ok) {
        result.Message = "gpasm wrote no code";
    }
    return result;
}

// Loads the words that fall inside the core's program memory.
inline void LoadProgram(Core& core, const Assembled& program) {
    for (const auto& [address, word] : program.Words) {
        if (address <= core.Model().ProgramTop) {
            core.WriteProgram(address, word);
        }
    }
}

// The address of the first "goto $" (a GOTO to itself): where test programs end.
inline std::optional<std::uint16_t> DoneAddress(const Core& core) {
    for (std::uint16_t a = 0; a <= core.Model().ProgramTop; ++a) {
        const DecodedInstruction in = Decode(core.Kind(), core.ReadProgram(a));
        if (in.Operation == Op::Goto && (in.Literal & 0x1FF) == (a & 0x1FF)) {
            return a;
        }
    }
    return std::nullopt;
}

struct GpsimRun {
    bool Ok = false;
    std::string Message;
    std::uint64_t Cycles = 0;
    std::uint8_t W = 0;
    std::map<std::uint16_t, std::uint8_t> Registers; // from gpsim's register dump
};

// Runs the program on gpsim until it reaches the label done (giving up after 5 million
// cycles, so that a program gpsim runs differently cannot hang the test).
inline GpsimRun RunOnGpsim(const Assembled& program, const std::string& dir) {
    GpsimRun run;
    {
        std::ofstream script(dir + "/run.stc");
        script << "break e done\nbreak c 5000000\nrun\ncycles\ndump r\nquit\n";
    }
    const std::string output = dir + "/gpsim.txt";
    if (RunTool({"gpsim", "-i", "-S", "disable", "-s", program.CodPath, "-c", "run.stc"}, output,
                dir) != 0) {
        run.Message = "gpsim failed: " + ReadText(output);
        return run;
    }
    const std::string text = ReadText(output);
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"((\d+) = 0x[0-9A-Fa-f]+)"))) {
        run.Message = "no cycle count in gpsim output: " + text;
        return run;
    }
    run.Cycles = std::stoull(match[1]);
    if (std::regex_search(text, match, std::regex(R"(\nW = ([0-9a-fA-F]{2}))"))) {
        run.W = static_cast<std::uint8_t>(std::stoul(match[1], nullptr, 16));
    }
    const std::regex row(R"(([0-9a-f]{4}):((?:\s+(?:[0-9a-f]{2}|--)){1,16}))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row);
         it != std::sregex_iterator(); ++it) {
        std::uint16_t address = static_cast<std::uint16_t>(std::stoul((*it)[1], nullptr, 16));
        std::istringstream cells((*it)[2]);
        for (std::string cell; cells >> cell; ++address) {
            if (cell != "--") {
                run.Registers[address] = static_cast<std::uint8_t>(std::stoul(cell, nullptr, 16));
            }
        }
    }
    run.Ok = true;
    return run;
}

} // namespace sim::testing
