// The pieces every debug engine test needs: a workspace with a device, a recording window
// port, a fake clock, a temporary ORB.INI, and a Link over whatever serial port the test
// supplies (the scripted emulator or a pseudo-terminal to the simulator).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {

// Records, for each status text, how many fixed delays had passed when it was shown.
class TimedUiPort : public RecordingUiPort {
public:
    explicit TimedUiPort(const FakeClock& clock) : clock_(clock) {}
    void SetStatus(std::string_view text, StatusColour colour) override {
        SleepsAtStatus.push_back(clock_.Sleeps.size());
        RecordingUiPort::SetStatus(text, colour);
    }
    std::vector<std::size_t> SleepsAtStatus;

    // When set, stands in for the window system's blocking wait (see UiPort::WaitForEvents).
    std::function<bool(int, std::chrono::milliseconds)> Wait;
    bool WaitForEvents(int descriptor, std::chrono::milliseconds timeout) override {
        return Wait ? Wait(descriptor, timeout)
                    : RecordingUiPort::WaitForEvents(descriptor, timeout);
    }

    // The delays made between the status `from` and the next status after it.
    std::vector<link::Duration> SleepsAfter(const std::string& from) const {
        for (std::size_t i = 0; i + 1 < Statuses.size(); ++i)
            if (Statuses[i].Text == from)
                return {clock_.Sleeps.begin() + SleepsAtStatus[i],
                        clock_.Sleeps.begin() + SleepsAtStatus[i + 1]};
        return {};
    }

private:
    const FakeClock& clock_;
};

struct DebuggerParts {
    explicit DebuggerParts(bool followRealTime = false)
        : clock(followRealTime), ui(clock), store(temp.File("ORB.INI")) {}

    // Builds the Link and the Debugger over port, opened as COM1 at path.
    void Connect(std::unique_ptr<link::SerialPort> port, const std::string& path) {
        link = std::make_unique<link::Link>(*ws, clock, store, std::move(port));
        emulator = std::make_unique<emulator::Emulator>(*link, *ws, ui, store);
        link->OverridePortPath(1, path);
        link->OpenPort(1);
        debug::DebuggerHooks hooks;
        hooks.RandomByte = [this] { return static_cast<std::uint8_t>(nextRandom++); };
        debugger =
            std::make_unique<debug::Debugger>(*ws, ui, store, clock, *link, *emulator, hooks);
    }

    // A found emulator of the model, with a program ready to be brought up.
    void Emulator(std::uint8_t productId, app::CoreFamilyKind coreFamily) {
        ws->Config.ProductId = productId;
        ws->CoreFamily = coreFamily;
        ws->EmulatorFound = true;
        ws->NeedsBuild = false;
        ws->NeedsBringUp = true;
    }

    // Lines map to addresses one to one from `first`: line first + i at address i.
    void MapLines(int from, int to, int firstLine) {
        for (int a = from; a <= to; ++a)
            ws->ProgramImage[a].SourceLine = firstLine + (a - from);
    }

    TempDir temp;
    std::unique_ptr<app::Workspace> ws = std::make_unique<app::Workspace>();
    FakeClock clock;
    TimedUiPort ui;
    app::SettingsStore store;
    std::unique_ptr<link::Link> link;
    std::unique_ptr<emulator::Emulator> emulator;
    std::unique_ptr<debug::Debugger> debugger;
    unsigned nextRandom = 0x40;
};

inline std::vector<std::string> StatusTexts(const RecordingUiPort& ui) {
    std::vector<std::string> texts;
    for (const auto& s : ui.Statuses)
        texts.push_back(s.Text);
    return texts;
}

} // namespace orb::testing
