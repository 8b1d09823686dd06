// The serial side of tarnwick-sim: a pseudo-terminal (or a given tty) on which the host's
// bytes arrive and the emulator's answers leave, optionally paced like a real line, with
// the command log, stimulus events and fault switches applied. One thread: the target
// runs in slices of cycles between polls of the line with a zero timeout, so Halt and
// breakpoint commands are seen within a slice (well under a millisecond).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orb/core/app/result.h"
#include "sim/emulator.h"
#include "sim/frame_reader.h"
#include "sim/options.h"

namespace sim {

// Cycles the target runs between two looks at the line when running flat out.
inline constexpr std::uint64_t RunSliceCycles = 200'000;

class Server {
public:
    Server(const ServerOptions& options, Emulator& emulator);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Creates the pseudo-terminal and its symlink, or opens the tty, and the log file.
    orb::app::Result Open();
    // The tty the host opens: the pseudo-terminal's slave, or the given tty.
    const std::string& TtyPath() const { return ttyPath_; }
    // The pseudo-terminals of the target's USART (--usart) and SPI (--spi), else empty.
    const std::string& UsartPath() const { return usart_.Path; }
    const std::string& SpiPath() const { return spi_.Path; }

    // Serves until stop is set (checked at least every 200 ms).
    void Serve(const std::atomic<bool>& stop);

private:
    void ReadLine(std::uint64_t nowMs);
    void HandleEvent(const HostEvent& event);
    void LogEvent(const HostEvent& event);
    void Queue(std::vector<std::uint8_t>& bytes, std::uint64_t holdUntilNs);
    void FlushOutput(std::uint64_t nowNs);
    void RunSlice(std::uint64_t nowNs);
    void ApplyStimulus();
    // A pseudo-terminal of its own for one of the target's serial units, linked at a path.
    struct Terminal {
        int Fd = -1;
        int SlaveFd = -1; // kept open so the far end can close and reopen it
        std::string Path;
        std::string Link; // created by Open, removed on destruction
        std::vector<std::uint8_t> Out;
    };
    static orb::app::Result OpenTerminal(const std::string& linkPath, Terminal& terminal);
    // Characters from the USART's terminal to the receiver, and the transmitter's out; the
    // same for the SPI's bytes.
    void ExchangeSerial();
    void ExchangeSpi();
    // The I2C transactions the stimulus's master ended, as comment lines of the command log.
    void LogI2c();
    std::uint64_t ByteTimeNs() const;
    void ApplyLineSpeed();

    ServerOptions options_;
    Emulator& emulator_;
    FrameReader reader_;
    int fd_ = -1;
    int slaveFd_ = -1; // kept open so the host can close and reopen the line
    bool isPty_ = false;
    std::string ttyPath_;
    std::string linkPath_; // created by Open, removed on destruction
    std::FILE* log_ = nullptr;

    std::vector<std::uint8_t> output_;
    std::size_t outputStart_ = 0;
    std::uint64_t holdUntilNs_ = 0;
    std::uint64_t nextByteNs_ = 0;
    std::uint64_t bytesSent_ = 0;
    std::vector<std::uint8_t> reply_;
    std::array<unsigned, 256> occurrences_{};
    unsigned garbageSeed_ = 0x5A17;
    unsigned appliedRate_ = 19200;

    Terminal usart_;
    Terminal spi_;
    std::vector<std::uint16_t> serialSent_;
    std::vector<std::uint8_t> spiSent_;
    std::vector<std::string> i2cTranscripts_;

    std::size_t nextStimulus_ = 0;
    bool wasRunning_ = false;
    std::uint64_t runStartNs_ = 0;
    std::uint64_t runStartCycle_ = 0;
};

} // namespace sim
