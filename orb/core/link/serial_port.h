// The operating system's side of one serial line: open a device path raw at 19200 8N1 with
// no flow control and the modem lines off, write, read without blocking, wait for input,
// the line's error flags and receive queue. The protocol logic (Link) sits above it and
// needs nothing more, so tests can put a recording fake or a pseudo-terminal in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orb/core/link/clock.h"

namespace orb::link {

// The line's error flags as shown in the communication error dialog ("CommErr").
inline constexpr std::uint16_t CommErrorRxOver = 0x0001;  // receive queue overflow
inline constexpr std::uint16_t CommErrorOverrun = 0x0002; // receiver overrun
inline constexpr std::uint16_t CommErrorParity = 0x0004;
inline constexpr std::uint16_t CommErrorFrame = 0x0008;
inline constexpr std::uint16_t CommErrorBreak = 0x0010;
inline constexpr std::uint16_t CommErrorTxFull = 0x0100;    // bytes could not be queued in time
inline constexpr std::uint16_t CommErrorIo = 0x0400;        // the device failed (e.g. unplugged)
inline constexpr std::uint16_t ReceiveTimeoutFlag = 0x4000; // no byte within the deadline

inline constexpr int BaudStandard = 19200;
inline constexpr int BaudFast = 38400;

// Why a device path cannot be used; kept so that the setup dialog can explain a failed search.
enum class PortProblem {
    None,         // usable
    Missing,      // no such device
    NoPermission, // exists but not readable and writable by this user
    Busy,         // another program holds it
    NotSerial,    // not a terminal device
    Failed,       // configuration or another error
};

struct PortStatus {
    PortProblem Problem = PortProblem::None;
    // A user-facing reason such as "no such device" or "permission denied (join group
    // dialout)"; empty when usable.
    std::string Reason;
    bool Ok() const { return Problem == PortProblem::None; }
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens path and configures it: 19200 baud, 8N1, raw, no CTS/DSR or XON/XOFF flow
    // control, DTR and RTS off where the device has modem lines. Fails when already open.
    virtual PortStatus Open(const std::string& path) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Changes only the speed (BaudStandard or BaudFast) of the open line.
    virtual bool SetSpeed(int baud) = 0;

    // Writes all count bytes (bounded wait when the output queue is full).
    virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
    // Waits (bounded) until the bytes written so far have left the output queue.
    virtual void DrainOutput() = 0;
    // One byte without blocking: 1 with the byte, 0 when none is waiting, -1 on an error.
    virtual int Read(std::uint8_t& byte) = 0;
    // Waits at most timeout for input or an error; true when Read would not return 0.
    virtual bool WaitReadable(Duration timeout) = 0;

    // Reads and clears the line's error flags (CommError... values).
    virtual std::uint16_t TakeErrors() = 0;
    // Bytes waiting to be read.
    virtual int QueueCount() = 0;
    // Discards every byte waiting to be read.
    virtual void FlushReceive() = 0;

    // The descriptor that becomes readable when input arrives or the line hangs up, for
    // waits that block on it together with other events; -1 when there is none.
    virtual int Descriptor() const { return -1; }
    // True when the line has hung up or failed (the peer went away, an adapter was pulled).
    virtual bool HungUp() { return false; }
    // True while a simulated emulator serves the open line: it answers at once, so the
    // waits that an emulator's hardware needs (relays, oscillator, reset line) can go.
    virtual bool Simulated() const { return false; }
    // True when the open line's peer was started for other choices than the ones in force
    // now (a simulated emulator launched for another device): opening the port again
    // starts the peer they need.
    virtual bool PeerOutdated() { return false; }
    // Why the line is gone, in words, once it has failed; empty when nothing more is known
    // than the failure itself.
    virtual std::string EndReason() { return {}; }
};

// The termios implementation (serial devices, USB adapters, pseudo-terminals alike).
std::unique_ptr<SerialPort> MakePosixSerialPort();

// Whether path looks usable now, found without opening it: opening a serial device raises
// its DTR and RTS lines, which the emulator must not see. It tells a missing path, a file
// that is not a serial device, missing permission and a device another program holds
// locked; a device that fails only when opened still reads as usable.
PortStatus ProbePortPath(const std::string& path);

} // namespace orb::link
