// The emulator link's serial layer: the one port (COM1..COM4, each mapped to a device path),
// single bytes and paced byte runs, replies read byte by byte against the 5-second deadline,
// and the fixed delays. The emulator layer (orb/core/emulator/emulator.h) builds its
// transactions, detection and error handling on it. One Link lives as long as the main window and
// is used only from the user-interface thread; it closes the port when destroyed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "orb/core/app/workspace.h"
#include "orb/core/link/clock.h"
#include "orb/core/link/serial_port.h"

namespace orb::app {
class SettingsStore;
}

namespace orb::link {

inline constexpr Duration ReceiveTimeout = std::chrono::seconds(5);
inline constexpr int PacingInterval = 256; // SendBlock pauses before every 256th byte
inline constexpr int PacingPauseMs = 50;
inline constexpr int FirstComPort = 1;
inline constexpr int LastComPort = 4;

class Link {
public:
    // The workspace holds the send and reply buffers; the store, the COMDEVn settings.
    Link(app::Workspace& workspace, Clock& clock, app::SettingsStore& store,
         std::unique_ptr<SerialPort> port);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The device path of COM n: the path set for this run, else the COMDEVn setting.
    std::string PortPath(int n) const;
    // Maps COM n to path for this run only (nothing is written to ORB.INI).
    void OverridePortPath(int n, std::string path);
    // The longest wait for one reply byte (ReceiveTimeout unless changed).
    void SetReceiveTimeout(Duration timeout) { receiveTimeout_ = timeout; }

    // Opens COM n (1..4) at 19200 baud; does not close a port already open.
    bool OpenPort(int n);
    void ClosePort();
    bool IsOpen() const;
    // Outcome of the last OpenPort: why it failed, for the setup dialog.
    const PortStatus& LastOpenStatus() const { return lastOpen_; }
    // The COM number of the open port, 0 when closed.
    int OpenComPort() const { return IsOpen() ? openComPort_ : 0; }
    bool SetSpeed38400();
    // Whether the open line was switched to 38400 baud.
    bool LineFast() const { return lineFast_; }

    // Writes one byte; true when the line reports no error afterwards.
    bool SendByte(std::uint8_t b);
    // Writes count bytes in one write (a request frame); false when not written.
    bool WriteFrame(const std::uint8_t* data, std::size_t count);
    // One byte within the receive deadline; false with LastCommError set otherwise.
    bool ReceiveByte(std::uint8_t& b);
    // Receives n (at most ReplyBufferSize) bytes into ReplyBuffer from index 0; stops at the
    // first failure and returns the count received.
    int ReceiveReply(int n);
    // Sends SendBuffer indices 1..n, pausing 50 ms before every 256th byte.
    bool SendBlock(int n);
    void FlushReceive();
    int ReceiveQueueCount();
    // Fixed delays on the monotonic clock (they sleep).
    void DelayMs(int ms);
    void DelaySeconds(int s);
    // The fixed waits that give an emulator's hardware time to settle (after the port
    // opens, after a download, around the reset). A simulated emulator answers at once, so
    // on its line they are left out; a real line waits them in full.
    void SettleMs(int ms);
    void SettleSeconds(int s);
    // Whether a simulated emulator serves the open line.
    bool LineSimulated() const { return port_->Simulated(); }
    // Whether the open line's peer must be started again for the choices in force now.
    bool LineOutdated() { return port_->PeerOutdated(); }
    // Why the line failed, in words (the simulated emulator ended, say); empty when nothing
    // more is known.
    std::string LineEndReason() { return port_->EndReason(); }

    std::uint16_t LastCommError() const { return lastCommError_; }
    // Reads and clears the line's error flags into LastCommError.
    void ReadCommErrors();

    // The open line's descriptor for a wait that blocks on input (-1 when none or closed).
    int LineDescriptor() const;
    // True when the open line has hung up or failed; LastCommError then holds its flags.
    bool LineHungUp();

private:
    bool WriteChecked(const std::uint8_t* data, std::size_t count);

    app::Workspace& workspace_;
    Clock& clock_;
    app::SettingsStore& store_;
    std::unique_ptr<SerialPort> port_;
    std::array<std::string, LastComPort + 1> overrides_{};
    PortStatus lastOpen_;
    int openComPort_ = 0;
    std::uint16_t lastCommError_ = 0;
    Duration receiveTimeout_ = ReceiveTimeout;
    bool lineFast_ = false;
};

} // namespace orb::link
