// The debug engine over a real pseudo-terminal to tarnwick-sim: the simulator started with
// a model and device, the emulator identified, and a program written as a HEX file beside
// a source name, ready for bring-up. Fixed delays cost nothing (the fake clock follows real
// time for the reply deadlines only); the simulator's command log shows what ORB sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orb/core/app/device_table.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/link/serial_port.h"
#include "tests/debug/debugger_fixture.h"
#include "tests/support/hex_records.h"
#include "tests/support/sim_process.h"

namespace orb::testing {

struct SimRig {
    // model: "5X", "XX" or "HALVARD"; device: the DEVICE name ("54", "F84", ...).
    SimRig(const std::string& model, const std::string& device,
           std::vector<std::string> extraArgs = {})
        : sim(SimArgs(model, device, std::move(extraArgs))) {
        if (!sim.Ready()) {
            ADD_FAILURE() << sim.Error();
            return;
        }
        app::Workspace& ws = *parts.ws;
        ws.ProgramDir = ORB_TEST_DATA_DIR;
        ws.Config.DeviceName = device;
        ws.Config.ProductId = model == "5X"   ? app::Product5X
                              : model == "XX" ? app::ProductXX
                                              : app::ProductHalvard;
        ws.Config.Freq = "4 MHz";
        ws.Config.Reset = 1;
        EXPECT_TRUE(app::LoadDeviceInfo(ws).Ok());
        parts.Connect(link::MakePosixSerialPort(), sim.TtyPath());
        parts.emulator->SetPersistProductId(false);
        EXPECT_TRUE(parts.emulator->IdentifyEmulator());
        EXPECT_TRUE(ws.EmulatorFound);
        ws.NeedsBuild = false;
        ws.NeedsBringUp = true;
        ws.OtherFileKind = app::OtherFile::Hex; // a HEX file without source
        ws.Config.SourceType = 4;
        ws.SourceFileName = parts.temp.File("prog.asm");
        Mark();
    }

    static std::vector<std::string> SimArgs(const std::string& model, const std::string& device,
                                            std::vector<std::string> extra) {
        std::vector<std::string> args{"--model", model, "--device", device};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Writes prog.HEX: the words from address 0, more words elsewhere, and the
    // configuration word (at 0xFFF for a 12-bit core, 0x2007 for a 14-bit core).
    void WriteProgram(const std::vector<std::uint16_t>& words,
                      const std::vector<std::pair<std::uint16_t, std::uint16_t>>& more = {},
                      std::uint16_t config = 0x3FF1) {
        const auto wordRecord = [](std::uint16_t address, std::uint16_t word) {
            return HexRecord(
                static_cast<std::uint16_t>(address * 2),
                {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
        };
        std::string text = HexFileOfWords(words);
        text.erase(text.size() - std::string(":00000001FF\n").size());
        for (auto [address, word] : more)
            text += wordRecord(address, word);
        text += wordRecord(parts.ws->CoreFamily == app::CoreFamilyKind::Baseline12 ? 0xFFF : 0x2007,
                           config);
        text += ":00000001FF\n";
        parts.temp.Write("prog.HEX", text);
    }

    // Brings the program up and forgets the log and statuses so far.
    void BringUp() {
        ASSERT_TRUE(parts.debugger->ReadyEmulator()) << parts.ui.LastStatus();
        Mark();
    }
    void Mark() {
        baseline = sim.LogLines().size();
        parts.ui.Statuses.clear();
        parts.ui.SleepsAtStatus.clear();
        parts.clock.Sleeps.clear();
    }

    // The log lines since the last mark, waiting briefly for the simulator to write them.
    std::vector<std::string> Log(std::size_t atLeast = 0) {
        sim.WaitForLogLines(baseline + atLeast, std::chrono::seconds(2));
        std::vector<std::string> lines = sim.LogLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(baseline, lines.size())),
                lines.end()};
    }
    // Only the lines of one command ("36 cmdSetPC").
    std::vector<std::string> Log(const std::string& command) {
        std::vector<std::string> found;
        for (const std::string& line : Log())
            if (line.rfind(command + " ", 0) == 0)
                found.push_back(line);
        return found;
    }

    SimProcess sim;
    DebuggerParts parts{true};
    std::size_t baseline = 0;
};

} // namespace orb::testing
