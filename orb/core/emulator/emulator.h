// The emulator at the far end of the serial link: its command transactions, the search for
// it and its identification, what a failed transaction means, and a run on the simulated
// emulator. It owns no hardware; the Link it is given carries the bytes. One Emulator lives
// beside the Link, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"
#include "orb/core/emulator/comm_error.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/transact.h"
#include "orb/core/link/link.h"

namespace orb {
class UiPort;
}

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::emulator {

class SimulatorProcess;

class Emulator {
public:
    Emulator(link::Link& link, app::Workspace& ws, UiPort& ui, app::SettingsStore& store);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // One transaction: the reply (expected + 1 bytes) is left in ReplyBuffer, data from
    // index 7. cmdGo and cmdSetBaud read no reply. False (reported through HandleCommError)
    // when the request could not be written or the reply was short; false without a word
    // when no emulator model is chosen (ProductId 0). expected must leave room in
    // ReplyBuffer (0 to ReplyBufferSize - 1): a longer one asserts in debug builds, and
    // otherwise fails as a request not written, without sending anything.
    bool Transact(std::uint8_t command, int paramCount, std::uint16_t param1, std::uint16_t param2,
                  int expected);
    // Sends the download frame of count ProgramImage words from address, paced by
    // SendBlock; no reply is read. True when every byte was sent.
    bool DownloadBlock(std::uint16_t address, int count);
    // Sends the 9-byte trace-read request. The caller flushes the receive queue first and
    // reads the 10-byte first answer.
    bool SendTraceRequest();
    // Writes the halt request without waiting for its reply (File Exit leaving ORB while
    // the target runs). Does nothing when no model is chosen or the port is closed.
    void HaltEmulator();

    // What a failed transaction means (see comm_error.h); Transact calls it and then
    // returns false.
    void HandleCommError(const FailedTransaction& failure);
    // The line hung up or failed while the host waited for command's answer outside a
    // transaction (the halt notice after Go): reported like a reply that stopped after
    // received of expected bytes.
    void ReportLineLost(std::uint8_t command, int expected, int received);
    // File > Reset Tarnwick: identify again and, with a project open, require a new
    // bring-up.
    void ResetEmulator();

    // Sets Busy, checks that a model is chosen, enables Reset Tarnwick and identifies.
    bool LookForEmulator();
    // Reopens the port and identifies the emulator; true when it answered (EmulatorFound
    // tells whether it is usable), false when the port failed, nothing answered or the
    // speed switch failed (a failed switch ends in the same not-found state as no answer).
    bool IdentifyEmulator();
    // The status text that says why no usable emulator is there: the last search's, or
    // the not-found text when no search has run.
    std::string_view NoEmulatorStatus() const;

    // The first run without an answering emulator (ORB.INI was new at start-up, or no COM
    // port other than the one searched has a device behind it) is offered the simulated
    // emulator instead: a question that names the model (the chosen one, else the one for
    // ORB's device); Yes makes COM1 simulated (or, when COM1 has a device, the first port
    // without one; a port that is simulated already is taken as it is), saves that in
    // ORB.INI and looks for the emulator there. Asked at most once a run, never in a
    // simulator run and never while an emulator is found; a No is kept in ORB.INI
    // (SIMOFFER=0) and not asked again. True when an emulator is then found.
    bool OfferSimulatedEmulator();
    // LookForEmulator, and the offer above when it found none: the search a command of the
    // user makes before it goes on.
    bool FindEmulator();
    // Start-up tells whether ORB.INI was made by this run.
    void SetFirstRun(bool firstRun) { firstRun_ = firstRun; }

    // When false, a successful search leaves the PRODID setting in ORB.INI untouched (a
    // simulator run chooses its model for that run only).
    void SetPersistProductId(bool persist) { persistProductId_ = persist; }
    bool PersistProductId() const { return persistProductId_; }
    // How the last search ended: the status text it left when it found no usable emulator
    // (empty after a search that found one, and before any search), and what happened on
    // the line (why the port failed, or that nothing answered).
    const std::string& LastSearchStatus() const { return searchStatus_; }
    const std::string& LastSearchDetail() const { return searchDetail_; }

    // Points the configured COM port at the running simulator and chooses the model for
    // this run only: PRODID is not written to ORB.INI by the searches of this run.
    void UseSimulator(const SimulatorProcess& simulator, std::uint8_t productId);
    // The whole of `orb --simulator MODEL`: the configured COM port becomes a simulated
    // port for this run (ORB.INI's device paths stay as they are), with extraArgs passed to
    // the simulator, the model is chosen for this run, and the emulator is looked for (the
    // simulator starts then, as the device ORB is set to, and the search reports in the
    // status line and caption). An unknown model, a simulator that cannot be found or one
    // that does not start is returned as a failure.
    app::Result RunOnSimulator(std::string_view model, const std::vector<std::string>& extraArgs);

private:
    void NoteSearchOutcome(std::string status, std::string detail);
    void ReopenPort();
    void MarkEmulatorLost();
    void SetResetTarnwick(bool enabled);
    bool NotFound(std::string detail);
    std::string CheckHalvardPods();
    void ReadHalvardState();
    // Whether the offer applies now, and the port it would make simulated.
    bool SimulatorOfferDue() const;
    int PortForSimulator() const;

    link::Link& link_;
    app::Workspace& ws_;
    UiPort& ui_;
    app::SettingsStore& store_;
    bool persistProductId_ = true;
    bool firstRun_ = false;
    bool offered_ = false; // the simulated emulator was offered in this run
    std::string searchStatus_;
    std::string searchDetail_;
};

} // namespace orb::emulator
