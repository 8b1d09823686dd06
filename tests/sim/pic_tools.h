// Test helpers around the installed PIC tools: assemble a source with gpasm into a
// temporary directory, read its Intel HEX into words, run the program on gpsim to a label
// and read back gpsim's cycle count and registers. Tools are started with an argument
// vector (tests/support/run_tool.h) and their output goes to files in the directory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orb/core/app/startup.h"
#include "sim/core.h"
#include "sim/device_catalog.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace sim::testing {

// The tool's path: the first directory of $PATH that holds it, else the name itself.
inline std::string FindOnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    const std::string found =
        orb::app::FindTool(tool, {}, path != nullptr ? path : "/usr/bin:/bin");
    return found.empty() ? tool : found;
}

// Runs tool (found on PATH) with args in workDir, its stdout and stderr to outputPath and
// outputPath + ".err"; the exit status, or -1.
inline int RunTool(const std::string& tool, const std::vector<std::string>& args,
                   const std::string& outputPath, const std::string& workDir) {
    std::vector<std::string> argv{FindOnPath(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return orb::testing::RunTool(argv, outputPath, outputPath + ".err", workDir);
}

// What a tool run by RunTool wrote to stdout and stderr.
inline std::string ToolOutput(const std::string& outputPath) {
    return orb::testing::ReadFile(outputPath) + orb::testing::ReadFile(outputPath + ".err");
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
    if (RunTool("gpasm", {"-p", processor, "-w", "2", "prog.asm"}, output, dir) != 0) {
        result.Message = "gpasm failed: " + ToolOutput(output);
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

using orb::testing::TempDir;

// A program assembled in dir and loaded into a fresh core of the named DEVICE.TBL device,
// after a power-on reset; Done is its "goto $" if it has one. Without Target, Error says
// what went wrong.
struct Prepared {
    Assembled Program;
    std::unique_ptr<Core> Target;
    std::optional<std::uint16_t> Done;
    std::string Error;
};

inline Prepared Prepare(const std::string& source, const std::string& processor,
                        const std::string& device, const DeviceCatalog& catalog, const TempDir& dir,
                        const CoreTiming& timing = {}) {
    Prepared prepared;
    prepared.Program = Assemble(source, processor, dir.Path().string());
    if (!prepared.Program.Ok) {
        prepared.Error = prepared.Program.Message;
        return prepared;
    }
    std::string message;
    const std::optional<DeviceModel> model = catalog.Load(device, &message);
    if (!model) {
        prepared.Error = message;
        return prepared;
    }
    prepared.Target = std::make_unique<Core>(*model, timing);
    LoadProgram(*prepared.Target, prepared.Program);
    prepared.Target->PowerOnReset();
    prepared.Done = DoneAddress(*prepared.Target);
    return prepared;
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
    if (RunTool("gpsim", {"-i", "-S", "disable", "-s", program.CodPath, "-c", "run.stc"}, output,
                dir) != 0) {
        run.Message = "gpsim failed: " + ToolOutput(output);
        return run;
    }
    const std::string text = ToolOutput(output);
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
