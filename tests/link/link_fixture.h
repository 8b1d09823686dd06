// The link wired to a recording fake port, a fake clock and a recording UI in a temporary
// ORB.INI; ScriptedEmulator answers request frames like an emulator of a given model.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/link/link.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_serial_port.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {

class LinkTest : public ::testing::Test {
protected:
    LinkTest()
        : store(dir.File("ORB.INI")), ws(std::make_unique<app::Workspace>()),
          port(new RecordingSerialPort(&clock)),
          link(*ws, clock, store, std::unique_ptr<link::SerialPort>(port)) {
        ws->Config.ProductId = app::ProductXX;
        ws->Config.ComPort = 1;
    }

    // Answers each request frame with reply[command] (a whole reply, or E + 1 zero bytes
    // when only its length is given in lengths); commands without an entry get no answer.
    void AnswerWith(std::map<int, RecordingSerialPort::Bytes> replies) {
        port->Responder = [this,
                           replies = std::move(replies)](const RecordingSerialPort::Bytes& w) {
            if (w.size() < 9 || w[0] != 0x3C || w[1] != 0x3C)
                return;
            auto it = replies.find(w[3]);
            if (it != replies.end())
                port->Queue(it->second, std::chrono::milliseconds(1));
        };
    }

    // A data reply of 7 + data.size() + 3 bytes with the data from index 7.
    static RecordingSerialPort::Bytes DataReply(const RecordingSerialPort::Bytes& data) {
        RecordingSerialPort::Bytes r(7, 0);
        r.insert(r.end(), data.begin(), data.end());
        r.insert(r.end(), 3, 0);
        return r;
    }
    static RecordingSerialPort::Bytes Ack() { return {0x06}; }
    // How many emulator searches have started (each shows "Looking for Tarnwick...").
    int SearchCount() const {
        int n = 0;
        for (const auto& s : ui.Statuses)
            n += s.Text == "Looking for Tarnwick...";
        return n;
    }

    TempDir dir;
    app::SettingsStore store;
    std::unique_ptr<app::Workspace> ws;
    RecordingUiPort ui;
    FakeClock clock;
    RecordingSerialPort* port; // owned by link
    link::Link link;
};

} // namespace orb::testing
